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
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "circuit/constants.h"
#include "circuit/elements.h"

namespace zel {

inline constexpr int kMatrixOrder = 200;

using NodeMap = std::array<std::uint8_t, 201>;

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

  double omega() const { return omega_; }
  double& Re(int r, int c) { return real_[Index(r, c)]; }
  double& Im(int r, int c) { return imag_[Index(r, c)]; }
  double& Constant(int r, int c) { return constant_[Index(r, c)]; }
  double* real() { return real_.data(); }
  double* imag() { return imag_.data(); }
  // Scratch space of the determinant: one column, 1-based.
  double* columnRe() { return columnRe_.data(); }
  double* columnIm() { return columnIm_.data(); }

  static std::size_t Index(int r, int c) {
    return static_cast<std::size_t>(r - 1) * kMatrixOrder + static_cast<std::size_t>(c - 1);
  }

 private:
  std::vector<double> constant_;
  std::vector<double> real_;
  std::vector<double> imag_;
  std::vector<double> columnRe_;
  std::vector<double> columnIm_;
  double omega_ = 0.0;
};

}  // namespace zel
