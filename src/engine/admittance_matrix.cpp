#include "engine/admittance_matrix.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "engine/lane_lu.h"
#include "base/lu_determinant.h"
#include "engine/profile_lu.h"

namespace zel {

namespace {

// One part being built: its storage and, per row, the range of columns
// that received something (or the list of entries, for the constant part).
struct Part {
  double* values;  // entry i at values[i * stride]
  std::size_t stride = 1;
  const LaneLayout* layout = nullptr;  // entry (r, c) is entry layout->Index(r, c); else Index(r, c)
  std::array<int, kMatrixOrder + 2>* lo = nullptr;
  std::array<int, kMatrixOrder + 2>* hi = nullptr;
  std::vector<std::size_t>* entries = nullptr;  // with `marks`: each entry listed once
  std::uint8_t* marks = nullptr;
};

// Adds v at (r, c) of `part`; nothing for a dropped row or column.
inline void Add(Part& part, int r, int c, double v) {
  if (r == 0 || c == 0) return;
  assert(r <= kMatrixOrder && c <= kMatrixOrder);
  const std::size_t index = part.layout != nullptr ? part.layout->Index(r, c) : AdmittanceMatrix::Index(r, c);
  part.values[index * part.stride] += v;
  if (part.entries != nullptr && part.marks[index] == 0) {
    part.marks[index] = 1;
    part.entries->push_back(index);
  }
  if (part.lo != nullptr) {
    (*part.lo)[r] = std::min((*part.lo)[r], c);
    (*part.hi)[r] = std::max((*part.hi)[r], c);
  }
}

// Only where the contributions go: per row, the range of columns.
struct ProfilePart {
  std::array<int, kMatrixOrder + 2>* lo;
  std::array<int, kMatrixOrder + 2>* hi;
};

template <typename V>
inline void Add(ProfilePart& part, int r, int c, const V&) {
  if (r == 0 || c == 0) return;
  (*part.lo)[r] = std::min((*part.lo)[r], c);
  (*part.hi)[r] = std::max((*part.hi)[r], c);
}

// v between nodes a and b.
template <typename P, typename V>
inline void TwoTerminal(P& part, const NodeMap& rows, const NodeMap& cols, int a, int b, const V& v) {
  assert(a >= 0 && a < static_cast<int>(rows.size()) && b >= 0 && b < static_cast<int>(rows.size()));
  Add(part, rows[a], cols[a], v);
  Add(part, rows[b], cols[b], v);
  Add(part, rows[a], cols[b], -v);
  Add(part, rows[b], cols[a], -v);
}

// v * (V(c) - V(d)) flowing from a through the element to b.
template <typename P, typename V>
inline void FourTerminal(P& part, const NodeMap& rows, const NodeMap& cols, int a, int b, int c, int d,
                         const V& v) {
  assert(a >= 0 && b >= 0 && c >= 0 && d >= 0);
  assert(std::max({a, b, c, d}) < static_cast<int>(rows.size()));
  Add(part, rows[a], cols[c], v);
  Add(part, rows[b], cols[d], v);
  Add(part, rows[a], cols[d], -v);
  Add(part, rows[b], cols[c], -v);
}

// `out` := v in every lane.
inline void Set(double& out, double v) { out = v; }
inline void Set(LaneValue& out, double v) { Splat(out, v); }

}  // namespace

AdmittanceMatrix::AdmittanceMatrix()
    : constant_(kMatrixOrder * kMatrixOrder),
      constantMarks_(kMatrixOrder * kMatrixOrder),
      real_(kMatrixOrder * kMatrixOrder),
      imag_(kMatrixOrder * kMatrixOrder),
      columnRe_(kMatrixOrder + 1, 0.0),
      columnIm_(kMatrixOrder + 1, 0.0),
      // Reserved now, on the thread that makes the matrix, and mapped page
      // by page as the lanes use it: a worker thread reserving memory
      // would hold up every other thread's first touches of theirs.
      laneStorage_(std::make_unique<ZeroedBuffer<LaneValue>>(2 * LaneLayout::kEntries)) {
  dirtyLo_.fill(kMatrixOrder + 1);
  dirtyHi_.fill(0);
  constantLo_.fill(kMatrixOrder + 1);
  constantHi_.fill(0);
  laneLo_.fill(kMatrixOrder + 1);
  laneHi_.fill(0);
  constantEntries_.reserve(4096);
}

void AdmittanceMatrix::BuildConstantPart(const Circuit& circuit, const NodeMap& rows, const NodeMap& cols, int n) {
  assert(n <= kMatrixOrder);  // the topology check keeps every node within 0..200
  const std::size_t used = Index(std::max(n, 1), std::max(n, 1)) + 1;
  if (used > constantPrefaulted_) {
    constant_.Prefault(constantPrefaulted_, used);
    constantMarks_.Prefault(constantPrefaulted_, used);
    constantPrefaulted_ = used;
  }
  for (std::size_t index : constantEntries_) constant_[index] = 0.0, constantMarks_[index] = 0;
  constantEntries_.clear();
  constantLo_.fill(kMatrixOrder + 1);
  constantHi_.fill(0);
  laneLayoutValid_ = false;
  Part part{constant_.data(), 1, nullptr, &constantLo_, &constantHi_, &constantEntries_, constantMarks_.data()};
  for (const YRec& y : circuit.yList)
    if (y.kind != VariantKind::kGen) TwoTerminal(part, rows, cols, y.node1, y.node2, y.re);
  for (const GRec& g : circuit.gList)
    if (g.kind != VariantKind::kGen) FourTerminal(part, rows, cols, g.node1, g.node2, g.node3, g.node4, g.re);
  for (const ZRec& z : circuit.zList) {
    const double b = z.re, c = z.im;
    TwoTerminal(part, rows, cols, z.node1, z.node2, b / (b * b + c * c));
  }
  for (const RcRec& r : circuit.rList)
    if (r.kind != VariantKind::kGen) TwoTerminal(part, rows, cols, r.node1, r.node2, 1.0 / r.value);
}

void AdmittanceMatrix::ClearWorking() {
  if (fullyDirty_) {
    std::fill(real_.begin(), real_.end(), 0.0);
    std::fill(imag_.begin(), imag_.end(), 0.0);
    fullyDirty_ = false;
  } else {
    for (int r = 1; r <= kMatrixOrder; ++r) {
      double* re = &real_[Index(r, 1)];
      double* im = &imag_[Index(r, 1)];
      for (int c = dirtyLo_[r] - 1; c < dirtyHi_[r]; ++c) re[c] = 0.0, im[c] = 0.0;
    }
  }
  dirtyLo_.fill(kMatrixOrder + 1);
  dirtyHi_.fill(0);
}

void AdmittanceMatrix::LoadWorking(int n) {
  assert(n <= kMatrixOrder);
  (void)n;  // the constant part holds entries of the leading n x n block only
  ClearWorking();
  // Row by row over the columns the constant part fills (+0 between them).
  for (int r = 1; r <= kMatrixOrder; ++r)
    if (constantLo_[r] <= constantHi_[r])
      std::copy(&constant_[Index(r, constantLo_[r])], &constant_[Index(r, constantHi_[r])] + 1,
                &real_[Index(r, constantLo_[r])]);
  dirtyLo_ = constantLo_;
  dirtyHi_ = constantHi_;
}

namespace {

// The imaginary contributions at angular frequency omega in their fixed
// order (with lanes: one angular frequency a lane, all above zero): for
// each, visit(a, b, c, d, value), with c = d = -1 for a two-terminal one
// between a and b.
template <typename V, typename Visit>
void VisitImaginaryParts(const Circuit& circuit, const V& omega, bool positive, Visit&& visit) {
  V v;
  if (positive) {
    for (const RcRec& c : circuit.cList) visit(c.node1, c.node2, -1, -1, omega * c.value);
    for (const LRec& l : circuit.lList) visit(l.node1, l.node2, -1, -1, -1.0 / (omega * l.value));
  }
  for (const YRec& y : circuit.yList)
    if (y.kind != VariantKind::kGen) Set(v, y.im), visit(y.node1, y.node2, -1, -1, v);
  for (const GRec& g : circuit.gList)
    if (g.kind != VariantKind::kGen) Set(v, g.im), visit(g.node1, g.node2, g.node3, g.node4, v);
  for (const ZRec& z : circuit.zList) {
    const double b = z.re, c = z.im;
    Set(v, -c / (b * b + c * c));
    visit(z.node1, z.node2, -1, -1, v);
  }
}

// The imaginary contributions at angular frequency omega, into `part`.
template <typename P, typename V>
void AddImaginaryParts(P& part, const Circuit& circuit, const NodeMap& rows, const NodeMap& cols, const V& omega,
                       bool positive) {
  VisitImaginaryParts(circuit, omega, positive, [&](int a, int b, int c, int d, const V& value) {
    if (c < 0)
      TwoTerminal(part, rows, cols, a, b, value);
    else
      FourTerminal(part, rows, cols, a, b, c, d, value);
  });
}

// Records what a contribution adds where, for a lane plan: contribution
// `slot` with value +1 tells the sign of each addition.
struct PlanPart {
  const LaneLayout* layout;
  std::vector<AdmittanceMatrix::LaneStamp>* stamps;
  std::array<int, kMatrixOrder + 2>* lo;
  std::array<int, kMatrixOrder + 2>* hi;
  std::uint32_t slot = 0;
};

inline void Add(PlanPart& part, int r, int c, double v) {
  if (r == 0 || c == 0) return;
  part.stamps->push_back({static_cast<std::uint32_t>(part.layout->Index(r, c)), part.slot, v < 0.0, false});
  (*part.lo)[r] = std::min((*part.lo)[r], c);
  (*part.hi)[r] = std::max((*part.hi)[r], c);
}

}  // namespace

void AdmittanceMatrix::AddFrequencyPart(const Circuit& circuit, const NodeMap& rows, const NodeMap& cols, double f) {
  omega_ = AngularFrequency(f);
  Part part{imag_.data(), 1, nullptr, &dirtyLo_, &dirtyHi_};
  AddImaginaryParts(part, circuit, rows, cols, omega_, omega_ > 0.0);
}

bool AdmittanceMatrix::LaneGroupDeterminants(const Circuit& circuit, const NodeMap& rows, const NodeMap& cols, int n,
                                             int w, const double* frequencies, ScaledComplex* values) {
  if (referenceOnly_) return false;
  // A constant part filled more than half goes to the dense reference loops
  // anyway: no lanes to load.
  long area = 0;
  for (int r = 1; r <= n; ++r)
    if (constantLo_[r] <= constantHi_[r]) area += constantHi_[r] - constantLo_[r] + 1;
  if (2 * area > static_cast<long>(n) * n) return false;
  LaneValue omegas;
  bool positive = true;
  for (int lane = 0; lane < kLanes; ++lane) {
    omegas[lane] = AngularFrequency(frequencies[lane]);
    positive = positive && omegas[lane] > 0.0;
  }
  omega_ = omegas[kLanes - 1];
  if (!laneLayoutValid_) {
    DropKeptLanes();
    PlanLanes(circuit, rows, cols, n);
  }
  if (!positive) DropKeptLanes();
  // Kept storage: its constant part was examined with the group that left
  // it, and only the frequency-dependent entries change.
  const bool reused = lanesKept_;
  bool stampsPlain = true;
  LaneValue* re = laneStorage_->data();
  LaneValue* im = re + LaneLayout::kEntries;
  // Each lane as LoadWorking and AddFrequencyPart would leave the working
  // matrix; the lane storage is +0 outside laneLo_..laneHi_. Storage kept
  // from the last group holds the constant part already, and its imaginary
  // parts only where the frequency-dependent additions went.
  if (!lanesKept_)
    for (const LaneConstant& entry : laneConstants_) Set(re[entry.index], entry.value);
  if (positive) {
    // The values of the contributions, then the planned additions: the same
    // additions into each entry in the same order as AddImaginaryParts
    // (x + (-v) is how it subtracts too).
    std::size_t slot = 0;
    VisitImaginaryParts(circuit, omegas, true,
                        [&](int, int, int, int, const LaneValue& value) { laneValues_[slot++] = value; });
    // The first addition into an entry starts from +0 whatever the storage
    // kept, so kept storage needs no reset. Such a sum is never -0 (x + y
    // is -0 only when both are), and v - v is +0, no bit set, for a finite
    // v and NaN otherwise: the bits gathered tell whether every entry the
    // additions went to is finite.
    // Two lanes at a time, which the baseline instructions hold in one
    // register each.
    typedef double Pair __attribute__((vector_size(2 * sizeof(double))));
    typedef long long PairBits __attribute__((vector_size(2 * sizeof(long long))));
    double* imLanes = reinterpret_cast<double*>(im);
    const double* valueLanes = reinterpret_cast<const double*>(laneValues_.data());
    PairBits odd = {};
    for (const LaneStamp& stamp : laneStamps_) {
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
    stampsPlain = (odd[0] | odd[1]) == 0;
    laneLo_ = stampLo_;
    laneHi_ = stampHi_;
  } else {
    double* imLanes = reinterpret_cast<double*>(im);  // the lanes of each entry side by side
    for (int lane = 0; lane < kLanes; ++lane) {
      Part part{imLanes + lane, kLanes, &laneLayout_, &laneLo_, &laneHi_};
      AddImaginaryParts(part, circuit, rows, cols, omegas[lane], omegas[lane] > 0.0);
    }
    for (int r = 1; r <= kMatrixOrder; ++r) {
      laneLo_[r] = std::min(laneLo_[r], constantLo_[r]);
      laneHi_[r] = std::max(laneHi_[r], constantHi_[r]);
    }
  }
  const bool vouched = reused && positive && stampsPlain && n == laneOrder_;
  return LaneDeterminants(n, w, values, vouched ? &laneShape_ : nullptr);
}

void AdmittanceMatrix::PlanLanes(const Circuit& circuit, const NodeMap& rows, const NodeMap& cols, int n) {
  // Every position the lanes may receive something at, for these maps: the
  // constant part's and every frequency-dependent contribution's.
  std::array<int, kMatrixOrder + 2> lo = constantLo_, hi = constantHi_;
  ProfilePart profile{&lo, &hi};
  AddImaginaryParts(profile, circuit, rows, cols, 1.0, true);
  int below = 0, above = 0;
  for (int r = 1; r <= n; ++r)
    if (lo[r] <= hi[r]) below = std::max(below, r - lo[r]), above = std::max(above, hi[r] - r);
  const LaneLayout narrow = LaneLayout::Narrow(below, above);
  // The same positions within the order n, for the elimination (LaneShape).
  laneShape_ = LaneShape{};
  shapeColLo_.fill(n + 1);
  for (int r = 1; r <= n; ++r) {
    shapeLo_[r] = std::max(lo[r], 1);
    shapeHi_[r] = std::min(hi[r], n);
    if (shapeLo_[r] > shapeHi_[r]) {
      shapeLo_[r] = n + 1, shapeHi_[r] = 0;
      continue;
    }
    for (int c = shapeLo_[r]; c <= shapeHi_[r]; ++c) shapeColLo_[c] = std::min(shapeColLo_[c], r);
    laneShape_.below = std::max(laneShape_.below, r - shapeLo_[r]);
    laneShape_.above = std::max(laneShape_.above, shapeHi_[r] - r);
  }
  laneShape_.lo = shapeLo_.data();
  laneShape_.hi = shapeHi_.data();
  laneShape_.colLo = shapeColLo_.data();
  laneOrder_ = n;
  laneLayout_ = narrow.band < LaneLayout{}.band ? narrow : LaneLayout{};
  if (laneLayout_.band <= 16) {  // the whole stretch of a narrow layout is used (the storage is +0 here)
    const std::size_t used = static_cast<std::size_t>(n) * static_cast<std::size_t>(laneLayout_.band);
    if (used > lanePrefaulted_) {
      laneStorage_->Prefault(lanePrefaulted_, used);
      laneStorage_->Prefault(LaneLayout::kEntries + lanePrefaulted_, LaneLayout::kEntries + used);
      lanePrefaulted_ = used;
    }
  }

  laneConstants_.clear();
  for (std::size_t index : constantEntries_) {
    const int r = static_cast<int>(index / kMatrixOrder) + 1, c = static_cast<int>(index % kMatrixOrder) + 1;
    laneConstants_.push_back({laneLayout_.Index(r, c), constant_[index]});
  }
  // Where each frequency-dependent contribution goes, in order.
  laneStamps_.clear();
  stampLo_.fill(kMatrixOrder + 1);
  stampHi_.fill(0);
  PlanPart plan{&laneLayout_, &laneStamps_, &stampLo_, &stampHi_};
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
    stampLo_[r] = std::min(stampLo_[r], constantLo_[r]);
    stampHi_[r] = std::max(stampHi_[r], constantHi_[r]);
  }
  if (laneValues_.size() < plan.slot) laneValues_.resize(plan.slot);
  // The first addition into each entry.
  stampSeen_.resize(LaneLayout::kEntries);
  for (LaneStamp& stamp : laneStamps_) {
    stamp.first = stampSeen_[stamp.index] == 0;
    stampSeen_[stamp.index] = 1;
  }
  for (const LaneStamp& stamp : laneStamps_) stampSeen_[stamp.index] = 0;
  laneLayoutValid_ = true;
}

bool AdmittanceMatrix::MostlyFilled(int n) const {
  long area = 0;
  for (int r = 1; r <= n && r <= kMatrixOrder; ++r)
    if (dirtyLo_[r] <= dirtyHi_[r]) area += dirtyHi_[r] - dirtyLo_[r] + 1;
  return 2 * area > static_cast<long>(n) * n;
}

bool AdmittanceMatrix::ProfileDeterminant(int n, int w, ScaledComplex& value) {
  return ProfileLuDeterminant<kMatrixOrder>(real_.data(), imag_.data(), n, w, dirtyLo_.data(), dirtyHi_.data(),
                                            value);
}

void AdmittanceMatrix::ClearLaneStretch(std::size_t count) {
  LaneValue* re = laneStorage_->data();
  LaneValue* im = re + LaneLayout::kEntries;
  std::fill(re, re + count, LaneValue{});
  std::fill(im, im + count, LaneValue{});
}

void AdmittanceMatrix::DropKeptLanes() {
  if (!lanesKept_) return;
  ClearLaneStretch(keptEntries_);
  lanesKept_ = false;
}

bool AdmittanceMatrix::LaneDeterminants(int n, int w, ScaledComplex* values, const LaneShape* shape) {
  LaneValue* re = laneStorage_->data();
  LaneValue* im = re + LaneLayout::kEntries;
  long area = 0;
  for (int r = 1; r <= n; ++r)
    if (laneLo_[r] <= laneHi_[r]) area += laneHi_[r] - laneLo_[r] + 1;
  bool kept = false;
  const bool ok = 2 * area <= static_cast<long>(n) * n &&
                  LaneLuDeterminantFast(re, im, laneLayout_, n, w, laneLo_.data(), laneHi_.data(), values, false,
                                        &kept, shape);
  // Nothing is written outside the bands of rows 1..n (assembly and
  // elimination alike). A layout of a few entries a row keeps those bands
  // side by side in a short stretch, cleared at once, or kept as it is when
  // the elimination only read it (the next group then reloads only the
  // frequency-dependent entries); a wider one is cleared row by row over
  // the ranges, bounded so that the indexes stay inside the storage.
  const bool narrow = laneLayout_.band <= 16;
  lanesKept_ = false;
  if (narrow) {
    const std::size_t count = static_cast<std::size_t>(std::max(n, 0)) * static_cast<std::size_t>(laneLayout_.band);
    if (ok && kept) {
      lanesKept_ = true;
      keptEntries_ = count;
    } else {
      ClearLaneStretch(count);
    }
  }
  LaneValue zero;
  Splat(zero, 0.0);
  for (int r = 1; r <= kMatrixOrder; ++r) {
    if (!narrow) {
      const int from = std::max({laneLo_[r], r - laneLayout_.left, 1});
      const int to = std::min(laneHi_[r], r + laneLayout_.right());
      for (int c = from; c <= to; ++c) re[laneLayout_.Index(r, c)] = zero, im[laneLayout_.Index(r, c)] = zero;
    }
    laneLo_[r] = kMatrixOrder + 1;
    laneHi_[r] = 0;
  }
  return ok;
}

ScaledComplex AdmittanceMatrix::ReferenceDeterminant(int n, int w) {
  const ScaledComplex value =
      LuDeterminant<kMatrixOrder>(real_.data(), imag_.data(), columnRe_.data(), columnIm_.data(), n, w);
  if (!fullyDirty_)
    for (int r = 1; r <= n; ++r) dirtyLo_[r] = 1, dirtyHi_[r] = n;
  return value;
}

}  // namespace zel
