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
#pragma once

#include <array>
#include <complex>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <memory>
#include <vector>

#include "base/constants.h"
#include "base/pair_reduction.h"
#include "circuit/elements.h"
#include "engine/lane_lu.h"

namespace zel {

inline constexpr int kMatrixOrder = 200;
static_assert(kMatrixOrder == kProfileOrder, "the lane elimination is compiled for this stride");

// A fixed array of zeros from calloc: the pages of a large one are mapped
// only when first touched, so a matrix whose profile is narrow costs only
// the memory it uses. Aligned for T and to at least kBufferAlignment (the
// wide lane instructions load 32 bytes at a time).
inline constexpr std::size_t kBufferAlignment = 64;

template <typename T>
class ZeroedBuffer {
 public:
  explicit ZeroedBuffer(std::size_t count)
      : raw_(std::calloc(count * sizeof(T) + kAlign, 1)), size_(count) {
    if (raw_ == nullptr) throw std::bad_alloc();
    const auto address = reinterpret_cast<std::uintptr_t>(raw_);
    data_ = reinterpret_cast<T*>((address + kAlign - 1) / kAlign * kAlign);
  }
  ~ZeroedBuffer() { std::free(raw_); }
  // Writes zeros over entries [from, to) that hold zeros anyway, so that
  // their pages are first touched by a write: a page first read is mapped
  // to the shared zero page, and its first write then faults again to copy
  // it, with a flush of the address translations of every thread. Called
  // once for the part a matrix is about to use.
  void Prefault(std::size_t from, std::size_t to) {
    if (from < to) std::memset(static_cast<void*>(data_ + from), 0, (to - from) * sizeof(T));
  }
  ZeroedBuffer(const ZeroedBuffer&) = delete;
  ZeroedBuffer& operator=(const ZeroedBuffer&) = delete;
  T* data() { return data_; }
  const T* data() const { return data_; }
  T& operator[](std::size_t i) { return data_[i]; }
  const T& operator[](std::size_t i) const { return data_[i]; }
  std::size_t size() const { return size_; }
  T* begin() { return data_; }
  T* end() { return data_ + size_; }

 private:
  static constexpr std::size_t kAlign = alignof(T) > kBufferAlignment ? alignof(T) : kBufferAlignment;
  void* raw_;
  std::size_t size_;
  T* data_;
};

class AdmittanceMatrix {
 public:
  AdmittanceMatrix();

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
  // The determinants at kLanes frequencies at once (the lanes of
  // lane_lu.h), each of the matrix that the constant part built for these
  // maps, then LoadWorking and AddFrequencyPart, would give. False when the
  // lanes could not be eliminated together: the caller then takes the
  // points one by one. Leaves omega at the last frequency.
  bool LaneGroupDeterminants(const Circuit& circuit, const NodeMap& rows, const NodeMap& columns, int n, int w,
                             const double* frequencies, ScaledComplex* values);
  // One addition of a frequency-dependent contribution to the lanes:
  // value `slot` (in the order of the contributions), negated or not, into
  // entry `index` of the lane layout.
  struct LaneStamp {
    std::uint32_t index;
    std::uint32_t slot;
    bool negative;
    bool first;  // the first addition into this entry
  };

  // Only the reference elimination from now on (tests compare the two).
  void UseReferenceOnly(bool on) { referenceOnly_ = on; }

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
  // More than half of the n x n block may be non-zero: the dense loops of
  // the reference elimination are then the faster way to the same bits.
  bool MostlyFilled(int n) const;
  // Zeroes every working entry that may be non-zero.
  void ClearWorking();
  // The profile elimination; false when its result cannot be used.
  bool ProfileDeterminant(int n, int w, ScaledComplex& value);
  ScaledComplex ReferenceDeterminant(int n, int w);
  // Clears the first `count` entries of both parts of the lane storage.
  void ClearLaneStretch(std::size_t count);
  // Clears lane storage kept from the last group.
  void DropKeptLanes();
  // The lane elimination over the lanes loaded; clears the lane storage or
  // keeps it as assembled (lanesKept_).
  // `shape`, when given, vouches for the entries (see LaneShape).
  bool LaneDeterminants(int n, int w, ScaledComplex* values, const LaneShape* shape);
  // For these maps (the constant part must be built for them): the
  // narrowest lane layout that holds the elimination of any matrix they
  // assemble, the constant entries at their lane positions and the
  // frequency-dependent additions in their order.
  void PlanLanes(const Circuit& circuit, const NodeMap& rows, const NodeMap& columns, int n);

  ZeroedBuffer<double> constant_;
  std::vector<std::size_t> constantEntries_;  // every entry the constant part received, once
  ZeroedBuffer<std::uint8_t> constantMarks_;    // 1 for the entries in that list
  std::array<int, kMatrixOrder + 2> constantLo_;  // per row: the columns the constant part fills
  std::array<int, kMatrixOrder + 2> constantHi_;
  ZeroedBuffer<double> real_;
  ZeroedBuffer<double> imag_;
  std::vector<double> columnRe_;
  std::vector<double> columnIm_;
  double omega_ = 0.0;
  std::array<int, kMatrixOrder + 2> dirtyLo_;  // per row: the columns that may be non-zero
  std::array<int, kMatrixOrder + 2> dirtyHi_;
  bool fullyDirty_ = false;                    // the working parts may hold anything
  std::unique_ptr<ZeroedBuffer<LaneValue>> laneStorage_;   // real parts of every entry, then imaginary parts
  LaneLayout laneLayout_;                      // of the lane storage, for the constant part's maps
  bool laneLayoutValid_ = false;               // the lane plan below holds for the constant part's maps
  struct LaneConstant {
    std::size_t index;  // in the lane layout
    double value;
  };
  std::vector<LaneConstant> laneConstants_;
  std::vector<LaneStamp> laneStamps_;          // the frequency-dependent additions, in order
  std::array<int, kMatrixOrder + 2> stampLo_;  // per row: the columns they and the constant part reach
  std::array<int, kMatrixOrder + 2> stampHi_;
  std::array<int, kMatrixOrder + 2> shapeLo_;  // per row of the plan's order: every position that may
  std::array<int, kMatrixOrder + 2> shapeHi_;  // receive something (constant or not), and per column
  std::array<int, kMatrixOrder + 2> shapeColLo_;  // the first row reaching it
  LaneShape laneShape_;
  int laneOrder_ = 0;                          // the order n the shape was made for
  std::vector<std::uint8_t> stampSeen_;        // scratch of the plan, all 0
  std::vector<LaneValue> laneValues_;          // per contribution, its value at the lanes' frequencies
  bool lanesKept_ = false;                     // the lane storage holds the last group's matrix as assembled
  std::size_t keptEntries_ = 0;                // entries of each part to clear when it is dropped
  std::size_t lanePrefaulted_ = 0;             // lane entries (of each part) first touched by a write
  std::size_t constantPrefaulted_ = 0;         // entries of the constant part and its marks, likewise
  std::array<int, kMatrixOrder + 2> laneLo_;   // per row: the columns that may be non-zero in a lane
  std::array<int, kMatrixOrder + 2> laneHi_;
  bool referenceOnly_ = false;
};

template <typename Reload>
ScaledComplex AdmittanceMatrix::Determinant(int n, int w, Reload reload) {
  if (referenceOnly_ || fullyDirty_ || MostlyFilled(n)) return ReferenceDeterminant(n, w);
  ScaledComplex value;
  if (ProfileDeterminant(n, w, value)) return value;
  ClearWorking();
  reload();
  return ReferenceDeterminant(n, w);
}

}  // namespace zel
