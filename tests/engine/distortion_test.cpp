// Converter distortion: the AH coefficients against closed forms, the three
// pass tasks and their lists, the harmonic counts that give no
// coefficients, divisions by zero, and the $HA command's errors.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <iterator>
#include <list>
#include <sstream>
#include <string>
#include <vector>

#include "engine/distortion.h"
#include "output/distortion_results.h"
#include "support/deck_run.h"
#include "support/fatal.h"

namespace zel {
namespace {

using zeltest::DeckRun;
using Complex = std::complex<double>;

constexpr double kTwoPi = 6.283185307179586;

// AH = -k (Im T2(k) / |M3(k)|^2) / ((Re T1 Im s) / |M3(1)|^2).
double Coefficient(int k, Complex t1, Complex s, double m1, Complex t2, double mk) {
  return -k * (t2.imag() / (mk * mk)) / ((t1.real() * s.imag()) / (m1 * m1));
}

// The two-node converter: C at node 1, L at node 2, coupled by g = 1/R;
// the first generator X (a Y element, or a resistor RX) at node 1, the
// second GY at node 2. With x fixed, Y11 = jwC + x + g, Y22 = g + 1/(jwL),
// D = Y11 Y22 - g^2: the generator GY sees T = Y11/D; the relative
// sensitivity of T to the conductance x is -x g^2 / (D Y11) (to a
// resistance the opposite); the voltage between u+ and u- per unit current
// of GY is Z2u - Z2v with Z22 = Y11/D, Z21 = g/D.
struct TwoNode {
  double c = 1e-6, l = 1e-3, r = 10;
  bool resistor = false;  // the first generator is RX (else YX)
  int plus = 2, minus = 0;

  double X(double f) const {
    const double w = kTwoPi * f * c, k = 1 / (kTwoPi * f * l), g = 1 / r;
    return -g + std::sqrt(w * (g * g - w * k) / k);
  }
  // T, s and M3 at `f` with x solved at the fundamental `f0`.
  void At(double f0, double f, Complex& t, Complex& s, Complex& m) const {
    const double x = X(f0), g = 1 / r, w = kTwoPi * f;
    const Complex y11(x + g, w * c), y22(g, -1 / (w * l));
    const Complex d = y11 * y22 - g * g;
    t = y11 / d;
    s = -x * g * g / (d * y11) * (resistor ? -1.0 : 1.0);
    auto z2 = [&](int node) { return node == 2 ? y11 / d : node == 1 ? g / d : Complex(0.0, 0.0); };
    m = z2(plus) - z2(minus);
  }
  std::vector<double> Expected(double f0, int n) const {
    Complex t1, s, m1;
    At(f0, f0, t1, s, m1);
    std::vector<double> ah;
    for (int k = 2; k <= n; ++k) {
      Complex t2, unused, mk;
      At(f0, k * f0, t2, unused, mk);
      ah.push_back(Coefficient(k, t1, s, std::abs(m1), t2, std::abs(mk)));
    }
    return ah;
  }
  std::string Deck(int n) const {
    std::ostringstream deck;
    deck.precision(17);
    deck << "* two-node converter\nC1 1 0 " << c << "\nL1 2 0 " << l << "\nR12 1 2 " << r << "\n"
         << (resistor ? "RX" : "YX") << " 1 0 GEN\nGY 2 0 2 0 GEN\n$END\n$FREQ LIST 1k 2k\n$GR "
         << (resistor ? "RX" : "YX") << " GY\n$HA " << n << " " << plus << " " << minus << "\n$RUN\n";
    return deck.str();
  }
};

struct ClosedFormCase {
  const char* what;
  bool resistor;
  int plus, minus;
};

TEST(Distortion, RconvCoefficientsMatchTheClosedForm) {
  const ClosedFormCase cases[] = {
      {"YX, measured at the generator's node", false, 2, 0},
      {"YX, measured at the other node", false, 1, 0},
      {"YX, measured between the nodes", false, 1, 2},
      {"RX: the sensitivity to a resistance changes the sign", true, 1, 0},
  };
  for (const ClosedFormCase& c : cases) {
    SCOPED_TRACE(c.what);
    TwoNode circuit;
    circuit.resistor = c.resistor;
    circuit.plus = c.plus;
    circuit.minus = c.minus;
    DeckRun run(circuit.Deck(4));
    const DistortionResults& r = run.ctx().distortion.results;
    ASSERT_EQ(r.coefficients.size(), 6u);  // 2 fundamentals, k = 2, 3, 4
    std::size_t i = 0;
    for (const double f : {1e3, 2e3}) {
      for (const double expected : circuit.Expected(f, 4)) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(r.coefficients[i], expected, 1e-9 * std::fabs(expected));
        ++i;
      }
    }
  }
}

// An LC tank tuned by its capacitor, the generator RG at the tank: T = M3
// = Z(f), Re T = R1 and s = -j w C R1 at the accepted trim value, so that
// AH = -k (k w C - 1/(k w L)) / (w C) = -(k^2 - 1) at resonance.
TEST(Distortion, SconvCoefficientsOfATunedTankAreOneMinusKSquared) {
  DeckRun run(
      "* tank\nL1 1 0 1m\nC1 1 0 TUN ct\nR1 1 0 1k\nRG 1 0 GEN\n$END\n$FREQ LIST 10k 20k\n"
      "$TRIM t LIST 250 60\n$TUN ct t LIN 0 1n\n$GS t RG 1e-13 30\n$HA 4 1 0\n$RUN\n");
  const DistortionResults& r = run.ctx().distortion.results;
  ASSERT_EQ(r.coefficients.size(), 6u);
  for (std::size_t i = 0; i < r.coefficients.size(); ++i) {
    const int k = 2 + static_cast<int>(i % 3);
    EXPECT_NEAR(r.coefficients[i], -(k * k - 1.0), 1e-6) << i;
  }
  EXPECT_NE(run.Output().find("de/e=SUM(AH*hu^2)\nFREQUENCY= 1.0000000E+0004   t= 2.5330296E+0002\n"
                              "h= 2         AH=-3.0000000E+0000\nh= 3         AH=-8.0000000E+0000\n"
                              "h= 4         AH=-1.5000000E+0001\n"),
            std::string::npos);
}

TEST(Distortion, PassTasksComeBetweenTheConverterAndItsSensitivityTask) {
  DeckRun run(
      "* converter\nC1 1 0 1u\nL1 2 0 1m\nR12 1 2 10\nRX 1 0 GEN\nGY 2 0 2 0 GEN\n$END\n$TN conv\n"
      "$FREQ LIST 1k 2k\n$GR RX GY\n$HA 3 1 0\n$SENS\n$MCAD\n$RUN\n");
  ASSERT_EQ(run.ctx().tasks.size(), 5u);
  const Task& first = run.task(2);
  const Task& second = run.task(3);
  const Task& third = run.task(4);
  const Task& sens = run.task(5);
  for (const Task* t : {&first, &second, &third, &sens}) {
    EXPECT_EQ(t->number, 2);
    EXPECT_EQ(t->name, "conv  ");
  }
  const std::list<std::string> harmonic = {"$TF DL(2+0)(2+0)/DM(0+0)(0+0) ", "$MCAD  "};
  EXPECT_EQ(first.commands, harmonic);
  EXPECT_EQ(second.commands, harmonic);
  EXPECT_EQ(third.commands, (std::list<std::string>{"$TF DL(2+0)(1+0)/DM(0+0)(0+0) ", "$MCAD  "}));
  EXPECT_EQ(sens.commands.front(), "$TF DL(2+0)(2+0)/DM(0+0)(0+0) ");

  EXPECT_EQ(first.frequencies, (std::vector<double>{1e3, 2e3}));
  const std::vector<double> harmonics = {1e3, 2e3, 3e3, 2e3, 4e3, 6e3};
  EXPECT_EQ(second.frequencies, harmonics);
  EXPECT_EQ(third.frequencies, harmonics);

  // RX fixed at the solved resistance 1/x in every pass, each entry three
  // times in the harmonic passes.
  const std::vector<ValuePair>& x = run.ctx().converter.rconvResults;
  ASSERT_EQ(x.size(), 2u);
  ASSERT_EQ(first.varModels.size(), 1u);
  EXPECT_EQ(first.varModels.front().name, "RX");
  ASSERT_EQ(first.varModels.front().values.items.size(), 2u);
  EXPECT_EQ(first.varModels.front().values.items[1].re, 1 / x[1].first);
  for (const Task* t : {&second, &third}) {
    ASSERT_EQ(t->varModels.size(), 1u);
    const std::vector<ComplexItem>& items = t->varModels.front().values.items;
    ASSERT_EQ(items.size(), 6u);
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(items[i].re, 1 / x[i / 3].first) << i;
  }

  // The first pass's definitions: T, then the pair of RX.
  std::vector<std::string> names;
  for (const CofactorDef& def : first.cofactorDefs) names.push_back(def.name);
  EXPECT_EQ(names, (std::vector<std::string>{"DL", "DM", "DL.RX", "DM.RX"}));

  // The section comes before the converter sensitivities.
  const std::string out = run.Output();
  EXPECT_LT(out.find("GENERATIVE CONVERTER DISTORTION ANALYSIS RESULTS"), out.find("RX SENS OF [R12]"));
}

// Each parameter set of the converter gets its passes, before its
// sensitivity follow-up, computed with that set's solution.
TEST(Distortion, EachParameterSetHasItsOwnPasses) {
  DeckRun run(
      "* swept\nC1 1 0 1u\nL1 2 0 1m\nR12 1 2 PAR R12\nYX 1 0 GEN\nGY 2 0 2 0 GEN\n$END\n$FREQ LIST 1k\n"
      "$PAR R12 LIST 10 20\n$GR YX GY\n$HA 2 2 0\n$SENS\n$RUN\n");
  ASSERT_EQ(run.ctx().tasks.size(), 9u);
  const std::string out = run.Output();
  std::size_t at = 0;
  for (const double r : {10.0, 20.0}) {
    SCOPED_TRACE(r);
    TwoNode circuit;
    circuit.r = r;
    at = out.find("GENERATIVE CONVERTER DISTORTION ANALYSIS RESULTS", at);
    ASSERT_NE(at, std::string::npos);
    const std::size_t ah = out.find("AH=", at);
    ASSERT_NE(ah, std::string::npos);
    EXPECT_NEAR(std::stod(out.substr(ah + 3, 16)), circuit.Expected(1e3, 2)[0],
                1e-7 * std::fabs(circuit.Expected(1e3, 2)[0]));
    at = out.find("YX SENS OF [R12]", at);
    ASSERT_NE(at, std::string::npos);
  }
  EXPECT_EQ(run.ctx().distortionPassesLeft, 0);
}

TEST(Distortion, SconvPassesRepeatTheAcceptedTrimValues) {
  DeckRun run(
      "* tank\nL1 1 0 1m\nC1 1 0 TUN ct\nC2 1 0 10n\nR1 1 0 1k\nRG 1 0 GEN\n$END\n$FREQ LIST 10k 20k\n"
      "$TRIM t LIST 250 60\n$TUN ct t LIN 0 1n\n$GS t RG 1e-12 20\n$HA 2 1 0\n$RUN\n");
  ASSERT_EQ(run.ctx().tasks.size(), 4u);
  const std::vector<ValuePair>& accepted = run.ctx().converter.sconvResults;
  ASSERT_EQ(accepted.size(), 2u);
  const Task& first = run.task(2);
  ASSERT_EQ(first.trims.size(), 1u);
  EXPECT_EQ(first.trims.front().values.items[1].re, accepted[1].first);
  for (const Task* t : {&run.task(3), &run.task(4)}) {
    ASSERT_EQ(t->trims.size(), 1u);
    EXPECT_EQ(t->trims.front().name, "t");
    const std::vector<ComplexItem>& items = t->trims.front().values.items;
    ASSERT_EQ(items.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(items[i].re, accepted[i / 2].first) << i;
  }
  std::vector<std::string> names;
  for (const CofactorDef& def : first.cofactorDefs) names.push_back(def.name);
  EXPECT_EQ(names, (std::vector<std::string>{"DL", "DM", "DL.C1", "DM.C1"}));  // the TUN element only
}

TEST(Distortion, HarmonicCountsBelowTwoGiveNoCoefficients) {
  for (const int n : {0, 1}) {
    SCOPED_TRACE(n);
    DeckRun run(TwoNode{}.Deck(n));
    EXPECT_TRUE(run.ctx().distortion.results.coefficients.empty());
    const std::string out = run.Output();
    EXPECT_NE(out.find("dYx/Yx=SUM(AH*hu^2)\nFREQUENCY= 1.0000000E+0003   Yx=-8.1150444E-0002\n"
                       "FREQUENCY= 2.0000000E+0003   Yx=-6.2300888E-0002\n"),
              std::string::npos);
    EXPECT_EQ(out.find("h="), std::string::npos);
    EXPECT_EQ(run.ctx().distortionPassesLeft, 0);
  }
}

TEST(Distortion, HarmonicPointsAndRepeatedLists) {
  EXPECT_EQ(HarmonicPoints({1e3, 5e3}, 3), (std::vector<double>{1e3, 2e3, 3e3, 5e3, 10e3, 15e3}));
  EXPECT_TRUE(HarmonicPoints({1e3}, 0).empty());
  ValueList list;
  list.isComplex = true;
  list.items = {{1, 2}, {3, 4}};
  const ValueList repeated = RepeatedValues(list, 2);
  EXPECT_TRUE(repeated.isComplex);
  ASSERT_EQ(repeated.items.size(), 4u);
  EXPECT_EQ(repeated.items[1].im, 2);
  EXPECT_EQ(repeated.items[2].re, 3);
}

// Two fundamentals, N = 2: the lists of the passes and what the quotients
// give when a divisor is zero.
TEST(Distortion, DivisionsByZeroFollowIeeeArithmetic) {
  struct Case {
    const char* what;
    double reT1, imS, m1, imT2, m2;
    const char* printed;  // the AH line
  };
  const Case cases[] = {
      {"ordinary", -2, 4, 1, 3, 2, "h= 2         AH= 1.8750000E-0001"},   // -2 (3/4) / (-8)
      {"zero t", 0, 4, 1, 3, 2, "h= 2         AH=-INF           "},      // -1.5 / +0
      {"zero magnitude at the harmonic", -2, 4, 1, 3, 0, "h= 2         AH= INF           "},
      {"zero magnitude at the fundamental", -2, 4, 0, 3, 2, "h= 2         AH= 0.0000000E+0000"},
      {"zero over zero", 0, 4, 1, 0, 0, " NAN"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DistortionAnalysis analysis;
    analysis.harmonicCount = 2;
    analysis.converterResults = {{0.5, 0}};
    DistortionResults r;
    r.analysis = &analysis;
    r.pass1Points = {1e3};
    r.pass1Rect = {{c.reT1, 0}};
    r.referenceSens = {{0, c.imS}};
    r.pass2Rect = {{0, 0}, {0, c.imT2}};
    r.pass3Polar = {{c.m1, 0}, {c.m2, 0}};
    ComputeHarmonicCoefficients(r, 2);
    ASSERT_EQ(r.coefficients.size(), 1u);
    zeltest::TempDir dir;
    MainOutput out;
    ASSERT_TRUE(out.Create(dir.File("out.txt")));
    WriteDistortionResults(out, r);
    out.CloseQuietly();
    EXPECT_NE(zeltest::ReadFile(dir.File("out.txt")).find(c.printed), std::string::npos);
  }
}

TEST(Distortion, HarmonicCommandErrors) {
  struct ErrorCase {
    const char* command;
    const char* line;  // the line shown
  };
  const ErrorCase cases[] = {
      {"$HB 3 1 0", "$HB 3 1 0  "},   // no $HA: the $H command that asked for distortion
      {"$HA 3 1", "$HA 3 1  "},       // a node missing
      {"$HA three 1 0", "$HA three 1 0  "},
      {"$HA -1 1 0", "$HA -1 1 0  "},  // a negative count
      {"$HA 3 3 0", "$HA 3 3 0  "},    // node 3 is not in the circuit
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.command);
    const std::string deck =
        "* converter\nC1 1 0 1u\nL1 2 0 1m\nR12 1 2 10\nRX 1 0 GEN\nGY 2 0 2 0 GEN\n$END\n"
        "$FREQ LIST 1k\n$GR RX GY\n" + std::string(c.command) + "\n$RUN\n";
    zeltest::ExpectFatal([&] { DeckRun run(deck); }, 3, std::string(c.line));
  }
}

}  // namespace
}  // namespace zel
