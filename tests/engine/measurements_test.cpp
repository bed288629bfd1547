// Measurements of transfer functions ($MEAS) against closed forms, finite
// differences and ngspice's `meas` on a dense sweep.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <filesystem>
#include <map>
#include <sstream>

#include "engine/measurements.h"
#include "support/deck_run.h"
#include "support/test_support.h"

namespace zel {
namespace {

using zeltest::DeckRun;

constexpr double kTwoPi = 6.283185307179586;

const Measurement* Find(const MeasureResults& r, const std::string& label) {
  for (const Measurement& m : r.items)
    if (m.label == label) return &m;
  return nullptr;
}

// The sensitivity of measurement `label` to element `element` (the
// elements in the order Y, G, Z, R, C, L of the circuit).
double Sens(const Measurement& m, const std::vector<std::string>& elements, const std::string& element) {
  for (std::size_t e = 0; e < elements.size() && e < m.sens.size(); ++e)
    if (elements[e] == element) return m.sens[e];
  ADD_FAILURE() << "no sensitivity of " << m.label << " to " << element;
  return 0.0;
}

// A series RLC circuit, output across R: band-pass with f0 = 1/(2 pi
// sqrt(LC)), bandwidth R/(2 pi L), Q = sqrt(L/C)/R; the half-power edges
// are f0 (sqrt(1 + 1/(4Q^2)) -+ 1/(2Q)).
struct SeriesRlc {
  double r = 10, l = 10e-3, c = 1e-6;
  double f0() const { return 1.0 / (kTwoPi * std::sqrt(l * c)); }
  double q() const { return std::sqrt(l / c) / r; }
  double edge(double sign) const { return f0() * (std::sqrt(1.0 + 1.0 / (4 * q() * q())) + sign / (2 * q())); }
};

TEST(Measurements, ClosedForms) {
  const SeriesRlc rlc;
  const double rc = 1e3 * 141.4710605261292e-9;  // edge at 1125 Hz
  struct Expect {
    const char* label;
    double value;                          // the closed form
    std::map<std::string, double> sens;    // relative sensitivities to elements
  };
  struct Case {
    const char* what;
    std::string deck;
    std::vector<Expect> expect;
  };
  const std::string rlcDeck = "* series RLC\nL1 1 2 10m\nC1 2 3 1u\nR1 3 0 10\n$END\n$FREQ LOG 100 100k\n"
                              "$TF DL(1+0)(3+0)/DM(1+0)(1+0)\n$SENS\n$MEAS NODELAY\n$RUN\n";
  const Case cases[] = {
      {"RC low-pass from 0 Hz: the half-power edge 1/(2 pi RC), sensitivities -1, -1",
       "* RC\nR1 1 2 1k\nC1 2 0 1u\n$END\n$FREQ LIST 0\n$FREQ LOG 1 100k\n$TF DL(1+0)(2+0)/DM(1+0)(1+0)\n$SENS\n"
       "$MEAS\n$RUN\n",
       {{"CROSSING 1", 1.0 / (kTwoPi * 1e-3), {{"R1", -1.0}, {"C1", -1.0}}}}},
      {"RC low-pass, an absolute level of -10 log 2 dB on a LOG grid",
       "* RC\nR1 1 2 1k\nC1 2 0 1u\n$END\n$FREQ LOG 10 10k\n$TF DL(1+0)(2+0)/DM(1+0)(1+0)\n$SENS\n"
       "$MEAS ABS -3.010299956639812\n$RUN\n",
       {{"CROSSING 1", 1.0 / (kTwoPi * 1e-3), {{"R1", -1.0}, {"C1", -1.0}}}}},
      {"an edge at 1125 Hz between the LOG points 1k and 2k is found where it is, not read off the grid",
       "* RC\nR1 1 2 1k\nC1 2 0 141.4710605261292n\n$END\n$FREQ LIST 0\n$FREQ LOG 10 100k\n"
       "$TF DL(1+0)(2+0)/DM(1+0)(1+0)\n$MEAS\n$RUN\n",
       {{"CROSSING 1", 1.0 / (kTwoPi * rc), {}}}},
      {"a -20 dB level relative to the maximum: |T| = 0.1 at f = sqrt(99)/(2 pi RC)",
       "* RC\nR1 1 2 1k\nC1 2 0 1u\n$END\n$FREQ LIST 0\n$FREQ LOG 1 100k\n$TF DL(1+0)(2+0)/DM(1+0)(1+0)\n$SENS\n"
       "$MEAS -20 TOL 1e-12\n$RUN\n",
       {{"CROSSING 1", std::sqrt(99.0) / (kTwoPi * 1e-3), {{"R1", -1.0}, {"C1", -1.0}}}}},
      {"series RLC band-pass: f0, Q, bandwidth and edges, the peak between two grid points",
       rlcDeck,
       {{"MAXIMUM", rlc.f0(), {{"R1", 0.0}, {"L1", -0.5}, {"C1", -0.5}}},
        {"CENTRE", rlc.f0(), {{"R1", 0.0}, {"L1", -0.5}, {"C1", -0.5}}},
        {"Q", rlc.q(), {{"R1", -1.0}, {"L1", 0.5}, {"C1", -0.5}}},
        {"BANDWIDTH", rlc.r / (kTwoPi * rlc.l), {{"R1", 1.0}, {"L1", -1.0}, {"C1", 0.0}}},
        {"LOWER EDGE", rlc.edge(-1), {}},
        {"UPPER EDGE", rlc.edge(+1), {}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DeckRun run(c.deck);
    const MeasureResults& r = run.ctx().measurements;
    ASSERT_TRUE(r.refined);
    // The element order of the sensitivities: the circuit's R, C, L lists.
    const std::vector<std::string> elements =
        c.deck.find("L1") != std::string::npos ? std::vector<std::string>{"R1", "C1", "L1"}
                                               : std::vector<std::string>{"R1", "C1"};
    for (const Expect& e : c.expect) {
      SCOPED_TRACE(e.label);
      const Measurement* m = Find(r, e.label);
      ASSERT_NE(m, nullptr) << run.Output();
      EXPECT_NEAR(m->value, e.value, 1e-9 * e.value);
      EXPECT_LE(m->accuracy, r.tolerance);
      for (const auto& [element, want] : e.sens) EXPECT_NEAR(Sens(*m, elements, element), want, 1e-7) << element;
    }
  }
}

TEST(Measurements, UnityGainAndPhaseMarginOfAThreePoleLoop) {
  // L(f) = 2 sqrt(2) / (1 + j f/fp)^3 crosses |L| = 1 at f = fp with the
  // phase -135 degrees: a phase margin of 45 degrees. The group delay is
  // 3 (1/(2 pi fp)) / (1 + (f/fp)^2).
  const double fp = 1234.5;
  const TfAtFrequency loop = [&](double f) {
    const std::complex<double> pole(1.0, f / fp);
    return 2.0 * std::sqrt(2.0) / (pole * pole * pole);
  };
  std::vector<double> f;
  std::vector<std::complex<double>> t;
  for (double x = 10; x <= 1e6; x *= 1.7) f.push_back(x), t.push_back(loop(x));
  MeasureRequest request;
  const MeasureResults r = MeasureTf(request, f, t, loop);
  const Measurement* unity = Find(r, "UNITY GAIN 1");
  const Measurement* margin = Find(r, "PHASE MARGIN 1");
  ASSERT_NE(unity, nullptr);
  ASSERT_NE(margin, nullptr);
  EXPECT_NEAR(unity->value, fp, 1e-9 * fp);
  EXPECT_FALSE(unity->rising);
  EXPECT_NEAR(margin->value, 45.0, 1e-6);
  ASSERT_EQ(r.groupDelay.size(), f.size());
  for (std::size_t i = 0; i < f.size(); ++i) {
    const double want = 3.0 / (kTwoPi * fp) / (1.0 + (f[i] / fp) * (f[i] / fp));
    EXPECT_NEAR(r.groupDelay[i], want, 1e-7 * want) << f[i];
  }
  // Without an evaluator the same band is read between the points.
  const MeasureResults grid = MeasureTf(request, f, t, {});
  const Measurement* read = Find(grid, "UNITY GAIN 1");
  ASSERT_NE(read, nullptr);
  EXPECT_FALSE(read->refined);
  EXPECT_NEAR(read->value, fp, read->accuracy * fp);
}

// A unity-gain Sallen-Key low-pass with Q = 2 (a peak, so a band-pass shape
// at the half-power level of the peak), values x[0..3] for R1, R2, C1, C2.
std::string SallenKey(const double* x) {
  std::ostringstream deck;
  deck.precision(17);
  deck << "* Sallen-Key\nR1 1 2 " << x[0] << "\nR2 2 3 " << x[1] << "\nC1 2 4 " << x[2] << "\nC2 3 0 " << x[3]
       << "\nA1 4 0 3 4\n$END\n$FREQ LOG 10 100k\n$TF DL(1+0)(4+0)/DM(1+0)(1+0)\n$SENS\n$MEAS NODELAY\n$RUN\n";
  return deck.str();
}

TEST(Measurements, SensitivitiesAgreeWithFiniteDifferences) {
  const double base[4] = {10e3, 10e3, 40e-9, 2.5e-9};
  const char* names[4] = {"R1", "R2", "C1", "C2"};
  DeckRun run(SallenKey(base));
  const MeasureResults& r = run.ctx().measurements;
  const std::vector<std::string> elements = {"R1", "R2", "C1", "C2"};
  const char* labels[] = {"MAXIMUM", "CROSSING 1", "CROSSING 2", "CENTRE", "BANDWIDTH", "Q", "UNITY GAIN 1"};
  for (int e = 0; e < 4; ++e) {
    // ln(value) at x (1 +- d), differenced
    const double d = 1e-5;
    double up[4], down[4];
    std::copy(base, base + 4, up);
    std::copy(base, base + 4, down);
    up[e] *= 1 + d, down[e] *= 1 - d;
    DeckRun runUp(SallenKey(up)), runDown(SallenKey(down));
    for (const char* label : labels) {
      SCOPED_TRACE(std::string(label) + " to " + names[e]);
      const Measurement* m = Find(r, label);
      const Measurement* mu = Find(runUp.ctx().measurements, label);
      const Measurement* md = Find(runDown.ctx().measurements, label);
      ASSERT_TRUE(m != nullptr && mu != nullptr && md != nullptr) << run.Output();
      const double fd = (std::log(mu->value) - std::log(md->value)) / (std::log1p(d) - std::log1p(-d));
      EXPECT_NEAR(Sens(*m, elements, names[e]), fd, 1e-5);
    }
  }
}

TEST(Measurements, CrossingAgreesWithNgspiceMeas) {
  if (!std::filesystem::exists("/usr/bin/ngspice")) GTEST_SKIP() << "ngspice is not installed";
  const std::string circuit = "R1 1 2 1k\nL1 2 3 10m\nC1 3 0 100n\nR2 3 0 10k\n";
  zeltest::TempDir dir;
  dir.Write("lp.cir", "* RLC low-pass\nV1 1 0 AC 1\n" + circuit +
                          ".control\nset numdgt=15\nac dec 20000 10 100k\n"
                          "meas ac fedge when vdb(3)=-6 fall=1\n"
                          "print fedge > " + dir.File("meas.txt") + "\nquit\n.endc\n.end\n");
  const zeltest::RunResult ng = zeltest::RunCommand("/usr/bin/ngspice", {"-b", "lp.cir"}, dir.path());
  ASSERT_EQ(ng.exitCode, 0) << ng.info << ng.status;
  const std::string text = zeltest::ReadFile(dir.File("meas.txt"));
  const std::size_t at = text.find("fedge = ");
  ASSERT_NE(at, std::string::npos) << text;
  const double spice = std::stod(text.substr(at + 8));
  DeckRun run("* RLC low-pass\n" + circuit + "$END\n$FREQ LOG 10 100k\n$TF DL(1+0)(3+0)/DM(1+0)(1+0)\n"
              "$MEAS ABS -6\n$RUN\n");
  const Measurement* m = Find(run.ctx().measurements, "CROSSING 1");
  ASSERT_NE(m, nullptr) << run.Output();
  // A sweep of 20000 points a decade reads the crossing to about 1e-8.
  EXPECT_NEAR(m->value, spice, 1e-6 * spice);
}

TEST(Measurements, SectionAndMissingMeasurements) {
  // A flat divider: no crossing, no unity gain, extremes at the band's ends.
  DeckRun run("* divider\nR1 1 2 1k\nR2 2 0 1k\n$END\n$FREQ LOG 10 1k\n$TF DL(1+0)(2+0)/DM(1+0)(1+0)\n"
              "$MEAS -6\n$RUN\n");
  const std::string out = run.Output();
  for (const char* line : {"MEASUREMENTS OF TASK:1.0.0 NO_NAME", "LEVEL=       -12.02060 dB  -6.00000 dB FROM THE MAXIMUM",
                           "TOLERANCE= 1.0E-0009  RELATIVE, OF EVERY REFINED FREQUENCY",
                           "NO CROSSING OF -12.02060 dB IN THE BAND",
                           "NO UNITY GAIN: |TF| DOES NOT CROSS 1 (0 dB) IN THE BAND", "GROUP DELAY"})
    EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
  EXPECT_NE(out.find("AT THE END OF THE BAND"), std::string::npos);
}

TEST(Measurements, PerPointValuesAreReadBetweenPoints) {
  // C1 given per point by a VAR list: the transfer function exists only at
  // the points, so the crossing is read between them and says so.
  DeckRun run("* RC with a VAR capacitor\nR1 1 2 1k\nC1 2 0 VAR cv\n$END\n$FREQ LIST 100 150 200 300\n"
              "$VAR cv LIST 1u 1u 1u 1u\n$TF DL(1+0)(2+0)/DM(1+0)(1+0)\n$MEAS ABS -3.010299956639812\n$RUN\n");
  const MeasureResults& r = run.ctx().measurements;
  EXPECT_FALSE(r.refined);
  const Measurement* m = Find(r, "CROSSING 1");
  ASSERT_NE(m, nullptr) << run.Output();
  EXPECT_FALSE(m->refined);
  const double edge = 1.0 / (kTwoPi * 1e-3);
  EXPECT_NEAR(m->value, edge, m->accuracy * m->value);
  EXPECT_NE(run.Output().find("NOT REFINED: ELEMENT VALUES ARE GIVEN PER POINT"), std::string::npos);
}

TEST(Measurements, BadArgumentsNameTheWord) {
  struct Case {
    const char* what;
    const char* command;
    const char* located;  // the start of the status log
  };
  const Case cases[] = {
      {"an unknown word", "$MEAS WIDE", "deck.in:6: error: $MEAS: `WIDE` is not understood"},
      {"a level that is no number", "$MEAS ABS 3dB", "deck.in:6: error: $MEAS: `3dB` is no level"},
      {"a keyword without its number", "$MEAS TOL", "deck.in:6: error: $MEAS: `TOL` needs a relative tolerance"},
      {"a tolerance out of range", "$MEAS TOL 0.5", "deck.in:6: error: $MEAS: `0.5` is no tolerance"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    zeltest::TempDir dir;
    dir.Write("deck.in", std::string("* deck\nR1 1 2 1k\nC1 2 0 1u\n$END\n$FREQ LOG 10 1k\n") + c.command +
                             "\n$TF DL(1+0)(2+0)/DM(1+0)(1+0)\n$RUN\n");
    const zeltest::RunResult r = zeltest::RunZel({"deck.in"}, dir.path());
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(r.status.rfind(c.located, 0), 0u) << r.status;
  }
}

}  // namespace
}  // namespace zel
