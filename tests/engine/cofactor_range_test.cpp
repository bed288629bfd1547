// Cofactors beyond the double range: long ladders whose determinants lie
// near 1e-600 or 1e+600, against an independent ladder analysis in long
// double (back-substitution from the far end for the voltages, the
// continuant recurrence for the determinant).
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "base/pivot_product.h"
#include "support/deck_run.h"

namespace zel {
namespace {

using zeltest::DeckRun;
using LongComplex = std::complex<long double>;

constexpr long double kTwoPiL = 6.283185307179586476925286766559L;

// An RC ladder: R from node k to k + 1 and C from node k + 1 to ground,
// k = 1 .. sections, driven at node 1, the output at node sections + 1.
struct Ladder {
  int sections;
  double r, c;

  std::string Deck(const std::vector<double>& frequencies, const std::string& task) const {
    std::ostringstream d;
    d << "* RC ladder\nV1 1 0\n";
    for (int k = 1; k <= sections; ++k)
      d << "R" << k << " " << k << " " << k + 1 << " " << r << "\nC" << k << " " << k + 1 << " 0 " << c << "\n";
    d << "$END\n$FREQ LIST";
    for (double f : frequencies) d << " " << f;
    d << "\n" << task << "$RUN\n";
    return d.str();
  }

  // V(out) / V(1) with element values rs, cs.
  static LongComplex Transfer(const std::vector<long double>& rs, const std::vector<long double>& cs, double f) {
    const LongComplex jw(0.0L, kTwoPiL * f);
    LongComplex v = 1.0L, current = 0.0L;  // at the output node, then walking back
    for (std::size_t k = rs.size(); k-- > 0;) {
      current += jw * cs[k] * v;
      v += rs[k] * current;
    }
    return 1.0L / v;
  }
  LongComplex Transfer(double f) const {
    return Transfer(std::vector<long double>(sections, r), std::vector<long double>(sections, c), f);
  }

  // The determinant of the nodal matrix of nodes 2 .. sections + 1 (node 1
  // grounded): tridiagonal, by the continuant recurrence.
  LongComplex Determinant(double f) const {
    const LongComplex jw(0.0L, kTwoPiL * f);
    const long double g = 1.0L / r;
    LongComplex before = 1.0L, now = 1.0L;
    for (int k = 1; k <= sections; ++k) {
      const LongComplex diagonal = (k < sections ? 2.0L * g : g) + jw * static_cast<long double>(c);
      const LongComplex next = diagonal * now - (k > 1 ? g * g * before : 0.0L);
      before = now;
      now = next;
    }
    return now;
  }
};

void ExpectClose(LongComplex got, LongComplex want, long double tolerance, const std::string& what) {
  EXPECT_LE(std::abs(got - want), tolerance * std::abs(want)) << what << ": got " << got << " want " << want;
}

// The numbers of "NAME=(re)+i(im)" in the output.
LongComplex PrintedCofactor(const std::string& output, const std::string& name) {
  const std::size_t at = output.find("\n" + name + "=(");
  if (at == std::string::npos) {
    ADD_FAILURE() << "no line " << name;
    return {};
  }
  const char* text = output.c_str() + at + name.size() + 3;
  char* end = nullptr;
  const long double re = std::strtold(text, &end);
  const long double im = std::strtold(end + 4, nullptr);  // past ")+i("
  return {re, im};
}

const Ladder kLadders[] = {{150, 1e3, 10e-9}, {199, 1e3, 10e-9}, {150, 1e-3, 1e-3}, {199, 1e-3, 1e-3}};
const std::vector<double> kFrequencies = {1.0, 100.0, 1e3};

TEST(CofactorRange, LongLaddersGiveTheirTransferFunctionsAndDeterminants) {
  for (const Ladder& ladder : kLadders) {
    const std::string name = std::to_string(ladder.sections) + " sections, R " + std::to_string(ladder.r);
    SCOPED_TRACE(name);
    const int out = ladder.sections + 1;
    DeckRun run(ladder.Deck(kFrequencies, "$TF DL(1+0)(" + std::to_string(out) + "+0)/DM(1+0)(1+0)\n$RUN\n" +
                                              "$FREQ LIST 1 100 1k\n$DD(1+0)(1+0)\n"));
    // The denominator really is out of the double range.
    EXPECT_NE(run.task(1).cofactorDefs.back().results.at(0).scale, 0);
    const std::vector<ValuePair>& rect = run.ctx().tfState.rect;
    ASSERT_EQ(rect.size(), kFrequencies.size());
    const Task& last = run.task(2);
    ASSERT_EQ(last.cofactorDefs.front().results.size(), kFrequencies.size());
    const std::string output = run.Output();
    for (std::size_t i = 0; i < kFrequencies.size(); ++i) {
      const double f = kFrequencies[i];
      ExpectClose(LongComplex(rect[i].first, rect[i].second), ladder.Transfer(f), 1e-11L,
                  "TF at " + std::to_string(f));
      const CofactorValue d = last.cofactorDefs.front().results[i];
      ExpectClose({ExtendedRe(d), ExtendedIm(d)}, ladder.Determinant(f), 1e-11L, "DD at " + std::to_string(f));
    }
    // The general results print the true value (four exponent digits).
    ExpectClose(PrintedCofactor(output, "DD"), ladder.Determinant(kFrequencies.front()), 1e-11L, "printed DD");
  }
}

TEST(CofactorRange, SensitivitiesOfLongLadders) {
  const double f = 100.0;
  for (const Ladder& ladder : {kLadders[0], kLadders[3]}) {
    SCOPED_TRACE(ladder.sections);
    const int out = ladder.sections + 1;
    DeckRun run(ladder.Deck({f}, "$TF DL(1+0)(" + std::to_string(out) + "+0)/DM(1+0)(1+0)\n$SENS\n"));
    const std::vector<SensBlock>& blocks = run.ctx().tfState.sensBlocks;
    ASSERT_EQ(blocks.size(), 2u * ladder.sections);
    // Relative sensitivities (x / T) dT/dx by central differences.
    const std::vector<long double> rs(ladder.sections, ladder.r), cs(ladder.sections, ladder.c);
    const LongComplex t = Ladder::Transfer(rs, cs, f);
    for (int k : {0, ladder.sections / 2, ladder.sections - 1}) {
      for (bool resistor : {true, false}) {
        const long double h = 1e-7L;
        std::vector<long double> up = resistor ? rs : cs, down = up;
        up[k] *= 1 + h;
        down[k] *= 1 - h;
        const LongComplex tUp = resistor ? Ladder::Transfer(up, cs, f) : Ladder::Transfer(rs, up, f);
        const LongComplex tDown = resistor ? Ladder::Transfer(down, cs, f) : Ladder::Transfer(rs, down, f);
        const LongComplex want = (tUp - tDown) / (2 * h) / t;
        const SensBlock& block = blocks[static_cast<std::size_t>(resistor ? k : ladder.sections + k)];
        EXPECT_EQ(block.name, (resistor ? "R" : "C") + std::to_string(k + 1));
        ExpectClose({block.values[0].first, block.values[0].second}, want, 1e-7L, block.name);
      }
    }
  }
}

TEST(CofactorRange, AnIsolatedLadderChangesNoConverterResult) {
  // A Wien-bridge converter alone, then with a long ladder that no current
  // from it reaches: every cofactor is multiplied by the ladder's
  // determinant (far outside the double range), every result stays.
  const std::string circuit = "R1 3 2 10k\nC1 2 1 10n\nC2 1 0 10n\nRX 1 0 GEN\nRL 3 0 1k\nGY 3 0 1 0 GEN\n";
  const std::string task = "$FREQ LIST 1k 1591.5494309189535 2.5k\n$GR RX GY\n$RUN\n";
  DeckRun alone("* Wien bridge\n" + circuit + "$END\n" + task);
  const std::vector<ValuePair> want = alone.ctx().converter.rconvResults;
  ASSERT_EQ(want.size(), 3u);
  for (double r : {1e3, 1e-3}) {
    SCOPED_TRACE(r);
    std::ostringstream ladder;
    for (int k = 1; k <= 190; ++k)
      ladder << "RQ" << k << " " << (k == 1 ? 0 : k + 2) << " " << k + 3 << " " << r << "\nCQ" << k << " " << k + 3
             << " 0 " << (r > 1 ? 10e-9 : 1e-3) << "\n";
    DeckRun joined("* Wien bridge and a ladder\n" + circuit + ladder.str() + "$END\n" + task);
    EXPECT_NE(joined.task().cofactorDefs.front().results.at(0).scale, 0);
    const std::vector<ValuePair>& got = joined.ctx().converter.rconvResults;
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
      EXPECT_NEAR(got[i].first, want[i].first, 1e-12 * std::fabs(want[i].first)) << i;
      EXPECT_NEAR(got[i].second, want[i].second, 1e-12 * std::fabs(want[i].second)) << i;
    }
    // RX = 1 / (w^2 (R1 + RL) C1 C2) at 1591.55 Hz (w = 1e4).
    EXPECT_NEAR(1 / got[1].first, 1 / (1e8 * 11e3 * 1e-16), 1e-6);
  }
}

// An LC ladder of 189 sections (L 1 mH from node k to k + 1, C 1 nF from
// node k + 1 to ground, 50 kOhm from node 1 and from node 190 to ground) at
// 3.7496 MHz, one point at a time and in groups of four: the determinant
// against the continuant recurrence in long double, and the transfer
// cofactor with node 95 grounded (the chain cut) exactly 0, printed as 0.
// No NAN anywhere, with the magnitude and phase form asked for.
TEST(CofactorRange, AnLcLadderOfMaximalLengthAndItsCutChain) {
  constexpr int kSections = 189;
  const std::vector<std::vector<double>> pointLists = {{3.7496e6}, {3.7496e6, 1e6, 2.5e6, 10e6}};
  std::ostringstream circuit;
  circuit << "* LC ladder\nR1 1 0 50k\n";
  for (int k = 1; k <= kSections; ++k)
    circuit << "L" << k << " " << k << " " << k + 1 << " 1m\nC" << k << " " << k + 1 << " 0 1n\n";
  circuit << "R2 " << kSections + 1 << " 0 50k\n$END\n";
  for (const std::vector<double>& points : pointLists) {
    SCOPED_TRACE(points.size());
    std::ostringstream task;
    task << "$FREQ LIST";
    for (double f : points) task << " " << f;
    task << "\n$FORMAT MP\n$DC(0+0)(0+0)\n$DG(1+0)(" << kSections + 1 << "+0),(95+0)(95+0)\n$RUN\n";
    DeckRun run(circuit.str() + task.str());
    const std::string output = run.Output();
    EXPECT_EQ(output.find("NAN"), std::string::npos);
    for (std::size_t i = 0; i < points.size(); ++i) {
      const LongComplex jw(0.0L, kTwoPiL * points[i]);
      const LongComplex yl = 1.0L / (jw * 1e-3L), yc = jw * 1e-9L;
      const long double g = 1.0L / 50e3L;
      LongComplex before = 1.0L, now = 1.0L;
      for (int k = 1; k <= kSections + 1; ++k) {
        const LongComplex diagonal = (k == 1 ? g + yl : k <= kSections ? 2.0L * yl + yc : yl + yc + g);
        const LongComplex next = diagonal * now - (k > 1 ? yl * yl * before : 0.0L);
        before = now;
        now = next;
      }
      const ScaledComplex dc = run.task().cofactorDefs.front().results.at(i);
      ExpectClose({ExtendedRe(dc), ExtendedIm(dc)}, now, 1e-10L, "DC at " + std::to_string(points[i]));
      EXPECT_EQ(run.task().cofactorDefs.back().results.at(i), ScaledComplex{});
    }
    EXPECT_NE(output.find("\nDG=( 0.00000000000000E+0000)+i( 0.00000000000000E+0000)\n"), std::string::npos);
  }
}

// --- The product of the pivots ------------------------------------------

TEST(PivotProduct, InsideTheBandItIsThePlainProduct) {
  std::srand(7);
  auto draw = [] { return (std::rand() % 2000 - 1000) / 997.0 * std::pow(10.0, std::rand() % 7 - 3); };
  for (int trial = 0; trial < 200; ++trial) {
    const int n = 1 + trial % 40, w = trial % 3;
    PivotProduct product(w);
    double vr = w % 2 != 0 ? -1.0 : 1.0, vi = 0.0;
    bool inside = true;
    for (int i = 0; i < n; ++i) {
      const double dr = draw(), di = trial % 5 == 0 ? 0.0 : draw();
      product.Multiply(dr, di);
      const double nr = vr * dr - vi * di, ni = vr * di + vi * dr;
      vr = nr, vi = ni;
      const double m = LargerPart(vr, vi);
      inside = inside && (m == 0.0 || (m <= 0x1p480 && m >= 0x1p-480));
    }
    if (!inside) continue;
    const ScaledComplex v = product.Value();
    EXPECT_EQ(v.scale, 0);
    EXPECT_EQ(std::signbit(v.re), std::signbit(vr));
    EXPECT_EQ(std::signbit(v.im), std::signbit(vi));
    EXPECT_EQ(v.re, vr);
    EXPECT_EQ(v.im, vi);
  }
}

TEST(PivotProduct, BeyondTheDoubleRangeAndBack) {
  struct Case {
    const char* what;
    std::complex<double> pivot;
    int count;
    int w;
  };
  for (const Case& c : {Case{"1e-3 x 200", {1e-3, 0.0}, 200, 0}, Case{"(1e3 + 1e2j) x 200", {1e3, 1e2}, 200, 1},
                        Case{"(3e-4 - 2e-4j) x 199", {3e-4, -2e-4}, 199, 0}, Case{"2^-100 x 150", {0x1p-100, 0.0}, 150, 0},
                        Case{"(2^50 + 2^50j) x 150", {0x1p50, 0x1p50}, 150, 0}}) {
    SCOPED_TRACE(c.what);
    PivotProduct product(c.w);
    for (int i = 0; i < c.count; ++i) product.Multiply(c.pivot.real(), c.pivot.imag());
    const ScaledComplex v = product.Value();
    EXPECT_NE(v.scale, 0);
    EXPECT_GE(LargerPart(v.re, v.im), 1.0);
    EXPECT_LT(LargerPart(v.re, v.im), 2.0);
    const LongComplex want = (c.w % 2 != 0 ? -1.0L : 1.0L) *
                             std::pow(LongComplex(c.pivot.real(), c.pivot.imag()), static_cast<long double>(c.count));
    ExpectClose({ExtendedRe(v), ExtendedIm(v)}, want, 1e-12L, c.what);
  }
  // Far out and back again: the canonical value is a plain double.
  PivotProduct product(0);
  for (int i = 0; i < 120; ++i) product.Multiply(1e-5, 0.0);
  for (int i = 0; i < 120; ++i) product.Multiply(1e5, 0.0);
  const ScaledComplex v = product.Value();
  EXPECT_EQ(v.scale, 0);
  EXPECT_NEAR(v.re, 1.0, 1e-12);
  EXPECT_EQ(v.im, 0.0);
  // A zero pivot gives a plain zero.
  PivotProduct zero(0);
  for (int i = 0; i < 120; ++i) zero.Multiply(1e-5, 0.0);
  zero.Multiply(0.0, 0.0);
  EXPECT_EQ(zero.Value(), ScaledComplex{});
}

// Products that leave the band on their way while their plain value is a
// normal double: the value is that plain product, bit for bit. Rescaling
// the running value by 2^-512 would push a part far below the other one out
// of the double range (1e-180 beside 1e150), and 2^512 would do the same
// to a part that a later pivot makes large again.
TEST(PivotProduct, AValueInsideTheDoubleRangeIsThePlainProduct) {
  struct Case {
    const char* what;
    std::vector<std::complex<double>> pivots;
    int w;
  };
  const Case cases[] = {
      {"one pivot 1e-180 + 1e150j", {{1e-180, 1e150}}, 0},
      {"one pivot 1.0246913578e-160 + 1e150j (blurred part)", {{1.0246913578e-160, 1e150}}, 0},
      {"1e-200 + 1e200j, then 3e-98 (the real part from the lost one)", {{1e-200, 1e200}, {3e-98, 0.0}}, 1},
      {"1e200 + 1e-200j, then 1e-201 + 3e-99j (a cancellation)", {{1e200, 1e-200}, {1e-201, 3e-99}}, 0},
      {"1e-100 + 1e150j, 1e-140, then 1e-10 (down again after the band)", {{1e-100, 1e150}, {1e-140, 0.0}, {1e-10, 0.0}},
       0},
      {"1e-160 twice, then 1e300 (the plain product passes subnormals)", {{1e-160, 0.0}, {1e-160, 0.0}, {1e300, 0.0}},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PivotProduct product(c.w);
    double vr = c.w % 2 != 0 ? -1.0 : 1.0, vi = 0.0;
    for (const std::complex<double>& p : c.pivots) {
      product.Multiply(p.real(), p.imag());
      const double nr = vr * p.real() - vi * p.imag(), ni = vr * p.imag() + vi * p.real();
      vr = nr, vi = ni;
    }
    ASSERT_GE(LargerPart(vr, vi), DBL_MIN);
    const ScaledComplex v = product.Value();
    EXPECT_EQ(v.scale, 0);
    EXPECT_EQ(v.re, vr);
    EXPECT_EQ(v.im, vi);
    EXPECT_EQ(std::signbit(v.re), std::signbit(vr));
  }
  // A plain product that underflows on its way is no value: the scaled one
  // keeps the digits (1e-200 1e-200 1e300 is 1e-100, not 0).
  PivotProduct product(0);
  for (double p : {1e-200, 1e-200, 1e300}) product.Multiply(p, 0.0);
  const ScaledComplex v = product.Value();
  EXPECT_EQ(v.scale, 0);
  EXPECT_NEAR(v.re, 1e-100, 1e-113);
}

// The same through whole runs: one node whose admittance has a tiny real
// part beside a large imaginary one, and two nodes whose product takes its
// real part from such a part. The printed digits are those of the exact
// product of the entries (checked with exact rational arithmetic).
TEST(CofactorRange, DeterminantsInsideTheRangeKeepTheirSmallerPart) {
  struct Case {
    const char* what;
    const char* circuit;
    const char* line;
  };
  const Case cases[] = {
      {"Y 5e-181 + 5e149j twice", "Y1 1 0 5e-181 5e149\nY2 1 0 5e-181 5e149\n",
       "DD=( 1.00000000000000E-0180)+i( 1.00000000000000E+0150)"},
      {"Y 5.123456789e-161 + 5e149j twice", "Y1 1 0 5.123456789e-161 5e149\nY2 1 0 5.123456789e-161 5e149\n",
       "DD=( 1.02469135780000E-0160)+i( 1.00000000000000E+0150)"},
      // 1e-170 squared underflows: the pivot is no zero all the same.
      {"one node of 1e-170 S", "Y1 1 0 1e-170 0\n", "DD=( 1.00000000000000E-0170)+i( 0.00000000000000E+0000)"},
      {"two nodes: 1e-180 + 1e150j and -3e-118", "Y1 1 0 1e-180 1e150\nY2 2 0 -3e-118 0\n",
       "DD=(-3.00000000000000E-0298)+i(-3.00000000000000E+0032)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DeckRun run(std::string("* small part beside a large one\n") + c.circuit +
                "$END\n$FREQ LIST 1k\n$DD(0+0)(0+0)\n$RUN\n");
    EXPECT_NE(run.Output().find(std::string("\n") + c.line + "\n"), std::string::npos) << run.Output();
  }
}

}  // namespace
}  // namespace zel
