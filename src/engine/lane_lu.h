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
#include <cstring>
#include <limits>
#include <utility>

#include "base/scaled_complex.h"
#include "base/pivot_product.h"
#include "engine/elimination_path.h"
#include "engine/lane_pivot_product.h"
#include "engine/lane_value.h"
#include "engine/window_share.h"
#include "engine/profile_lu.h"

namespace zel {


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

namespace lane_detail {

inline constexpr long long kSign = std::numeric_limits<long long>::min();  // the bits of -0.0

[[gnu::always_inline]] inline bool AnyLane(const LaneBits& m) { return ((m[0] | m[1]) | (m[2] | m[3])) != 0; }
// out := |a| lane by lane. An out parameter, as for Splat.
[[gnu::always_inline]] inline void Magnitude(const LaneValue& a, LaneValue& out) {
  const LaneBits magnitude = {~kSign, ~kSign, ~kSign, ~kSign};
  out = (LaneValue)((LaneBits)a & magnitude);
}
// Some lane of a or b is not zero (neither is -0 here).
[[gnu::always_inline]] inline bool AnyNonZero(const LaneValue& a, const LaneValue& b) {
  const LaneBits magnitude = {~kSign, ~kSign, ~kSign, ~kSign};
  return AnyLane(((LaneBits)a | (LaneBits)b) & magnitude);
}
// x - x is +0 for a finite x and NaN otherwise: a lane of `bad` turns on at
// the first value that is not finite. Only the OR is a chain from one check
// to the next.
[[gnu::always_inline]] inline void CheckFinite(LaneBits& bad, const LaneValue& a, const LaneValue& b) {
  const LaneValue zero = {0.0, 0.0, 0.0, 0.0};
  bad = bad | (((a - a) + (b - b)) != zero);
}

// The product of the pivots lane by lane, as PivotProduct forms it: while
// every lane stays inside its band the plain products are its products;
// otherwise the lanes are formed again with PivotProduct's steps, all four
// at once (LanePivotProduct). The plain product starts from the sign of
// each lane's exchanges (`swaps`, those of single lanes, on top of w) and
// takes the pivots in order; a lane that leaves the band once is formed
// again whatever follows, so the test is gathered over all the steps and
// read once.
struct LaneProduct {
  int laneW[kLanes];
  LaneValue vr, vi, high, low;
  LaneBits out;

  [[gnu::always_inline]] void Start(int w, const LaneBits& swaps) {
    for (int l = 0; l < kLanes; ++l) {
      laneW[l] = w + static_cast<int>(swaps[l]);
      vr[l] = laneW[l] % 2 != 0 ? -1.0 : 1.0;
      vi[l] = 0.0;
      high[l] = PivotProduct::kHigh;
      low[l] = PivotProduct::kLow;
    }
    out = LaneBits{0, 0, 0, 0};
  }
  [[gnu::always_inline]] void Multiply(const LaneValue& dr, const LaneValue& di) {
    const LaneValue zero = {0.0, 0.0, 0.0, 0.0};
    const LaneValue nr = vr * dr - vi * di;
    const LaneValue ni = vr * di + vi * dr;
    vr = nr;
    vi = ni;
    LaneValue ar, ai;
    Magnitude(vr, ar);
    Magnitude(vi, ai);
    const LaneValue m = ar > ai ? ar : ai;
    out = out | (m > high) | ((m < low) & (m > zero));
  }
  // `pivot(i)` gives the i-th pivot of every lane, for the lanes formed again.
  template <typename Pivot>
  [[gnu::always_inline]] void Complete(int n, Pivot pivot, ScaledComplex* values) const {
    if (!AnyLane(out)) {
      for (int l = 0; l < kLanes; ++l) values[l] = {vr[l], vi[l], 0};
      return;
    }
    LanePivotProduct<LaneValue, LaneBits, kLanes> product(laneW);
    for (int i = 1; i <= n; ++i) {
      const auto [dr, di] = pivot(i);
      product.Multiply(dr, di);
    }
    for (int l = 0; l < kLanes; ++l) values[l] = product.Value(l);
  }
};

// The lane matrices with their layout, 1-based.
struct LaneMatrix {
  LaneValue* re;
  LaneValue* im;
  int band, left;
  [[gnu::always_inline]] std::size_t At(int r, int c) const {
    return static_cast<std::size_t>(r - 1) * static_cast<std::size_t>(band) + static_cast<std::size_t>(c - r + left);
  }
};

// The union structure of the lanes, from examining every entry (the
// profile elimination's lo, hi, colLo and the first row starting in each
// column), and the band it spans.
struct LaneStructure {
  int lo[kProfileOrder + 2], hi[kProfileOrder + 2], colLo[kProfileOrder + 2];
  int lastStart[kProfileOrder + 2];
  int below = 0, above = 0, width = 0;
};

// Fills `s` from the entries within dirtyLo .. dirtyHi. False when some
// entry is not finite or is -0, or the layout cannot hold the elimination
// (LaneLuDeterminant's bandwidth argument).
[[gnu::always_inline]] inline bool ExamineLanes(const LaneMatrix& m, const LaneLayout& layout, int n,
                                                const int* dirtyLo, const int* dirtyHi, LaneStructure& s) {
  const LaneBits minusZero = {kSign, kSign, kSign, kSign};
  LaneBits bad = {0, 0, 0, 0};
  for (int c = 1; c <= n; ++c) s.colLo[c] = n + 1, s.lastStart[c] = 0;
  s.below = 0, s.above = 0;
  for (int i = 1; i <= n; ++i) {
    const int from = std::max(dirtyLo[i], 1), to = std::min(dirtyHi[i], n);
    s.lo[i] = n + 1;
    s.hi[i] = 0;
    if (from <= to && (!layout.Holds(i, from) || !layout.Holds(i, to))) return false;
    for (int c = from; c <= to; ++c) {
      const LaneValue r = m.re[m.At(i, c)], x = m.im[m.At(i, c)];
      CheckFinite(bad, r, x);
      bad = bad | ((LaneBits)r == minusZero) | ((LaneBits)x == minusZero);
      if (!AnyNonZero(r, x)) continue;
      if (s.lo[i] > n) s.lo[i] = c;
      s.hi[i] = c;
      if (s.colLo[c] > n) s.colLo[c] = i;
    }
    if (s.lo[i] <= n) {
      s.lastStart[s.lo[i]] = i;
      s.below = std::max(s.below, i - s.lo[i]);
      s.above = std::max(s.above, s.hi[i] - i);
    }
  }
  if (AnyLane(bad)) return false;
  s.width = s.below + s.above;
  return layout.left >= std::min(n - 1, s.width + s.below) && layout.right() >= std::min(n - 1, s.width);
}

// Whether the narrow-band window may take a matrix of order n with this
// band (the path table, elimination_path.h).
[[gnu::always_inline]] inline bool WindowTakes(int n, int below, int above) {
  PathFacts facts;
  facts.points = kGroupPoints;
  facts.bandKnown = true;
  facts.below = below, facts.above = above, facts.n = n;
  return ChoosePath(facts) == EliminationPath::kWindow;
}

// The window's first attempt (below = 0): the largest parts of the U
// numerators' v and of the pivots, and the smallest larger part of a pivot
// (the entries are finite), against the ranges that make every U entry
// finite (NarrowBandWindow).
struct WindowRanges {
  LaneValue largestV, largestX, smallestX, big, small;

  [[gnu::always_inline]] void Start() {
    big = LaneValue{0x1p400, 0x1p400, 0x1p400, 0x1p400};
    small = LaneValue{0x1p-200, 0x1p-200, 0x1p-200, 0x1p-200};
    largestV = LaneValue{0.0, 0.0, 0.0, 0.0};
    largestX = largestV;
    smallestX = big;
  }
  [[gnu::always_inline]] static void Larger(const LaneValue& a, const LaneValue& b, LaneValue& out) {
    out = a > b ? a : b;
  }
  [[gnu::always_inline]] static void LargerPart(const LaneValue& a, const LaneValue& b, LaneValue& out) {
    LaneValue ma, mb;
    Magnitude(a, ma);
    Magnitude(b, mb);
    Larger(ma, mb, out);
  }
  // The U numerators v1, v2 and the pivot x of one step.
  [[gnu::always_inline]] void Note(const LaneValue& v1r, const LaneValue& v1i, const LaneValue& v2r,
                                   const LaneValue& v2i, const LaneValue& xr, const LaneValue& xi) {
    LaneValue p1, p2, px;
    LargerPart(v1r, v1i, p1);
    LargerPart(v2r, v2i, p2);
    LargerPart(xr, xi, px);
    Larger(largestV, p1, largestV);
    Larger(largestV, p2, largestV);
    Larger(largestX, px, largestX);
    smallestX = px < smallestX ? px : smallestX;
  }
  // Lanes whose U entries the ranges do not vouch for.
  [[gnu::always_inline]] void Risky(LaneBits& out) const {
    out = ~(largestV <= big) | ~(largestX <= big) | ~(smallestX >= small);
  }
};

// Pivot k of a record (copied bytewise: the record may be aligned less
// than the wide instructions assume).
[[gnu::always_inline]] inline std::pair<LaneValue, LaneValue> RecordedPivot(const WindowRecord& record, int k) {
  std::pair<LaneValue, LaneValue> pivot;
  std::memcpy(static_cast<void*>(&pivot.first), &record.pivotRe[static_cast<std::size_t>(k)], sizeof(LaneValue));
  std::memcpy(static_cast<void*>(&pivot.second), &record.pivotIm[static_cast<std::size_t>(k)], sizeof(LaneValue));
  return pivot;
}

// The step an elimination of order n (band facts below and width) may
// resume at from `from`, its first `shared` steps reading the same entries
// and structure: the last recorded state at or before that step, when the
// record's attempt and band facts are this elimination's. 1: none.
inline int WindowResumeStep(const WindowRecord& from, int shared, int attempt, int n, int below, int width) {
  if (from.attempt != attempt || from.belowZero != (below == 0) || from.widthTwo != (width >= 2)) return 1;
  const int limit = std::min({shared, from.steps + 1, n - 1});
  if (limit <= kCheckpointSteps) return 1;
  return 1 + (limit - 1) / kCheckpointSteps * kCheckpointSteps;
}

// The product of the pivots of a window that took its matrix (see
// LaneProduct::Complete), sharing the rescaled product's first factors
// with the record the window resumed from, or recording them.
template <typename Pivot>
[[gnu::always_inline]] inline void CompleteProduct(const LaneProduct& product, int n, int first, Pivot pivot,
                                                   const WindowRecord* resume, WindowRecord* record,
                                                   ScaledComplex* values) {
  if (!AnyLane(product.out) || (resume == nullptr && record == nullptr)) {
    product.Complete(n, pivot, values);
    return;
  }
  using Scaled = LanePivotProduct<LaneValue, LaneBits, kLanes>;
  Scaled scaled(product.laneW);
  typename Scaled::State state;
  static_assert(sizeof state == sizeof(ScaledProductState), "the records hold the rescaled product's state");
  int i = 1;
  const int parity = product.laneW[0] % 2 != 0 ? 1 : 0;
  if (resume != nullptr && resume->parity == parity && first > 1 && resume->scaledSteps >= first - 1) {
    std::memcpy(static_cast<void*>(&state), &resume->scaled[static_cast<std::size_t>((first - 1) / kCheckpointSteps)],
                sizeof state);
    scaled.Restore(state);
    i = first;
  }
  for (; i <= n; ++i) {
    if (record != nullptr && (i - 1) % kCheckpointSteps == 0) {
      scaled.Save(state);
      std::memcpy(static_cast<void*>(&record->scaled[static_cast<std::size_t>((i - 1) / kCheckpointSteps)]), &state,
                  sizeof state);
    }
    const auto [dr, di] = pivot(i);
    scaled.Multiply(dr, di);
  }
  if (record != nullptr) record->scaledSteps = n;
  for (int l = 0; l < kLanes; ++l) values[l] = scaled.Value(l);
}

// The band of at most one entry left and two right of the diagonal (a
// ladder's matrix, or its transfer cofactor's) that `bandLo`, `bandHi`,
// `bandColLo` describe (as LaneStructure's lo, hi, colLo), when all lanes
// keep their pivot rows: the steps of the general elimination reduce to a
// few entries each, taken here from a window that moves along the diagonal
// instead of through the general loops, every operation in the same order
// on the same values. The storage is only read. True with `values` set when
// the window took the matrix; false at the first exchange, zero pivot or
// value that is not finite (the general elimination then starts over and
// decides as it always has).
//
// Without entries left of the diagonal (below = 0: a transfer cofactor of a
// ladder, say) the pivots are the diagonal entries as assembled, and what
// the elimination takes from an entry u of U is only that it is finite: the
// later rows subtract l u with l = +0, which leaves them as they are. With
// every part of v at most 2^400 and the larger part of the pivot x between
// 2^-200 and 2^400, the numerators of u = v conj(x) / |x|^2 (below 2^802),
// |x|^2 (a normal number below 2^801) and u (below 2^603) are all finite:
// the first attempt checks those ranges instead of dividing, and divides
// only when some lane falls outside them.
//
// With `share` (window_share.h) the elimination records its steps for the
// eliminations that share its first steps, or resumes from such a record.
[[gnu::always_inline]] inline bool NarrowBandWindow(const LaneMatrix& m, int n, int w, int below, int above,
                                                    const int* bandLo, const int* bandHi, const int* bandColLo,
                                                    ScaledComplex* values, WindowShare* share = nullptr) {
  const LaneValue zero = {0.0, 0.0, 0.0, 0.0};
  const int width = below + above;
  LaneValue pivotRe[kProfileOrder + 1], pivotIm[kProfileOrder + 1];
  WindowRecord* record = share != nullptr && share->record != nullptr && share->record->n >= n ? share->record
                                                                                                  : nullptr;
  for (int attempt = below == 0 ? 0 : 1; attempt < 2; ++attempt) {
    const bool ranged = attempt == 0;
    LaneBits fault = {0, 0, 0, 0};
    auto entry = [&](int r, int c, LaneValue& xr, LaneValue& xi) {
      if (c >= 1 && c <= n && c >= r - below && c <= r + above) {
        xr = m.re[m.At(r, c)];
        xi = m.im[m.At(r, c)];
      } else {
        xr = zero;
        xi = zero;
      }
    };
    // Row k - 1 of U at columns k and k + 1 as the storage would hold them,
    // and the last column of that row (uHi).
    LaneValue u1r = zero, u1i = zero, u2r = zero, u2i = zero;
    WindowRanges ranges;
    ranges.Start();
    int lastU = 0;
    // Lanes that would exchange rows or meet a zero pivot: looked at every
    // few steps (what the window computes after them is thrown away).
    LaneBits leave = {0, 0, 0, 0};
    // The pivots' product step by step: its chain runs beside the
    // elimination's.
    LaneProduct product;
    product.Start(w, LaneBits{0, 0, 0, 0});
    // Every variable the loop carries from one step to the next.
    // The records may be aligned less than the wide instructions assume:
    // they are copied bytewise.
    auto save = [&](WindowState& to) {
      const WindowState state = {u1r, u1i, u2r, u2i, ranges.largestV, ranges.largestX, ranges.smallestX,
                                 product.vr, product.vi, product.out, leave, fault, lastU};
      std::memcpy(static_cast<void*>(&to), &state, sizeof state);
    };
    auto restore = [&](const WindowState& from, bool withProduct) {
      WindowState state;
      std::memcpy(static_cast<void*>(&state), &from, sizeof state);
      u1r = state.u1r, u1i = state.u1i, u2r = state.u2r, u2i = state.u2i;
      ranges.largestV = state.largestV, ranges.largestX = state.largestX, ranges.smallestX = state.smallestX;
      if (withProduct) product.vr = state.productRe, product.vi = state.productIm, product.out = state.productOut;
      leave = state.leave, fault = state.fault, lastU = state.lastU;
    };
    if (record != nullptr) {
      record->attempt = -1;
      record->steps = 0;
      record->scaledSteps = 0;
      record->belowZero = below == 0;
      record->widthTwo = width >= 2;
      record->parity = w % 2 != 0 ? 1 : 0;
    }
    int first = 1;
    if (share != nullptr && share->resume != nullptr) {
      const WindowRecord& from = *share->resume;
      first = WindowResumeStep(from, share->sharedSteps, attempt, n, below, width);
      if (first > 1) {
        const bool sameSign = from.parity == (w % 2 != 0 ? 1 : 0);
        restore(from.states[static_cast<std::size_t>((first - 1) / kCheckpointSteps)], sameSign);
        if (!sameSign)
          for (int k = 1; k < first; ++k) {
            const auto [dr, di] = RecordedPivot(from, k);
            product.Multiply(dr, di);
          }
      }
    }
    int done = first - 1;
    for (int k = first; k <= n; ++k) {
      LaneValue xr, xi, lr = zero, li = zero;
      if (record != nullptr && (k - 1) % kCheckpointSteps == 0)
        save(record->states[static_cast<std::size_t>((k - 1) / kCheckpointSteps)]);
      entry(k, k, xr, xi);
      const bool fromLeft = k > 1 && bandLo[k] == k - 1;  // l(k, k - 1) may be non-zero in some lane
      if (fromLeft) entry(k, k - 1, lr, li);
      if (fromLeft && bandColLo[k] <= k - 1) {
        const LaneValue pr = lr * u1r - li * u1i;
        const LaneValue pi = lr * u1i + li * u1r;
        xr = xr - pr;
        xi = xi - pi;
        CheckFinite(fault, xr, xi);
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
        CheckFinite(fault, yr, yi);
      };
      if (ranged) {
        ranges.Note(v1r, v1i, v2r, v2i, xr, xi);
      } else {
        if (right >= k + 1) divide(v1r, v1i);
        if (right >= k + 2) divide(v2r, v2i);
      }
      u1r = v1r, u1i = v1i, u2r = v2r, u2i = v2i;
      lastU = right;
      pivotRe[k] = xr;
      pivotIm[k] = xi;
      product.Multiply(xr, xi);
      done = k;
      if (k % 16 == 0 && AnyLane(leave)) break;
    }
    if (record != nullptr) {
      if (done > 0) {
        std::memcpy(&record->pivotRe[1], &pivotRe[1], static_cast<std::size_t>(done) * sizeof(LaneValue));
        std::memcpy(&record->pivotIm[1], &pivotIm[1], static_cast<std::size_t>(done) * sizeof(LaneValue));
      }
      record->steps = done;
      record->attempt = attempt;
    }
    LaneBits risky = {0, 0, 0, 0};
    if (ranged) ranges.Risky(risky);
    if (!AnyLane(leave) && !AnyLane(fault) && !AnyLane(risky)) {
      // Pivots before `first` are the record's (the resumed steps did not
      // form them here).
      const WindowRecord* resumed = first > 1 ? share->resume : nullptr;
      CompleteProduct(
          product, n, first,
          [&](int i) {
            return i < first ? RecordedPivot(*resumed, i) : std::pair<LaneValue, LaneValue>(pivotRe[i], pivotIm[i]);
          },
          resumed, record, values);
      return true;
    }
    if (!ranged || AnyLane(leave) || AnyLane(fault)) break;
  }
  return false;
}

// The general elimination of the lanes over the examined structure `s`
// (which it updates as rows are exchanged): the profile elimination's steps
// with each lane's pivot search and exchanges under lane masks.
class GeneralLaneElimination {
 public:
  GeneralLaneElimination(const LaneMatrix& m, int n, int w, int* dirtyLo, int* dirtyHi, LaneStructure& s)
      : m_(m), n_(n), w_(w), dirtyLo_(dirtyLo), dirtyHi_(dirtyHi), s_(s) {}

  [[gnu::always_inline]] bool Run(ScaledComplex* values) {
    int reach = 0;
    for (int k = 1; k <= n_; ++k) {
      reach = std::max({reach, s_.lastStart[k], k});
      ColumnOfL(k, reach);
      LaneValue best;
      LaneBits laneRow;
      PivotSearch(k, reach, best, laneRow);
      const LaneValue zero = {0.0, 0.0, 0.0, 0.0};
      const LaneBits singular = best == zero;
      if (AnyLane(singular)) {
        // A zero pivot column in every lane: each lane's elimination stops
        // here with the value 0 + 0j, as the reference's does.
        Cover(k - 1);
        // Entries whose |a|^2 underflow to 0 make no zero column: the
        // points one by one then (the reference takes them).
        if (!AnyLane(~singular) && !AnyLane(bad_) && ZeroColumn(k, reach)) {
          for (int l = 0; l < kLanes; ++l) values[l] = {};
          return true;
        }
        return false;
      }
      const int p = static_cast<int>(laneRow[0]);
      const bool oneRow = laneRow[1] == p && laneRow[2] == p && laneRow[3] == p;
      if (!oneRow)
        ExchangeEachLane(k, laneRow);
      else if (p != k)
        ExchangeAllLanes(k, p);
      RowOfU(k, best);
    }
    Cover(n_);
    if (AnyLane(bad_)) return false;
    LaneProduct product;
    product.Start(w_, laneSwaps_);
    for (int i = 1; i <= n_; ++i) product.Multiply(m_.re[m_.At(i, i)], m_.im[m_.At(i, i)]);
    product.Complete(
        n_, [&](int i) { return std::pair<LaneValue, LaneValue>(m_.re[m_.At(i, i)], m_.im[m_.At(i, i)]); },
        values);
    return true;
  }

 private:
  // Column k of L: a[i][k] -= a[i][q] a[q][k] over the q where both may be
  // non-zero.
  [[gnu::always_inline]] void ColumnOfL(int k, int reach) {
    const int c0 = s_.colLo[k];
    if (k <= 1 || c0 >= k) return;
    for (int i = k; i <= reach; ++i) {
      const int q0 = std::max(s_.lo[i], c0);
      if (q0 >= k) continue;
      LaneValue xr = m_.re[m_.At(i, k)], xi = m_.im[m_.At(i, k)];
      for (int q = q0; q < k; ++q) {
        const LaneValue lr = m_.re[m_.At(i, q)], li = m_.im[m_.At(i, q)];
        const LaneValue ur = m_.re[m_.At(q, k)], ui = m_.im[m_.At(q, k)];
        const LaneValue pr = lr * ur - li * ui;
        const LaneValue pi = lr * ui + li * ur;
        xr = xr - pr;
        xi = xi - pi;
      }
      m_.re[m_.At(i, k)] = xr;
      m_.im[m_.At(i, k)] = xi;
      CheckFinite(bad_, xr, xi);
    }
  }

  [[gnu::always_inline]] bool ZeroColumn(int k, int reach) const {
    for (int i = k; i <= reach; ++i)
      if (AnyNonZero(m_.re[m_.At(i, k)], m_.im[m_.At(i, k)])) return false;
    return true;
  }

  // Each lane's pivot search as the scalar one, its row and |pivot|^2
  // kept under a lane mask.
  [[gnu::always_inline]] void PivotSearch(int k, int reach, LaneValue& best, LaneBits& laneRow) const {
    best = m_.re[m_.At(k, k)] * m_.re[m_.At(k, k)] + m_.im[m_.At(k, k)] * m_.im[m_.At(k, k)];
    laneRow = LaneBits{k, k, k, k};
    for (int i = k + 1; i <= reach; ++i) {
      const LaneValue size = m_.re[m_.At(i, k)] * m_.re[m_.At(i, k)] + m_.im[m_.At(i, k)] * m_.im[m_.At(i, k)];
      const LaneBits larger = size > best;
      best = larger ? size : best;
      laneRow = larger ? LaneBits{i, i, i, i} : laneRow;
    }
  }

  // The dirty ranges of two exchanged positions: the union of both.
  [[gnu::always_inline]] void ShareDirty(int k, int q) {
    const int dl = std::min(dirtyLo_[k], dirtyLo_[q]), dh = std::max(dirtyHi_[k], dirtyHi_[q]);
    dirtyLo_[k] = dirtyLo_[q] = dl;
    dirtyHi_[k] = dirtyHi_[q] = dh;
  }

  // The lanes chose different rows: row k is exchanged with each chosen
  // row under the mask of the lanes that chose it. Each lane sees exactly
  // its own exchange; the structure of positions k and p becomes the union
  // of both rows', which holds whichever row a lane has there.
  [[gnu::always_inline]] void ExchangeEachLane(int k, const LaneBits& laneRow) {
    int unionLo = s_.lo[k], unionHi = s_.hi[k];
    for (int l = 0; l < kLanes; ++l) {
      const int q = static_cast<int>(laneRow[l]);
      bool first = q != k;
      for (int other = 0; other < l; ++other) first = first && laneRow[other] != q;
      if (!first) continue;  // row k itself, or exchanged already
      const LaneBits mask = laneRow == LaneBits{q, q, q, q};
      const int from = std::max({std::min(s_.lo[k], s_.lo[q]), k + 1 - s_.width, 1});
      const int to = std::max({k, s_.hi[k], s_.hi[q]});
      for (int j = from; j <= to; ++j) {
        const LaneValue ar = m_.re[m_.At(k, j)], br = m_.re[m_.At(q, j)];
        const LaneValue ai = m_.im[m_.At(k, j)], bi = m_.im[m_.At(q, j)];
        m_.re[m_.At(k, j)] = mask ? br : ar;
        m_.re[m_.At(q, j)] = mask ? ar : br;
        m_.im[m_.At(k, j)] = mask ? bi : ai;
        m_.im[m_.At(q, j)] = mask ? ai : bi;
      }
      unionLo = std::min(unionLo, s_.lo[q]);
      unionHi = std::max(unionHi, s_.hi[q]);
      s_.lo[q] = std::min(s_.lo[q], s_.lo[k]);
      s_.hi[q] = std::max(s_.hi[q], s_.hi[k]);
      ShareDirty(k, q);
      laneSwaps_ = laneSwaps_ - mask;  // a mask lane is -1
    }
    s_.lo[k] = unionLo;
    s_.hi[k] = unionHi;
    for (int j = k + 1; j <= s_.hi[k]; ++j) s_.colLo[j] = std::min(s_.colLo[j], k);
  }

  // Every lane exchanges rows k and p. Columns left of k + 1 - width are
  // not read again (LaneLuDeterminant's bandwidth argument).
  [[gnu::always_inline]] void ExchangeAllLanes(int k, int p) {
    const int from = std::max({std::min(s_.lo[k], s_.lo[p]), k + 1 - s_.width, 1});
    const int to = std::max({k, s_.hi[k], s_.hi[p]});
    for (int j = from; j <= to; ++j) {
      std::swap(m_.re[m_.At(k, j)], m_.re[m_.At(p, j)]);
      std::swap(m_.im[m_.At(k, j)], m_.im[m_.At(p, j)]);
    }
    std::swap(s_.lo[k], s_.lo[p]);
    std::swap(s_.hi[k], s_.hi[p]);
    ShareDirty(k, p);
    for (int j = k + 1; j <= s_.hi[k]; ++j) s_.colLo[j] = std::min(s_.colLo[j], k);
    ++w_;
  }

  // Row k of U: a[k][j] -= a[k][q] a[q][j] for q in turn over the columns
  // row q of U may reach, then the division by the pivot. Rows q of U
  // before k + 1 - width end by column k: nothing to do.
  [[gnu::always_inline]] void RowOfU(int k, const LaneValue& best) {
    int right = s_.hi[k];
    for (int q = std::max({s_.lo[k], k + 1 - s_.width, 1}); q < k; ++q) {
      const LaneValue ar = m_.re[m_.At(k, q)], ai = m_.im[m_.At(k, q)];
      if (!AnyNonZero(ar, ai)) continue;
      right = std::max(right, uHi_[q]);
      for (int j = k + 1; j <= uHi_[q]; ++j) {
        const LaneValue ur = m_.re[m_.At(q, j)], ui = m_.im[m_.At(q, j)];
        const LaneValue pr = ar * ur - ai * ui;
        const LaneValue pi = ar * ui + ai * ur;
        m_.re[m_.At(k, j)] = m_.re[m_.At(k, j)] - pr;
        m_.im[m_.At(k, j)] = m_.im[m_.At(k, j)] - pi;
      }
    }
    uHi_[k] = right;
    const LaneValue pr = m_.re[m_.At(k, k)], pi = m_.im[m_.At(k, k)];
    for (int j = k + 1; j <= right; ++j) {
      const LaneValue xr = m_.re[m_.At(k, j)], xi = m_.im[m_.At(k, j)];
      const LaneValue yr = (xr * pr + xi * pi) / best;
      const LaneValue yi = (xi * pr - xr * pi) / best;
      m_.re[m_.At(k, j)] = yr;
      m_.im[m_.At(k, j)] = yi;
      CheckFinite(bad_, yr, yi);
    }
  }

  // The entries written, for the caller's clearing, once at the end: an
  // entry of L at position i lies in a column up to i (a row moves only
  // down until it becomes the pivot row), the finished row q of U ends at
  // uHi[q], and exchanged rows share their ranges. All lie right of the
  // row's first non-zero column.
  [[gnu::always_inline]] void Cover(int finished) {
    for (int i = 1; i <= n_; ++i) dirtyHi_[i] = std::max(dirtyHi_[i], i);
    for (int q = 1; q <= finished; ++q) dirtyHi_[q] = std::max(dirtyHi_[q], uHi_[q]);
  }

  const LaneMatrix& m_;
  int n_;
  int w_;
  int* dirtyLo_;
  int* dirtyHi_;
  LaneStructure& s_;
  int uHi_[kProfileOrder + 2];
  LaneBits laneSwaps_ = {0, 0, 0, 0};  // exchanges of one lane only, counted on top of w
  LaneBits bad_ = {0, 0, 0, 0};
};

}  // namespace lane_detail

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
// The path: the narrow-band window when the band allows it (from the
// caller's shape, when it vouches for the entries, or from the examined
// entries), else the general elimination (elimination_path.h).
//
// Always inlined, so that a caller compiled for wider vector instructions
// (lane_lu.cpp) gets the whole elimination in them: the same IEEE operations
// on the same lanes, so the same bits.
[[gnu::always_inline]] inline bool LaneLuDeterminant(LaneValue* re, LaneValue* im, const LaneLayout& layout, int n,
                                                     int w, int* dirtyLo, int* dirtyHi, ScaledComplex* values,
                                                     bool* kept = nullptr, const LaneShape* shape = nullptr,
                                                     WindowShare* share = nullptr) {
  using namespace lane_detail;
  if (kept != nullptr) *kept = false;
  if (n <= 0 || n > kProfileOrder) return false;
  const LaneMatrix m{re, im, layout.band, layout.left};
  // The caller's shape vouches for the entries: the window may take the
  // matrix without examining them.
  const bool vouched = shape != nullptr && WindowTakes(n, shape->below, shape->above) &&
                       layout.left >= std::min(n - 1, 2 * shape->below + shape->above) &&
                       layout.right() >= std::min(n - 1, shape->below + shape->above);
  LaneStructure s;
  if (!vouched && !ExamineLanes(m, layout, n, dirtyLo, dirtyHi, s)) return false;
  if (vouched || WindowTakes(n, s.below, s.above)) {
    const int below = vouched ? shape->below : s.below, above = vouched ? shape->above : s.above;
    const int* lo = vouched ? shape->lo : s.lo;
    const int* hi = vouched ? shape->hi : s.hi;
    const int* colLo = vouched ? shape->colLo : s.colLo;
    if (NarrowBandWindow(m, n, w, below, above, lo, hi, colLo, values, vouched ? share : nullptr)) {
      if (kept != nullptr) *kept = true;  // the storage holds the assembled matrix still
      return true;
    }
  }
  if (vouched && !ExamineLanes(m, layout, n, dirtyLo, dirtyHi, s)) return false;
  return GeneralLaneElimination(m, n, w, dirtyLo, dirtyHi, s).Run(values);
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
                           const LaneShape* shape = nullptr, WindowShare* share = nullptr);
// Whether LaneLuDeterminantFast uses the wider instructions on this machine.
bool WideLanesAvailable();

}  // namespace zel
