// The pivots' product of four lanes at once against PivotProduct, bit for
// bit and scale for scale: sequences that stay in the band, leave it up or
// down (once or far), come back (where the plain product is the value),
// and lanes that part ways.
#include "engine/lane_pivot_product.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "engine/lane_lu.h"

namespace zel {
namespace {

struct Pivot {
  double re, im;
};

// Each lane's pivot sequence through PivotProduct and through the lanes.
void ExpectLanesEqualScalar(const std::vector<Pivot> (&lanes)[kLanes], const int (&w)[kLanes]) {
  const std::size_t n = lanes[0].size();
  LanePivotProduct<LaneValue, LaneBits, kLanes> together(w);
  for (std::size_t i = 0; i < n; ++i) {
    LaneValue dr, di;
    for (int l = 0; l < kLanes; ++l) dr[l] = lanes[l][i].re, di[l] = lanes[l][i].im;
    together.Multiply(dr, di);
  }
  for (int l = 0; l < kLanes; ++l) {
    SCOPED_TRACE(l);
    PivotProduct alone(w[l]);
    for (const Pivot& p : lanes[l]) alone.Multiply(p.re, p.im);
    const ScaledComplex want = alone.Value(), got = together.Value(l);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(got.re), std::bit_cast<std::uint64_t>(want.re));
    EXPECT_EQ(std::bit_cast<std::uint64_t>(got.im), std::bit_cast<std::uint64_t>(want.im));
    EXPECT_EQ(got.scale, want.scale);
  }
}

TEST(LanePivotProduct, EachLaneIsPivotProductBitForBit) {
  struct Case {
    const char* what;
    double magnitude[kLanes];  // of each lane's pivots (times a random factor near 1)
    int count;
  };
  const Case cases[] = {
      {"inside the band", {1.0, 0.5, 3.0, 1e-2}, 150},
      {"every lane below the double range (1 kohm / 1 nF ladder pivots)", {1e-3, 2e-3, 7e-4, 1e-3}, 190},
      {"every lane above it", {1e3, 5e2, 2e3, 1e4}, 190},
      {"lanes part ways: up, down, inside, both", {1e4, 1e-4, 1.0, 1e-300}, 200},
      {"far below, two steps at once", {1e-300, 1e-290, 1e-250, 1e-200}, 60},
      {"far above", {1e300, 1e290, 1e250, 1e200}, 60},
  };
  std::mt19937 random(21);
  std::uniform_real_distribution<double> near1(0.5, 2.0), sign(-1.0, 1.0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Pivot> lanes[kLanes];
    for (int l = 0; l < kLanes; ++l)
      for (int i = 0; i < c.count; ++i)
        lanes[l].push_back({c.magnitude[l] * near1(random) * (sign(random) < 0 ? -1 : 1),
                            i % 3 == 0 ? 0.0 : c.magnitude[l] * sign(random)});
    ExpectLanesEqualScalar(lanes, {0, 1, 2, 3});
  }
}

TEST(LanePivotProduct, OutAndBackZeroAndNegativeZero) {
  std::vector<Pivot> lanes[kLanes];
  for (int i = 0; i < 120; ++i) {
    lanes[0].push_back({1e-5, 0.0});   // out below ...
    lanes[1].push_back({1e5, -0.0});   // out above ...
    lanes[2].push_back({-0.0, 1e-5});  // imaginary pivots
    lanes[3].push_back({1e-5, 0.0});
  }
  for (int i = 0; i < 120; ++i) {
    lanes[0].push_back({1e5, 0.0});  // ... and back
    lanes[1].push_back({1e-5, 0.0});
    lanes[2].push_back({0.0, -1e5});
    lanes[3].push_back({i == 60 ? 0.0 : 1e5, 0.0});  // a zero pivot: a plain zero
  }
  ExpectLanesEqualScalar(lanes, {0, 1, 1, 0});
}

TEST(LanePivotProduct, APlainProductInsideTheRangeIsTheValue) {
  // Rescaling 1e-180 + j 1e150 by 2^-512 loses its real part; the product
  // comes back into the range, where the plain product is the value.
  const std::vector<Pivot> lanes[kLanes] = {
      {{1e-180, 1e150}, {1e-150, 0.0}},
      {{1e150, -1e-180}, {0.0, 1e-150}},
      {{1e-180, 1e150}, {1e-170, 0.0}},  // stays beyond: the scaled product
      {{2.0, 3.0}, {0.5, -0.25}},
  };
  ExpectLanesEqualScalar(lanes, {0, 1, 0, 1});
}

}  // namespace
}  // namespace zel
