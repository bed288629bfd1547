// The profile elimination against the reference elimination, bit for bit:
// on raw matrices of many shapes and on the cofactors of generated circuits.
#include "engine/profile_lu.h"
#include "engine/lane_lu.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <complex>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "circuit/topology.h"
#include "engine/cofactor.h"
#include "engine/elimination_path.h"
#include "base/lu_determinant.h"

namespace zel {

std::ostream& operator<<(std::ostream& os, const ScaledComplex& v) {
  return os << "(" << v.re << "," << v.im << ")*2^" << v.scale;
}

namespace {

using Complex = ScaledComplex;

bool SameBits(Complex a, Complex b) {
  return std::bit_cast<std::uint64_t>(a.re) == std::bit_cast<std::uint64_t>(b.re) &&
         std::bit_cast<std::uint64_t>(a.im) == std::bit_cast<std::uint64_t>(b.im) && a.scale == b.scale;
}


constexpr int kStride = kProfileOrder;

// A square matrix of order n in the storage both eliminations use.
struct Storage {
  std::vector<double> re = std::vector<double>(kStride * kStride, 0.0);
  std::vector<double> im = std::vector<double>(kStride * kStride, 0.0);
  double& Re(int r, int c) { return re[static_cast<std::size_t>(r - 1) * kStride + (c - 1)]; }
  double& Im(int r, int c) { return im[static_cast<std::size_t>(r - 1) * kStride + (c - 1)]; }
};

// Runs both eliminations on copies of `m`. Returns whether the profile one
// vouched for its result; when it did, the two must agree bit for bit, and
// the profile one must have written nothing outside the reported ranges.
bool Compare(Storage m, int n, int w, const std::string& what) {
  Storage reference = m;
  std::vector<double> colRe(kStride + 1), colIm(kStride + 1);
  const Complex want = LuDeterminant<kStride>(reference.re.data(), reference.im.data(), colRe.data(),
                                              colIm.data(), n, w);
  std::vector<int> lo(kStride + 2, kStride + 1), hi(kStride + 2, 0);
  for (int r = 1; r <= n; ++r)
    for (int c = 1; c <= n; ++c)
      if (m.Re(r, c) != 0.0 || m.Im(r, c) != 0.0 || std::signbit(m.Re(r, c)) || std::signbit(m.Im(r, c)))
        lo[r] = std::min(lo[r], c), hi[r] = std::max(hi[r], c);
  Complex got;
  const bool ok = ProfileLuDeterminant<kStride>(m.re.data(), m.im.data(), n, w, lo.data(), hi.data(), got);
  if (ok) {
    EXPECT_TRUE(SameBits(got, want)) << what << ": " << got << " vs " << want;
  }
  // Outside the reported ranges every entry is still +0.
  for (int r = 1; r <= kStride; ++r)
    for (int c = 1; c <= kStride; ++c) {
      if (r <= n && c >= lo[r] && c <= hi[r]) continue;
      if (std::bit_cast<std::uint64_t>(m.Re(r, c)) != 0 || std::bit_cast<std::uint64_t>(m.Im(r, c)) != 0) {
        ADD_FAILURE() << what << ": entry (" << r << "," << c << ") written outside the reported range";
        return ok;
      }
    }
  return ok;
}

// Matrix shapes: which entries may be non-zero.
using Shape = std::function<bool(int r, int c, std::mt19937&)>;

struct ShapeCase {
  const char* name;
  Shape shape;
};

const std::vector<ShapeCase>& Shapes() {
  static const std::vector<ShapeCase> shapes = {
      {"tridiagonal", [](int r, int c, std::mt19937&) { return std::abs(r - c) <= 1; }},
      {"band 3", [](int r, int c, std::mt19937&) { return std::abs(r - c) <= 3; }},
      {"lower band", [](int r, int c, std::mt19937&) { return c <= r + 1 && r - c <= 4; }},
      {"upper shifted", [](int r, int c, std::mt19937&) { return c == r + 1 || c == r + 2 || c == r; }},
      {"arrow", [](int r, int c, std::mt19937&) { return r == c || r == 1 || c == 1; }},
      {"reverse arrow", [](int r, int c, std::mt19937&) { return r == c || r == 7 || c == 5; }},
      {"dense", [](int, int, std::mt19937&) { return true; }},
      {"sparse 10%", [](int r, int c, std::mt19937& g) { return r == c || g() % 10 == 0; }},
      {"sparse 3%", [](int, int, std::mt19937& g) { return g() % 33 == 0; }},
      {"anti-diagonal", [](int r, int c, std::mt19937&) { return r + c == 21 || r + c == 22; }},
      {"mesh", [](int r, int c, std::mt19937&) { return r == c || std::abs(r - c) == 1 || std::abs(r - c) == 5; }},
      {"no diagonal", [](int r, int c, std::mt19937&) { return std::abs(r - c) == 1 || std::abs(r - c) == 3; }},
  };
  return shapes;
}

// Entry values: small integers (exact cancellation, exact zeros appearing
// during the elimination, singular matrices), general reals, one part only.
enum class Values { kSmallIntegers, kReals, kRealOnly, kImaginaryOnly, kWideRange };

double Draw(Values kind, std::mt19937& g) {
  switch (kind) {
    case Values::kSmallIntegers: return static_cast<double>(static_cast<int>(g() % 5) - 2);
    case Values::kReals: return std::uniform_real_distribution<double>(-1.0, 1.0)(g);
    case Values::kWideRange: {
      const double m = std::uniform_real_distribution<double>(-1.0, 1.0)(g);
      return std::ldexp(m, static_cast<int>(g() % 120) - 60);
    }
    default: return std::uniform_real_distribution<double>(0.1, 2.0)(g);
  }
}

TEST(ProfileLuDeterminant, EqualsTheReferenceBitForBit) {
  std::mt19937 g(2024);
  int vouched = 0, total = 0;
  for (const ShapeCase& shape : Shapes()) {
    for (Values kind : {Values::kSmallIntegers, Values::kReals, Values::kRealOnly, Values::kImaginaryOnly,
                        Values::kWideRange}) {
      for (int n : {1, 2, 3, 5, 8, 20, 41}) {
        for (int trial = 0; trial < 4; ++trial) {
          Storage m;
          for (int r = 1; r <= n; ++r)
            for (int c = 1; c <= n; ++c) {
              if (!shape.shape(r, c, g)) continue;
              const double a = Draw(kind, g), b = Draw(kind, g);
              m.Re(r, c) = kind == Values::kImaginaryOnly ? 0.0 : a;
              m.Im(r, c) = kind == Values::kRealOnly ? 0.0 : b;
              if (m.Re(r, c) == 0.0) m.Re(r, c) = 0.0;  // no -0 from the draw
              if (m.Im(r, c) == 0.0) m.Im(r, c) = 0.0;
            }
          const std::string what = std::string(shape.name) + " n=" + std::to_string(n) + " kind " +
                                   std::to_string(static_cast<int>(kind)) + " trial " + std::to_string(trial);
          ++total;
          if (Compare(m, n, trial, what)) ++vouched;
        }
      }
    }
  }
  // Finite matrices without -0 are always taken by the profile elimination.
  EXPECT_EQ(vouched, total);
}

// Four matrices of one shape (some entries zero in one lane only) through
// the lanes: each lane's value is its reference value, bit for bit.
// Lane storage in a layout, with the union profile in lo, hi.
struct LaneStorage {
  LaneLayout layout;
  ZeroedBuffer<LaneValue> re{LaneLayout::kEntries};
  ZeroedBuffer<LaneValue> im{LaneLayout::kEntries};
  std::vector<int> lo = std::vector<int>(kStride + 2, kStride + 1);
  std::vector<int> hi = std::vector<int>(kStride + 2, 0);
};

// Every entry of the storage outside the reported ranges is +0 in every lane.
void ExpectCleanOutside(LaneStorage& s, int n, const std::string& what) {
  for (int r = 1; r <= kStride; ++r)
    for (int c = r - s.layout.left; c <= r + s.layout.right(); ++c) {
      if (r <= n && c >= s.lo[r] && c <= s.hi[r]) continue;
      const std::size_t at = s.layout.Index(r, c);
      if (at >= LaneLayout::kEntries) continue;  // past the last row of a narrow layout
      for (int l = 0; l < kLanes; ++l)
        if (std::bit_cast<std::uint64_t>(s.re[at][l]) != 0 || std::bit_cast<std::uint64_t>(s.im[at][l]) != 0) {
          ADD_FAILURE() << what << ": entry (" << r << "," << c << ") written outside the reported range";
          return;
        }
    }
}

// Runs the lane elimination in its builds (the inline template, the
// dispatched one, the dispatched one held to baseline instructions, each in
// the full layout and in the narrowest that holds the matrix; and, for a
// matrix whose entries are finite and not -0, the three again with lo, hi
// given as the caller's shape) on copies of `lanes`: they accept the same
// groups, and every accepted lane is its reference value bit for bit.
// Returns whether they accepted.
bool CompareLanes(Storage (&lanes)[kLanes], const std::vector<int>& lo, const std::vector<int>& hi, int n, int w,
                  const std::string& what) {
  Complex want[kLanes];
  for (int l = 0; l < kLanes; ++l) {
    Storage copy = lanes[l];
    std::vector<double> colRe(kStride + 1), colIm(kStride + 1);
    want[l] = LuDeterminant<kStride>(copy.re.data(), copy.im.data(), colRe.data(), colIm.data(), n, w);
  }
  int below = 0, above = 0;
  for (int r = 1; r <= n; ++r)
    if (lo[r] <= hi[r]) below = std::max(below, r - lo[r]), above = std::max(above, hi[r] - r);
  const LaneLayout narrow = LaneLayout::Narrow(below, above);
  // The shape: lo, hi as given (they may hold zeros).
  bool plain = true;
  for (const Storage& lane : lanes)
    for (int r = 1; r <= n; ++r)
      for (int c = 1; c <= n; ++c) {
        const double a = lane.re[static_cast<std::size_t>(r - 1) * kStride + (c - 1)];
        const double b = lane.im[static_cast<std::size_t>(r - 1) * kStride + (c - 1)];
        plain = plain && std::isfinite(a) && std::isfinite(b) && !(a == 0.0 && std::signbit(a)) &&
                !(b == 0.0 && std::signbit(b));
      }
  std::vector<int> colLo(kStride + 2, n + 1);
  for (int r = 1; r <= n; ++r)
    for (int c = lo[r]; c <= hi[r]; ++c) colLo[c] = std::min(colLo[c], r);
  const LaneShape shape{below, above, lo.data(), hi.data(), colLo.data()};
  const int builds = plain ? 9 : 6;
  bool accepted[9];
  for (int build = 0; build < builds; ++build) {
    LaneStorage s;
    if (build >= 6) {
      if (narrow.band < s.layout.band) s.layout = narrow;
    } else if (build >= 3) {
      if (narrow.band >= s.layout.band) {
        accepted[build] = accepted[build - 3];
        continue;
      }
      s.layout = narrow;
    }
    s.lo = lo;
    s.hi = hi;
    for (int r = 1; r <= n; ++r)
      for (int c = 1; c <= n; ++c)
        for (int l = 0; l < kLanes; ++l) {
          if (lanes[l].Re(r, c) == 0.0 && lanes[l].Im(r, c) == 0.0) continue;  // +0 outside the band too
          s.re[s.layout.Index(r, c)][l] = lanes[l].Re(r, c);
          s.im[s.layout.Index(r, c)][l] = lanes[l].Im(r, c);
        }
    Complex values[kLanes];
    const LaneShape* given = build >= 6 ? &shape : nullptr;
    accepted[build] =
        build % 3 == 0
            ? LaneLuDeterminant(s.re.data(), s.im.data(), s.layout, n, w, s.lo.data(), s.hi.data(), values,
                                nullptr, given)
            : LaneLuDeterminantFast(s.re.data(), s.im.data(), s.layout, n, w, s.lo.data(), s.hi.data(), values,
                                    build % 3 == 2, nullptr, given);
    ExpectCleanOutside(s, n, what + " build " + std::to_string(build));
    if (!accepted[build]) continue;
    for (int l = 0; l < kLanes; ++l)
      EXPECT_TRUE(SameBits(values[l], want[l]))
          << what << " build " << build << " lane " << l << ": " << values[l] << " vs " << want[l];
  }
  for (int build = 1; build < builds; ++build) EXPECT_EQ(accepted[0], accepted[build]) << what << " build " << build;
  return accepted[0];
}

TEST(LaneLuDeterminant, EachLaneEqualsTheReference) {
  std::mt19937 g(99);
  int together = 0;
  for (const ShapeCase& shape : Shapes()) {
    for (Values kind : {Values::kSmallIntegers, Values::kReals, Values::kRealOnly, Values::kWideRange}) {
      for (int n : {1, 2, 4, 9, 30, 77}) {
        for (int trial = 0; trial < 3; ++trial) {
          Storage lanes[kLanes];
          std::vector<int> lo(kStride + 2, kStride + 1), hi(kStride + 2, 0);
          for (int r = 1; r <= n; ++r)
            for (int c = 1; c <= n; ++c) {
              if (!shape.shape(r, c, g)) continue;
              lo[r] = std::min(lo[r], c), hi[r] = std::max(hi[r], c);
              const bool gap = trial == 2 && g() % 4 == 0;  // zero in lane 1 only
              for (int l = 0; l < kLanes; ++l) {
                if (gap && l == 1) continue;
                const double a = Draw(kind, g), b = kind == Values::kRealOnly ? 0.0 : Draw(kind, g);
                lanes[l].Re(r, c) = a == 0.0 ? 0.0 : a;
                lanes[l].Im(r, c) = b == 0.0 ? 0.0 : b;
              }
            }
          const std::string what = std::string(shape.name) + " n=" + std::to_string(n) + " kind " +
                                   std::to_string(static_cast<int>(kind)) + " trial " + std::to_string(trial);
          if (CompareLanes(lanes, lo, hi, n, trial, what)) ++together;
        }
      }
    }
  }
  EXPECT_GT(together, 100);  // most groups are eliminated together
}

// Narrow bands whose pivots stay on the diagonal (a ladder and its transfer
// cofactor): at most one entry left and two right of the diagonal. Each
// lane is its reference value; so it stays when an exchange, a zero pivot
// or an overflow comes late in the elimination, after many plain steps.
TEST(LaneLuDeterminant, NarrowBandsWithoutExchangesEqualTheReference) {
  struct Band {
    const char* name;
    int below, above;
  };
  const Band bands[] = {{"tridiagonal", 1, 1}, {"one left, two right", 1, 2}, {"upper, two right", 0, 2},
                        {"lower bidiagonal", 1, 0}, {"diagonal", 0, 0}};
  enum class Ending { kPlain, kLateExchange, kZeroPivot, kOverflow, kHugeProduct, kHugeU };
  std::mt19937 g(7);
  int together = 0;
  for (const Band& band : bands)
    for (int n : {2, 3, 9, 77, 200})
      for (Ending ending : {Ending::kPlain, Ending::kLateExchange, Ending::kZeroPivot, Ending::kOverflow,
                            Ending::kHugeProduct, Ending::kHugeU})
        for (int trial = 0; trial < 3; ++trial) {
          Storage lanes[kLanes];
          std::vector<int> lo(kStride + 2, kStride + 1), hi(kStride + 2, 0);
          for (int r = 1; r <= n; ++r)
            for (int c = std::max(1, r - band.below); c <= std::min(n, r + band.above); ++c) {
              lo[r] = std::min(lo[r], c), hi[r] = std::max(hi[r], c);
              // Trial 1: small integers (exact cancellations); trial 2:
              // entries missing in one lane or in all.
              const bool gap = trial == 2 && r != c && g() % 5 == 0;
              const bool gapAll = gap && g() % 2 == 0;
              for (int l = 0; l < kLanes; ++l) {
                if (gapAll || (gap && l == 2)) continue;
                double a = trial == 1 ? static_cast<double>(static_cast<int>(g() % 5) - 2)
                                      : std::uniform_real_distribution<double>(-1.0, 1.0)(g);
                double b = trial == 1 ? static_cast<double>(static_cast<int>(g() % 3) - 1)
                                      : std::uniform_real_distribution<double>(-1.0, 1.0)(g);
                if (r == c) a += a < 0 ? -6.0 : 6.0;  // dominant: no exchange
                if (ending == Ending::kHugeProduct && r == c) a = std::ldexp(a, 300), b = std::ldexp(b, 300);
                lanes[l].Re(r, c) = a == 0.0 ? 0.0 : a;
                lanes[l].Im(r, c) = b == 0.0 ? 0.0 : b;
              }
            }
          const int late = std::max(1, n - 1);
          for (int l = 0; l < kLanes; ++l) {
            if (ending == Ending::kLateExchange && band.below > 0 && l == 3) lanes[l].Re(late + (late < n), late) = 1e3;
            if (ending == Ending::kZeroPivot && l == 1) {
              for (int c = std::max(1, late - band.below); c <= std::min(n, late + band.above); ++c)
                lanes[l].Re(late, c) = lanes[l].Im(late, c) = 0.0;
              for (int r = std::max(1, late - band.above); r <= std::min(n, late + band.below); ++r)
                lanes[l].Re(r, late) = lanes[l].Im(r, late) = 0.0;
            }
            if (ending == Ending::kOverflow && l == 0 && late < n && band.above > 0) lanes[l].Re(late, late + 1) = 1e308;
            if (ending == Ending::kOverflow && l == 0) lanes[l].Re(late, late) = 1e-300;
            // A small pivot and a large entry right of it: finite, but their
            // entry of U is not (the reference then carries NaN onwards).
            if (ending == Ending::kHugeU && l == 2 && late < n && band.above > 0) {
              lanes[l].Re(late, late) = 0x1p-50;
              lanes[l].Im(late, late) = 0.0;
              lanes[l].Re(late, late + 1) = 0x1p990;
            }
          }
          const std::string what = std::string(band.name) + " n=" + std::to_string(n) + " ending " +
                                   std::to_string(static_cast<int>(ending)) + " trial " + std::to_string(trial);
          if (CompareLanes(lanes, lo, hi, n, trial, what)) ++together;
        }
  EXPECT_GT(together, 150);
}

// Pivot products that leave the product's band on their way while their
// plain value is a normal double (a large pivot with a tiny other part, a
// small pivot after it): in every path the value is the plain product of
// the pivots, bit for bit. Upper triangular matrices, so that the pivots
// are the diagonal entries as given.
TEST(LaneLuDeterminant, ProductsThatLeaveTheBandAreThePlainProductInEveryPath) {
  std::mt19937 g(31);
  auto part = [&](double lo, double hi) {
    const double e = std::uniform_real_distribution<double>(lo, hi)(g);
    return (g() % 2 == 0 ? 1.0 : -1.0) * std::pow(10.0, e);
  };
  int checked = 0;
  for (int n : {1, 2, 3, 8, 40}) {
    for (int trial = 0; trial < 6; ++trial) {
      Storage lanes[kLanes];
      std::vector<int> lo(kStride + 2, kStride + 1), hi(kStride + 2, 0);
      for (int l = 0; l < kLanes; ++l)
        for (int r = 1; r <= n; ++r) {
          // Odd rows: about 1e150 beside a part about 1e-170; even rows
          // bring the product back down, so that it ends inside the range.
          const bool large = r % 2 != 0;
          double a = large ? part(-180.0, -160.0) : part(-150.0, -140.0);
          double b = large ? part(140.0, 150.0) : (trial % 2 == 0 ? 0.0 : part(-170.0, -150.0));
          if (l == 3 && trial == 5) std::swap(a, b);  // lanes that differ
          lanes[l].Re(r, r) = a;
          lanes[l].Im(r, r) = b;
          for (int c = r + 1; c <= std::min(n, r + 2); ++c) {
            lanes[l].Re(r, c) = Draw(Values::kReals, g) + 2.0;
            lanes[l].Im(r, c) = Draw(Values::kReals, g) + 2.0;
          }
          lo[r] = r, hi[r] = std::min(n, r + 2);
        }
      const std::string what = "n=" + std::to_string(n) + " trial " + std::to_string(trial);
      for (int l = 0; l < kLanes; ++l) {
        double vr = 1.0, vi = 0.0;
        for (int r = 1; r <= n; ++r) {
          const double dr = lanes[l].Re(r, r), di = lanes[l].Im(r, r);
          const double nr = vr * dr - vi * di, ni = vr * di + vi * dr;
          vr = nr, vi = ni;
        }
        Storage copy = lanes[l];
        std::vector<double> colRe(kStride + 1), colIm(kStride + 1);
        const Complex want = LuDeterminant<kStride>(copy.re.data(), copy.im.data(), colRe.data(), colIm.data(), n, 0);
        if (LargerPart(vr, vi) < DBL_MIN || !std::isfinite(vr) || !std::isfinite(vi)) continue;
        ++checked;
        EXPECT_TRUE(SameBits(want, Complex{vr, vi, 0})) << what << " lane " << l << ": " << want << " vs plain ("
                                                        << vr << "," << vi << ")";
        EXPECT_TRUE(Compare(lanes[l], n, 0, what + " lane " + std::to_string(l)));
      }
      CompareLanes(lanes, lo, hi, n, 0, what);
    }
  }
  EXPECT_GT(checked, 60);
}

// Columns whose entries are all below about 1e-162, so that their |a|^2
// underflow to 0: no zero columns. The reference takes their pivots at a
// scale where the squares are doubles (the value against the closed form
// of the 2 x 2 determinant); the profile and lane paths leave them to it.
TEST(LuDeterminant, ColumnsOfTinyEntriesAreNoZeroColumns) {
  struct Case {
    const char* what;
    std::complex<double> a11, a12, a21, a22;
  };
  const Case cases[] = {
      {"a tiny pivot", {1e-170, 0.0}, {0.0, 0.0}, {0.0, 0.0}, {2.0, 0.0}},
      {"a tiny column, no exchange", {1e-170, 0.0}, {1.0, 0.0}, {1e-171, 0.0}, {3.0, 0.0}},
      {"a tiny column, an exchange", {1e-171, 2e-172}, {1.0, 0.0}, {1e-170, -1e-171}, {3.0, 1.0}},
      {"a tiny second column", {1.0, 0.0}, {1e-170, 0.0}, {2.0, 0.0}, {3e-170, 1e-175}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Storage m;
    m.Re(1, 1) = c.a11.real(), m.Im(1, 1) = c.a11.imag(), m.Re(1, 2) = c.a12.real(), m.Im(1, 2) = c.a12.imag();
    m.Re(2, 1) = c.a21.real(), m.Im(2, 1) = c.a21.imag(), m.Re(2, 2) = c.a22.real(), m.Im(2, 2) = c.a22.imag();
    const std::complex<long double> want =
        std::complex<long double>(c.a11) * std::complex<long double>(c.a22) -
        std::complex<long double>(c.a12) * std::complex<long double>(c.a21);
    Storage copy = m;
    std::vector<double> colRe(kStride + 1), colIm(kStride + 1);
    const Complex got = LuDeterminant<kStride>(copy.re.data(), copy.im.data(), colRe.data(), colIm.data(), 2, 0);
    EXPECT_EQ(got.scale, 0);
    EXPECT_LE(std::abs(std::complex<long double>(got.re, got.im) - want), 1e-15L * std::abs(want))
        << got << " vs " << static_cast<double>(want.real()) << "," << static_cast<double>(want.imag());
    EXPECT_FALSE(Compare(m, 2, 0, c.what));
    Storage lanes[kLanes] = {m, m, m, m};
    std::vector<int> lo(kStride + 2, kStride + 1), hi(kStride + 2, 0);
    lo[1] = lo[2] = 1, hi[1] = hi[2] = 2;
    EXPECT_FALSE(CompareLanes(lanes, lo, hi, 2, 0, c.what));
  }
  // The plain product of a tiny pivot: 1e-170 + 0j alone is 1e-170.
  Storage one;
  one.Re(1, 1) = 1e-170;
  std::vector<double> colRe(kStride + 1), colIm(kStride + 1);
  EXPECT_TRUE(SameBits(LuDeterminant<kStride>(one.re.data(), one.im.data(), colRe.data(), colIm.data(), 1, 0),
                       Complex{1e-170, 0.0, 0}));
}

// A column that is zero in every lane (the cofactor of a node tied to
// ground on both sides, say): the lanes stop together with 0 + 0j.
#if defined(__x86_64__)
// The wide lanes are taken exactly when the processor (and the system) has
// the instructions, whichever way the program asks.
TEST(LaneLuDeterminant, WideLanesFollowTheProcessor) {
  EXPECT_EQ(zel::WideLanesAvailable(), __builtin_cpu_supports("avx2") != 0);
}
#endif

TEST(LaneLuDeterminant, ZeroColumnInEveryLaneGivesZero) {
  std::mt19937 g(7);
  for (int n : {1, 6, 40, kStride}) {
    for (int gapColumn : {1, n / 2 + 1, n}) {
      Storage lanes[kLanes];
      std::vector<int> lo(kStride + 2, kStride + 1), hi(kStride + 2, 0);
      for (int r = 1; r <= n; ++r)
        for (int c = std::max(1, r - 1); c <= std::min(n, r + 2); ++c) {
          if (c == gapColumn) continue;
          lo[r] = std::min(lo[r], c), hi[r] = std::max(hi[r], c);
          for (Storage& lane : lanes) {
            lane.Re(r, c) = r == c ? 3.0 : Draw(Values::kReals, g);
            lane.Im(r, c) = Draw(Values::kReals, g);
          }
        }
      const std::string what = "n=" + std::to_string(n) + " zero column " + std::to_string(gapColumn);
      EXPECT_TRUE(CompareLanes(lanes, lo, hi, n, 1, what)) << what;
    }
  }
}

TEST(ProfileLuDeterminant, LargestOrderLadderAndDense) {
  std::mt19937 g(5);
  for (bool dense : {false, true}) {
    Storage m;
    for (int r = 1; r <= kStride; ++r)
      for (int c = 1; c <= kStride; ++c)
        if (dense || std::abs(r - c) <= 1) {
          m.Re(r, c) = r == c ? 4.0 : Draw(Values::kReals, g);
          m.Im(r, c) = Draw(Values::kReals, g);
        }
    EXPECT_TRUE(Compare(m, kStride, 0, dense ? "dense 200" : "ladder 200"));
  }
}

TEST(ProfileLuDeterminant, DeclinesWhatItCannotVouchFor) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    double re12, im12;
  };
  for (const Case& c : {Case{"infinite entry", inf, 0.0}, Case{"NaN entry", 0.0, nan},
                        Case{"negative zero entry", -0.0, 1.0}, Case{"negative zero part", 1.0, -0.0}}) {
    Storage m;
    for (int i = 1; i <= 4; ++i) m.Re(i, i) = 2.0;
    m.Re(1, 2) = c.re12;
    m.Im(1, 2) = c.im12;
    EXPECT_FALSE(Compare(m, 4, 0, c.what)) << c.what;
  }
  // Overflow inside the elimination: the reference takes over.
  Storage m;
  m.Re(1, 1) = 1e-150;
  m.Re(1, 2) = 1e300;  // divided by 1e-150: infinite
  m.Re(2, 2) = 1.0;
  m.Re(2, 3) = 1.0;
  m.Re(3, 3) = 1.0;
  EXPECT_FALSE(Compare(m, 3, 0, "overflow"));
}

// The path table: which elimination each set of facts gets.
TEST(EliminationPath, TheTableChoosesByItsConditions) {
  struct Case {
    const char* what;
    PathFacts facts;
    EliminationPath want;
  };
  auto facts = [](bool reference, bool unknown, int points, bool half, bool band, int below, int above, int n) {
    PathFacts f;
    f.referenceOnly = reference, f.unknownProfile = unknown, f.points = points, f.moreThanHalf = half;
    f.bandKnown = band, f.below = below, f.above = above, f.n = n;
    return f;
  };
  const Case cases[] = {
      {"asked for the reference", facts(true, false, 1, false, false, 0, 0, 5), EliminationPath::kReference},
      {"entries written directly", facts(false, true, 1, false, false, 0, 0, 5), EliminationPath::kReference},
      {"more than half filled, one point", facts(false, false, 1, true, false, 0, 0, 5), EliminationPath::kReference},
      {"more than half filled, a group", facts(false, false, 4, true, true, 1, 1, 5), EliminationPath::kReference},
      {"one point, sparse", facts(false, false, 1, false, false, 0, 0, 5), EliminationPath::kProfile},
      {"a group, band unknown", facts(false, false, 4, false, false, 0, 0, 5), EliminationPath::kLanes},
      {"a group, tridiagonal", facts(false, false, 4, false, true, 1, 1, 5), EliminationPath::kWindow},
      {"a group, one left and two right", facts(false, false, 4, false, true, 1, 2, 5), EliminationPath::kWindow},
      {"a group, two left", facts(false, false, 4, false, true, 2, 1, 5), EliminationPath::kLanes},
      {"a group, three right", facts(false, false, 4, false, true, 0, 3, 5), EliminationPath::kLanes},
      {"a group of order 1", facts(false, false, 4, false, true, 0, 0, 1), EliminationPath::kLanes},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ChoosePath(c.facts), c.want);
  }
}

// The fill test over the rows' ranges.
TEST(EliminationPath, MoreThanHalfFilledCountsTheRanges) {
  std::vector<int> lo(kMatrixOrder + 2, kMatrixOrder + 1), hi(kMatrixOrder + 2, 0);
  EXPECT_FALSE(MoreThanHalfFilled(lo.data(), hi.data(), 4));  // empty
  for (int r = 1; r <= 4; ++r) lo[r] = std::max(1, r - 1), hi[r] = std::min(4, r + 1);  // 10 of 16
  EXPECT_TRUE(MoreThanHalfFilled(lo.data(), hi.data(), 4));
  lo[2] = 2, lo[3] = 3;  // 8 of 16: not more than half
  EXPECT_FALSE(MoreThanHalfFilled(lo.data(), hi.data(), 4));
}

TEST(ProfileLuDeterminant, OrdersZeroAndBelow) {
  Storage m;
  int lo[2] = {kStride + 1, kStride + 1}, hi[2] = {0, 0};
  Complex v;
  ASSERT_TRUE(ProfileLuDeterminant<kStride>(m.re.data(), m.im.data(), 0, 3, lo, hi, v));
  EXPECT_TRUE(SameBits(v, Complex{-1.0, 0.0, 0}));
  EXPECT_FALSE(ProfileLuDeterminant<kStride>(m.re.data(), m.im.data(), -1, 0, lo, hi, v));
}

// --- Cofactors of generated circuits --------------------------------------

struct CircuitCase {
  std::string name;
  Circuit circuit;
  std::vector<std::string> definitions;
  std::vector<double> frequencies;
};

RcRec Rc(int a, int b, double v) {
  RcRec e;
  e.node1 = a, e.node2 = b, e.value = v;
  return e;
}
LRec L(int a, int b, double v) {
  LRec e;
  e.node1 = a, e.node2 = b, e.value = v;
  return e;
}
GRec G(int a, int b, int c, int d, double re, double im) {
  GRec e;
  e.node1 = a, e.node2 = b, e.node3 = c, e.node4 = d, e.re = re, e.im = im;
  return e;
}
YRec Y(int a, int b, double re, double im) {
  YRec e;
  e.node1 = a, e.node2 = b, e.re = re, e.im = im;
  return e;
}
ZRec Z(int a, int b, double re, double im) {
  ZRec e;
  e.node1 = a, e.node2 = b, e.re = re, e.im = im;
  return e;
}
ARec A(int a, int b, int c, int d) {
  ARec e;
  e.node1 = a, e.node2 = b, e.node3 = c, e.node4 = d;
  return e;
}

std::string Group(int i, int j, int k, int l) {
  return "(" + std::to_string(i) + "+" + std::to_string(j) + ")(" + std::to_string(k) + "+" + std::to_string(l) +
         ")";
}

// Definitions every circuit is checked with: the full determinant, minors,
// merged rows and columns, as the sensitivity analysis generates them.
std::vector<std::string> DefinitionsFor(int nodes) {
  std::vector<std::string> d = {"DF" + Group(0, 0, 0, 0), "DM" + Group(1, 0, 1, 0),
                                "DL" + Group(1, 0, nodes, 0), "DX" + Group(nodes, 0, 1, 0)};
  for (int a = 1; a < nodes; a += std::max(1, nodes / 5)) {
    d.push_back("DS" + Group(1, 0, nodes, 0) + "," + Group(a, a + 1, a, a + 1));
    d.push_back("DT" + Group(1, 0, 1, 0) + "," + Group(a + 1, 0, a + 1, 0));
    d.push_back("DU" + Group(a, 0, a + 1, 0));
  }
  return d;
}

std::vector<CircuitCase> Circuits() {
  std::vector<CircuitCase> cases;
  std::mt19937 g(11);
  auto value = [&](double low, double high) { return std::uniform_real_distribution<double>(low, high)(g); };
  const std::vector<double> sweep = {0.0,  1.0,   159.15494309189535, 1e3, 0.0,  12.5e3, 1e6, -5.0, 3e9,
                                     10.0, 20.0,  50.0,               1e2, 2e2,  5e2,    2e3, 5e3,  1e4,
                                     1e5,  1e7,   0.0,                3.3, 1e-3, 1e12};

  for (int sections : {3, 20, 190}) {  // RC ladder
    CircuitCase c{"rc ladder " + std::to_string(sections), {}, {}, sweep};
    c.circuit.rList.push_back(Rc(1, 0, 50));
    for (int n = 1; n <= sections; ++n) {
      c.circuit.rList.push_back(Rc(n, n + 1, 1e3));
      c.circuit.cList.push_back(Rc(n + 1, 0, 1e-9));
    }
    cases.push_back(std::move(c));
  }
  for (int sections : {4, 99}) {  // LC ladder (f = 0 shorts the inductors)
    CircuitCase c{"lc ladder " + std::to_string(sections), {}, {}, sweep};
    c.circuit.rList.push_back(Rc(1, 0, 50));
    for (int n = 1; n <= sections; ++n) {
      c.circuit.lList.push_back(L(n, n + 1, value(1e-6, 1e-3)));
      c.circuit.cList.push_back(Rc(n + 1, 0, value(1e-12, 1e-9)));
    }
    c.circuit.rList.push_back(Rc(sections + 1, 0, 50));
    cases.push_back(std::move(c));
  }
  {  // a mesh: a 6 x 6 grid of resistors and capacitors, inductors on the diagonals
    CircuitCase c{"grid mesh", {}, {}, sweep};
    auto node = [](int x, int y) { return 1 + x + 6 * y; };
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 6; ++x) {
        if (x < 5) c.circuit.rList.push_back(Rc(node(x, y), node(x + 1, y), value(10, 1e3)));
        if (y < 5) c.circuit.cList.push_back(Rc(node(x, y), node(x, y + 1), value(1e-12, 1e-9)));
        if (x < 5 && y < 5 && (x + y) % 3 == 0) c.circuit.lList.push_back(L(node(x, y), node(x + 1, y + 1), 1e-6));
      }
    c.circuit.rList.push_back(Rc(1, 0, 50));
    c.circuit.rList.push_back(Rc(36, 0, 50));
    cases.push_back(std::move(c));
  }
  {  // dense: every node tied to every other
    CircuitCase c{"dense", {}, {}, sweep};
    for (int a = 1; a <= 12; ++a) {
      c.circuit.rList.push_back(Rc(a, 0, value(10, 1e3)));
      for (int b = a + 1; b <= 12; ++b) {
        c.circuit.rList.push_back(Rc(a, b, value(10, 1e3)));
        c.circuit.cList.push_back(Rc(a, b, value(1e-12, 1e-9)));
      }
    }
    cases.push_back(std::move(c));
  }
  for (int trial = 0; trial < 6; ++trial) {  // random sparse circuits with every element kind
    CircuitCase c{"random " + std::to_string(trial), {}, {}, sweep};
    const int nodes = 8 + trial * 7;
    auto node = [&] { return static_cast<int>(g() % (nodes + 1)); };
    for (int n = 1; n <= nodes; ++n) c.circuit.rList.push_back(Rc(n, n - 1, value(1, 1e4)));
    for (int e = 0; e < nodes; ++e) {
      switch (g() % 6) {
        case 0: c.circuit.cList.push_back(Rc(node(), node(), value(1e-12, 1e-6))); break;
        case 1: c.circuit.lList.push_back(L(node(), node(), value(1e-9, 1e-3))); break;
        case 2: c.circuit.gList.push_back(G(node(), node(), node(), node(), value(-1e-2, 1e-2), value(-1e-3, 1e-3))); break;
        case 3: c.circuit.yList.push_back(Y(node(), node(), value(-1e-3, 1e-3), value(-1e-3, 1e-3))); break;
        case 4: c.circuit.zList.push_back(Z(node(), node(), value(1, 1e3), value(-1e3, 1e3))); break;
        default: c.circuit.rList.push_back(Rc(node(), node(), value(1, 1e5))); break;
      }
    }
    if (trial % 2 == 1) c.circuit.aList.push_back(A(node(), 0, node(), 0));  // a nullor
    cases.push_back(std::move(c));
  }
  {  // nullors: an inverting amplifier chain
    CircuitCase c{"nullors", {}, {}, sweep};
    for (int s = 0; s < 4; ++s) {
      const int in = 1 + 2 * s, mid = 2 + 2 * s, out = 3 + 2 * s;
      c.circuit.rList.push_back(Rc(in, mid, 1e3));
      c.circuit.rList.push_back(Rc(mid, out, 4.7e3));
      c.circuit.cList.push_back(Rc(mid, out, 1e-9));
      c.circuit.aList.push_back(A(out, 0, mid, 0));
    }
    c.circuit.rList.push_back(Rc(9, 0, 1e3));
    cases.push_back(std::move(c));
  }
  {  // purely resistive: the imaginary parts are all zero
    CircuitCase c{"resistive", {}, {}, sweep};
    for (int n = 1; n <= 15; ++n) {
      c.circuit.rList.push_back(Rc(n, n - 1, value(1, 100)));
      c.circuit.rList.push_back(Rc(n, (n * 7) % 16, value(1, 100)));
    }
    c.circuit.rList.push_back(Rc(3, 9, -47.0));  // a negative resistance
    cases.push_back(std::move(c));
  }
  {  // zero-valued elements: infinite entries (R = 0, L = 0), a zero capacitor
    CircuitCase c{"zero values", {}, {}, sweep};
    c.circuit.rList.push_back(Rc(1, 0, 50));
    c.circuit.rList.push_back(Rc(1, 2, 0.0));
    c.circuit.rList.push_back(Rc(2, 3, 1e3));
    c.circuit.cList.push_back(Rc(3, 0, 0.0));
    c.circuit.lList.push_back(L(3, 4, 0.0));
    c.circuit.rList.push_back(Rc(4, 0, 1e3));
    c.circuit.zList.push_back(Z(4, 5, 0.0, 0.0));
    c.circuit.rList.push_back(Rc(5, 0, 1e3));
    cases.push_back(std::move(c));
  }
  for (CircuitCase& c : cases) {
    ComputeHighestNode(c.circuit);
    c.definitions = DefinitionsFor(c.circuit.highestNode);
  }
  return cases;
}

std::vector<CofactorValue> Sweep(Circuit& circuit, const std::vector<std::string>& definitions,
                                 const std::vector<double>& frequencies, bool referenceOnly) {
  Task task;
  int last = 0;
  for (const std::string& d : definitions) ParseCofactor(d + "  ", task.cofactorDefs, last, d);
  task.frequencies = frequencies;
  AdmittanceMatrix matrix;
  matrix.UseReferenceOnly(referenceOnly);
  std::stringstream info, status;
  Logs logs(info, status);
  ComputeAllPoints(task, circuit, matrix, logs);
  std::vector<CofactorValue> values;
  for (const CofactorDef& def : task.cofactorDefs) values.insert(values.end(), def.results.begin(), def.results.end());
  return values;
}

TEST(ProfileCofactors, GeneratedCircuitsGiveTheReferenceBits) {
  int outOfRange = 0;  // values beyond the double range (the long RC ladder's)
  for (CircuitCase& c : Circuits()) {
    SCOPED_TRACE(c.name);
    const std::vector<CofactorValue> fast = Sweep(c.circuit, c.definitions, c.frequencies, false);
    const std::vector<CofactorValue> reference = Sweep(c.circuit, c.definitions, c.frequencies, true);
    ASSERT_EQ(fast.size(), reference.size());
    int nonZero = 0;
    for (std::size_t i = 0; i < fast.size(); ++i) {
      const Complex a = fast[i], b = reference[i];
      EXPECT_TRUE(SameBits(a, b)) << "value " << i << ": " << a << " vs " << b;
      if (b != Complex{}) ++nonZero;
      if (b.scale != 0) ++outOfRange;
    }
    EXPECT_GT(nonZero, 0);  // the comparison is not between zeros only
  }
  EXPECT_GT(outOfRange, 0);
}

// A group of points with a negative frequency right after groups whose
// lane storage was kept as assembled: the frequency-dependent entries are
// loaded afresh, not on top of the last group's.
TEST(ProfileCofactors, NegativeFrequencyAfterKeptLanesGivesTheReferenceBits) {
  for (CircuitCase& c : Circuits()) {
    if (c.name.find("ladder") == std::string::npos) continue;
    SCOPED_TRACE(c.name);
    const std::vector<double> points = {1e3, 2e3, 3e3, 4e3, 5e3, 6e3, -5.0, 7e3, 8e3, 9e3, 1e4, 2e4, 3e4, 4e4};
    const std::vector<CofactorValue> fast = Sweep(c.circuit, c.definitions, points, false);
    const std::vector<CofactorValue> reference = Sweep(c.circuit, c.definitions, points, true);
    ASSERT_EQ(fast.size(), reference.size());
    for (std::size_t i = 0; i < fast.size(); ++i)
      EXPECT_TRUE(SameBits(fast[i], reference[i])) << "value " << i;
  }
}

// Sweeps whose length is not a multiple of the lane count: the last points
// share a group with copies of the last one and keep their own bits.
TEST(ProfileCofactors, SweepTailsGiveTheReferenceBits) {
  int checked = 0;
  for (CircuitCase& c : Circuits()) {
    if (checked++ % 3 != 0) continue;  // every third circuit: a broad sample at a third of the time
    SCOPED_TRACE(c.name);
    std::vector<double> positive;
    for (double f : c.frequencies)
      if (f > 0.0) positive.push_back(f);
    for (std::size_t length : {4u, 5u, 7u, 8u, 9u, 13u, 19u}) {
      const std::vector<double> points(positive.begin(), positive.begin() + std::min(length, positive.size()));
      const std::vector<CofactorValue> fast = Sweep(c.circuit, c.definitions, points, false);
      const std::vector<CofactorValue> reference = Sweep(c.circuit, c.definitions, points, true);
      ASSERT_EQ(fast.size(), reference.size());
      for (std::size_t i = 0; i < fast.size(); ++i)
        EXPECT_TRUE(SameBits(fast[i], reference[i]))
            << "length " << length << " value " << i;
    }
  }
}

// Groups after kept lane storage, whose new entries leave the double range
// (capacitors of 1e300 F past about 28 MHz) or cancel to zero (C and -C
// side by side): each group keeps the reference bits whether or not the
// caller's shape of the matrix is used.
TEST(ProfileCofactors, KeptLanesWithEntriesBeyondTheRangeOrCancelledGiveTheReferenceBits) {
  CircuitCase c{"rc ladder with odd capacitors", {}, {"DL(1+0)(41+0)", "DM(1+0)(1+0)", "DF(0+0)(0+0)"}, {}};
  c.circuit.rList.push_back(Rc(1, 0, 50));
  for (int n = 1; n <= 40; ++n) {
    c.circuit.rList.push_back(Rc(n, n + 1, 1e3));
    c.circuit.cList.push_back(Rc(n + 1, 0, n == 20 ? 1e300 : 1e-9));
  }
  c.circuit.cList.push_back(Rc(1, 0, 1e300));  // first on the diagonal: nothing is subtracted from it
  c.circuit.cList.push_back(Rc(5, 6, 2e-9));
  c.circuit.cList.push_back(Rc(5, 6, -2e-9));
  c.circuit.cList.push_back(Rc(30, 0, 3e-9));
  c.circuit.cList.push_back(Rc(30, 0, -3e-9));
  ComputeHighestNode(c.circuit);
  for (int i = 0; i < 97; ++i) c.frequencies.push_back(std::pow(10.0, i / 8.0));  // 1 Hz .. 1 THz
  const std::vector<CofactorValue> fast = Sweep(c.circuit, c.definitions, c.frequencies, false);
  const std::vector<CofactorValue> reference = Sweep(c.circuit, c.definitions, c.frequencies, true);
  ASSERT_EQ(fast.size(), reference.size());
  int finite = 0;
  for (std::size_t i = 0; i < fast.size(); ++i) {
    EXPECT_TRUE(SameBits(fast[i], reference[i])) << "value " << i << ": " << fast[i] << " vs " << reference[i];
    if (std::isfinite(reference[i].re) && reference[i].re != 0.0) ++finite;
  }
  EXPECT_GT(finite, 0);
  EXPECT_LT(finite, static_cast<int>(fast.size()));
}

TEST(ProfileCofactors, NegativeZeroPartsSurvive) {
  // A resistive divider: the imaginary part of a cofactor is a signed zero
  // that decides a printed phase of 180 or -180 degrees.
  CircuitCase c{"divider", {}, {"DL(1+0)(2+0)", "DM(1+0)(1+0)", "DN(2+0)(1+0)"}, {1e3, 0.0}};
  c.circuit.rList.push_back(Rc(1, 2, 1e3));
  c.circuit.rList.push_back(Rc(2, 0, 2e3));
  c.circuit.rList.push_back(Rc(1, 0, -3e3));
  ComputeHighestNode(c.circuit);
  const std::vector<CofactorValue> fast = Sweep(c.circuit, c.definitions, c.frequencies, false);
  const std::vector<CofactorValue> reference = Sweep(c.circuit, c.definitions, c.frequencies, true);
  ASSERT_EQ(fast.size(), reference.size());
  for (std::size_t i = 0; i < fast.size(); ++i)
    EXPECT_TRUE(SameBits(fast[i], reference[i])) << i;
}

}  // namespace
}  // namespace zel

namespace zel {
namespace {

TEST(ProfileCofactors, RepeatedDefinitionsAreComputedOnceWithTheSameValues) {
  CircuitCase c{"repeated", {}, {"DA(1+0)(3+0)", "DB(2+0)(2+0)", "DC(1+0)(3+0)", "DD(0+0)(0+0)"},
                {0.0, 1e3, 2e3, 3e3, 4e3, 0.0}};
  c.circuit.rList.push_back(Rc(1, 2, 1e3));
  c.circuit.cList.push_back(Rc(2, 0, 1e-9));
  c.circuit.lList.push_back(L(2, 3, 1e-3));
  c.circuit.rList.push_back(Rc(3, 0, 50));
  ComputeHighestNode(c.circuit);
  const std::vector<CofactorValue> fast = Sweep(c.circuit, c.definitions, c.frequencies, false);
  const std::vector<CofactorValue> reference = Sweep(c.circuit, c.definitions, c.frequencies, true);
  const std::size_t points = c.frequencies.size();
  ASSERT_EQ(fast.size(), 4 * points);
  for (std::size_t p = 0; p < points; ++p) {
    EXPECT_TRUE(SameBits({fast[p].re, fast[p].im}, {fast[2 * points + p].re, fast[2 * points + p].im})) << p;
    for (std::size_t d = 0; d < 4; ++d) {
      const CofactorValue a = fast[d * points + p], b = reference[d * points + p];
      EXPECT_TRUE(SameBits({a.re, a.im}, {b.re, b.im})) << d << "," << p;
    }
  }
}

}  // namespace
}  // namespace zel
