// The profile elimination (profile_lu.h) of four matrices at once, one per
// lane, for four frequency points of one cofactor: same maps, so nearly the
// same profile. The lanes share the control flow (the union of the four
// profiles) and each lane's arithmetic is exactly the scalar elimination's:
// IEEE operations lane by lane, no contraction, the same order of
// subtractions. The four dependency chains interleave, which is where the
// time goes in a long narrow elimination.
//
// Computing a term that the scalar elimination would leave out is exact (the
// reference computes every term), so the union profile is safe. Lanes whose
// pivot rows differ exchange rows each under its own mask, and the rows
// involved take the union of their structures. Whenever the lanes would
// part ways for good (a zero pivot column in some lanes only) or an entry
// is not finite or is -0, the function gives up and the caller computes
// the four points one by one.
#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>

#include "base/scaled_complex.h"
#include "base/pivot_product.h"
#include "engine/profile_lu.h"

namespace zel {

inline constexpr int kLanes = 4;
typedef double LaneValue __attribute__((vector_size(kLanes * sizeof(double))));

// out := v in every lane (a -0 stays -0). An out parameter: how a vector is
// returned by value depends on the instruction set.
template <typename Vector, typename Scalar>
inline void Splat(Vector& out, Scalar v) {
  for (int l = 0; l < kLanes; ++l) out[l] = v;
}

// Where the entries of the lane matrices lie: row r keeps the columns
// r - left .. r + right (right = band - left - 1) side by side, entry (r, c)
// at (r - 1) band + (c - r + left). The default keeps every column of every
// row of order up to kProfileOrder; a banded matrix fits a narrow layout,
// whose rows are a few entries long instead of kProfileOrder: far fewer
// memory pages and cache lines for the same elimination.
struct LaneLayout {
  int band = 2 * kProfileOrder - 1;
  int left = kProfileOrder - 1;

  // Room for the elimination of a matrix whose non-zero entries lie at most
  // `below` columns left and `above` columns right of the diagonal (see
  // LaneLuDeterminant).
  static LaneLayout Narrow(int below, int above) {
    return {2 * (below + above) + below + 1, 2 * below + above};
  }
  int right() const { return band - left - 1; }
  bool Holds(int r, int c) const { return c - r >= -left && c - r <= right(); }
  std::size_t Index(int r, int c) const {
    return static_cast<std::size_t>(r - 1) * static_cast<std::size_t>(band) + static_cast<std::size_t>(c - r + left);
  }
  // Entries of one part for any layout that fits order kProfileOrder.
  static constexpr std::size_t kEntries =
      static_cast<std::size_t>(kProfileOrder) * (2 * kProfileOrder - 1);
};

// What a caller may vouch for instead of having every entry examined: each
// entry of the lane matrices is finite and not -0, and the non-zero ones of
// row r lie within columns lo[r] .. hi[r] (lo > hi: none; a range may hold
// zeros too, computing with them is exact). colLo[c] is the first row whose
// range holds column c (n + 1: none); below and above are the widest reach
// of the ranges left and right of the diagonal. The narrow-band window
// works from these when they allow it; everything else still examines the
// entries.
struct LaneShape {
  int below = 0, above = 0;
  const int* lo = nullptr;  // 1-based, rows 1..n
  const int* hi = nullptr;
  const int* colLo = nullptr;
};

// `re`, `im`: the lane matrices in `layout`, 1-based; `dirtyLo`, `dirtyHi`
// as for ProfileLuDeterminant (the union over the lanes; every entry outside
// them +0 in every lane), within the layout. False when the lanes cannot be
// eliminated together (or the layout is too narrow for this matrix, see
// below); `values` is then meaningless.
//
// Bandwidth. Let every assembled non-zero entry lie within `below` columns
// left and `above` right of the diagonal, width = below + above. A row moves
// only down until it becomes the pivot row, so at step k the rows at
// positions past k + below are untouched and begin right of column k: the
// pivot rows come from k .. k + below, every row of U ends by q + width,
// and U column k starts at row k - width or later. Entries of L left of
// column k + 1 - width therefore meet only zeros of U from step k on: they
// are never read again, and the exchanges leave them where they are (left
// of the exchanged columns both rows are +0 or no longer read). Every entry
// read or written then lies within width + below columns left and width
// right of the diagonal, which is what LaneLayout::Narrow keeps.
//
// Always inlined, so that a caller compiled for wider vector instructions
// (lane_lu.cpp) gets the whole elimination in them: the same IEEE operations
// on the same lanes, so the same bits.
[[gnu::always_inline]] inline bool LaneLuDeterminant(LaneValue* re, LaneValue* im, const LaneLayout& layout, int n,
                                                     int w, int* dirtyLo, int* dirtyHi, ScaledComplex* values,
                                                     bool* kept = nullptr, const LaneShape* shape = nullptr) {
  if (kept != nullptr) *kept = false;
  if (n <= 0 || n > kProfileOrder) return false;
  const int band = layout.band, left = layout.left;
  auto at = [band, left](int r, int c) {
    return static_cast<std::size_t>(r - 1) * static_cast<std::size_t>(band) + static_cast<std::size_t>(c - r + left);
  };
  typedef long long LaneBits __attribute__((vector_size(kLanes * sizeof(long long))));
  constexpr long long kSign = std::numeric_limits<long long>::min();  // the bits of -0.0
  const LaneBits magnitude = {~kSign, ~kSign, ~kSign, ~kSign};
  const LaneBits minusZero = {kSign, kSign, kSign, kSign};
  auto anyLane = [](const LaneBits& m) { return ((m[0] | m[1]) | (m[2] | m[3])) != 0; };
  // Some lane of a or b is not zero (neither is -0 here).
  auto anyNonZero = [&](const LaneValue& a, const LaneValue& b) {
    return anyLane(((LaneBits)a | (LaneBits)b) & magnitude);
  };
  // x - x is +0 for a finite x and NaN otherwise: a lane of `bad` turns on
  // at the first value that is not finite. Only the OR is a chain from one
  // check to the next.
  const LaneValue zero = {0.0, 0.0, 0.0, 0.0};
  LaneBits bad = {0, 0, 0, 0};
  auto check = [&](const LaneValue& a, const LaneValue& b) { bad = bad | (((a - a) + (b - b)) != zero); };
  auto allChecked = [&] { return !anyLane(bad); };
  int lo[kProfileOrder + 2], hi[kProfileOrder + 2], colLo[kProfileOrder + 2], uHi[kProfileOrder + 2];
  int lastStart[kProfileOrder + 2];
  int below = 0, above = 0, width = 0;

  // The product of the pivots lane by lane, as PivotProduct forms it: while
  // every lane stays inside its band the plain products are its products;
  // otherwise each lane is formed again by PivotProduct itself. The plain
  // product starts from the sign of each lane's exchanges (`swaps`, those
  // of single lanes, on top of w) and takes the pivots in order; a lane
  // that leaves the band once is formed again whatever follows, so the test
  // is gathered over all the steps and read once.
  struct Product {
    int laneW[kLanes];
    LaneValue vr, vi, high, low;
    LaneBits out;
  };
  auto startProduct = [&](Product& p, const LaneBits& swaps) {
    for (int l = 0; l < kLanes; ++l) {
      p.laneW[l] = w + static_cast<int>(swaps[l]);
      p.vr[l] = p.laneW[l] % 2 != 0 ? -1.0 : 1.0;
      p.vi[l] = 0.0;
      p.high[l] = PivotProduct::kHigh;
      p.low[l] = PivotProduct::kLow;
    }
    p.out = LaneBits{0, 0, 0, 0};
  };
  auto multiply = [&](Product& p, const LaneValue& dr, const LaneValue& di) {
    const LaneValue nr = p.vr * dr - p.vi * di;
    const LaneValue ni = p.vr * di + p.vi * dr;
    p.vr = nr;
    p.vi = ni;
    const LaneValue ar = (LaneValue)((LaneBits)p.vr & magnitude), ai = (LaneValue)((LaneBits)p.vi & magnitude);
    const LaneValue m = ar > ai ? ar : ai;
    p.out = p.out | (m > p.high) | ((m < p.low) & (m > zero));
  };
  // `pivot(i)` gives the i-th pivot of every lane, for the lanes formed again.
  auto completeProduct = [&](const Product& p, auto pivot) {
    if (!anyLane(p.out)) {
      for (int l = 0; l < kLanes; ++l) values[l] = {p.vr[l], p.vi[l], 0};
      return true;
    }
    for (int l = 0; l < kLanes; ++l) {
      PivotProduct product(p.laneW[l]);
      for (int i = 1; i <= n; ++i) {
        const auto [dr, di] = pivot(i);
        product.Multiply(dr[l], di[l]);
      }
      values[l] = product.Value();
    }
    return true;
  };
  auto finish = [&](auto pivot, const LaneBits& swaps) {
    Product p;
    startProduct(p, swaps);
    for (int i = 1; i <= n; ++i) {
      const auto [dr, di] = pivot(i);
      multiply(p, dr, di);
    }
    return completeProduct(p, pivot);
  };

  // The structure comes from the caller's shape (pass 0), when it vouches
  // for the entries and the window below may take the matrix, or from
  // examining every entry (pass 1). The general elimination always works
  // from the examined structure.
  const bool vouched = shape != nullptr && n >= 2 && shape->below <= 1 && shape->above <= 2 &&
                       layout.left >= std::min(n - 1, 2 * shape->below + shape->above) &&
                       layout.right() >= std::min(n - 1, shape->below + shape->above);
  for (int pass = vouched ? 0 : 1; pass < 2; ++pass) {
    const int *bandLo = lo, *bandHi = hi, *bandColLo = colLo;
    if (pass == 0) {
      below = shape->below;
      above = shape->above;
      width = below + above;
      bandLo = shape->lo;
      bandHi = shape->hi;
      bandColLo = shape->colLo;
    } else {
      for (int c = 1; c <= n; ++c) colLo[c] = n + 1, lastStart[c] = 0;
      below = 0, above = 0;
      for (int i = 1; i <= n; ++i) {
        const int from = std::max(dirtyLo[i], 1), to = std::min(dirtyHi[i], n);
        lo[i] = n + 1;
        hi[i] = 0;
        if (from <= to && (!layout.Holds(i, from) || !layout.Holds(i, to))) return false;
        for (int c = from; c <= to; ++c) {
          const LaneValue r = re[at(i, c)], m = im[at(i, c)];
          check(r, m);
          bad = bad | ((LaneBits)r == minusZero) | ((LaneBits)m == minusZero);
          if (!anyNonZero(r, m)) continue;
          if (lo[i] > n) lo[i] = c;
          hi[i] = c;
          if (colLo[c] > n) colLo[c] = i;
        }
        if (lo[i] <= n) {
          lastStart[lo[i]] = i;
          below = std::max(below, i - lo[i]);
          above = std::max(above, hi[i] - i);
        }
      }
      if (!allChecked()) return false;
      width = below + above;
      if (layout.left < std::min(n - 1, width + below) || layout.right() < std::min(n - 1, width)) return false;
      if (vouched) break;  // the window has seen these values already
    }

    // A band of at most one entry left and two right of the diagonal (a
    // ladder's matrix, or its transfer cofactor's) whose lanes all keep their
    // pivot rows: the steps above reduce to a few entries each, taken here
    // from a window that moves along the diagonal instead of through the
    // general loops, every operation in the same order on the same values.
    // The storage is only read: at the first exchange, zero pivot or value
    // that is not finite the general elimination below starts over and
    // decides as it always has.
    if (below <= 1 && above <= 2 && n >= 2) {
      LaneValue pivotRe[kProfileOrder + 1], pivotIm[kProfileOrder + 1];
      // Without entries left of the diagonal (below = 0: a transfer
      // cofactor of a ladder, say) the pivots are the diagonal entries as
      // assembled, and what the elimination takes from an entry u of U is
      // only that it is finite: the later rows subtract l u with l = +0,
      // which leaves them as they are. With every part of v at most 2^400
      // and the larger part of the pivot x between 2^-200 and 2^400, the
      // numerators of u = v conj(x) / |x|^2 (below 2^802), |x|^2 (a normal
      // number below 2^801) and u (below 2^603) are all finite: the first
      // attempt checks those ranges instead of dividing, and divides only
      // when some lane falls outside them.
      LaneValue big, small;
      Splat(big, 0x1p400);
      Splat(small, 0x1p-200);
      for (int attempt = below == 0 ? 0 : 1; attempt < 2; ++attempt) {
        const bool ranged = attempt == 0;
        LaneBits fault = {0, 0, 0, 0};
        auto checkInto = [&](const LaneValue& a, const LaneValue& b) { fault = fault | (((a - a) + (b - b)) != zero); };
        auto entry = [&](int r, int c, LaneValue& xr, LaneValue& xi) {
          if (c >= 1 && c <= n && c >= r - below && c <= r + above) {
            xr = re[at(r, c)];
            xi = im[at(r, c)];
          } else {
            xr = zero;
            xi = zero;
          }
        };
        // Row k - 1 of U at columns k and k + 1 as the storage would hold them,
        // and the last column of that row (uHi).
        LaneValue u1r = zero, u1i = zero, u2r = zero, u2i = zero;
        LaneBits risky = {0, 0, 0, 0};  // lanes whose U entries the ranges do not vouch for
        // The largest parts of the U numerators' v and of the pivots, and the
        // smallest larger part of a pivot (the entries are finite).
        LaneValue largestV = zero, largestX = zero, smallestX = big;
        auto larger = [](const LaneValue& a, const LaneValue& b, LaneValue& out) { out = a > b ? a : b; };
        int lastU = 0;
        // Lanes that would exchange rows or meet a zero pivot: looked at every
        // few steps (what the window computes after them is thrown away).
        LaneBits leave = {0, 0, 0, 0};
        // The pivots' product as finish() forms it, step by step: its chain
        // runs beside the elimination's.
        Product product;
        startProduct(product, LaneBits{0, 0, 0, 0});
        for (int k = 1; k <= n; ++k) {
          LaneValue xr, xi, lr = zero, li = zero;
          entry(k, k, xr, xi);
          const bool fromLeft = k > 1 && bandLo[k] == k - 1;  // l(k, k - 1) may be non-zero in some lane
          if (fromLeft) entry(k, k - 1, lr, li);
          if (fromLeft && bandColLo[k] <= k - 1) {
            const LaneValue pr = lr * u1r - li * u1i;
            const LaneValue pi = lr * u1i + li * u1r;
            xr = xr - pr;
            xi = xi - pi;
            checkInto(xr, xi);
          }
          const LaneValue best = xr * xr + xi * xi;
          LaneBits parting = best == zero;  // a zero pivot
          if (k < n) {
            LaneValue br, bi;
            entry(k + 1, k, br, bi);
            const LaneValue size = br * br + bi * bi;
            parting = parting | (size > best);  // an exchange
          }
          leave = leave | parting;
          LaneValue v1r, v1i, v2r, v2i;
          entry(k, k + 1, v1r, v1i);
          entry(k, k + 2, v2r, v2i);
          int right = bandHi[k];
          if (fromLeft && width >= 2) {
            right = std::max(right, lastU);
            if (lastU >= k + 1) {
              const LaneValue pr = lr * u2r - li * u2i;
              const LaneValue pi = lr * u2i + li * u2r;
              v1r = v1r - pr;
              v1i = v1i - pi;
            }
          }
          // An entry of U: divided by the pivot as the general loop divides.
          auto divide = [&](LaneValue& vr, LaneValue& vi) {
            const LaneValue yr = (vr * xr + vi * xi) / best;
            const LaneValue yi = (vi * xr - vr * xi) / best;
            vr = yr;
            vi = yi;
            checkInto(yr, yi);
          };
          if (ranged) {
            auto part = [&](const LaneValue& a, const LaneValue& b, LaneValue& out) {
              larger((LaneValue)((LaneBits)a & magnitude), (LaneValue)((LaneBits)b & magnitude), out);
            };
            LaneValue p1, p2, px;
            part(v1r, v1i, p1);
            part(v2r, v2i, p2);
            part(xr, xi, px);
            larger(largestV, p1, largestV);
            larger(largestV, p2, largestV);
            larger(largestX, px, largestX);
            smallestX = px < smallestX ? px : smallestX;
          } else {
            if (right >= k + 1) divide(v1r, v1i);
            if (right >= k + 2) divide(v2r, v2i);
          }
          u1r = v1r, u1i = v1i, u2r = v2r, u2i = v2i;
          lastU = right;
          pivotRe[k] = xr;
          pivotIm[k] = xi;
          multiply(product, xr, xi);
          if (k % 16 == 0 && anyLane(leave)) break;
        }
        if (ranged) risky = ~(largestV <= big) | ~(largestX <= big) | ~(smallestX >= small);
        if (!anyLane(leave) && !anyLane(fault) && !anyLane(risky)) {
          if (kept != nullptr) *kept = true;  // the storage holds the assembled matrix still
          return completeProduct(product,
                                 [&](int i) { return std::pair<LaneValue, LaneValue>(pivotRe[i], pivotIm[i]); });
        }
        if (!ranged || anyLane(leave) || anyLane(fault)) break;
      }
    }
  }

  int reach = 0;
  LaneBits laneSwaps = {0, 0, 0, 0};  // exchanges of one lane only, counted on top of w
  // The entries written, for the caller's clearing, once at the end: an
  // entry of L at position i lies in a column up to i (a row moves only
  // down until it becomes the pivot row), the finished row q of U ends at
  // uHi[q], and exchanged rows share their ranges (below). All lie right of
  // the row's first non-zero column.
  auto cover = [&](int finished) {
    for (int i = 1; i <= n; ++i) dirtyHi[i] = std::max(dirtyHi[i], i);
    for (int q = 1; q <= finished; ++q) dirtyHi[q] = std::max(dirtyHi[q], uHi[q]);
  };

  for (int k = 1; k <= n; ++k) {
    reach = std::max({reach, lastStart[k], k});

    const int c0 = colLo[k];
    if (k > 1 && c0 < k) {
      for (int i = k; i <= reach; ++i) {
        const int q0 = std::max(lo[i], c0);
        if (q0 >= k) continue;
        LaneValue xr = re[at(i, k)], xi = im[at(i, k)];
        for (int q = q0; q < k; ++q) {
          const LaneValue lr = re[at(i, q)], li = im[at(i, q)];
          const LaneValue ur = re[at(q, k)], ui = im[at(q, k)];
          const LaneValue pr = lr * ur - li * ui;
          const LaneValue pi = lr * ui + li * ur;
          xr = xr - pr;
          xi = xi - pi;
        }
        re[at(i, k)] = xr;
        im[at(i, k)] = xi;
        check(xr, xi);
      }
    }

    // Each lane's pivot search as the scalar one, its row and |pivot|^2
    // kept under a lane mask.
    LaneValue best = re[at(k, k)] * re[at(k, k)] + im[at(k, k)] * im[at(k, k)];
    LaneBits laneRow = {k, k, k, k};
    for (int i = k + 1; i <= reach; ++i) {
      const LaneValue size = re[at(i, k)] * re[at(i, k)] + im[at(i, k)] * im[at(i, k)];
      const LaneBits larger = size > best;
      best = larger ? size : best;
      laneRow = larger ? LaneBits{i, i, i, i} : laneRow;
    }
    const int p = static_cast<int>(laneRow[0]);
    const bool oneRow = laneRow[1] == p && laneRow[2] == p && laneRow[3] == p;
    const LaneBits singular = best == zero;
    if (anyLane(singular)) {
      // A zero pivot column in every lane: each lane's elimination stops
      // here with the value 0 + 0j, as the reference's does.
      cover(k - 1);
      if (!anyLane(~singular) && allChecked()) {
        for (int l = 0; l < kLanes; ++l) values[l] = {};
        return true;
      }
      return false;
    }
    if (!oneRow) {
      // The lanes chose different rows: row k is exchanged with each
      // chosen row under the mask of the lanes that chose it. Each lane
      // sees exactly its own exchange; the structure of positions k and p
      // becomes the union of both rows', which holds whichever row a lane
      // has there.
      int unionLo = lo[k], unionHi = hi[k];
      for (int l = 0; l < kLanes; ++l) {
        const int q = static_cast<int>(laneRow[l]);
        bool first = q != k;
        for (int m = 0; m < l; ++m) first = first && laneRow[m] != q;
        if (!first) continue;  // row k itself, or exchanged already
        const LaneBits mask = laneRow == LaneBits{q, q, q, q};
        const int from = std::max({std::min(lo[k], lo[q]), k + 1 - width, 1}), to = std::max({k, hi[k], hi[q]});
        for (int j = from; j <= to; ++j) {
          const LaneValue ar = re[at(k, j)], br = re[at(q, j)], ai = im[at(k, j)], bi = im[at(q, j)];
          re[at(k, j)] = mask ? br : ar;
          re[at(q, j)] = mask ? ar : br;
          im[at(k, j)] = mask ? bi : ai;
          im[at(q, j)] = mask ? ai : bi;
        }
        unionLo = std::min(unionLo, lo[q]);
        unionHi = std::max(unionHi, hi[q]);
        lo[q] = std::min(lo[q], lo[k]);
        hi[q] = std::max(hi[q], hi[k]);
        const int dl = std::min(dirtyLo[k], dirtyLo[q]), dh = std::max(dirtyHi[k], dirtyHi[q]);
        dirtyLo[k] = dirtyLo[q] = dl;
        dirtyHi[k] = dirtyHi[q] = dh;
        laneSwaps = laneSwaps - mask;  // a mask lane is -1
      }
      lo[k] = unionLo;
      hi[k] = unionHi;
      for (int j = k + 1; j <= hi[k]; ++j) colLo[j] = std::min(colLo[j], k);
    } else if (p != k) {
      // Columns left of k + 1 - width are not read again (above).
      const int from = std::max({std::min(lo[k], lo[p]), k + 1 - width, 1}), to = std::max({k, hi[k], hi[p]});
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

    // Rows q of U before k + 1 - width end by column k: nothing to do.
    int right = hi[k];
    for (int q = std::max({lo[k], k + 1 - width, 1}); q < k; ++q) {
      const LaneValue ar = re[at(k, q)], ai = im[at(k, q)];
      if (!anyNonZero(ar, ai)) continue;
      right = std::max(right, uHi[q]);
      for (int j = k + 1; j <= uHi[q]; ++j) {
        const LaneValue ur = re[at(q, j)], ui = im[at(q, j)];
        const LaneValue pr = ar * ur - ai * ui;
        const LaneValue pi = ar * ui + ai * ur;
        re[at(k, j)] = re[at(k, j)] - pr;
        im[at(k, j)] = im[at(k, j)] - pi;
      }
    }
    uHi[k] = right;
    const LaneValue pr = re[at(k, k)], pi = im[at(k, k)];
    for (int j = k + 1; j <= right; ++j) {
      const LaneValue xr = re[at(k, j)], xi = im[at(k, j)];
      const LaneValue yr = (xr * pr + xi * pi) / best;
      const LaneValue yi = (xi * pr - xr * pi) / best;
      re[at(k, j)] = yr;
      im[at(k, j)] = yi;
      check(yr, yi);
    }
  }
  cover(n);
  if (!allChecked()) return false;

  return finish([&](int i) { return std::pair<LaneValue, LaneValue>(re[at(i, i)], im[at(i, i)]); }, laneSwaps);
}

// LaneLuDeterminant, in AVX2 instructions when the processor
// has them (one instruction for four lanes instead of two) and in the
// baseline ones otherwise; `baseline` forces the latter. The same bits
// either way: no fused or reassociated operations are enabled. The wide
// instructions need `re` and `im` aligned to kWideLaneAlignment (the
// baseline compiler aligns a LaneValue to 16 bytes only); storage that is
// not goes the baseline way.
inline constexpr std::size_t kWideLaneAlignment = 32;
// `kept`, when given, tells whether the storage was only read (the
// narrow-band window took the matrix): it then still holds the matrix as
// assembled.
bool LaneLuDeterminantFast(LaneValue* re, LaneValue* im, const LaneLayout& layout, int n, int w, int* dirtyLo,
                           int* dirtyHi, ScaledComplex* values, bool baseline = false, bool* kept = nullptr,
                           const LaneShape* shape = nullptr);
// Whether LaneLuDeterminantFast uses the wider instructions on this machine.
bool WideLanesAvailable();

}  // namespace zel
