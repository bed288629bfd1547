// The lanes' side of the admittance matrix: for the maps of one constant
// part, a plan of where every contribution goes in a lane layout (the
// narrowest that holds the elimination), and the storage of kLanes
// matrices side by side, loaded for a group of frequency points and
// eliminated together (lane_lu.h).
//
// A plan holds while the constant part does (AdmittanceMatrix rebuilds it
// after every BuildConstantPart). When the narrow-band window only read the
// storage, it is kept as assembled: the next group of the same plan reloads
// only the frequency-dependent entries.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/admittance_matrix.h"
#include "engine/lane_lu.h"
#include "engine/window_share.h"

namespace zel {

class LaneGroups {
 public:
  LaneGroups();

  // The plan no longer holds (the constant part has changed).
  void Invalidate() { planValid_ = false; }
  // As AdmittanceMatrix::LaneGroupDeterminants; `omega` is set to the
  // angular frequency of the last lane.
  // `share`, when given, tells the part of this group (its first point
  // `point`) in the prefix sharing (window_share.h).
  bool Determinants(const ConstantPartView& constant, const Circuit& circuit, const NodeMap& rows,
                    const NodeMap& columns, int n, int w, const double* frequencies, ScaledComplex* values,
                    double& omega, const SweepShare* share = nullptr, std::size_t point = 0);
  // The contents of the positions the window reads (window_share.h) for
  // the plan of these maps, the constant part built for them.
  void Contents(const ConstantPartView& constant, const Circuit& circuit, const NodeMap& rows,
                const NodeMap& columns, int n, PositionContents& out);

  // One addition of a frequency-dependent contribution to the lanes:
  // value `slot` (in the order of the contributions), negated or not, into
  // entry `index` of the lane layout.
  struct Stamp {
    std::uint32_t index;
    std::uint32_t slot;
    bool negative;
    bool first;  // the first addition into this entry
  };

 private:
  // For these maps (the constant part must be built for them): the
  // narrowest lane layout that holds the elimination of any matrix they
  // assemble, the constant entries at their lane positions and the
  // frequency-dependent additions in their order.
  void Plan(const ConstantPartView& constant, const Circuit& circuit, const NodeMap& rows, const NodeMap& columns,
            int n);
  // The shape the plan vouches for (LaneShape), for order n.
  void PlanShape(const RowRanges& lo, const RowRanges& hi, int n);
  // The imaginary parts of a group whose frequencies are all above zero,
  // through the planned additions; false when some entry is not finite.
  bool LoadPlanned(const Circuit& circuit, const LaneValue& omegas);
  // The imaginary parts of a group with a frequency of zero or below, as
  // AddFrequencyPart adds them, lane by lane.
  void LoadLaneByLane(const ConstantPartView& constant, const Circuit& circuit, const NodeMap& rows,
                      const NodeMap& columns, const LaneValue& omegas);
  // The elimination over the lanes loaded; clears the lane storage or
  // keeps it as assembled (kept_). `shape`, when given, vouches for the
  // entries (see LaneShape).
  bool Eliminate(int n, int w, ScaledComplex* values, const LaneShape* shape, WindowShare* share);
  // The plan's contents into `out` (n: the order).
  void FillContents(int n, PositionContents& out);
  // The window's part for this group: a record to write or one to resume from.
  bool ShareFor(const SweepShare& share, std::size_t point, const double* frequencies, int n,
                WindowShare& window);
  // Clears the first `count` entries of both parts of the storage.
  void ClearStretch(std::size_t count);
  // Clears storage kept from the last group.
  void DropKept();
  LaneValue* re() { return storage_->data(); }
  LaneValue* im() { return storage_->data() + LaneLayout::kEntries; }

  std::unique_ptr<ZeroedBuffer<LaneValue>> storage_;  // real parts of every entry, then imaginary parts
  LaneLayout layout_;                  // of the storage, for the constant part's maps
  bool planValid_ = false;             // the plan below holds for the constant part's maps
  struct Constant {
    std::size_t index;  // in the lane layout
    double value;
  };
  std::vector<Constant> constants_;
  std::vector<Stamp> stamps_;          // the frequency-dependent additions, in order
  RowRanges stampLo_, stampHi_;        // per row: the columns they and the constant part reach
  RowRanges shapeLo_, shapeHi_;        // per row of the plan's order: every position that may
  RowRanges shapeColLo_;               // receive something, and per column the first row reaching it
  LaneShape shape_;
  int shapeOrder_ = 0;                 // the order n the shape was made for
  std::vector<std::uint8_t> stampSeen_;  // scratch of the plan, all 0
  std::vector<LaneValue> slotValues_;  // per contribution, its value at the lanes' frequencies
  bool kept_ = false;                  // the storage holds the last group's matrices as assembled
  std::size_t keptEntries_ = 0;        // entries of each part to clear when they are dropped
  std::size_t prefaulted_ = 0;         // entries (of each part) first touched by a write
  RowRanges laneLo_, laneHi_;          // per row: the columns that may be non-zero in a lane
  bool plannedRanges_ = false;         // laneLo_, laneHi_ are the plan's stampLo_, stampHi_
  bool stampFilled_ = false;           // MoreThanHalfFilled of stampLo_, stampHi_ at order stampFilledOrder_
  int stampFilledOrder_ = -1;
  PositionContents contents_;          // of the plan, for the steps shared with a parent's
  const WindowRecords* sharedWith_ = nullptr;  // the parent sharedSteps_ holds for, with this plan
  int sharedSteps_ = 0;
  std::vector<std::uint32_t> fillScratch_;   // FillContents' places
};

}  // namespace zel
