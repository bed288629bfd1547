// The determinant of LuDeterminant (lu_determinant.h), bit for bit, at a
// cost that follows the matrix's non-zero profile instead of n^3.
//
// The elimination is the same Crout LU with the same pivots, the same
// division formula and every entry receiving its subtractions in the order
// q = 1, 2, ...; it only leaves out terms a[i][q] * a[q][j] whose factors are
// exactly zero. Leaving such a term out is exact: with finite factors the
// product is +0 or -0, and x - (+-0) = x for every x except x = -0. The
// accumulators never are -0: they start from the assembled entries (checked
// below) and a subtraction x - y gives -0 only when x already is -0. So the
// shortcut is exact whenever every assembled entry is finite and not -0 and
// every value the elimination stores is finite; when that fails the function
// reports it and the caller takes the reference elimination instead.
//
// Structure tracked per step k (positions are rows as they stand after the
// exchanges so far):
//   lo[i], hi[i]  first and last column of the row at position i that may be
//                 non-zero in the assembled matrix (fill-in of the L part
//                 stays inside [lo[i], k - 1]: it never starts further left);
//   colLo[j]      a position at or above the first row that may hold a
//                 non-zero entry in column j (fill-in of the U part starts
//                 below it); lowered when a row is moved up by an exchange;
//   uHi[q]        last column of the finished U row q that may be non-zero;
//   reach         the last position whose row may be non-zero in column k:
//                 rows below it still stand where they started and begin
//                 right of column k.
// The entries outside the profile are +0 in the matrix (the caller keeps the
// storage clean), so the pivot search and the exchanges may read them.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

#include "base/scaled_complex.h"
#include "base/pivot_product.h"

namespace zel {

// The largest order the profile elimination handles.
inline constexpr int kProfileOrder = 200;

// `re`, `im`: row-major with `Stride` entries a row, 1-based rows and
// columns. `dirtyLo`, `dirtyHi` (1-based, n + 1 entries): on entry, per row,
// the columns that may hold non-zero entries (lo > hi: none), every other
// entry of the leading n x n block being +0; on return they cover every
// entry the elimination wrote. Returns false when the result cannot be
// trusted to equal the reference elimination's (see above); `value` is then
// meaningless.
template <int Stride>
bool ProfileLuDeterminant(double* re, double* im, int n, int w, int* dirtyLo, int* dirtyHi,
                          ScaledComplex& value) {
  if (n < 0 || n > kProfileOrder) return false;
  if (n == 0) {
    value = {w % 2 != 0 ? -1.0 : 1.0, 0.0, 0};
    return true;
  }
  auto at = [](int r, int c) {
    return static_cast<std::size_t>(r - 1) * Stride + static_cast<std::size_t>(c - 1);
  };
  int lo[kProfileOrder + 2], hi[kProfileOrder + 2], colLo[kProfileOrder + 2], uHi[kProfileOrder + 2];
  int lastStart[kProfileOrder + 2];
  double colRe[kProfileOrder + 2], colIm[kProfileOrder + 2];

  // The assembled profile, from the values; every entry finite, none -0.
  for (int c = 1; c <= n; ++c) colLo[c] = n + 1, lastStart[c] = 0;
  for (int i = 1; i <= n; ++i) {
    const int from = std::max(dirtyLo[i], 1), to = std::min(dirtyHi[i], n);
    lo[i] = n + 1;
    hi[i] = 0;
    for (int c = from; c <= to; ++c) {
      const double r = re[at(i, c)], m = im[at(i, c)];
      if (!std::isfinite(r) || !std::isfinite(m)) return false;
      if (r == 0.0 && m == 0.0) {
        if (std::signbit(r) || std::signbit(m)) return false;
        continue;
      }
      if (std::signbit(r) && r == 0.0) return false;
      if (std::signbit(m) && m == 0.0) return false;
      if (lo[i] > n) lo[i] = c;
      hi[i] = c;
      if (colLo[c] > n) colLo[c] = i;
    }
    if (lo[i] <= n) lastStart[lo[i]] = i;
  }

  bool finite = true;
  int reach = 0;
  auto written = [&](int i, int c) {
    dirtyLo[i] = std::min(dirtyLo[i], c);
    dirtyHi[i] = std::max(dirtyHi[i], c);
  };

  for (int k = 1; k <= n; ++k) {
    reach = std::max({reach, lastStart[k], k});

    // Column k of L: a[i][k] -= a[i][q] a[q][k] over the q where both may be
    // non-zero.
    const int c0 = colLo[k];
    if (k > 1 && c0 < k) {
      for (int q = c0; q < k; ++q) colRe[q] = re[at(q, k)], colIm[q] = im[at(q, k)];
      for (int i = k; i <= reach; ++i) {
        const int q0 = std::max(lo[i], c0);
        if (q0 >= k) continue;
        const double* rowRe = &re[at(i, 1)];
        const double* rowIm = &im[at(i, 1)];
        double xr = re[at(i, k)], xi = im[at(i, k)];
        for (int q = q0; q < k; ++q) {
          const double pr = rowRe[q - 1] * colRe[q] - rowIm[q - 1] * colIm[q];
          const double pi = rowRe[q - 1] * colIm[q] + rowIm[q - 1] * colRe[q];
          xr = xr - pr;
          xi = xi - pi;
        }
        re[at(i, k)] = xr;
        im[at(i, k)] = xi;
        finite = finite && std::isfinite(xr) && std::isfinite(xi);
        written(i, k);
      }
    }

    // Pivot: rows below `reach` hold +0 in column k and never win.
    int p = k;
    double best = re[at(k, k)] * re[at(k, k)] + im[at(k, k)] * im[at(k, k)];
    for (int i = k + 1; i <= reach; ++i) {
      const double size = re[at(i, k)] * re[at(i, k)] + im[at(i, k)] * im[at(i, k)];
      if (size > best) best = size, p = i;
    }
    if (p != k) {
      // Outside these columns both rows hold +0.
      const int from = std::min(lo[k], lo[p]), to = std::max({k, hi[k], hi[p]});
      for (int j = from; j <= to; ++j) {
        std::swap(re[at(k, j)], re[at(p, j)]);
        std::swap(im[at(k, j)], im[at(p, j)]);
      }
      std::swap(lo[k], lo[p]);
      std::swap(hi[k], hi[p]);
      const int dl = std::min(dirtyLo[k], dirtyLo[p]), dh = std::max(dirtyHi[k], dirtyHi[p]);
      dirtyLo[k] = dirtyLo[p] = dl;
      dirtyHi[k] = dirtyHi[p] = dh;
      for (int j = k + 1; j <= hi[k]; ++j) colLo[j] = std::min(colLo[j], k);
      ++w;
    }
    if (best == 0.0) {
      value = {};
      return finite;
    }

    // Row k of U: a[k][j] -= a[k][q] a[q][j] for q = lo[k] .. k - 1 in turn,
    // over the columns row q of U may reach; then the division.
    int right = hi[k];
    for (int q = std::max(lo[k], 1); q < k; ++q) {
      const double ar = re[at(k, q)], ai = im[at(k, q)];
      if (ar == 0.0 && ai == 0.0) continue;
      right = std::max(right, uHi[q]);
      const double* rowRe = &re[at(q, 1)];
      const double* rowIm = &im[at(q, 1)];
      double* targetRe = &re[at(k, 1)];
      double* targetIm = &im[at(k, 1)];
      for (int j = k + 1; j <= uHi[q]; ++j) {
        const double pr = ar * rowRe[j - 1] - ai * rowIm[j - 1];
        const double pi = ar * rowIm[j - 1] + ai * rowRe[j - 1];
        targetRe[j - 1] = targetRe[j - 1] - pr;
        targetIm[j - 1] = targetIm[j - 1] - pi;
      }
    }
    uHi[k] = right;
    const double pr = re[at(k, k)], pi = im[at(k, k)];
    for (int j = k + 1; j <= right; ++j) {
      const double xr = re[at(k, j)], xi = im[at(k, j)];
      const double yr = (xr * pr + xi * pi) / best;
      const double yi = (xi * pr - xr * pi) / best;
      re[at(k, j)] = yr;
      im[at(k, j)] = yi;
      finite = finite && std::isfinite(yr) && std::isfinite(yi);
    }
    if (right > k) written(k, right);
  }
  if (!finite) return false;

  PivotProduct product(w);
  for (int i = 1; i <= n; ++i) product.Multiply(re[at(i, i)], im[at(i, i)]);
  value = product.Value();
  return true;
}

}  // namespace zel
