/*
 * Assembles the circuit's nodal admittance matrix for one set of row and column maps and supplies
 * the eliminations that take its determinant. The frequency-independent real parts are built once
 * and copied into the working real array for each single point, while the imaginary parts are
 * added straight into the working imaginary array. Per-row column ranges follow the data through
 * these steps, so clearing, copying and scanning can skip columns that were not filled. Groups of
 * frequencies bypass the working arrays: the lanes read the constant part through a view of
 * pointers. BuildConstantPart must therefore run before LoadWorking or a lane group, and
 * LoadWorking before AddFrequencyPart.
 */
#include "engine/admittance_matrix.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "engine/assembly.h"
#include "engine/elimination_path.h"
#include "engine/lane_groups.h"
#include "base/lu_determinant.h"
#include "engine/profile_lu.h"

namespace zel {

AdmittanceMatrix::AdmittanceMatrix()
    : constant_(kMatrixOrder * kMatrixOrder),
      constantMarks_(kMatrixOrder * kMatrixOrder),
      real_(kMatrixOrder * kMatrixOrder),
      imag_(kMatrixOrder * kMatrixOrder),
      columnRe_(kMatrixOrder + 1, 0.0),
      columnIm_(kMatrixOrder + 1, 0.0),
      lanes_(std::make_unique<LaneGroups>()) {
  // An empty row has its low bound above every column and its high bound at 0, so the first
  // contribution sets both through plain min and max, and loops from low to high do nothing.
  dirtyLo_.fill(kMatrixOrder + 1);
  dirtyHi_.fill(0);
  constantLo_.fill(kMatrixOrder + 1);
  constantHi_.fill(0);
  constantEntries_.reserve(4096);
}

// Defined here because LaneGroups is only forward-declared in the header, and unique_ptr needs the
// complete type to delete it.
AdmittanceMatrix::~AdmittanceMatrix() = default;

void AdmittanceMatrix::BuildConstantPart(const Circuit& circuit, const NodeMap& rows, const NodeMap& cols, int n) {
  assert(n <= kMatrixOrder);  // the topology check keeps every node within 0..200
  // Storage has a fixed row length of kMatrixOrder (200), so n = 3 reaches index 2 * 200 + 2 = 402
  // and 403 entries are in use. The lower limit of 1 keeps Index away from negative offsets when n
  // is 0.
  const std::size_t used = Index(std::max(n, 1), std::max(n, 1)) + 1;
  if (used > constantPrefaulted_) {
    constant_.Prefault(constantPrefaulted_, used);
    constantMarks_.Prefault(constantPrefaulted_, used);
    constantPrefaulted_ = used;
  }
  // Zeroes only what the previous build touched, so it must run before the list is cleared; a mark
  // left at 1 would keep its entry off the new list.
  for (std::size_t index : constantEntries_) constant_[index] = 0.0, constantMarks_[index] = 0;
  constantEntries_.clear();
  constantLo_.fill(kMatrixOrder + 1);
  constantHi_.fill(0);
  // Both the cached path choice and the lanes' plan were derived from the old constant part.
  lanesChosenOrder_ = -1;
  lanes_->Invalidate();
  Part part{constant_.data(), 1, nullptr, &constantLo_, &constantHi_, &constantEntries_, constantMarks_.data()};
  for (const YRec& y : circuit.yList)
    if (y.kind != VariantKind::kGen) TwoTerminal(part, rows, cols, y.node1, y.node2, y.re);
  for (const GRec& g : circuit.gList)
    if (g.kind != VariantKind::kGen) FourTerminal(part, rows, cols, g.node1, g.node2, g.node3, g.node4, g.re);
  for (const ZRec& z : circuit.zList) {
    const double b = z.re, c = z.im;
    // The real part of 1 / (b + jc): for 3 + j4 it is 3 / 25 = 0.12. The matching -4 / 25 = -0.16
    // is added with the imaginary parts.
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
      // The ranges are 1-based and inclusive: columns 3 to 5 clear offsets 2 to 4. Both arrays
      // share one range per row.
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
  // AddFrequencyPart widens these copies, leaving the constant part's own ranges intact for the
  // next point.
  dirtyLo_ = constantLo_;
  dirtyHi_ = constantHi_;
}

void AdmittanceMatrix::AddFrequencyPart(const Circuit& circuit, const NodeMap& rows, const NodeMap& cols, double f) {
  omega_ = AngularFrequency(f);
  Part part{imag_.data(), 1, nullptr, &dirtyLo_, &dirtyHi_};
  // At omega 0 the capacitors and inductors are left out, which also avoids dividing by omega * L.
  AddImaginaryParts(part, circuit, rows, cols, omega_, omega_ > 0.0);
}

// Whether a group of points of the constant part built last goes through the
// lanes: a constant part filled more than half goes to the dense reference
// loops anyway, with no lanes to load.
bool AdmittanceMatrix::LanesChosen(int n) {
  if (n == lanesChosenOrder_) return lanesChosen_;
  PathFacts facts;
  facts.referenceOnly = referenceOnly_;
  facts.points = kGroupPoints;
  facts.moreThanHalf = MoreThanHalfFilled(constantLo_.data(), constantHi_.data(), n);
  lanesChosen_ = ChoosePath(facts) != EliminationPath::kReference;
  lanesChosenOrder_ = n;
  return lanesChosen_;
}

bool AdmittanceMatrix::LaneGroupDeterminants(const Circuit& circuit, const NodeMap& rows, const NodeMap& cols, int n,
                                             int w, const double* frequencies, ScaledComplex* values,
                                             const SweepShare* share, std::size_t point) {
  if (!LanesChosen(n)) return false;
  const ConstantPartView constant{constant_.data(), &constantEntries_, &constantLo_, &constantHi_};
  return lanes_->Determinants(constant, circuit, rows, cols, n, w, frequencies, values, omega_, share, point);
}

bool AdmittanceMatrix::WindowContents(const Circuit& circuit, const NodeMap& rows, const NodeMap& cols, int n,
                                      PositionContents& out) {
  // This replaces the constant part the matrix held, so a caller that tracks its validity must
  // build its own again.
  BuildConstantPart(circuit, rows, cols, n);
  if (!LanesChosen(n)) return false;
  const ConstantPartView constant{constant_.data(), &constantEntries_, &constantLo_, &constantHi_};
  lanes_->Contents(constant, circuit, rows, cols, n, out);
  return true;
}

bool AdmittanceMatrix::ProfileFirst(int n) const {
  PathFacts facts;
  facts.referenceOnly = referenceOnly_;
  // After direct access through Re, Im, real or imag the ranges no longer describe the contents.
  facts.unknownProfile = fullyDirty_;
  facts.moreThanHalf = MoreThanHalfFilled(dirtyLo_.data(), dirtyHi_.data(), n);
  return ChoosePath(facts) == EliminationPath::kProfile;
}

bool AdmittanceMatrix::ProfileDeterminant(int n, int w, ScaledComplex& value) {
  return ProfileLuDeterminant<kMatrixOrder>(real_.data(), imag_.data(), n, w, dirtyLo_.data(), dirtyHi_.data(),
                                            value);
}

ScaledComplex AdmittanceMatrix::ReferenceDeterminant(int n, int w) {
  const ScaledComplex value =
      LuDeterminant<kMatrixOrder>(real_.data(), imag_.data(), columnRe_.data(), columnIm_.data(), n, w);
  // Elimination can fill in anywhere in the leading block, so its rows are marked full for the
  // next ClearWorking and for HoldsSubnormal.
  if (!fullyDirty_)
    for (int r = 1; r <= n; ++r) dirtyLo_[r] = 1, dirtyHi_[r] = n;
  return value;
}

bool AdmittanceMatrix::HoldsSubnormal(int n) const {
  // Entries of at least 2^-500 (about the square root of DBL_MIN) multiply
  // to no less than the smallest normal double: nothing underflowed. Only
  // the columns a row may fill are read (every other entry is +0).
  constexpr double kTiny = 0x1p-500;
  for (int r = 1; r <= n; ++r) {
    const int first = fullyDirty_ ? 1 : std::max(dirtyLo_[r], 1);
    const int last = fullyDirty_ ? n : std::min(dirtyHi_[r], n);
    for (int c = first; c <= last; ++c) {
      const double x = real_[Index(r, c)], y = imag_[Index(r, c)];
      if ((x != 0.0 && std::fabs(x) < kTiny) || (y != 0.0 && std::fabs(y) < kTiny)) return true;
    }
  }
  return false;
}

}  // namespace zel
