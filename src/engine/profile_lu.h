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

namespace profile_detail {

// The structure the profile elimination tracks (see above), 1-based.
struct Profile {
  int lo[kProfileOrder + 2], hi[kProfileOrder + 2], colLo[kProfileOrder + 2], uHi[kProfileOrder + 2];
  int lastStart[kProfileOrder + 2];
};

// The profile elimination of one matrix, step by step.
template <int Stride>
class ProfileElimination {
 public:
  ProfileElimination(double* re, double* im, int n, int w, int* dirtyLo, int* dirtyHi)
      : re_(re), im_(im), n_(n), w_(w), dirtyLo_(dirtyLo), dirtyHi_(dirtyHi) {}

  // The assembled profile, from the values; false when some entry is not
  // finite or is -0.
  bool Scan() {
    for (int c = 1; c <= n_; ++c) p_.colLo[c] = n_ + 1, p_.lastStart[c] = 0;
    for (int i = 1; i <= n_; ++i) {
      const int from = std::max(dirtyLo_[i], 1), to = std::min(dirtyHi_[i], n_);
      p_.lo[i] = n_ + 1;
      p_.hi[i] = 0;
      for (int c = from; c <= to; ++c) {
        const double r = re_[At(i, c)], m = im_[At(i, c)];
        if (!std::isfinite(r) || !std::isfinite(m)) return false;
        if (r == 0.0 && m == 0.0) {
          if (std::signbit(r) || std::signbit(m)) return false;
          continue;
        }
        if (std::signbit(r) && r == 0.0) return false;
        if (std::signbit(m) && m == 0.0) return false;
        if (p_.lo[i] > n_) p_.lo[i] = c;
        p_.hi[i] = c;
        if (p_.colLo[c] > n_) p_.colLo[c] = i;
      }
      if (p_.lo[i] <= n_) p_.lastStart[p_.lo[i]] = i;
    }
    return true;
  }

  // Every step; false when a stored value is not finite.
  bool Run(ScaledComplex& value) {
    int reach = 0;
    for (int k = 1; k <= n_; ++k) {
      reach = std::max({reach, p_.lastStart[k], k});
      ColumnOfL(k, reach);
      const double best = PivotAndExchange(k, reach);
      if (best == 0.0) {
        value = {};
        // Entries whose |a|^2 underflow to 0 make no zero column: the
        // reference takes them.
        return finite_ && ZeroColumn(k, reach);
      }
      RowOfU(k, best);
    }
    if (!finite_) return false;
    PivotProduct product(w_);
    for (int i = 1; i <= n_; ++i) product.Multiply(re_[At(i, i)], im_[At(i, i)]);
    value = product.Value();
    return true;
  }

 private:
  static std::size_t At(int r, int c) {
    return static_cast<std::size_t>(r - 1) * Stride + static_cast<std::size_t>(c - 1);
  }
  void Written(int i, int c) {
    dirtyLo_[i] = std::min(dirtyLo_[i], c);
    dirtyHi_[i] = std::max(dirtyHi_[i], c);
  }

  // Column k of L: a[i][k] -= a[i][q] a[q][k] over the q where both may be
  // non-zero.
  void ColumnOfL(int k, int reach) {
    const int c0 = p_.colLo[k];
    if (k <= 1 || c0 >= k) return;
    for (int q = c0; q < k; ++q) colRe_[q] = re_[At(q, k)], colIm_[q] = im_[At(q, k)];
    for (int i = k; i <= reach; ++i) {
      const int q0 = std::max(p_.lo[i], c0);
      if (q0 >= k) continue;
      const double* rowRe = &re_[At(i, 1)];
      const double* rowIm = &im_[At(i, 1)];
      double xr = re_[At(i, k)], xi = im_[At(i, k)];
      for (int q = q0; q < k; ++q) {
        const double pr = rowRe[q - 1] * colRe_[q] - rowIm[q - 1] * colIm_[q];
        const double pi = rowRe[q - 1] * colIm_[q] + rowIm[q - 1] * colRe_[q];
        xr = xr - pr;
        xi = xi - pi;
      }
      re_[At(i, k)] = xr;
      im_[At(i, k)] = xi;
      finite_ = finite_ && std::isfinite(xr) && std::isfinite(xi);
      Written(i, k);
    }
  }

  bool ZeroColumn(int k, int reach) const {
    for (int i = k; i <= reach; ++i)
      if (re_[At(i, k)] != 0.0 || im_[At(i, k)] != 0.0) return false;
    return true;
  }

  // The pivot of column k (rows below `reach` hold +0 there and never
  // win), its row exchanged into position k; returns |pivot|^2.
  double PivotAndExchange(int k, int reach) {
    int p = k;
    double best = re_[At(k, k)] * re_[At(k, k)] + im_[At(k, k)] * im_[At(k, k)];
    for (int i = k + 1; i <= reach; ++i) {
      const double size = re_[At(i, k)] * re_[At(i, k)] + im_[At(i, k)] * im_[At(i, k)];
      if (size > best) best = size, p = i;
    }
    if (p == k) return best;
    // Outside these columns both rows hold +0.
    const int from = std::min(p_.lo[k], p_.lo[p]), to = std::max({k, p_.hi[k], p_.hi[p]});
    for (int j = from; j <= to; ++j) {
      std::swap(re_[At(k, j)], re_[At(p, j)]);
      std::swap(im_[At(k, j)], im_[At(p, j)]);
    }
    std::swap(p_.lo[k], p_.lo[p]);
    std::swap(p_.hi[k], p_.hi[p]);
    const int dl = std::min(dirtyLo_[k], dirtyLo_[p]), dh = std::max(dirtyHi_[k], dirtyHi_[p]);
    dirtyLo_[k] = dirtyLo_[p] = dl;
    dirtyHi_[k] = dirtyHi_[p] = dh;
    for (int j = k + 1; j <= p_.hi[k]; ++j) p_.colLo[j] = std::min(p_.colLo[j], k);
    ++w_;
    return best;
  }

  // Row k of U: a[k][j] -= a[k][q] a[q][j] for q = lo[k] .. k - 1 in turn,
  // over the columns row q of U may reach; then the division.
  void RowOfU(int k, double best) {
    int right = p_.hi[k];
    for (int q = std::max(p_.lo[k], 1); q < k; ++q) {
      const double ar = re_[At(k, q)], ai = im_[At(k, q)];
      if (ar == 0.0 && ai == 0.0) continue;
      right = std::max(right, p_.uHi[q]);
      const double* rowRe = &re_[At(q, 1)];
      const double* rowIm = &im_[At(q, 1)];
      double* targetRe = &re_[At(k, 1)];
      double* targetIm = &im_[At(k, 1)];
      for (int j = k + 1; j <= p_.uHi[q]; ++j) {
        const double pr = ar * rowRe[j - 1] - ai * rowIm[j - 1];
        const double pi = ar * rowIm[j - 1] + ai * rowRe[j - 1];
        targetRe[j - 1] = targetRe[j - 1] - pr;
        targetIm[j - 1] = targetIm[j - 1] - pi;
      }
    }
    p_.uHi[k] = right;
    const double pr = re_[At(k, k)], pi = im_[At(k, k)];
    for (int j = k + 1; j <= right; ++j) {
      const double xr = re_[At(k, j)], xi = im_[At(k, j)];
      const double yr = (xr * pr + xi * pi) / best;
      const double yi = (xi * pr - xr * pi) / best;
      re_[At(k, j)] = yr;
      im_[At(k, j)] = yi;
      finite_ = finite_ && std::isfinite(yr) && std::isfinite(yi);
    }
    if (right > k) Written(k, right);
  }

  double* re_;
  double* im_;
  int n_;
  int w_;
  int* dirtyLo_;
  int* dirtyHi_;
  Profile p_;
  double colRe_[kProfileOrder + 2], colIm_[kProfileOrder + 2];
  bool finite_ = true;
};

}  // namespace profile_detail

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
  profile_detail::ProfileElimination<Stride> elimination(re, im, n, w, dirtyLo, dirtyHi);
  return elimination.Scan() && elimination.Run(value);
}

}  // namespace zel
