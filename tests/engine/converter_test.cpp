// Generative converters against closed forms: the RCONV quadratic and its
// root choice, the SCONV Newton search, and the converter sensitivities.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>

#include "engine/converter.h"
#include "support/deck_run.h"
#include "support/fatal.h"

namespace zel {
namespace {

using zeltest::DeckRun;

constexpr double kTwoPi = 6.283185307179586;

// Two nodes: C at node 1, L at node 2, coupled by R; the GEN elements RX
// (node 1) and GY (node 2) to ground. With w = wC, k = 1/(wL), g = 1/R the
// determinant vanishes for (x + g)^2 = w (g^2 - w k) / k and
// y + g = (k / w)(x + g); the root with y > 0 is the probable one.
struct TwoNode {
  double c = 1e-6, l = 1e-3, r = 10;
  double X(double f) const {
    const double w = kTwoPi * f * c, k = 1 / (kTwoPi * f * l), g = 1 / r;
    return -g + std::sqrt(w * (g * g - w * k) / k);
  }
  double Y(double f) const {
    const double w = kTwoPi * f * c, k = 1 / (kTwoPi * f * l), g = 1 / r;
    return -g + k / w * (X(f) + g);
  }
  std::string Deck(const std::string& commands) const {
    std::ostringstream deck;
    deck.precision(17);
    deck << "* two-node converter\nC1 1 0 " << c << "\nL1 2 0 " << l << "\nR12 1 2 " << r
         << "\nRX 1 0 GEN\nGY 2 0 2 0 GEN\n$END\n$FREQ LIST 1k 2k 3k\n$GR RX GY\n" << commands << "$RUN\n";
    return deck.str();
  }
};

TEST(Rconv, SolvesTheTwoNodeConverter) {
  const TwoNode circuit;
  DeckRun run(circuit.Deck(""));
  const ConverterState& conv = run.ctx().converter;
  ASSERT_EQ(conv.rconvResults.size(), 3u);
  EXPECT_TRUE(conv.solutionProbable);
  const double f[] = {1e3, 2e3, 3e3};
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(f[i]);
    EXPECT_NEAR(conv.rconvResults[i].first, circuit.X(f[i]), 1e-12);
    EXPECT_NEAR(conv.rconvResults[i].second, circuit.Y(f[i]), 1e-12);
    // The determinant with both generators included vanishes.
    const double x = conv.rconvResults[i].first, y = conv.rconvResults[i].second;
    const auto det = run.Cofactor("D   ", i) + x * run.Cofactor("DX  ", i) + y * run.Cofactor("DY  ", i) +
                     x * y * run.Cofactor("DYX ", i);
    EXPECT_LT(std::abs(det), 1e-15);
  }
  // RX is shown as a resistance, GY as a conductance.
  EXPECT_NE(run.Output().find("RX=-1.2322791E+0001     GY= 3.7746483E-0001"), std::string::npos);
}

// One point with the four cofactor values A = D, B = DX, C = DY, E = DYX.
struct RootCase {
  const char* what;
  CofactorValue a, b, c, e;
  bool solvable;
  double x;
  bool probable;
};

Task OnePoint(const RootCase& rc) {
  Task task;
  task.frequencies = {1e3};
  for (const CofactorValue& v : {rc.a, rc.b, rc.c, rc.e}) task.cofactorDefs.emplace_back().results = {v};
  return task;
}

TEST(Rconv, ChoosesTheRootInTheOrderOfItsRules) {
  // Roots and ratios Re((C + x E)/(A + x B)) checked with Python's complex numbers.
  const double s3 = std::sqrt(3.0), s13 = std::sqrt(13.0);
  const RootCase cases[] = {
      // O = 0: the linear equation; (3+4j)/(1.5+2j) = 2 at x = 0.5.
      {"linear", {1, 2}, {1, 0}, {3, 4}, {0, 0}, true, 0.5, true},
      // V = 0: x = -U/O.
      {"V = 0", {1, 0.5}, {2, 0}, {-3, -1.5}, {0, 1}, true, 1.0, true},
      // Roots (-3 +- sqrt 13)/2 with ratios -2.30 and 1.30: the negative one.
      {"one negative", {-2, -1}, {1, 0}, {-3, -1}, {0, 1}, true, (s13 + 3) / 2, true},
      // Roots (1 +- sqrt 3)/2, ratios -4.73 and -1.27, both within the bounds: the positive root.
      {"both negative", {-2, -1}, {1, 0}, {3, 2}, {0, 2}, true, (1 + s3) / 2, false},
      // The same roots with ratios 4.73 and 1.27: roots of opposite sign, the positive one.
      {"both non-negative, opposite roots", {-2, -1}, {1, 1}, {-3, -1}, {0, 2}, true, (1 + s3) / 2, false},
      // Roots 2 and 1, ratios 1 and 1.5: roots of one sign, the first.
      {"both non-negative, roots of one sign", {1, -1}, {1, 1}, {3, -1}, {0, 1}, true, 2.0, false},
      // O = 1, U = 0, V = 1: no real root.
      {"negative discriminant", {0, -1}, {1, 0}, {1, 0}, {0, 1}, false, 0, true},
      // O = 1, U = a + c, V = a c - g al with al = -(a - c)^2 / 4g: a perfect square, but U^2 - 4 O V comes
      // out -2.2e-16 against U^2 = 1.6, within the rounding of its terms: a double root, x = -U/2.
      {"a double root rounded below zero", {0.5254741797989202, -0.013763063385431882}, {1, 0},
       {0.8909315202299335, 0.7469415316592227}, {0, 1}, true, -(0.5254741797989202 + 0.7469415316592227) / 2, false},
  };
  for (const RootCase& rc : cases) {
    SCOPED_TRACE(rc.what);
    const Task task = OnePoint(rc);
    ConverterState conv;
    conv.solutionProbable = false;  // every solution starts probable
    ASSERT_EQ(SolveRconv(task, conv), rc.solvable);
    if (!rc.solvable) continue;
    ASSERT_EQ(conv.rconvResults.size(), 1u);
    EXPECT_NEAR(conv.rconvResults[0].first, rc.x, 1e-14);
    EXPECT_EQ(conv.solutionProbable, rc.probable);
    // y makes the ratio real: y = -1 / Re((C + x E) / (A + x B)).
    const std::complex<double> a(rc.a.re, rc.a.im), b(rc.b.re, rc.b.im), c(rc.c.re, rc.c.im), e(rc.e.re, rc.e.im);
    const double x = conv.rconvResults[0].first;
    EXPECT_DOUBLE_EQ(conv.rconvResults[0].second, -1 / ((c + x * e) / (a + x * b)).real());
  }
}

TEST(Rconv, SensitivitiesAreThoseOfTheSolvedResistance) {
  // The GR sensitivity of an element is d ln|RX| / d ln(value), RX = 1/x.
  const TwoNode circuit;
  DeckRun run(circuit.Deck("$SENS\n"));
  ASSERT_GE(run.ctx().tasks.size(), 2u);
  EXPECT_EQ(run.task(2).number, 2);
  const ConverterState& conv = run.ctx().converter;
  ASSERT_EQ(conv.sensBlocks.size(), 3u);  // R12, C1, L1; RX is the reference
  auto logRx = [](TwoNode t, double f) { return std::log(std::fabs(1 / t.X(f))); };
  const double f[] = {1e3, 2e3, 3e3};
  const double h = 1e-6;
  for (const SensBlock& block : conv.sensBlocks) {
    for (std::size_t i = 0; i < 3; ++i) {
      SCOPED_TRACE(block.name + " at " + std::to_string(f[i]));
      TwoNode up = circuit, down = circuit;
      double& upValue = block.name == "R12" ? up.r : block.name == "C1" ? up.c : up.l;
      double& downValue = block.name == "R12" ? down.r : block.name == "C1" ? down.c : down.l;
      upValue *= 1 + h;
      downValue *= 1 - h;
      const double want = (logRx(up, f[i]) - logRx(down, f[i])) / (std::log1p(h) - std::log1p(-h));
      const double got = -block.values[i].second / conv.referenceSens[i].second;
      EXPECT_NEAR(got, want, 1e-6);
    }
  }
  EXPECT_NE(run.Output().find("RX SENS OF [C1]"), std::string::npos);
  EXPECT_EQ(run.Output().find("SENS OF [RX]"), std::string::npos);
}

TEST(Rconv, AReferenceOfAnotherLetterIsAnError) {
  DeckRun run(TwoNode().Deck("$SENS\n"));
  ConverterState conv = run.ctx().converter;
  conv.x.name = "QX";
  zeltest::ExpectFatal(
      [&] { ComputeGrSensitivities(run.task(2), run.ctx().circuit, conv, run.ctx().tfState); }, 3, conv.command);
}

// An LC tank tuned by its capacitor (C = slope * t): the trim value of
// resonance is 1 / (w^2 L slope), and the generator cancels the loss,
// y = -1/R, shown as the resistance -R.
std::string Tank(const std::string& gs, const std::string& trims = "250 60 10", const std::string& more = "") {
  return "* tuned tank\nL1 1 0 1m\nC1 1 0 TUN ct\nR1 1 0 1k\nRG 1 0 GEN\n$END\n$FREQ LIST 10k 20k 50k\n"
         "$TRIM t LIST " + trims + "\n$TUN ct t LIN 0 1n\n" + gs + "\n" + more + "$RUN\n";
}

// The "GS-FREQ#" info lines of a run.
std::vector<std::string> NewtonLines(const DeckRun& run) {
  std::vector<std::string> lines;
  for (const std::string& line : zeltest::SplitLines(run.Info()))
    if (line.rfind("GS-FREQ#:", 0) == 0) lines.push_back(line);
  return lines;
}

TEST(Sconv, FindsTheTrimValueOfResonance) {
  DeckRun run(Tank("$GS t RG 1e-12 20"));
  const ConverterState& conv = run.ctx().converter;
  ASSERT_EQ(conv.sconvResults.size(), 3u);
  EXPECT_TRUE(conv.solutionProbable);
  const double f[] = {10e3, 20e3, 50e3};
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(f[i]);
    const double w = kTwoPi * f[i];
    EXPECT_NEAR(conv.sconvResults[i].first, 1 / (w * w * 1e-3 * 1e-9), 1e-9);
    EXPECT_NEAR(conv.sconvResults[i].second, -1e-3, 1e-15);
    EXPECT_NEAR(conv.sconvTf[i].first, 1e3, 1e-9);
    // The accepted value is written into the trim list.
    EXPECT_EQ(run.task().trims.front().values.items[i].re, conv.sconvResults[i].first);
  }
  EXPECT_NE(run.Output().find("t= 2.5330296E+0002     RG=-1.0000000E+0003"), std::string::npos);
  const auto lines = NewtonLines(run);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "GS-FREQ#:1 OF 3 -ITERATION #:1- FAIL");
  EXPECT_EQ(lines.back().substr(lines.back().size() - 6), "- PASS");
}

TEST(Sconv, TheIterationLimitHolds) {
  struct LimitCase {
    const char* gs;
    std::size_t evaluations;  // per point at most
    bool probable;
  };
  const LimitCase cases[] = {
      {"$GS t RG 1e-12 0", 1, false},    // M = 0: one evaluation, accepted unmet
      {"$GS t RG 1e-12 2", 3, false},    // stops after M + 1 evaluations
      {"$GS t RG 0.5 5", 2, true},       // met at the first: a second still runs
  };
  for (const LimitCase& c : cases) {
    SCOPED_TRACE(c.gs);
    DeckRun run(Tank(c.gs));
    EXPECT_EQ(run.ctx().converter.solutionProbable, c.probable);
    std::map<std::string, std::size_t> perPoint;
    for (const std::string& line : NewtonLines(run)) ++perPoint[line.substr(0, line.find(" OF"))];
    ASSERT_EQ(perPoint.size(), 3u);
    for (const auto& [point, count] : perPoint) EXPECT_LE(count, c.evaluations) << point;
    EXPECT_EQ(perPoint["GS-FREQ#:1"], c.evaluations);
  }
}

TEST(Sconv, AZeroDerivativeEndsThePointWithoutAHang) {
  // The tuned admittance joins node 0 to itself: T does not depend on the
  // trim value, the step divides by zero and gives an infinity.
  DeckRun run(
      "* untuned tank\nL1 1 0 1m\nC1 1 0 10n\nR1 1 0 1k\nRG 1 0 GEN\nYT 0 0 TUN yt\n$END\n"
      "$FREQ LIST 10k\n$TRIM t LIST 1\n$TUN yt t LIN 0 1m\n$GS t RG 1e-9 10000\n$TRACE\n$RUN\n");
  const ConverterState& conv = run.ctx().converter;
  ASSERT_EQ(conv.sconvResults.size(), 1u);
  EXPECT_FALSE(conv.solutionProbable);
  EXPECT_EQ(conv.sconvResults[0].first, 1.0);  // the value evaluated, not the step
  EXPECT_EQ(NewtonLines(run), std::vector<std::string>{"GS-FREQ#:1 OF 1 -ITERATION #:1- PASS"});
  EXPECT_NE(run.Output().find("ej=-INF"), std::string::npos);
}

TEST(Sconv, SensitivitiesAreThoseOfTheTrimValue) {
  // t = 1 / (w^2 L slope): d ln t / d ln L = -1, d ln t / d ln C1 = -1 (C1 is
  // the tuned element itself), and R1 does not move it.
  DeckRun run(Tank("$GS t RG 1e-12 20", "250 60 10", "$SENS\n"));
  const ConverterState& conv = run.ctx().converter;
  ASSERT_EQ(conv.sensBlocks.size(), 3u);
  const std::map<std::string, double> want = {{"R1", 0.0}, {"C1", -1.0}, {"L1", -1.0}};
  for (const SensBlock& block : conv.sensBlocks) {
    for (std::size_t i = 0; i < 3; ++i) {
      SCOPED_TRACE(block.name);
      EXPECT_NEAR(-block.values[i].second / conv.trimSens[i].second, want.at(block.name), 1e-9);
    }
  }
  EXPECT_NE(run.Output().find("t SENS OF [L1]"), std::string::npos);
}

TEST(Converter, FollowUpTasksComeNextAndLaterTasksKeepTheGenerators) {
  // A second converter task and a plain task after a converter with $SENS
  // find the circuit as written: RX is a GEN element again.
  const TwoNode circuit;
  std::string deck = circuit.Deck("$SENS\n");
  deck += "$FREQ LIST 1k\n$GR RX GY\n$RUN\n$FREQ LIST 1k\n$DN(1+0)(1+0)\n$RUN\n";
  DeckRun run(deck);
  ASSERT_EQ(run.ctx().tasks.size(), 4u);
  EXPECT_EQ(run.task(2).number, 2);
  EXPECT_EQ(run.task(2).commands.front(), "$TF DL(2+0)(2+0)/DM(0+0)(0+0) ");
  EXPECT_EQ(run.task(3).number, 2);  // the user's second task
  const ConverterState& conv = run.ctx().converter;
  ASSERT_EQ(conv.rconvResults.size(), 1u);
  EXPECT_NEAR(conv.rconvResults[0].first, circuit.X(1e3), 1e-12);
  EXPECT_EQ(run.ctx().circuit.rList[1].kind, VariantKind::kGen);
}

}  // namespace
}  // namespace zel

namespace zel {
namespace {

TEST(Converter, CommandErrorsShowTheCommand) {
  struct ErrorCase {
    const char* command;
    int number;
    const char* line;  // the line shown, or nullptr for none
  };
  const ErrorCase cases[] = {
      {"$GR RX", 3, "$GR RX  "},                              // one GEN element named
      {"$GR QX GY", 3, "$GR QX GY  "},                        // a first letter other than G, R, Y
      {"$GR RZ GY", 15, "$GR RZ GY  "},                       // no element of that name
      {"$GR R12 GY", 15, "$GR R12 GY  "},                     // R12 is no GEN element
      {"$GS u GY 1e-9 20", 16, "$GS u GY 1e-9 20  "},         // no trim parameter u
      {"$GS t GY x 20", 3, "$GS t GY x 20  "},                // no tolerance
      {"$GS t GY 1e-9", 3, "$GS t GY 1e-9  "},                // no iteration limit
      {"$GS t GY 1e-9 10001", 3, "$GS t GY 1e-9 10001  "},    // more iterations than allowed
      {"$GR RX GY\n$RUN\n$FREQ LIST 1k\n$TRIM t LIST 1\n$TUN ct t LIN 0 1n\n$GX", 3, nullptr},  // $GX: RCONV kept, no $GR
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.command);
    const std::string deck =
        "* converter\nC1 1 0 1u\nL1 2 0 1m\nR12 1 2 10\nRX 1 0 GEN\nGY 2 0 2 0 GEN\nC2 2 0 TUN ct\n$END\n"
        "$FREQ LIST 1k\n$TRIM t LIST 1\n$TUN ct t LIN 0 1n\n" + std::string(c.command) + "\n$RUN\n";
    zeltest::ExpectFatal([&] { DeckRun run(deck); }, c.number,
                         c.line != nullptr ? std::optional<std::string>(c.line) : std::nullopt);
  }
}

}  // namespace
}  // namespace zel

namespace zel {
namespace {

TEST(Converter, EachParameterSetGetsItsFollowUpInOrder) {
  DeckRun run(
      "* swept coupling\nC1 1 0 1u\nL1 2 0 1m\nR12 1 2 PAR rc\nRX 1 0 GEN\nGY 2 0 2 0 GEN\n$END\n"
      "$FREQ LIST 1k\n$PAR rc LIST 10 5\n$GR RX GY\n$SENS\n$RUN\n");
  ASSERT_EQ(run.ctx().tasks.size(), 3u);
  EXPECT_EQ(run.task(2).declarations.back(), "$PAR rc LIST 10");
  EXPECT_EQ(run.task(3).declarations.back(), "$PAR rc LIST 5");
  const std::string out = run.Output();
  const auto first = out.find("        R12= 1.00000000000000E+0001");
  const auto second = out.find("        R12= 5.00000000000000E+0000");
  ASSERT_NE(first, std::string::npos);
  ASSERT_NE(second, std::string::npos);
  EXPECT_LT(first, second);
  EXPECT_EQ(out.find("TF SENS OF"), std::string::npos);  // both follow-ups write converter sensitivities
  // The last follow-up computes T = -1/y of the set R12 = 5 with its own x.
  TwoNode weak;
  weak.r = 5;
  ASSERT_EQ(run.ctx().tfState.rect.size(), 1u);
  EXPECT_NEAR(run.ctx().tfState.rect[0].first, -1 / weak.Y(1e3), 1e-12);
}

TEST(Converter, ATaskWithATransferFunctionIsATransferFunctionTask) {
  // $TF wins the preparation and the computation; the converter command has
  // nothing to solve and inserts no follow-up.
  DeckRun run(TwoNode().Deck("$TF DL(1+0)(2+0)/DM(1+0)(1+0)\n$SENS\n"));
  EXPECT_EQ(run.ctx().tasks.size(), 1u);
  EXPECT_EQ(run.Output().find("SOLUTION IS PROBABLE"), std::string::npos);
  EXPECT_NE(run.Output().find("TF SENS OF [R12]"), std::string::npos);
}

}  // namespace
}  // namespace zel
