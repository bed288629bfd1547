// The determinant of a complex matrix by LU decomposition (Crout) with
// partial pivoting, in place, as the cofactors of the analysis take it.
//
// The matrix is given as two row-major arrays of real and imaginary parts
// with `Stride` entries a row, rows and columns addressed from 1; only the
// leading n x n block is used. colRe and colIm are scratch space for one
// column (n + 1 entries, 1-based). The row exchanges are counted on from `w`;
// the value is negated when the final count is odd. A pivot column that is
// zero in both parts gives 0 + 0j; n = 0 gives +1 or -1 by the parity of w,
// n < 0 gives 0 + 0j. The product of the pivots keeps its exponent range
// (pivot_product.h).
//
// Pivot: the largest |a|^2 = re^2 + im^2 in the column, ties to the earliest
// row. Every entry receives its subtractions in the order q = 1, 2, ...;
// division by the pivot p is (x.re p.re + x.im p.im) / |p|^2 and
// (x.im p.re - x.re p.im) / |p|^2.
#pragma once

#include <cstddef>
#include <utility>

#include "base/scaled_complex.h"
#include "base/pivot_product.h"

namespace zel {

template <int Stride>
ScaledComplex LuDeterminant(double* re, double* im, double* colRe, double* colIm, int n, int w) {
  if (n < 0) return {};
  if (n == 0) return {w % 2 != 0 ? -1.0 : 1.0, 0.0, 0};
  auto at = [](int r, int c) {
    return static_cast<std::size_t>(r - 1) * Stride + static_cast<std::size_t>(c - 1);
  };

  // Rows k and p exchanged (and counted) when they differ.
  auto exchange = [&](int k, int p) {
    if (p == k) return;
    for (int j = 1; j <= n; ++j) {
      std::swap(re[at(k, j)], re[at(p, j)]);
      std::swap(im[at(k, j)], im[at(p, j)]);
    }
    ++w;
  };
  // Pivot search in column k over rows k..n; returns |pivot|^2 (0: singular).
  auto pivot = [&](int k) {
    int p = k;
    double best = re[at(k, k)] * re[at(k, k)] + im[at(k, k)] * im[at(k, k)];
    for (int i = k + 1; i <= n; ++i) {
      const double size = re[at(i, k)] * re[at(i, k)] + im[at(i, k)] * im[at(i, k)];
      if (size > best) best = size, p = i;
    }
    exchange(k, p);
    return best;
  };
  // x := x / pivot, with |pivot|^2 given.
  auto divide = [&](std::size_t x, std::size_t p, double size) {
    const double xr = re[x], xi = im[x], pr = re[p], pi = im[p];
    re[x] = (xr * pr + xi * pi) / size;
    im[x] = (xi * pr - xr * pi) / size;
  };
  // A column whose |a|^2 are all 0 while some entry is not (every part
  // below about 1e-162, so that its square underflows) is no zero column.
  // Its pivot is chosen, and divided by, with the column taken 2^600 times,
  // which is exact for such entries: the quotients are those the range of
  // the double could not hold. False for a column of zeros.
  constexpr double kTinyScale = 0x1p600;
  auto tinyPivot = [&](int k) {
    int p = 0;
    double best = 0.0;
    for (int i = k; i <= n; ++i) {
      const double r = re[at(i, k)] * kTinyScale, m = im[at(i, k)] * kTinyScale;
      const double size = r * r + m * m;
      if (size > best) best = size, p = i;
    }
    if (p == 0) return false;
    exchange(k, p);
    return true;
  };
  auto divideTiny = [&](std::size_t x, std::size_t p) {
    const double xr = re[x], xi = im[x], pr = re[p] * kTinyScale, pi = im[p] * kTinyScale;
    const double size = pr * pr + pi * pi;
    re[x] = (xr * pr + xi * pi) / size * kTinyScale;
    im[x] = (xi * pr - xr * pi) / size * kTinyScale;
  };
  auto divideRow = [&](int k, double size) {
    if (size != 0.0) {
      for (int j = k + 1; j <= n; ++j) divide(at(k, j), at(k, k), size);
    } else {
      for (int j = k + 1; j <= n; ++j) divideTiny(at(k, j), at(k, k));
    }
  };

  // Every entry receives its subtractions in the order q = 1, 2, ...; the
  // loops are arranged so that the inner ones run along rows in memory.
  double size = pivot(1);
  if (size == 0.0 && !tinyPivot(1)) return {};
  divideRow(1, size);
  for (int k = 2; k <= n; ++k) {
    for (int q = 1; q < k; ++q) colRe[q] = re[at(q, k)], colIm[q] = im[at(q, k)];
    for (int i = k; i <= n; ++i) {
      const double* rowRe = &re[at(i, 1)];
      const double* rowIm = &im[at(i, 1)];
      double xr = re[at(i, k)], xi = im[at(i, k)];
      for (int q = 1; q < k; ++q) {
        const double pr = rowRe[q - 1] * colRe[q] - rowIm[q - 1] * colIm[q];
        const double pi = rowRe[q - 1] * colIm[q] + rowIm[q - 1] * colRe[q];
        xr = xr - pr;
        xi = xi - pi;
      }
      re[at(i, k)] = xr;
      im[at(i, k)] = xi;
    }
    size = pivot(k);
    if (size == 0.0 && !tinyPivot(k)) return {};
    for (int q = 1; q < k; ++q) {
      const double ar = re[at(k, q)], ai = im[at(k, q)];
      const double* rowRe = &re[at(q, 1)];
      const double* rowIm = &im[at(q, 1)];
      double* targetRe = &re[at(k, 1)];
      double* targetIm = &im[at(k, 1)];
      for (int j = k + 1; j <= n; ++j) {
        const double pr = ar * rowRe[j - 1] - ai * rowIm[j - 1];
        const double pi = ar * rowIm[j - 1] + ai * rowRe[j - 1];
        targetRe[j - 1] = targetRe[j - 1] - pr;
        targetIm[j - 1] = targetIm[j - 1] - pi;
      }
    }
    divideRow(k, size);
  }
  PivotProduct product(w);
  for (int i = 1; i <= n; ++i) product.Multiply(re[at(i, i)], im[at(i, i)]);
  return product.Value();
}

}  // namespace zel
