/*
 * Arithmetic on complex matrices of up to 9 x 9 entries, from element-wise sums to the inverse and
 * the conversion of scattering into admittance matrices. The basic operations build their result
 * in a local matrix and assign it last, so their destination may also be a source. The inverse
 * rests on MatCofactor, called once without pairs for the determinant and then once per entry with
 * one row pair and one column pair. MatSToY chains the simpler operations, and MatSToYReferences
 * rescales its result port by port.
 */
#include "engine/complex_matrix.h"

#include <algorithm>
#include <cmath>

#include "base/messages.h"
#include "circuit/constants.h"
#include "engine/cofactor.h"
#include "engine/lu_determinant.h"

namespace zel {

namespace {

constexpr int kMaxMatPairs = 10;  // pairs of a toolbox cofactor descriptor

// Counts that fit the fixed 9 x 9 array; anything else is error 38.
void CheckCounts(const ComplexMatrix& m) {
  if (m.rows < 0 || m.rows > kMatOrder || m.columns < 0 || m.columns > kMatOrder) FatalError(38);
}

// Stricter than CheckCounts: 0 is refused here, whereas an empty matrix passes there and gives an
// empty result in the element-wise operations.
void CheckSize(int n) {
  if (n <= 0 || n > kMatOrder) FatalError(38);
}

// A fresh result with the given counts and frequency, every entry 0.
ComplexMatrix Fresh(int rows, int columns, double frequency) {
  ComplexMatrix r;
  r.rows = rows;
  r.columns = columns;
  r.frequency = frequency;
  return r;
}

// The complex form of an entry in magnitude and angle (degrees).
ComplexEntry FromPolar(double magnitude, double degrees) {
  const double radians = degrees * static_cast<double>(kPi) / 180.0;
  return {magnitude * std::cos(radians), magnitude * std::sin(radians)};
}

template <typename Convert>
void ConvertEntries(ComplexMatrix& d, const ComplexMatrix& s, Convert convert) {
  CheckCounts(s);
  ComplexMatrix r = Fresh(s.rows, s.columns, s.frequency);
  for (int i = 1; i <= s.rows; ++i)
    for (int j = 1; j <= s.columns; ++j) r.At(i, j) = convert(s.At(i, j));
  d = r;
}

// b needs no range check of its own, because its counts must equal those of a. The frequency comes
// from a; that of b is ignored even when it differs.
template <typename Op>
void ElementWise(ComplexMatrix& d, const ComplexMatrix& a, const ComplexMatrix& b, Op op) {
  CheckCounts(a);
  if (a.rows != b.rows || a.columns != b.columns) FatalError(38);
  ComplexMatrix r = Fresh(a.rows, a.columns, a.frequency);
  for (int i = 1; i <= a.rows; ++i)
    for (int j = 1; j <= a.columns; ++j) {
      const ComplexEntry x = a.At(i, j), y = b.At(i, j);
      r.At(i, j) = {op(x.re, y.re), op(x.im, y.im)};
    }
  d = r;
}

// Pairs lie at 1 .. count, so the count rises before the store and place 0 stays unused. The limit
// is tested first: with 10 pairs held, another one is an error and nothing is written.
void AddPair(PairList& list, int& count, int first, int second) {
  if (count >= kMaxMatPairs || first < 0 || first > kMatOrder || second < 0 || second > kMatOrder) FatalError(38);
  ++count;
  list.first[static_cast<std::size_t>(count)] = first;
  list.second[static_cast<std::size_t>(count)] = second;
}

}  // namespace

void MatZero(ComplexMatrix& m, int n) {
  CheckSize(n);
  m = Fresh(n, n, 0.0);
}

void MatIdentity(ComplexMatrix& m, int n) {
  CheckSize(n);
  m = Fresh(n, n, 0.0);
  for (int i = 1; i <= n; ++i) m.At(i, i).re = 1.0;
}

void MatCopy(ComplexMatrix& d, const ComplexMatrix& s) { d = s; }

void MatTranspose(ComplexMatrix& d, const ComplexMatrix& s) {
  if (&d != &s) d = s;
  // Swaps across the whole 9 x 9 array, not just the counted part, so that a non-square matrix can
  // be transposed in place: for 2 x 3, entry (1, 3) moves to (3, 1), outside the old counts.
  for (int i = 1; i <= kMatOrder; ++i)
    for (int j = i + 1; j <= kMatOrder; ++j) std::swap(d.At(i, j), d.At(j, i));
  std::swap(d.rows, d.columns);
}

// With alpha 0 and beta 1, a multiplication by j, the entry 3 + 4j becomes -4 + 3j.
void MatScale(ComplexMatrix& d, const ComplexMatrix& s, double alpha, double beta) {
  ConvertEntries(d, s, [alpha, beta](const ComplexEntry& e) {
    return ComplexEntry{alpha * e.re - beta * e.im, beta * e.re + alpha * e.im};
  });
}

void MatAdd(ComplexMatrix& d, const ComplexMatrix& a, const ComplexMatrix& b) {
  ElementWise(d, a, b, [](double x, double y) { return x + y; });
}

void MatSubtract(ComplexMatrix& d, const ComplexMatrix& a, const ComplexMatrix& b) {
  ElementWise(d, a, b, [](double x, double y) { return x - y; });
}

// The products are collected in r because d may be a or b, whose entries are needed until the last
// sum.
void MatMultiply(ComplexMatrix& d, const ComplexMatrix& a, const ComplexMatrix& b) {
  CheckCounts(a);
  CheckCounts(b);
  if (a.columns != b.rows) FatalError(38);
  ComplexMatrix r = Fresh(a.rows, b.columns, a.frequency);
  for (int i = 1; i <= a.rows; ++i)
    for (int j = 1; j <= b.columns; ++j) {
      double re = 0.0, im = 0.0;
      for (int k = 1; k <= a.columns; ++k) {
        const ComplexEntry x = a.At(i, k), y = b.At(k, j);
        re = re + (x.re * y.re - x.im * y.im);
        im = im + (x.re * y.im + x.im * y.re);
      }
      r.At(i, j) = {re, im};
    }
  d = r;
}

void MatAddRowPair(MatCofactorDescriptor& c, int i, int j) { AddPair(c.rows, c.rowCount, i, j); }

void MatAddColumnPair(MatCofactorDescriptor& c, int k, int l) { AddPair(c.columns, c.columnCount, k, l); }

// Works on the descriptor itself: PairReduction gets c's own pair lists and the reduced counts are
// written back, so a descriptor is not in its initial state afterwards. The sign exponent s and
// the error flag e run through both reductions.
void MatCofactor(MatCofactorDescriptor& c, const ComplexMatrix& m) {
  CheckCounts(m);
  int s = 0;
  bool e = false;
  int rowCount = c.rowCount, columnCount = c.columnCount;
  PairReduction(c.rows, rowCount, s, e);
  PairReduction(c.columns, columnCount, s, e);
  c.rowCount = rowCount;
  c.columnCount = columnCount;
  // Different numbers of row and column pairs would leave a square matrix with a non-square
  // remainder, which has no determinant. signCount and reducedCount keep their earlier values on
  // this path.
  if (e || rowCount != columnCount) {
    c.error = true;
    c.result = {0.0, 0.0};
    return;
  }
  c.signCount = s;
  c.reducedCount = rowCount;
  const int n = m.rows - rowCount;
  if (n <= 0) {  // nothing left: +1 or -1 by the sign; more pairs than rows: 0
    c.result = {n == 0 ? (s % 2 != 0 ? -1.0 : 1.0) : 0.0, 0.0};
    return;
  }
  const NodeMap rowMap = MapBuild(c.rows, rowCount);
  const NodeMap columnMap = MapBuild(c.columns, columnCount);
  std::array<double, kMatOrder * kMatOrder> re{}, im{};
  std::array<double, kMatOrder + 1> colRe{}, colIm{};
  for (int i = 1; i <= m.rows; ++i)
    for (int j = 1; j <= m.columns; ++j) {
      const int r = rowMap[static_cast<std::size_t>(i)], k = columnMap[static_cast<std::size_t>(j)];
      // The maps carry out the deletions and additions while the reduced matrix is filled: a row
      // or column mapped to 0 is dropped, and entries landing on the same place are summed, hence
      // the accumulation below.
      if (r == 0 || k == 0 || r > n || k > n) continue;
      const std::size_t at = static_cast<std::size_t>((r - 1) * kMatOrder + (k - 1));
      re[at] = re[at] + m.At(i, j).re;
      im[at] = im[at] + m.At(i, j).im;
    }
  // s goes in together with the matrix, since no sign is applied to the result afterwards. The row
  // stride stays kMatOrder whatever n is, matching the index computed above.
  const ScaledComplex v = LuDeterminant<kMatOrder>(re.data(), im.data(), colRe.data(), colIm.data(), n, s);
  c.result = {PlainRe(v), PlainIm(v)};
}

void MatInverse(ComplexMatrix& d, const ComplexMatrix& m) {
  CheckCounts(m);
  if (d.rows != m.rows || d.columns != m.columns || m.rows != m.columns) FatalError(38);
  // Without pairs nothing is struck out, so this cofactor is the determinant. Only an exact zero
  // is refused; a nearly singular matrix passes, and MatSToY's condition number is what reveals
  // it.
  MatCofactorDescriptor full;
  MatCofactor(full, m);
  const ComplexEntry det = full.result;
  if (full.error || (det.re == 0.0 && det.im == 0.0)) FatalError(40);
  const double size = det.re * det.re + det.im * det.im;
  ComplexMatrix r = Fresh(m.rows, m.columns, m.frequency);
  for (int i = 1; i <= m.rows; ++i)
    for (int j = 1; j <= m.columns; ++j) {
      // The pairs (i+0) and (j+0) strike out row i and column j, which leaves the signed minor.
      // Each entry needs a new descriptor because MatCofactor changes the one it gets.
      MatCofactorDescriptor c;
      MatAddRowPair(c, i, 0);
      MatAddColumnPair(c, j, 0);
      MatCofactor(c, m);
      const ComplexEntry x = c.result;
      // Division by det, written as a product with its conjugate: x = 1 and det = 2j give size 4
      // and the quotient 0 - 0.5j.
      r.At(i, j) = {(x.re * det.re + x.im * det.im) / size, (x.im * det.re - x.re * det.im) / size};
    }
  // The cofactor of (i, j) was stored at (i, j), but in the inverse it belongs at (j, i).
  MatTranspose(r, r);
  d = r;
}

void MatFromMagAngle(ComplexMatrix& d, const ComplexMatrix& s) {
  ConvertEntries(d, s, [](const ComplexEntry& e) { return FromPolar(e.re, e.im); });
}

// The factor 20 makes these amplitude decibels: -20 at 90 degrees becomes about 0 + 0.1j.
void MatFromDbAngle(ComplexMatrix& d, const ComplexMatrix& s) {
  ConvertEntries(d, s, [](const ComplexEntry& e) { return FromPolar(std::pow(10.0, e.re / 20.0), e.im); });
}

namespace {

// The largest column sum of magnitudes (the 1-norm).
double NormOne(const ComplexMatrix& m) {
  double largest = 0.0;
  for (int j = 1; j <= m.columns; ++j) {
    double sum = 0.0;
    for (int i = 1; i <= m.rows; ++i) sum += std::hypot(m.At(i, j).re, m.At(i, j).im);
    largest = std::max(largest, sum);
  }
  return largest;
}

}  // namespace

// For one port with s = 0.5 and r = 50 the result is (0.5 / 1.5) / 50, about 0.00667. With s =
// -0.99 the condition is max(0.01, 1) * 100 = 100, where the plain product of norms would show 1.
void MatSToY(ComplexMatrix& d, const ComplexMatrix& s, double r, double* condition) {
  CheckCounts(s);
  if (r == 0.0 || s.rows != s.columns || s.rows <= 0) FatalError(41);
  const int n = s.rows;
  ComplexMatrix identity, p, q, inverse;
  MatIdentity(identity, n);
  MatAdd(p, identity, s);
  // Gives the destination the n x n counts that MatInverse demands.
  MatZero(inverse, n);
  MatInverse(inverse, p);
  // How much the inverse magnifies errors of the data (whose entries are of
  // order 1): the condition number of I + s, and at least the norm of its
  // inverse, which the 1 x 1 case needs.
  if (condition != nullptr) *condition = std::max(NormOne(p), 1.0) * NormOne(inverse);
  // p and q are reused, so the order matters: p may be overwritten only after its inverse and norm
  // are taken, and q turns from I - s into I / r only after the product with the inverse.
  MatSubtract(q, identity, s);
  MatMultiply(p, q, inverse);
  MatScale(q, identity, 1.0 / r, 0.0);
  MatMultiply(d, q, p);
  d.frequency = s.frequency;
}

void MatSToYReferences(ComplexMatrix& d, const ComplexMatrix& s, const double* references, double* condition) {
  // A reference of 1 leaves the result unscaled, so the ports can be scaled separately: references
  // 50 and 200 multiply the diagonal by 0.02 and 0.005 and the entries off it by 0.01.
  MatSToY(d, s, 1.0, condition);
  for (int i = 1; i <= d.rows; ++i) {
    // Written as a negation so that a NaN is refused too. A bad later reference may enter the
    // scaling of an earlier row, but the run still stops when its own row comes.
    if (!(references[i - 1] > 0.0)) FatalError(41);
    for (int j = 1; j <= d.columns; ++j) {
      const double scale = 1.0 / std::sqrt(references[i - 1] * references[j - 1]);
      d.At(i, j) = {d.At(i, j).re * scale, d.At(i, j).im * scale};
    }
  }
}

}  // namespace zel
