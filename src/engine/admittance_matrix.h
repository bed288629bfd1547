// The nodal admittance matrix of the circuit at one frequency.
//
// Three fixed 200 x 200 arrays of doubles, allocated once and addressed with
// 1-based rows and columns: the constant part (frequency-independent real
// contributions), the working real part (a copy of the constant part) and the
// imaginary part; the determinant works in place in the last two. Only the
// leading n x n block is touched. Node numbers become rows and columns
// through a row map and a column map (node -> index, 0 = dropped).
//
// At one frequency point:
//   1. BuildConstantPart (skipped while the constant part is still valid),
//   2. LoadWorking, 3. AddFrequencyPart, 4. the determinant (cofactor.h).
// Contributions are added in a fixed order (constant part: Y, G, Z, R lists;
// imaginary part: C, L, Y, G, Z), which fixes the rounding of the sums.
//
// Clearing, loading and the determinant touch only what the circuit fills:
// the constant part keeps the list of entries it received, and the working
// parts keep, per row, the range of columns that may be non-zero. Every
// other entry of the working parts is +0 between two determinants.
//
// Groups of kGroupPoints frequencies go through the lanes (lane_groups.h),
// whose planning and storage stay behind this interface. Which elimination
// a matrix gets is chosen from the table in elimination_path.h.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/constants.h"
#include "base/pair_reduction.h"
#include "base/scaled_complex.h"
#include "base/wide_lu_determinant.h"
#include "circuit/elements.h"
#include "engine/matrix_order.h"
#include "engine/zeroed_buffer.h"

namespace zel {

// Per row (1-based, kMatrixOrder + 1 rows and a spare): a range of columns.
using RowRanges = std::array<int, kMatrixOrder + 2>;

class LaneGroups;
struct PositionContents;
struct SweepShare;

// What the constant part holds, for the lanes.
struct ConstantPartView {
  const double* values;                     // at AdmittanceMatrix::Index(r, c)
  const std::vector<std::size_t>* entries;  // every entry that received something, once
  const RowRanges* lo;                      // per row: the columns it fills
  const RowRanges* hi;
};

class AdmittanceMatrix {
 public:
  AdmittanceMatrix();
  ~AdmittanceMatrix();
  AdmittanceMatrix(const AdmittanceMatrix&) = delete;
  AdmittanceMatrix& operator=(const AdmittanceMatrix&) = delete;

  // Clears the n x n block of the constant part and adds the real parts of
  // the Y, G, Z and R elements.
  void BuildConstantPart(const Circuit& circuit, const NodeMap& rows, const NodeMap& columns, int n);
  // Working real part := constant part, imaginary part := 0 (n x n block).
  void LoadWorking(int n);
  // Sets omega from f and adds the imaginary parts: C and L (only when
  // omega > 0), then Y, G and Z.
  void AddFrequencyPart(const Circuit& circuit, const NodeMap& rows, const NodeMap& columns, double f);

  // The determinant of the working matrix of order n (sign counter from w),
  // which leaves the working parts cleared. The profile elimination, or the
  // reference elimination (CofactorDeterminant) when the profile one cannot
  // vouch for the same bits; `reload` then assembles the matrix again.
  template <typename Reload>
  ScaledComplex Determinant(int n, int w, Reload reload);
  // The determinants at kGroupPoints frequencies at once (the lanes), each
  // of the matrix that the constant part built for these maps, then
  // LoadWorking and AddFrequencyPart, would give. False when the lanes
  // could not be eliminated together: the caller then takes the points one
  // by one. Leaves omega at the last frequency.
  // `share`, when given, is the sweep's part in the prefix sharing
  // (window_share.h) and `point` the index of the group's first point in
  // the sweep.
  bool LaneGroupDeterminants(const Circuit& circuit, const NodeMap& rows, const NodeMap& columns, int n, int w,
                             const double* frequencies, ScaledComplex* values, const SweepShare* share = nullptr,
                             std::size_t point = 0);
  // Builds the constant part for these maps and the lanes' plan, and gives
  // the contents of the positions the narrow-band window reads
  // (window_share.h). False when the lanes would not take such a matrix.
  bool WindowContents(const Circuit& circuit, const NodeMap& rows, const NodeMap& columns, int n,
                      PositionContents& out);

  // Only the reference elimination from now on (tests compare the two).
  void UseReferenceOnly(bool on) {
    referenceOnly_ = on;
    lanesChosenOrder_ = -1;
  }

  double omega() const { return omega_; }
  // Direct access to the working parts: the profile is then unknown.
  double& Re(int r, int c) { fullyDirty_ = true; return real_[Index(r, c)]; }
  double& Im(int r, int c) { fullyDirty_ = true; return imag_[Index(r, c)]; }
  double* real() { fullyDirty_ = true; return real_.data(); }
  double* imag() { fullyDirty_ = true; return imag_.data(); }
  // Scratch space of the determinant: one column, 1-based.
  double* columnRe() { return columnRe_.data(); }
  double* columnIm() { return columnIm_.data(); }

  static std::size_t Index(int r, int c) {
    return static_cast<std::size_t>(r - 1) * kMatrixOrder + static_cast<std::size_t>(c - 1);
  }

 private:
  // Whether a group of points of the constant part built last goes through
  // the lanes (asked once per constant part and order).
  bool LanesChosen(int n);
  // Whether the single point goes to the profile elimination first (the
  // path table, elimination_path.h).
  bool ProfileFirst(int n) const;
  // Zeroes every working entry that may be non-zero.
  void ClearWorking();
  // The profile elimination; false when its result cannot be used.
  bool ProfileDeterminant(int n, int w, ScaledComplex& value);
  ScaledComplex ReferenceDeterminant(int n, int w);
  // Whether an entry of the leading n x n block (as the elimination left
  // it) is not 0 and so small that its products may have underflowed.
  bool HoldsSubnormal(int n) const;

  ZeroedBuffer<double> constant_;
  std::vector<std::size_t> constantEntries_;  // every entry the constant part received, once
  ZeroedBuffer<std::uint8_t> constantMarks_;    // 1 for the entries in that list
  RowRanges constantLo_;                        // per row: the columns the constant part fills
  RowRanges constantHi_;
  WideLuDeterminant wide_;  // its arrays grow at the first matrix that needs them
  ZeroedBuffer<double> real_;
  ZeroedBuffer<double> imag_;
  std::vector<double> columnRe_;
  std::vector<double> columnIm_;
  double omega_ = 0.0;
  RowRanges dirtyLo_;                           // per row: the columns that may be non-zero
  RowRanges dirtyHi_;
  bool fullyDirty_ = false;                     // the working parts may hold anything
  std::size_t constantPrefaulted_ = 0;          // entries of the constant part and its marks first touched by a write
  std::unique_ptr<LaneGroups> lanes_;
  bool referenceOnly_ = false;
  int lanesChosenOrder_ = -1;                   // the order LanesChosen answered for the constant part (-1: none)
  bool lanesChosen_ = false;
};

template <typename Reload>
ScaledComplex AdmittanceMatrix::Determinant(int n, int w, Reload reload) {
  ScaledComplex value;
  if (!ProfileFirst(n)) {
    value = ReferenceDeterminant(n, w);
  } else if (!ProfileDeterminant(n, w, value)) {
    ClearWorking();
    reload();
    value = ReferenceDeterminant(n, w);
  }
  if (value.re != 0.0 || value.im != 0.0 || n <= 0 || !HoldsSubnormal(n)) return value;
  // A pivot column of exactly 0 after entries fell below the double's range
  // (wide_lu_determinant.h); without such entries it is singular, or
  // singular in rounding, and stays 0.
  ClearWorking();
  reload();
  bool belowDoubles = false;
  const ScaledComplex wide = wide_.Determinant(real_.data(), imag_.data(), kMatrixOrder, n, w, belowDoubles);
  return belowDoubles ? wide : value;
}

}  // namespace zel
