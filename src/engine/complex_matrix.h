// The small dense complex-matrix toolbox of the S-parameter blocks.
//
// A ComplexMatrix is a fixed 9 x 9 array of complex entries with its row and
// column counts and the frequency it belongs to; entry (i, j) is addressed
// from 1 and only the first rows x columns entries are meaningful. The
// operations write a fresh result into their first argument (which may be
// one of the sources), carry the frequency of the (first) source along and
// stop the run with a numbered error on bad arguments:
//   38  a size of 0 or less (or above 9), or counts that do not fit
//   40  a matrix that cannot be inverted (determinant exactly 0 + 0j)
//   41  an S-to-Y conversion with R = 0 or a non-square or empty matrix
// The matrices are passed as references, so a missing matrix (error 39)
// cannot occur.
//
// The cofactor and the inverse use the cofactor machinery of the analysis:
// pair reduction, index maps and the LU determinant with partial pivoting.
#pragma once

#include <array>
#include <cstdint>

#include "tasks/cofactor_def.h"

namespace zel {

inline constexpr int kMatOrder = 9;  // the largest row and column count

struct ComplexEntry {
  double re = 0.0;
  double im = 0.0;
};

struct ComplexMatrix {
  double frequency = 0.0;  // hertz; 0 after creation
  std::int32_t columns = 0;
  std::int32_t rows = 0;
  std::array<ComplexEntry, kMatOrder * kMatOrder> entries{};  // row after row, 9 entries a row

  ComplexEntry& At(int i, int j) { return entries[static_cast<std::size_t>((i - 1) * kMatOrder + (j - 1))]; }
  const ComplexEntry& At(int i, int j) const {
    return entries[static_cast<std::size_t>((i - 1) * kMatOrder + (j - 1))];
  }
};

// A cofactor of a ComplexMatrix: groups (i+j)(k+l) over indices 0..9 as row
// and column pairs (1-based, at most 10 each), the sign and the result.
struct MatCofactorDescriptor {
  int signCount = 0;     // sign exponent after the reductions
  int reducedCount = 0;  // pairs left after the reductions
  bool error = false;    // the pairs could not be reduced: result 0 + 0j
  PairList rows;         // row pairs
  int rowCount = 0;
  PairList columns;      // column pairs
  int columnCount = 0;
  ComplexEntry result;
};

void MatZero(ComplexMatrix& m, int n);      // n x n zero matrix
void MatIdentity(ComplexMatrix& m, int n);  // n x n identity
void MatCopy(ComplexMatrix& d, const ComplexMatrix& s);
void MatTranspose(ComplexMatrix& d, const ComplexMatrix& s);  // d may be s
void MatScale(ComplexMatrix& d, const ComplexMatrix& s, double alpha, double beta);  // (alpha + j beta) s
void MatAdd(ComplexMatrix& d, const ComplexMatrix& a, const ComplexMatrix& b);
void MatSubtract(ComplexMatrix& d, const ComplexMatrix& a, const ComplexMatrix& b);
void MatMultiply(ComplexMatrix& d, const ComplexMatrix& a, const ComplexMatrix& b);
// Adds a row pair (i+j) or a column pair (k+l) to a descriptor (error 38
// beyond 10 pairs or indices outside 0..9).
void MatAddRowPair(MatCofactorDescriptor& c, int i, int j);
void MatAddColumnPair(MatCofactorDescriptor& c, int k, int l);
// Sets c.result (and the sign, count and error fields) for the matrix m.
void MatCofactor(MatCofactorDescriptor& c, const ComplexMatrix& m);
// d := m^-1, the adjugate divided by the determinant; d must have m's counts.
void MatInverse(ComplexMatrix& d, const ComplexMatrix& m);
// Entries in magnitude (real part) and angle in degrees (imaginary part).
void MatFromMagAngle(ComplexMatrix& d, const ComplexMatrix& s);
// Entries in decibels (real part) and angle in degrees (imaginary part).
void MatFromDbAngle(ComplexMatrix& d, const ComplexMatrix& s);
// d := (1/r) (I - s) (I + s)^-1: the admittance matrix of the scattering
// matrix s with reference resistance r. With `condition`, the 1-norm
// condition number of I + s is stored there (at least the norm of its
// inverse, so that a 1-port near S = -1 counts as ill-conditioned).
void MatSToY(ComplexMatrix& d, const ComplexMatrix& s, double r, double* condition = nullptr);
// The same with one real reference resistance per port (references[0..n-1]):
// d := G (I - s) (I + s)^-1 G, G = diag(1/sqrt(r_i)). Error 41 for a
// reference that is not positive.
void MatSToYReferences(ComplexMatrix& d, const ComplexMatrix& s, const double* references,
                       double* condition = nullptr);

}  // namespace zel
