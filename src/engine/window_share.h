// Prefix sharing of the narrow-band window between eliminations of one
// group of points.
//
// The cofactors a sensitivity takes (a derivative definition) differ from
// the cofactor they are derived from (their parent) only in the rows and
// columns they merge or drop. Where the leading rows and columns of both
// matrices hold the same contributions, the first steps of the window read
// the same values in both and compute the same bits. The parent's
// elimination records its state every kCheckpointSteps steps (and its
// pivots); a derivative's elimination at the same four points starts at the
// last checkpoint before its first step that reads something different.
//
// Exactness. A step k of the window (lane_lu.h, NarrowBandWindow) reads the
// entries (k, k-1), (k, k), (k, k+1), (k, k+2) and (k+1, k), the structure
// of its row (whether l(k, k-1) and u(k-1, k) may be non-zero, the last
// column of row k), and the state the steps before it left. An entry's
// value is determined by what the lanes' assembly puts into it: the
// constant part's value (the bits of its sum in the fixed element order)
// and the ordered list of frequency-dependent additions (contribution,
// sign), each starting from +0 (lane_groups.cpp, LoadPlanned). Two plans
// whose position contents (PositionContents) agree for every entry steps
// 1 .. k0-1 read give equal values there at the same frequencies (slot
// values depend only on the element and the frequency). The structure is
// compared by the elimination itself, step by step, before it resumes, and
// so are the band's facts that choose the attempt. The state restored is
// every variable the loop carries from one step to the next, taken from an
// elimination of the same four frequencies: the resumed steps see what
// their own first steps would have left. The product of the pivots is
// restored only when both start from the same sign ((-1)^w); otherwise it
// is formed again from the recorded pivots (negating a product is not
// exact for the sign of a zero).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/lane_value.h"
#include "engine/zeroed_buffer.h"

namespace zel {

inline constexpr int kCheckpointSteps = 8;

// Everything the window's loop carries from one step to the next.
struct WindowState {
  LaneValue u1r, u1i, u2r, u2i;           // row k - 1 of U at columns k, k + 1
  LaneValue largestV, largestX, smallestX;  // the first attempt's ranges
  LaneValue productRe, productIm;         // the pivots' plain product
  LaneBits productOut, leave, fault;
  int lastU = 0;
};

// The pivots' product rescaled (LanePivotProduct's State).
struct ScaledProductState {
  LaneValue re, im, plainRe, plainIm;
  long scale[kLanes];
};

// One parent elimination of one group of points: its frequencies, the
// attempt that ran last, the states at steps 1, 1 + kCheckpointSteps, ...,
// its pivots and the structure each step read. The arrays live in memory
// the record is given (WindowRecords places all of a parent's records in
// one block of zeros, whose pages are mapped only when a sweep writes
// them) or that it holds itself (Size).
struct WindowRecord {
  double frequencies[kLanes] = {};
  int n = 0;
  int attempt = -1;       // -1: nothing recorded
  int steps = 0;          // steps completed (pivots 1 .. steps; states at starts up to steps + 1)
  bool belowZero = false; // the band's facts of the record
  bool widthTwo = false;
  int parity = 0;         // w % 2 of the parent
  int scaledSteps = 0;    // pivots taken into the rescaled product recorded (0: none)
  WindowState* states = nullptr;         // state at the start of step 1 + c kCheckpointSteps
  ScaledProductState* scaled = nullptr;  // the rescaled product before pivot 1 + c kCheckpointSteps
  LaneValue* pivotRe = nullptr;          // 1-based
  LaneValue* pivotIm = nullptr;

  // The bytes the arrays of a record of this order take.
  static std::size_t Bytes(int order);
  // Places the arrays of a record of this order at `memory` (Bytes(order)
  // bytes, aligned for LaneValue).
  void Place(int order, unsigned char* memory);
  // Places them in memory of the record's own.
  void Size(int order);

 private:
  std::shared_ptr<ZeroedBuffer<unsigned char>> own_;
};

// What an elimination does with the records: the parent writes `record`;
// a derivative resumes from `resume`, whose steps 1 .. sharedSteps - 1
// read what its own do. Both are given only to eliminations that the
// caller's shape vouches for (LaneShape): the structure each step reads
// is then the plan's, compared once per plan (SharedSteps).
struct WindowShare {
  WindowRecord* record = nullptr;
  const WindowRecord* resume = nullptr;
  int sharedSteps = 0;
};

// The contents of the entries the window reads, per position (r, r + d),
// d = -1 .. 2, of rows 1 .. n of a lane plan: the constant part's bits
// and the ordered frequency-dependent additions. Equal contents give equal
// values at the same frequencies.
struct PositionContents {
  int n = 0;
  int below = 0, above = 0;            // the plan's band (LaneShape)
  std::vector<std::int16_t> right;     // per row: the last column of the plan's shape
  std::vector<std::uint8_t> flags;     // per row k: 1 l(k, k-1) may be non-zero, 2 u(k-1, k) too
  std::vector<std::uint32_t> start;  // per position: its items are start[i] .. start[i + 1] - 1
  std::vector<std::uint64_t> items;  // 0 then the constant's bits; 2 + 2 slot + negative per addition

  static std::size_t Position(int r, int c) { return static_cast<std::size_t>(r - 1) * 4 + static_cast<std::size_t>(c - r + 1); }
  bool Same(const PositionContents& other, int r, int c) const;
};

// The first step of the window that may read something different in a
// matrix of `b` than in one of `a`, both eliminated with their plans'
// shapes (steps before it are shared), at most min(n) - 1; 1 when the
// bands differ.
int SharedSteps(const PositionContents& a, const PositionContents& b);

// The records of one parent definition over a sweep of `points` points,
// found by the index of a group's first point. Made before the parent's
// sweep (no allocation while sweeping); each slot is written by the one
// sweep that takes its group and read after all of them have finished.
class WindowRecords {
 public:
  WindowRecords(std::size_t points, int order, std::size_t capacity);
  // The record to write for the group starting at point `first`, or null
  // when the room is used up.
  WindowRecord* ForWriting(std::size_t first);
  // The record of the group starting at point `first` with these
  // frequencies, or null.
  const WindowRecord* Find(std::size_t first, const double* frequencies) const;
  PositionContents contents;  // of the parent's plan (n = 0: none)

 private:
  std::vector<std::int32_t> slot_;  // per point: its record, or -1
  ZeroedBuffer<unsigned char> memory_;  // the records' arrays
  std::vector<WindowRecord> records_;
  std::atomic<std::size_t> used_{0};
};

// A sweep's part in the sharing: the parent's sweep writes `records`, a
// derivative's reads them. `first` is the index of the sweep's first point
// among the records' points.
struct SweepShare {
  WindowRecords* records = nullptr;
  bool parent = false;
  std::size_t first = 0;
};

}  // namespace zel
