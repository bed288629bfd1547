#include "engine/lane_groups.h"

#include <algorithm>
#include <cstring>

#include "engine/assembly.h"
#include "engine/elimination_path.h"

namespace zel {

static_assert(kMatrixOrder == kProfileOrder, "the lane elimination is compiled for this stride");
static_assert(kGroupPoints == kLanes, "a group fills the lanes");

namespace {

// Records what a contribution adds where, for a lane plan: contribution
// `slot` with value +1 tells the sign of each addition.
struct PlanPart {
  const LaneLayout* layout;
  std::vector<LaneGroups::Stamp>* stamps;
  RowRanges* lo;
  RowRanges* hi;
  std::uint32_t slot = 0;
};

inline void Add(PlanPart& part, int r, int c, double v) {
  if (r == 0 || c == 0) return;
  part.stamps->push_back({static_cast<std::uint32_t>(part.layout->Index(r, c)), part.slot, v < 0.0, false});
  (*part.lo)[r] = std::min((*part.lo)[r], c);
  (*part.hi)[r] = std::max((*part.hi)[r], c);
}

// A narrow layout keeps the rows' bands side by side in a short stretch,
// used whole.
constexpr int kNarrowBand = 16;

}  // namespace

LaneGroups::LaneGroups()
    // Reserved now, on the thread that makes the matrix, and mapped page
    // by page as the lanes use it: a worker thread reserving memory
    // would hold up every other thread's first touches of theirs.
    : storage_(std::make_unique<ZeroedBuffer<LaneValue>>(2 * LaneLayout::kEntries)) {
  laneLo_.fill(kMatrixOrder + 1);
  laneHi_.fill(0);
}

bool LaneGroups::Determinants(const ConstantPartView& constant, const Circuit& circuit, const NodeMap& rows,
                              const NodeMap& cols, int n, int w, const double* frequencies, ScaledComplex* values,
                              double& omega, const SweepShare* share, std::size_t point) {
  LaneValue omegas;
  bool positive = true;
  for (int lane = 0; lane < kLanes; ++lane) {
    omegas[lane] = AngularFrequency(frequencies[lane]);
    positive = positive && omegas[lane] > 0.0;
  }
  omega = omegas[kLanes - 1];
  if (!planValid_) {
    DropKept();
    Plan(constant, circuit, rows, cols, n);
    sharedWith_ = nullptr;
  }
  if (!positive) DropKept();
  // Kept storage: its constant part was examined with the group that left
  // it, and only the frequency-dependent entries change.
  const bool reused = kept_;
  // Each lane as LoadWorking and AddFrequencyPart would leave the working
  // matrix; the storage is +0 outside laneLo_..laneHi_. Storage kept from
  // the last group holds the constant part already, and its imaginary
  // parts only where the frequency-dependent additions went.
  if (!kept_)
    for (const Constant& entry : constants_) Set(re()[entry.index], entry.value);
  bool stampsPlain = true;
  if (positive)
    stampsPlain = LoadPlanned(circuit, omegas);
  else
    LoadLaneByLane(constant, circuit, rows, cols, omegas);
  const bool vouched = reused && positive && stampsPlain && n == shapeOrder_;
  WindowShare window;
  const bool shared = share != nullptr && vouched && ShareFor(*share, point, frequencies, n, window);
  return Eliminate(n, w, values, vouched ? &shape_ : nullptr, shared ? &window : nullptr);
}

bool LaneGroups::ShareFor(const SweepShare& share, std::size_t point, const double* frequencies, int n,
                          WindowShare& window) {
  if (share.records == nullptr) return false;
  if (share.parent) {
    window.record = share.records->ForWriting(share.first + point);
    if (window.record == nullptr) return false;
    window.record->attempt = -1;
    for (int lane = 0; lane < kLanes; ++lane) window.record->frequencies[lane] = frequencies[lane];
    return true;
  }
  if (share.records->contents.n == 0) return false;
  if (sharedWith_ != share.records) {
    FillContents(n, contents_);
    sharedSteps_ = SharedSteps(share.records->contents, contents_);
    sharedWith_ = share.records;
  }
  if (sharedSteps_ <= kCheckpointSteps) return false;
  window.resume = share.records->Find(share.first + point, frequencies);
  window.sharedSteps = sharedSteps_;
  return window.resume != nullptr;
}

void LaneGroups::Contents(const ConstantPartView& constant, const Circuit& circuit, const NodeMap& rows,
                          const NodeMap& cols, int n, PositionContents& out) {
  DropKept();
  Plan(constant, circuit, rows, cols, n);
  sharedWith_ = nullptr;
  FillContents(n, out);
}

void LaneGroups::FillContents(int n, PositionContents& out) {
  out.n = n;
  // The structure the window reads from the plan's shape.
  out.below = shape_.below;
  out.above = shape_.above;
  out.right.assign(static_cast<std::size_t>(std::max(n, 0) + 1), 0);
  out.flags.assign(out.right.size(), 0);
  for (int k = 1; k <= n && n == shapeOrder_; ++k) {
    const bool fromLeft = k > 1 && shape_.lo[k] == k - 1;
    out.flags[static_cast<std::size_t>(k)] =
        static_cast<std::uint8_t>((fromLeft ? 1 : 0) | (fromLeft && shape_.colLo[k] <= k - 1 ? 2 : 0));
    out.right[static_cast<std::size_t>(k)] = static_cast<std::int16_t>(shape_.hi[k]);
  }
  const std::size_t positions = static_cast<std::size_t>(std::max(n, 0)) * 4;
  out.start.assign(positions + 1, 0);
  auto position = [&](std::size_t index, std::size_t& at) {
    const int r = static_cast<int>(index / static_cast<std::size_t>(layout_.band)) + 1;
    const int c = static_cast<int>(index % static_cast<std::size_t>(layout_.band)) - layout_.left + r;
    if (r > n || c < 1 || c > n || c - r < -1 || c - r > 2) return false;
    at = PositionContents::Position(r, c);
    return true;
  };
  // Counted per position, then placed: the constant's two items first,
  // then the additions in their order.
  std::size_t at = 0;
  for (const Constant& entry : constants_)
    if (position(entry.index, at)) out.start[at + 1] += 2;
  for (const Stamp& stamp : stamps_)
    if (position(stamp.index, at)) out.start[at + 1] += 1;
  for (std::size_t i = 0; i < positions; ++i) out.start[i + 1] += out.start[i];
  out.items.resize(out.start[positions]);
  std::vector<std::uint32_t>& fill = fillScratch_;
  fill.assign(out.start.begin(), out.start.end());
  for (const Constant& entry : constants_) {
    if (!position(entry.index, at)) continue;
    std::uint64_t bits = 0;
    std::memcpy(&bits, &entry.value, sizeof bits);
    out.items[fill[at]++] = 0;
    out.items[fill[at]++] = bits;
  }
  for (const Stamp& stamp : stamps_)
    if (position(stamp.index, at)) out.items[fill[at]++] = 2 + 2 * static_cast<std::uint64_t>(stamp.slot) + (stamp.negative ? 1 : 0);
}

bool LaneGroups::LoadPlanned(const Circuit& circuit, const LaneValue& omegas) {
  // The values of the contributions, then the planned additions: the same
  // additions into each entry in the same order as AddImaginaryParts
  // (x + (-v) is how it subtracts too).
  std::size_t slot = 0;
  VisitImaginaryParts(circuit, omegas, true,
                      [&](int, int, int, int, const LaneValue& value) { slotValues_[slot++] = value; });
  // The first addition into an entry starts from +0 whatever the storage
  // kept, so kept storage needs no reset. Such a sum is never -0 (x + y
  // is -0 only when both are), and v - v is +0, no bit set, for a finite
  // v and NaN otherwise: the bits gathered tell whether every entry the
  // additions went to is finite.
  // Two lanes at a time, which the baseline instructions hold in one
  // register each.
  typedef double Pair __attribute__((vector_size(2 * sizeof(double))));
  typedef long long PairBits __attribute__((vector_size(2 * sizeof(long long))));
  double* imLanes = reinterpret_cast<double*>(im());
  const double* valueLanes = reinterpret_cast<const double*>(slotValues_.data());
  PairBits odd = {};
  for (const Stamp& stamp : stamps_) {
    double* entry = imLanes + static_cast<std::size_t>(stamp.index) * kLanes;
    const double* value = valueLanes + static_cast<std::size_t>(stamp.slot) * kLanes;
    for (int half = 0; half < kLanes; half += 2) {
      Pair v, before = {};
      std::memcpy(&v, value + half, sizeof v);
      if (!stamp.first) std::memcpy(&before, entry + half, sizeof before);
      const Pair sum = stamp.negative ? before + -v : before + v;
      std::memcpy(entry + half, &sum, sizeof sum);
      odd = odd | (PairBits)(sum - sum);
    }
  }
  laneLo_ = stampLo_;
  laneHi_ = stampHi_;
  plannedRanges_ = true;
  return (odd[0] | odd[1]) == 0;
}

void LaneGroups::LoadLaneByLane(const ConstantPartView& constant, const Circuit& circuit, const NodeMap& rows,
                                const NodeMap& cols, const LaneValue& omegas) {
  double* imLanes = reinterpret_cast<double*>(im());  // the lanes of each entry side by side
  for (int lane = 0; lane < kLanes; ++lane) {
    Part part{imLanes + lane, kLanes, &layout_, &laneLo_, &laneHi_};
    AddImaginaryParts(part, circuit, rows, cols, omegas[lane], omegas[lane] > 0.0);
  }
  for (int r = 1; r <= kMatrixOrder; ++r) {
    laneLo_[r] = std::min(laneLo_[r], (*constant.lo)[r]);
    laneHi_[r] = std::max(laneHi_[r], (*constant.hi)[r]);
  }
  plannedRanges_ = false;
}

void LaneGroups::Plan(const ConstantPartView& constant, const Circuit& circuit, const NodeMap& rows,
                      const NodeMap& cols, int n) {
  // Every position the lanes may receive something at, for these maps: the
  // constant part's and every frequency-dependent contribution's.
  RowRanges lo = *constant.lo, hi = *constant.hi;
  ProfilePart profile{&lo, &hi};
  AddImaginaryParts(profile, circuit, rows, cols, 1.0, true);
  int below = 0, above = 0;
  for (int r = 1; r <= n; ++r)
    if (lo[r] <= hi[r]) below = std::max(below, r - lo[r]), above = std::max(above, hi[r] - r);
  const LaneLayout narrow = LaneLayout::Narrow(below, above);
  PlanShape(lo, hi, n);
  layout_ = narrow.band < LaneLayout{}.band ? narrow : LaneLayout{};
  if (layout_.band <= kNarrowBand) {  // the whole stretch is used (the storage is +0 here)
    const std::size_t used = static_cast<std::size_t>(n) * static_cast<std::size_t>(layout_.band);
    if (used > prefaulted_) {
      storage_->Prefault(prefaulted_, used);
      storage_->Prefault(LaneLayout::kEntries + prefaulted_, LaneLayout::kEntries + used);
      prefaulted_ = used;
    }
  }

  constants_.clear();
  for (std::size_t index : *constant.entries) {
    const int r = static_cast<int>(index / kMatrixOrder) + 1, c = static_cast<int>(index % kMatrixOrder) + 1;
    constants_.push_back({layout_.Index(r, c), constant.values[index]});
  }
  // Where each frequency-dependent contribution goes, in order.
  stamps_.clear();
  stampLo_.fill(kMatrixOrder + 1);
  stampHi_.fill(0);
  PlanPart plan{&layout_, &stamps_, &stampLo_, &stampHi_};
  VisitImaginaryParts(circuit, 1.0, true, [&](int a, int b, int c, int d, double) {
    if (c < 0)
      TwoTerminal(plan, rows, cols, a, b, 1.0);
    else
      FourTerminal(plan, rows, cols, a, b, c, d, 1.0);
    ++plan.slot;
  });
  // With the constant part's columns, once for the plan rather than at
  // every group.
  for (int r = 1; r <= kMatrixOrder; ++r) {
    stampLo_[r] = std::min(stampLo_[r], (*constant.lo)[r]);
    stampHi_[r] = std::max(stampHi_[r], (*constant.hi)[r]);
  }
  if (slotValues_.size() < plan.slot) slotValues_.resize(plan.slot);
  // The first addition into each entry.
  stampSeen_.resize(LaneLayout::kEntries);
  for (Stamp& stamp : stamps_) {
    stamp.first = stampSeen_[stamp.index] == 0;
    stampSeen_[stamp.index] = 1;
  }
  for (const Stamp& stamp : stamps_) stampSeen_[stamp.index] = 0;
  stampFilled_ = MoreThanHalfFilled(stampLo_.data(), stampHi_.data(), n);
  stampFilledOrder_ = n;
  planValid_ = true;
}

void LaneGroups::PlanShape(const RowRanges& lo, const RowRanges& hi, int n) {
  shape_ = LaneShape{};
  shapeColLo_.fill(n + 1);
  for (int r = 1; r <= n; ++r) {
    shapeLo_[r] = std::max(lo[r], 1);
    shapeHi_[r] = std::min(hi[r], n);
    if (shapeLo_[r] > shapeHi_[r]) {
      shapeLo_[r] = n + 1, shapeHi_[r] = 0;
      continue;
    }
    for (int c = shapeLo_[r]; c <= shapeHi_[r]; ++c) shapeColLo_[c] = std::min(shapeColLo_[c], r);
    shape_.below = std::max(shape_.below, r - shapeLo_[r]);
    shape_.above = std::max(shape_.above, shapeHi_[r] - r);
  }
  shape_.lo = shapeLo_.data();
  shape_.hi = shapeHi_.data();
  shape_.colLo = shapeColLo_.data();
  shapeOrder_ = n;
}

void LaneGroups::ClearStretch(std::size_t count) {
  std::fill(re(), re() + count, LaneValue{});
  std::fill(im(), im() + count, LaneValue{});
}

void LaneGroups::DropKept() {
  if (!kept_) return;
  ClearStretch(keptEntries_);
  kept_ = false;
}

bool LaneGroups::Eliminate(int n, int w, ScaledComplex* values, const LaneShape* shape, WindowShare* share) {
  PathFacts facts;
  facts.points = kGroupPoints;
  // Planned loads leave the plan's ranges (stampLo_, stampHi_), whose
  // filling is counted once per plan and order.
  if (!plannedRanges_ || n != stampFilledOrder_) {
    facts.moreThanHalf = MoreThanHalfFilled(laneLo_.data(), laneHi_.data(), n);
  } else {
    facts.moreThanHalf = stampFilled_;
  }
  bool kept = false;
  const bool ok = ChoosePath(facts) != EliminationPath::kReference &&
                  LaneLuDeterminantFast(re(), im(), layout_, n, w, laneLo_.data(), laneHi_.data(), values, false,
                                        &kept, shape, share);
  // Nothing is written outside the bands of rows 1..n (assembly and
  // elimination alike). A narrow layout's stretch is cleared at once, or
  // kept as it is when the elimination only read it (the next group then
  // reloads only the frequency-dependent entries); a wider one is cleared
  // row by row over the ranges, bounded so that the indexes stay inside
  // the storage.
  const bool narrow = layout_.band <= kNarrowBand;
  kept_ = false;
  if (narrow) {
    const std::size_t count = static_cast<std::size_t>(std::max(n, 0)) * static_cast<std::size_t>(layout_.band);
    if (ok && kept) {
      kept_ = true;
      keptEntries_ = count;
    } else {
      ClearStretch(count);
    }
  }
  if (!narrow) {
    LaneValue zero;
    Splat(zero, 0.0);
    for (int r = 1; r <= kMatrixOrder; ++r) {
      const int from = std::max({laneLo_[r], r - layout_.left, 1});
      const int to = std::min(laneHi_[r], r + layout_.right());
      for (int c = from; c <= to; ++c) re()[layout_.Index(r, c)] = zero, im()[layout_.Index(r, c)] = zero;
    }
  }
  laneLo_.fill(kMatrixOrder + 1);
  laneHi_.fill(0);
  plannedRanges_ = false;
  return ok;
}

}  // namespace zel
