// Prefix sharing of the narrow-band window (window_share.h) against the
// reference elimination, bit for bit: a parent elimination records its
// steps, a matrix that agrees with it on the leading rows and columns
// resumes from the record; and whole sweeps of derivative definitions with
// the sharing on, against the reference alone, with 1, 2 and 7 workers.
#include "engine/window_share.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "base/lu_determinant.h"
#include "circuit/topology.h"
#include "engine/cofactor.h"
#include "engine/cofactor_workers.h"
#include "engine/lane_lu.h"
#include "engine/zeroed_buffer.h"

namespace zel {
namespace {

bool SameBits(const ScaledComplex& a, const ScaledComplex& b) {
  return std::bit_cast<std::uint64_t>(a.re) == std::bit_cast<std::uint64_t>(b.re) &&
         std::bit_cast<std::uint64_t>(a.im) == std::bit_cast<std::uint64_t>(b.im) && a.scale == b.scale;
}

constexpr int kStride = kProfileOrder;

// Four band matrices (one per lane) of order n, every position of the band
// (below, above) in the shape; values per lane and position.
struct BandLanes {
  int n = 0, below = 1, above = 1;
  std::vector<double> re, im;  // [(r - 1) * kStride + c - 1] * kLanes + lane

  BandLanes(int order, int left, int right)
      : n(order), below(left), above(right), re(std::size_t{kStride} * kStride * kLanes),
        im(std::size_t{kStride} * kStride * kLanes) {}
  static std::size_t At(int r, int c, int lane) {
    return (static_cast<std::size_t>(r - 1) * kStride + static_cast<std::size_t>(c - 1)) * kLanes +
           static_cast<std::size_t>(lane);
  }
  bool InBand(int r, int c) const { return c >= 1 && c <= n && c - r >= -below && c - r <= above; }

  // The reference value of one lane.
  ScaledComplex Reference(int lane, int w) const {
    std::vector<double> a(std::size_t{kStride} * kStride), b(a.size()), colRe(kStride + 1), colIm(kStride + 1);
    for (int r = 1; r <= n; ++r)
      for (int c = 1; c <= n; ++c) {
        a[static_cast<std::size_t>(r - 1) * kStride + (c - 1)] = re[At(r, c, lane)];
        b[static_cast<std::size_t>(r - 1) * kStride + (c - 1)] = im[At(r, c, lane)];
      }
    return LuDeterminant<kStride>(a.data(), b.data(), colRe.data(), colIm.data(), n, w);
  }

  // What the window reads, as PositionContents: the bits of every lane.
  PositionContents Contents() const {
    PositionContents p;
    p.n = n;
    p.below = below;
    p.above = above;
    p.start.assign(static_cast<std::size_t>(n) * 4 + 1, 0);
    p.right.assign(static_cast<std::size_t>(n) + 1, 0);
    p.flags.assign(static_cast<std::size_t>(n) + 1, 0);
    for (int r = 1; r <= n; ++r) {
      for (int d = -1; d <= 2; ++d) {
        const int c = r + d;
        const std::size_t i = static_cast<std::size_t>(r - 1) * 4 + static_cast<std::size_t>(d + 1);
        if (InBand(r, c))
          for (int l = 0; l < kLanes; ++l) {
            p.items.push_back(std::bit_cast<std::uint64_t>(re[At(r, c, l)]));
            p.items.push_back(std::bit_cast<std::uint64_t>(im[At(r, c, l)]));
          }
        p.start[i + 1] = static_cast<std::uint32_t>(p.items.size());
      }
      // As the kernel reads the shape that Eliminate gives it.
      const bool fromLeft = r > 1 && below >= 1;
      p.flags[static_cast<std::size_t>(r)] =
          static_cast<std::uint8_t>((fromLeft ? 1 : 0) | (fromLeft && ColumnStart(r) <= r - 1 ? 2 : 0));
      p.right[static_cast<std::size_t>(r)] = static_cast<std::int16_t>(std::min(n, r + above));
    }
    return p;
  }
  int ColumnStart(int c) const { return std::max(1, c - above); }
};

// Runs the lane elimination of `m` with the shape of its band (vouched) and
// `share`; false when the lanes did not take it.
bool Eliminate(const BandLanes& m, int w, WindowShare* share, ScaledComplex* values) {
  const LaneLayout layout = LaneLayout::Narrow(m.below, m.above);
  ZeroedBuffer<LaneValue> re(LaneLayout::kEntries), im(LaneLayout::kEntries);
  std::vector<int> lo(kStride + 2, kStride + 1), hi(kStride + 2, 0), colLo(kStride + 2, m.n + 1);
  for (int r = 1; r <= m.n; ++r) {
    lo[r] = std::max(1, r - m.below);
    hi[r] = std::min(m.n, r + m.above);
    colLo[r] = m.ColumnStart(r);
    for (int c = lo[r]; c <= hi[r]; ++c)
      for (int l = 0; l < kLanes; ++l) {
        re[layout.Index(r, c)][l] = m.re[BandLanes::At(r, c, l)];
        im[layout.Index(r, c)][l] = m.im[BandLanes::At(r, c, l)];
      }
  }
  const LaneShape shape{m.below, m.above, lo.data(), hi.data(), colLo.data()};
  std::vector<int> dirtyLo = lo, dirtyHi = hi;
  return LaneLuDeterminantFast(re.data(), im.data(), layout, m.n, w, dirtyLo.data(), dirtyHi.data(), values, false,
                               nullptr, &shape, share);
}

enum class Values { kLadder, kWide, kTinyAndHuge, kCancelled, kHugeLeading };

double Draw(Values kind, std::mt19937& g) {
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  switch (kind) {
    case Values::kLadder: return 0.5 + std::fabs(u(g));
    case Values::kWide: return std::ldexp(u(g), static_cast<int>(g() % 200) - 100);
    case Values::kTinyAndHuge: return g() % 2 == 0 ? 1e-300 * (1.5 + u(g)) : 1e300 * (1.5 + u(g));
    case Values::kCancelled: return g() % 3 == 0 ? 0.0 : static_cast<double>(g() % 5) - 2.0;
    case Values::kHugeLeading: return 1e150 * (2.0 + u(g));
  }
  return 0.0;
}

// Fills rows and columns from `from` on (and all of them when from = 1).
void Fill(BandLanes& m, Values kind, int from, std::mt19937& g) {
  for (int r = 1; r <= m.n; ++r)
    for (int c = 1; c <= m.n; ++c) {
      if (!m.InBand(r, c) || (r < from && c < from)) continue;
      for (int l = 0; l < kLanes; ++l) {
        double a = Draw(kind, g), b = Draw(kind, g) * (kind == Values::kLadder ? 1e-3 : 1.0);
        if (r == c && kind == Values::kLadder) a += 3.0;  // diagonally dominant: no exchange
        m.re[BandLanes::At(r, c, l)] = a == 0.0 ? 0.0 : a;  // +0, never -0 (the shape vouches for it)
        m.im[BandLanes::At(r, c, l)] = b == 0.0 ? 0.0 : b;
      }
    }
}

TEST(WindowShare, ResumedEliminationsEqualTheReference) {
  struct Band {
    int below, above;
  };
  std::mt19937 g(2024);
  int resumed = 0, accepted = 0;
  for (const Band band : {Band{1, 1}, Band{0, 2}, Band{1, 2}})
    for (Values kind : {Values::kLadder, Values::kWide, Values::kTinyAndHuge, Values::kCancelled,
                        Values::kHugeLeading})
      for (int n : {20, 77, 190})
        for (int trial = 0; trial < 4; ++trial) {
          BandLanes parent(n, band.below, band.above);
          Fill(parent, kind, 1, g);
          // The child: the same leading rows and columns, then its own
          // (and one order less in every other trial).
          const int from = 2 + static_cast<int>(g() % static_cast<unsigned>(n - 2));
          BandLanes child = parent;
          child.n = trial % 2 == 0 ? n : n - 1;
          // Huge leading rows (a product beyond the double range from the
          // start), then ordinary ones in both.
          Fill(child, kind == Values::kHugeLeading ? Values::kWide : kind, from, g);
          if (kind == Values::kHugeLeading) Fill(parent, Values::kWide, from, g);
          const std::string what = "band " + std::to_string(band.below) + "," + std::to_string(band.above) +
                                   " kind " + std::to_string(static_cast<int>(kind)) + " n " + std::to_string(n) +
                                   " trial " + std::to_string(trial) + " from " + std::to_string(from);
          WindowRecord record;
          record.Size(n);
          WindowShare write;
          write.record = &record;
          ScaledComplex values[kLanes];
          const bool parentTaken = Eliminate(parent, 0, &write, values);
          for (int l = 0; parentTaken && l < kLanes; ++l)
            EXPECT_TRUE(SameBits(values[l], parent.Reference(l, 0))) << what << " parent lane " << l;
          const int w = trial / 2;  // the sign counter of the child: the same parity, then the other
          WindowShare read;
          read.resume = &record;
          read.sharedSteps = SharedSteps(parent.Contents(), child.Contents());
          ScaledComplex shared[kLanes], alone[kLanes];
          const bool sharedTaken = Eliminate(child, w, &read, shared);
          const bool aloneTaken = Eliminate(child, w, nullptr, alone);
          EXPECT_EQ(sharedTaken, aloneTaken) << what;
          if (record.attempt >= 0 &&
              lane_detail::WindowResumeStep(record, read.sharedSteps, record.attempt, child.n, child.below,
                               child.below + child.above) > 1)
            ++resumed;
          if (!sharedTaken) continue;
          ++accepted;
          for (int l = 0; l < kLanes; ++l) {
            const ScaledComplex want = child.Reference(l, w);
            EXPECT_TRUE(SameBits(shared[l], want)) << what << " lane " << l << ": " << shared[l].re << " vs "
                                                   << want.re;
            EXPECT_TRUE(SameBits(alone[l], want)) << what << " lane " << l;
          }
        }
  EXPECT_GT(resumed, 50);
  EXPECT_GT(accepted, 50);
}

// Positions whose contents differ stop the sharing at the first step that
// reads them; so does a different band.
TEST(WindowShare, SharedStepsStopAtTheFirstDifference) {
  std::mt19937 g(5);
  BandLanes a(40, 1, 1);
  Fill(a, Values::kLadder, 1, g);
  EXPECT_EQ(SharedSteps(a.Contents(), a.Contents()), 39);
  for (int changed : {3, 10, 25, 40}) {
    BandLanes b = a;
    b.im[BandLanes::At(changed, changed, 2)] += 1.0;  // one lane of one diagonal entry
    EXPECT_EQ(SharedSteps(a.Contents(), b.Contents()), std::min(changed, 39)) << changed;
    BandLanes c = a;
    c.re[BandLanes::At(changed, changed - 1, 0)] = 0.0;  // read by step changed - 1 as (k + 1, k)
    EXPECT_EQ(SharedSteps(a.Contents(), c.Contents()), std::min(changed - 1, 39)) << changed;
  }
  BandLanes upper(40, 0, 2);
  Fill(upper, Values::kLadder, 1, g);
  EXPECT_EQ(SharedSteps(a.Contents(), upper.Contents()), 1);
}

// Whole sweeps: a transfer function's cofactors and the derivative
// definitions of every element, tagged as the sensitivity analysis tags
// them, with the sharing (and any number of workers) against the
// reference alone.
RcRec Rc(int a, int b, double v) {
  RcRec e;
  e.node1 = a, e.node2 = b, e.value = v;
  return e;
}

std::string Group(int i, int j, int k, int l) {
  return "(" + std::to_string(i) + "+" + std::to_string(j) + ")(" + std::to_string(k) + "+" + std::to_string(l) +
         ")";
}

std::vector<ScaledComplex> SweepDerivatives(Circuit& circuit, const std::vector<double>& frequencies,
                                            bool referenceOnly, int workerCount) {
  const int out = circuit.highestNode;
  Task task;
  int last = 0;
  const std::string num = Group(1, 0, out, 0), den = Group(1, 0, 1, 0);
  ParseCofactor("DL" + num + "  ", task.cofactorDefs, last, "DL");
  ParseCofactor("DM" + den + "  ", task.cofactorDefs, last, "DM");
  std::size_t index = 0;
  auto derive = [&](char letter, int a, int b) {
    const std::string merge = b == 0 ? Group(a, 0, a, 0) : Group(a, b, a, b);
    ParseCofactor("DL." + num + "," + merge + "  ", task.cofactorDefs, last, "DL.");
    task.cofactorDefs.back().element = {letter, index};
    ParseCofactor("DM." + den + "," + merge + "  ", task.cofactorDefs, last, "DM.");
    task.cofactorDefs.back().element = {letter, index};
    ++index;
  };
  for (const RcRec& r : circuit.rList) derive('R', r.node1, r.node2);
  index = 0;
  for (const RcRec& c : circuit.cList) derive('C', c.node1, c.node2);
  task.frequencies = frequencies;
  AdmittanceMatrix matrix;
  matrix.UseReferenceOnly(referenceOnly);
  std::stringstream info, status;
  Logs logs(info, status);
  CofactorWorkers workers(workerCount);
  ComputeAllPoints(task, circuit, matrix, logs, workerCount > 1 ? &workers : nullptr);
  std::vector<ScaledComplex> values;
  for (const CofactorDef& def : task.cofactorDefs) values.insert(values.end(), def.results.begin(), def.results.end());
  return values;
}

TEST(WindowShare, DerivativeSweepsGiveTheReferenceBits) {
  struct Ladder {
    const char* name;
    int sections;
    double r, c;
    int odd;  // a section whose capacitor is hostile (0: none)
    double oddC;
  };
  const Ladder ladders[] = {
      {"1 ohm / 1 uF", 60, 1.0, 1e-6, 0, 0.0},
      {"10 kohm / 0.1 nF, beyond the double range", 90, 1e4, 1e-10, 0, 0.0},
      {"huge capacitor late", 70, 1e3, 1e-9, 50, 1e300},
      {"tiny capacitor early", 70, 1e3, 1e-9, 30, 1e-300},
      {"zero capacitor", 40, 1.0, 1e-6, 20, 0.0},
      {"negative zero capacitor", 40, 1.0, 1e-6, 20, -0.0},
  };
  std::vector<double> frequencies;
  for (int i = 0; i < 21; ++i) frequencies.push_back(std::pow(10.0, i / 4.0));  // 1 Hz .. 100 kHz, a tail group
  int nonZero = 0, outOfRange = 0;
  for (const Ladder& ladder : ladders) {
    SCOPED_TRACE(ladder.name);
    Circuit circuit;
    circuit.rList.push_back(Rc(1, 0, ladder.r * 50));
    for (int n = 1; n <= ladder.sections; ++n) {
      circuit.rList.push_back(Rc(n, n + 1, ladder.r));
      circuit.cList.push_back(Rc(n + 1, 0, n == ladder.odd ? ladder.oddC : ladder.c));
    }
    if (ladder.odd != 0) {  // exact cancellation of two capacitors
      circuit.cList.push_back(Rc(ladder.odd / 2, 0, 3e-9));
      circuit.cList.push_back(Rc(ladder.odd / 2, 0, -3e-9));
    }
    ComputeHighestNode(circuit);
    const std::vector<ScaledComplex> reference = SweepDerivatives(circuit, frequencies, true, 1);
    for (const ScaledComplex& v : reference) {
      if (v.re != 0.0 || v.im != 0.0) ++nonZero;
      if (v.scale != 0) ++outOfRange;
    }
    for (int workers : {1, 2, 7}) {
      const std::vector<ScaledComplex> fast = SweepDerivatives(circuit, frequencies, false, workers);
      ASSERT_EQ(fast.size(), reference.size());
      int mismatches = 0;
      for (std::size_t i = 0; i < fast.size(); ++i)
        if (!SameBits(fast[i], reference[i]) && ++mismatches <= 5)
          ADD_FAILURE() << "workers " << workers << " value " << i << ": " << fast[i].re << "," << fast[i].im
                        << " vs " << reference[i].re << "," << reference[i].im;
      EXPECT_EQ(mismatches, 0) << "workers " << workers;
    }
  }
  EXPECT_GT(nonZero, 1000);
  EXPECT_GT(outOfRange, 0);
}

}  // namespace
}  // namespace zel
