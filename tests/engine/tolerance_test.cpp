// Tolerances ($TOL): the first-order worst case against closed forms, the
// Monte Carlo moments against the first-order variance, the statistics
// against numpy's definitions, and the errors of the command.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "engine/tolerance_analysis.h"
#include "support/deck_run.h"

namespace zel {
namespace {

using zeltest::DeckRun;

constexpr double kTwoPi = 6.283185307179586;
constexpr double kDbPerNeper = 8.685889638065035;  // 20 / ln 10
constexpr double kDegPerRadian = 57.29577951308232;

const char kRcLowPass[] = "* RC low-pass\nV1 1 0\nR1 1 2 1k\nC1 2 0 1u\n$END\n";

TEST(Tolerances, WorstCaseOfAnRcLowPassFollowsItsClosedForm) {
  // T = 1/(1 + jx), x = w R C: S_R = S_C = -jx/(1 + jx), so
  // Re S = -x^2/(1 + x^2) and Im S = -x/(1 + x^2) for both elements.
  DeckRun run(std::string(kRcLowPass) +
              "$FREQ LIST 0 10 159.15494309189535 1k 1MEG\n$TF DL(1+0)(2+0)/DM(1+0)(1+0)\n$TOL R 1% C 5%\n$RUN\n");
  const std::vector<double> f = {0, 10, 159.15494309189535, 1e3, 1e6};
  const ToleranceResults& r = run.ctx().tolerances;
  ASSERT_EQ(r.worstCase.size(), f.size());
  const double tolerances = 0.01 + 0.05;
  for (std::size_t i = 0; i < f.size(); ++i) {
    SCOPED_TRACE(f[i]);
    const double x = kTwoPi * f[i] * 1e3 * 1e-6;
    const double db = kDbPerNeper * x * x / (1 + x * x) * tolerances;
    const double deg = kDegPerRadian * x / (1 + x * x) * tolerances;
    EXPECT_NEAR(r.worstCase[i].db, db, 1e-12 + 1e-10 * db);
    EXPECT_NEAR(r.worstCase[i].deg, deg, 1e-12 + 1e-10 * deg);
    if (f[i] == 0) continue;
    // The capacitor's tolerance is the larger: it contributes most.
    EXPECT_EQ(r.elements.at(static_cast<std::size_t>(r.worstCase[i].mostDb)).name, "C1");
    EXPECT_EQ(r.elements.at(static_cast<std::size_t>(r.worstCase[i].mostDeg)).name, "C1");
  }
  // An element's own tolerance overrides its kind's.
  DeckRun own(std::string(kRcLowPass) + "$FREQ LIST 1k\n$TF DL(1+0)(2+0)/DM(1+0)(1+0)\n$TOL C 5% R 1%\n$TOL C1 0.1%\n$RUN\n");
  const ToleranceResults& o = own.ctx().tolerances;
  EXPECT_EQ(o.elements.at(static_cast<std::size_t>(o.worstCase[0].mostDb)).name, "R1");
  const std::string out = own.Output();
  EXPECT_NE(out.find("TOL OF [C1]= 1.0000000E-0003"), std::string::npos) << out;
  EXPECT_NE(out.find("MOST IN dB:[R1]  MOST IN deg:[R1]"), std::string::npos);
}

// The variance of a truncated standard normal (within 3 sigma).
double TruncatedNormalVariance() {
  const double phi = std::exp(-4.5) / std::sqrt(kTwoPi);
  return 1.0 - 6.0 * phi / std::erf(3.0 / std::sqrt(2.0));
}

TEST(Tolerances, MonteCarloMomentsFollowTheFirstOrderVariance) {
  // Small tolerances: ln|T| and arg T move by sum S_e d_e to first order, so
  // Var = sum (Re S_e)^2 Var(d_e) (Im S_e for the phase), Var(d) = t^2/3
  // for a uniform deviation and (t/3)^2 c for the truncated Gaussian one.
  const struct {
    const char* distribution;
    double variancePerTolerance2;  // Var(d) / t^2
  } cases[] = {
      {"UNIFORM", 1.0 / 3.0},
      {"GAUSS", TruncatedNormalVariance() / 9.0},
  };
  const std::string circuit = "* series RLC\nV1 1 0\nR1 1 2 10\nL1 2 3 1m\nC1 3 0 1u\n$END\n";
  const std::string tf = "$FREQ LIST 1k 5k 20k\n$TF DL(1+0)(3+0)/DM(1+0)(1+0)\n$SENS\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.distribution);
    const std::size_t sets = 4000;
    DeckRun run(circuit + tf + "$TOL R 0.1% L 0.05% C 0.2% MC " + std::to_string(sets) + " SEED 11 " +
                c.distribution + "\n$RUN\n");
    const RunContext& ctx = run.ctx();
    const ToleranceResults& r = ctx.tolerances;
    ASSERT_EQ(r.monteCarlo.size(), 3u);
    const std::vector<double> tolerances = {0.001, 0.002, 0.0005};  // R1, C1, L1: the sensitivity blocks' order
    ASSERT_EQ(ctx.tfState.sensBlocks.size(), 3u);
    EXPECT_EQ(ctx.tfState.sensBlocks[2].name, "L1");
    for (std::size_t i = 0; i < 3; ++i) {
      SCOPED_TRACE(i);
      double varDb = 0, varDeg = 0;
      for (std::size_t e = 0; e < 3; ++e) {
        const ValuePair s = ctx.tfState.sensBlocks[e].values[i];
        varDb += s.first * s.first * tolerances[e] * tolerances[e] * c.variancePerTolerance2;
        varDeg += s.second * s.second * tolerances[e] * tolerances[e] * c.variancePerTolerance2;
      }
      const double sdDb = kDbPerNeper * std::sqrt(varDb), sdDeg = kDegPerRadian * std::sqrt(varDeg);
      const MonteCarloPoint& m = r.monteCarlo[i];
      EXPECT_NEAR(m.db.sd, sdDb, 0.05 * sdDb);
      EXPECT_NEAR(m.deg.sd, sdDeg, 0.05 * sdDeg);
      const double nominalDb = kDbPerNeper * std::log(ctx.tfState.polar[i].first);
      EXPECT_NEAR(m.db.mean, nominalDb, 5 * sdDb / std::sqrt(double(sets)));
      EXPECT_NEAR(m.deg.mean, ctx.tfState.polar[i].second, 5 * sdDeg / std::sqrt(double(sets)));
      EXPECT_LT(m.db.low, m.db.mean);
      EXPECT_GT(m.db.high, m.db.mean);
    }
  }
}

TEST(Tolerances, PointByPointSetsMatchTheSweptOnes) {
  // A capacitor taken from a VAR list of its own value goes point by point
  // through the same draws: the statistics are the same.
  const std::string task = "$FREQ LIST 1k 5k 20k\n$TF DL(1+0)(3+0)/DM(1+0)(1+0)\n$TOL R 1% L 2% C 5% MC 300 SEED 5\n";
  DeckRun plain("* RLC\nV1 1 0\nR1 1 2 10\nL1 2 3 1m\nC1 3 0 1u\n$END\n" + task + "$RUN\n");
  DeckRun varied("* RLC\nV1 1 0\nR1 1 2 10\nL1 2 3 1m\nC1 3 0 VAR cv\n$END\n" + task +
                 "$VAR cv LIST 1u 1u 1u\n$RUN\n");
  const auto& a = plain.ctx().tolerances.monteCarlo;
  const auto& b = varied.ctx().tolerances.monteCarlo;
  ASSERT_EQ(a.size(), 3u);
  ASSERT_EQ(b.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(a[i].db.mean, b[i].db.mean, 1e-12);
    EXPECT_NEAR(a[i].db.sd, b[i].db.sd, 1e-12);
    EXPECT_NEAR(a[i].deg.high, b[i].deg.high, 1e-10);
  }
}

TEST(Tolerances, StatisticsFollowNumpy) {
  // numpy: mean, std(ddof=1), quantile(q, method="linear").
  const struct {
    std::vector<double> values;
    double mean, sd, low, high;
  } cases[] = {
      {{7, 3, 10, 1, 5, 2, 9, 4, 8, 6}, 5.5, 3.0276503540974917, 1.09, 9.91},  // 1 .. 10 shuffled
      {{2.5}, 2.5, 0.0, 2.5, 2.5},                                              // one set
      {{-1, 1}, 0.0, 1.4142135623730951, -0.98, 0.98},
  };
  for (const auto& c : cases) {
    std::vector<double> v = c.values;
    const SampleStatistics s = Statistics(v.data(), v.size());
    EXPECT_DOUBLE_EQ(s.mean, c.mean);
    EXPECT_NEAR(s.sd, c.sd, 1e-15);
    EXPECT_NEAR(s.low, c.low, 1e-14);
    EXPECT_NEAR(s.high, c.high, 1e-14);
  }
}

TEST(Tolerances, DeviationsStayWithinTheToleranceAndDependOnSeedAndSet) {
  for (const ToleranceDistribution d : {ToleranceDistribution::kUniform, ToleranceDistribution::kGauss}) {
    SetDeviations a(7, 3), b(7, 3), otherSet(7, 4), otherSeed(8, 3);
    bool differs = false;
    for (int k = 0; k < 1000; ++k) {
      const double x = a.Deviation(0.05, d);
      EXPECT_EQ(x, b.Deviation(0.05, d));
      EXPECT_LE(std::fabs(x), 0.05);
      differs = differs || x != otherSet.Deviation(0.05, d) || x != otherSeed.Deviation(0.05, d);
    }
    EXPECT_TRUE(differs);
  }
}

TEST(Tolerances, BadWordsEndTheRunWithError3) {
  const std::string task = "$FREQ LOG 1 100k\n$TF DL(1+0)(2+0)/DM(1+0)(1+0)\n";
  const struct {
    const char* line;
    const char* reason;  // a piece of the located error's text
  } cases[] = {
      {"$TOL R9 1%", "\"R9\" is no kind (Y, G, Z, R, C, L), element name or keyword"},
      {"$TOL R", "\"R\" needs a tolerance"},
      {"$TOL R 100%", "R needs a tolerance (like 1% or 0.01"},
      {"$TOL C -1%", "C needs a tolerance"},
      {"$TOL R1 x", "R1 needs a tolerance"},
      {"$TOL R 1% MC 0", "MC needs a number of sets from 1 to 1000000"},
      {"$TOL MC 99999999999999999999999", "MC needs a number of sets"},
      {"$TOL MC 300000", "MC 300000 sets of 46 points need more than the 10000000 values"},
      {"$TOL SEED -1", "SEED needs a whole number"},
      {"$TOL R 1% SEED", "\"SEED\" needs a whole number"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    try {
      DeckRun run(std::string(kRcLowPass) + task + c.line + "\n$RUN\n");
      ADD_FAILURE() << "no error";
    } catch (const FatalErrorException& e) {
      EXPECT_EQ(e.number(), 3);
      EXPECT_NE(e.reason().find(c.reason), std::string::npos) << e.reason();
      EXPECT_EQ(e.line().value_or(""), std::string(c.line) + "  ");
    }
  }
}

TEST(Tolerances, TolWithoutTfIsWarnedAndChangesNothing) {
  DeckRun run(std::string(kRcLowPass) + "$FREQ LIST 1k\n$DA(1+0)(2+0)\n$TOL R 1%\n$RUN\n");
  EXPECT_NE(run.Status().find("warning: $TOL needs a $TF in its task"), std::string::npos) << run.Status();
  EXPECT_EQ(run.Output().find("TOLERANCES OF TASK"), std::string::npos);
}

}  // namespace
}  // namespace zel

namespace zel {
namespace {

TEST(Tolerances, MeasuredCornerOfAnRcLowPass) {
  // The half-power crossing (an absolute level: the maximum moves with R and
  // C too) at f = 1/(2 pi R C): d ln f / d ln R = d ln f / d ln C = -1, so the worst
  // case is f (tR + tC) and, uniform, sd(ln f) = sqrt((tR^2 + tC^2)/3).
  zeltest::DeckRun run(std::string(kRcLowPass) +
                       "$FREQ LOG 10 10k\n$TF DL(1+0)(2+0)/DM(1+0)(1+0)\n$MEAS ABS -3.010299956639812\n$TOL R 1% C 2% MC 2000 SEED 9\n$RUN\n");
  const double f = 1.0 / (kTwoPi * 1e3 * 1e-6);
  const std::string out = run.Output();
  const std::size_t at = out.find("MEASUREMENTS:");
  ASSERT_NE(at, std::string::npos) << out;
  // The crossing's line: its value, worst case and the element that matters most.
  const std::size_t crossing = out.find("CROSSING", at);
  ASSERT_NE(crossing, std::string::npos) << out.substr(at);
  const std::string line = out.substr(crossing, out.find('\n', crossing) - crossing);
  const double value = std::stod(line.substr(line.find("]=") + 2));
  const double worst = std::stod(line.substr(line.find("+-") + 2));
  EXPECT_NEAR(value, f, 1e-6 * f);
  EXPECT_NEAR(worst, f * 0.03, 1e-6 * f);
  EXPECT_NE(line.find("MOST:[C1]"), std::string::npos) << line;
  const std::size_t mc = out.find("MC: MEAN=", crossing);
  const std::string stats = out.substr(mc, out.find('\n', mc) - mc);
  const double sd = std::stod(stats.substr(stats.find("SD=") + 3));
  EXPECT_NEAR(sd, f * std::sqrt((1e-4 + 4e-4) / 3), 0.06 * f * std::sqrt((1e-4 + 4e-4) / 3)) << stats;
  EXPECT_NE(stats.find("IN 2000 OF 2000 SETS"), std::string::npos) << stats;
}

}  // namespace
}  // namespace zel

namespace zel {
namespace {

TEST(Tolerances, DrawnDeviationsHaveTheMomentsOfTheirDistribution) {
  // One deviation from each of 200 000 sets: uniform in [-t, t] (variance
  // t^2/3, 1 % quantile -0.98 t), or normal with sigma = t/3 cut at 3 sigma
  // (variance 0.97334 t^2/9, 68.45 % within one sigma, 99 % quantile at
  // z = 2.2794, where the cut normal's distribution is 0.99).
  const double t = 0.02;
  const std::size_t n = 200000;
  const struct {
    ToleranceDistribution distribution;
    double variance;     // / t^2
    double withinThird;  // the share within t/3
    double high;         // 99 % quantile / t
  } cases[] = {
      {ToleranceDistribution::kUniform, 1.0 / 3.0, 1.0 / 3.0, 0.98},
      {ToleranceDistribution::kGauss, 0.9733369246625415 / 9.0, 0.6845376, 2.2794 / 3.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.distribution));
    std::vector<double> d(n);
    for (std::size_t k = 0; k < n; ++k) d[k] = SetDeviations(42, k).Deviation(t, c.distribution);
    double sum = 0, squares = 0, within = 0;
    for (const double x : d) {
      EXPECT_LE(std::fabs(x), t);
      sum += x, squares += x * x;
      within += std::fabs(x) <= t / 3 ? 1 : 0;
    }
    const double sd = t * std::sqrt(c.variance);
    EXPECT_NEAR(sum / n, 0.0, 4 * sd / std::sqrt(double(n)));
    EXPECT_NEAR(squares / n / (t * t), c.variance, 0.01 * c.variance);
    EXPECT_NEAR(within / n, c.withinThird, 0.005);
    const SampleStatistics s = Statistics(d.data(), n);
    EXPECT_NEAR(s.high / t, c.high, 0.01);
    EXPECT_NEAR(s.low / t, -c.high, 0.01);
  }
}

TEST(Tolerances, WorstCaseMatchesTheCornersForSmallTolerances) {
  // A tank fed through RS, T = 1/(1 + jQ(u - 1/u)): the largest deviation of
  // |T| (dB) and of the phase over the eight corners of RS, L1, C1 within
  // their tolerances is the first-order sum to within a few tolerances.
  const double rs = 1e3, l = 1e-3, c = 1e-6, tr = 1e-3, tl = 2e-3, tc = 5e-4;
  const std::vector<double> f = {1e3, 4.7e3, 5.5e3, 30e3};
  DeckRun run("* tank\nRS 1 2 1k\nL1 2 0 1m\nC1 2 0 1u\n$END\n$FREQ LIST 1k 4.7k 5.5k 30k\n"
              "$TF DL(1+0)(2+0)/DM(1+0)(1+0)\n$TOL R 0.1% L 0.2% C 0.05%\n$RUN\n");
  auto t = [](double freq, double r, double ll, double cc) {
    const double w = kTwoPi * freq;
    return 1.0 / std::complex<double>(1.0, r * (w * cc - 1 / (w * ll)));
  };
  const ToleranceResults& r = run.ctx().tolerances;
  ASSERT_EQ(r.worstCase.size(), f.size());
  for (std::size_t i = 0; i < f.size(); ++i) {
    SCOPED_TRACE(f[i]);
    const std::complex<double> nominal = t(f[i], rs, l, c);
    double db = 0, deg = 0;
    for (const double a : {-1.0, 1.0})
      for (const double b : {-1.0, 1.0})
        for (const double d : {-1.0, 1.0}) {
          const std::complex<double> ratio = t(f[i], rs * (1 + a * tr), l * (1 + b * tl), c * (1 + d * tc)) / nominal;
          db = std::max(db, std::fabs(kDbPerNeper * std::log(std::abs(ratio))));
          deg = std::max(deg, std::fabs(kDegPerRadian * std::arg(ratio)));
        }
    EXPECT_NEAR(r.worstCase[i].db, db, 0.02 * db);
    EXPECT_NEAR(r.worstCase[i].deg, deg, 0.02 * deg);
  }
}

TEST(Tolerances, WordsThatGiveNothingAreWarnedAtTheirLine) {
  const std::string deck = std::string(kRcLowPass) + "$FREQ LIST 1k\n$TF DL(1+0)(2+0)/DM(1+0)(1+0)\n";
  const struct {
    const char* line;
    const char* warning;  // "" for none
  } cases[] = {
      {"$TOL L 1% C 5%", "deck.in:8: warning: $TOL: the circuit has no element of kind L (GEN elements aside): \"L 1%\" "
                         "gives no tolerance"},
      {"$TOL R 0 MC 10", "deck.in:8: warning: $TOL gives no element a tolerance above 0"},
      {"$TOL MC 10", "deck.in:8: warning: $TOL gives no element a tolerance above 0"},
      {"$TOL R 1% ! the resistor's series", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    DeckRun run(deck + c.line + "\n$RUN\n");
    if (*c.warning == '\0') {
      EXPECT_EQ(run.Status().find("warning"), std::string::npos) << run.Status();
      EXPECT_NE(run.Output().find("TOL OF [R1]= 1.0000000E-0002"), std::string::npos);
    } else {
      EXPECT_NE(run.Status().find(c.warning), std::string::npos) << run.Status();
    }
  }
}

}  // namespace
}  // namespace zel

namespace zel {
namespace {

// The Monte Carlo line that follows the measurement `label` in the section.
std::string MonteCarloLine(const std::string& out, const std::string& label) {
  const std::size_t at = out.find("[" + label + "]=", out.find("MEASUREMENTS:"));
  if (at == std::string::npos) return "";
  const std::size_t mc = out.find("MC: MEAN=", at);
  return out.substr(mc, out.find('\n', mc) - mc);
}

TEST(Tolerances, ACrossingThatLeavesTheBandIsNotTakenForTheNext) {
  // The tank's band starts at 4940 Hz, 14 Hz below its lower edge: with C
  // 1 % the edge leaves the band in some sets, which then have one
  // crossing (the falling one) only. The rising crossing's statistics are
  // the lower edge's, over the same sets, and the falling one is in every set.
  DeckRun run("* tank\nRS 1 2 1k\nL1 2 0 1m\nC1 2 0 1u\n$END\n$FREQ LIN 4940 6000 10\n$TF DL(1+0)(2+0)/DM(1+0)(1+0)\n"
              "$MEAS ABS -3.010299956639812 NODELAY\n$TOL C 1% MC 400 SEED 5\n$RUN\n");
  const std::string out = run.Output();
  const std::string rising = MonteCarloLine(out, "CROSSING 1"), lower = MonteCarloLine(out, "LOWER EDGE");
  ASSERT_FALSE(rising.empty()) << out;
  EXPECT_EQ(rising, lower);
  EXPECT_EQ(rising.find("IN 400 OF 400 SETS"), std::string::npos) << rising;
  EXPECT_NE(MonteCarloLine(out, "CROSSING 2").find("IN 400 OF 400 SETS"), std::string::npos) << out;
}

}  // namespace
}  // namespace zel
