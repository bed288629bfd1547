// The determinant of a matrix whose elimination in doubles met a pivot
// column of exactly 0 because its entries fell below the range of the
// double, not because the matrix is singular.
//
// A ladder numbered from its output end, say, is eliminated against the
// large admittances of its shunt elements: every step shrinks the entries
// of the next columns by the ratio of a series admittance to a shunt one,
// until they underflow to 0 and the elimination in doubles reports a
// singular matrix for a cofactor near 1e-800 that is far from 0 (the same
// ladder numbered from its input end gives it). This elimination takes the
// same steps (Crout, partial pivoting on |a|^2, ties to the earliest row,
// subtractions in the order q = 1, 2, ...) in long double, whose exponent
// range holds such entries, and tells whether the elimination left the
// double's range on the way: a pivot column, an entry or one of the
// products the double elimination forms (squares of the pivot search, the
// terms of the subtractions and of the divisions) fell below DBL_MIN. The
// products matter: at 1 MHz the transfer cofactor of an LC ladder of 189
// sections (1 mH, 1 nF), near 1e-718, comes out of the doubles as 0 while
// no pivot column and no stored entry leaves the double's range.
//
// Only a value the double elimination could not give is taken from here:
// the caller keeps its 0 unless `belowDoubles` is set (a matrix that is
// singular in rounding, a pivot column that cancels to 0 with every
// product in range, keeps its 0).
#pragma once

#include <cfloat>
#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

#include "base/scaled_complex.h"

namespace zel {

class WideLuDeterminant {
 public:
  // The determinant of the leading n x n block of the row-major arrays re,
  // im (`stride` entries a row, 1-based), with the row exchanges counted on
  // from w. belowDoubles: some pivot column, entry or product fell below
  // DBL_MIN in magnitude (the double elimination could not hold it).
  ScaledComplex Determinant(const double* re, const double* im, std::size_t stride, int n, int w,
                            bool& belowDoubles) {
    belowDoubles = false;
    if (n <= 0) return n == 0 ? ScaledComplex{w % 2 != 0 ? -1.0 : 1.0, 0.0, 0} : ScaledComplex{};
    const std::size_t size = static_cast<std::size_t>(n) * static_cast<std::size_t>(n);
    if (re_.size() < size) re_.resize(size), im_.resize(size);  // kept for the next call
    const std::size_t order = static_cast<std::size_t>(n);
    auto at = [order](int r, int c) { return static_cast<std::size_t>(r - 1) * order + static_cast<std::size_t>(c - 1); };
    // first_[r]: the first column of row r that is not 0. Every entry left
    // of it stays 0 through the elimination (its terms all have a factor 0),
    // so the sums start there: the same terms as from column 1, at the cost
    // of the matrix's profile instead of n^3.
    if (first_.size() < order + 1) first_.resize(order + 1);
    for (int r = 1; r <= n; ++r) {
      first_[static_cast<std::size_t>(r)] = n + 1;
      for (int c = 1; c <= n; ++c) {
        const std::size_t from = static_cast<std::size_t>(r - 1) * stride + static_cast<std::size_t>(c - 1);
        re_[at(r, c)] = re[from];
        im_[at(r, c)] = im[from];
        if (first_[static_cast<std::size_t>(r)] > n && (re[from] != 0.0 || im[from] != 0.0))
          first_[static_cast<std::size_t>(r)] = c;
      }
    }
    auto firstOf = [this](int r) { return first_[static_cast<std::size_t>(r)]; };
    const long double tiny = static_cast<long double>(DBL_MIN) * DBL_MIN;
    // An entry whose both parts are below the double's normal range: the
    // double elimination lost it (or most of its digits) on the way.
    auto note = [&](long double x, long double y) {
      if ((x != 0.0L || y != 0.0L) && std::fabs(x) < DBL_MIN && std::fabs(y) < DBL_MIN) belowDoubles = true;
    };
    // A product the double elimination takes too (a square of the pivot
    // search, a term of a subtraction or of a division): below the double's
    // normal range it underflowed there, to 0 or to a few digits.
    auto mul = [&](long double a, long double b) {
      const long double x = a * b;
      if (x != 0.0L && std::fabs(x) < DBL_MIN) belowDoubles = true;
      return x;
    };
    auto pivot = [&](int k) {
      int p = k;
      long double best = mul(re_[at(k, k)], re_[at(k, k)]) + mul(im_[at(k, k)], im_[at(k, k)]);
      for (int i = k + 1; i <= n; ++i) {
        const long double s = mul(re_[at(i, k)], re_[at(i, k)]) + mul(im_[at(i, k)], im_[at(i, k)]);
        if (s > best) best = s, p = i;
      }
      if (p != k) {
        for (int j = 1; j <= n; ++j) std::swap(re_[at(k, j)], re_[at(p, j)]), std::swap(im_[at(k, j)], im_[at(p, j)]);
        std::swap(first_[static_cast<std::size_t>(k)], first_[static_cast<std::size_t>(p)]);
        ++w;
      }
      if (best < tiny) belowDoubles = true;
      return best;
    };
    auto divideRow = [&](int k, long double s) {
      const long double pr = re_[at(k, k)], pi = im_[at(k, k)];
      for (int j = k + 1; j <= n; ++j) {
        const long double xr = re_[at(k, j)], xi = im_[at(k, j)];
        re_[at(k, j)] = (mul(xr, pr) + mul(xi, pi)) / s;
        im_[at(k, j)] = (mul(xi, pr) - mul(xr, pi)) / s;
        note(re_[at(k, j)], im_[at(k, j)]);
      }
    };
    // Entry (r, c) less the terms l(r, q) u(q, c), q = 1 .. k - 1, in that
    // order (from row r's first column that is not 0).
    auto subtractTerms = [&](int r, int c, int k) {
      long double xr = re_[at(r, c)], xi = im_[at(r, c)];
      for (int q = firstOf(r); q < k; ++q) {
        const long double ar = re_[at(r, q)], ai = im_[at(r, q)];
        if (ar == 0.0L && ai == 0.0L) continue;  // nothing to subtract (a sparse matrix's usual case)
        const long double br = re_[at(q, c)], bi = im_[at(q, c)];
        xr = xr - (mul(ar, br) - mul(ai, bi));
        xi = xi - (mul(ar, bi) + mul(ai, br));
      }
      re_[at(r, c)] = xr;
      im_[at(r, c)] = xi;
      note(xr, xi);
    };
    long double s = pivot(1);
    if (s == 0.0L) return {};
    divideRow(1, s);
    for (int k = 2; k <= n; ++k) {
      for (int i = k; i <= n; ++i) subtractTerms(i, k, k);  // column k of L
      s = pivot(k);
      if (s == 0.0L) return {};
      for (int j = k + 1; j <= n; ++j) subtractTerms(k, j, k);  // row k of U
      divideRow(k, s);
    }
    // The product of the pivots with its exponent kept apart.
    long double pr = w % 2 != 0 ? -1.0L : 1.0L, pi = 0.0L;
    long scale = 0;
    for (int i = 1; i <= n; ++i) {
      const long double dr = re_[at(i, i)], di = im_[at(i, i)];
      const long double nr = pr * dr - pi * di, ni = pr * di + pi * dr;
      int e = 0;
      std::frexp(std::fmax(std::fabs(nr), std::fabs(ni)), &e);
      pr = std::ldexp(nr, -e);
      pi = std::ldexp(ni, -e);
      scale += e;
    }
    return CanonicalScaled(static_cast<double>(pr), static_cast<double>(pi), scale);
  }

 private:
  std::vector<long double> re_, im_;
  std::vector<int> first_;  // per row, 1-based: its first column that is not 0
};

}  // namespace zel
