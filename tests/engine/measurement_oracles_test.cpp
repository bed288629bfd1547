// Measurements ($MEAS) of circuits of their own against independent truth:
// closed forms (values and, by differencing the closed form, sensitivities),
// finite differences of the measurements with an element moved in the deck,
// ngspice's `meas` on a dense sweep, and responses that only rounding moves
// (an all-pass at 0 dB, a maximally flat top).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/measurements.h"
#include "engine/oscillation.h"
#include "support/deck_run.h"
#include "support/test_support.h"

namespace zel {
namespace {

using zeltest::DeckRun;
using Values = std::map<std::string, double>;
using Form = std::function<double(const Values&)>;

constexpr double kTwoPi = 6.283185307179586;

// One element line: its name, its nodes, and its value (from Values).
struct Line {
  std::string name;
  std::string nodes;
};

// The element lines with the values `v`, written to 17 digits.
std::string Elements(const std::vector<Line>& lines, const Values& v) {
  std::ostringstream text;
  text.precision(17);
  for (const Line& l : lines) text << l.name << ' ' << l.nodes << ' ' << v.at(l.name) << '\n';
  return text.str();
}

const Measurement* Find(const MeasureResults& r, const std::string& label) {
  for (const Measurement& m : r.items)
    if (m.label == label) return &m;
  return nullptr;
}

// The names the sensitivities of the run's task refer to, in their order.
std::vector<std::string> SensitivityNames(DeckRun& run) {
  TaskTfEvaluator evaluator(run.task(), run.ctx().circuit, run.ctx().tfState.y0, run.ctx().matrix);
  return evaluator.ElementNames();
}

double SensOf(const Measurement& m, const std::vector<std::string>& names, const std::string& element) {
  for (std::size_t e = 0; e < names.size() && e < m.sens.size(); ++e)
    if (names[e] == element) return m.sens[e];
  ADD_FAILURE() << "no sensitivity of " << m.label << " to " << element;
  return NAN;
}

// d ln form / d ln x_name, a central difference of the closed form.
double ClosedFormSens(const Form& form, const Values& v, const std::string& name) {
  const double h = 1e-6;
  Values up = v, down = v;
  up[name] *= 1 + h;
  down[name] *= 1 - h;
  return (std::log(form(up)) - std::log(form(down))) / (std::log1p(h) - std::log1p(-h));
}

// --- The circuits -----------------------------------------------------------

// A parallel LC tank fed through RS: T = 1/(1 + jQ(u - 1/u)), u = f/f0,
// f0 = 1/(2 pi sqrt(L C)), Q = RS sqrt(C/L). |T| = 10^(db/20) where
// Q(u - 1/u) = +-sqrt(10^(-db/10) - 1).
const std::vector<Line> kTank = {{"RS", "1 2"}, {"L1", "2 0"}, {"C1", "2 0"}};
const Values kTankValues = {{"RS", 1e3}, {"L1", 1e-3}, {"C1", 1e-6}};
double TankF0(const Values& v) { return 1 / (kTwoPi * std::sqrt(v.at("L1") * v.at("C1"))); }
double TankQ(const Values& v) { return v.at("RS") * std::sqrt(v.at("C1") / v.at("L1")); }
double TankEdge(const Values& v, double db, double sign) {
  const double a = std::sqrt(std::pow(10.0, -db / 10) - 1) / (2 * TankQ(v));
  return TankF0(v) * (std::sqrt(1 + a * a) + sign * a);
}

// A unity-gain Sallen-Key low-pass: R1, R2 in series to the input of a
// follower (a nullor), C1 from their junction to the output, C2 from the
// follower's input to ground. |T|^2 = 1/((1 - u^2)^2 + u^2/Q^2), u = f/f0,
// f0 = 1/(2 pi sqrt(R1 R2 C1 C2)), Q = sqrt(R1 R2 C1 C2)/(C2 (R1 + R2)).
const std::vector<Line> kSallenKey = {{"R1", "1 2"}, {"R2", "2 3"}, {"C1", "2 4"}, {"C2", "3 0"}};
double SkF0(const Values& v) { return 1 / (kTwoPi * std::sqrt(v.at("R1") * v.at("R2") * v.at("C1") * v.at("C2"))); }
double SkQ(const Values& v) {
  return std::sqrt(v.at("R1") * v.at("R2") * v.at("C1") * v.at("C2")) / (v.at("C2") * (v.at("R1") + v.at("R2")));
}
// Where |T|^2 = level: u^4 + (1/Q^2 - 2) u^2 + 1 - 1/level = 0, the root of sign `sign`.
double SkAt(const Values& v, double level, double sign) {
  const double b = 1 / (SkQ(v) * SkQ(v)) - 2, c = 1 - 1 / level;
  return SkF0(v) * std::sqrt((-b + sign * std::sqrt(b * b - 4 * c)) / 2);
}
// C1 for a given Q.
Values SallenKeyValues(double r1, double r2, double c2, double q) {
  return {{"R1", r1}, {"R2", r2}, {"C2", c2}, {"C1", q * q * c2 * (r1 + r2) * (r1 + r2) / (r1 * r2)}};
}
const Values kButterworthSk = SallenKeyValues(12e3, 6.8e3, 10e-9, std::sqrt(0.5));
const Values kPeakedSk = SallenKeyValues(15e3, 3.3e3, 4.7e-9, 3.0);

// Two inverting transconductance stages, each loaded by R || C: a loop gain
// T = A / ((1 + jf/p1)(1 + jf/p2)), A = G1 R2 G2 R3, p1 = 1/(2 pi R2 C2),
// p2 = 1/(2 pi R3 C3): unity gain where (1 + x1^2)(1 + x2^2) = A^2, phase
// margin 180 - atan(f/p1) - atan(f/p2) there.
const std::vector<Line> kTwoStages = {{"RIN", "1 0"},   {"G1", "2 0 1 0"}, {"R2", "2 0"},
                                      {"C2", "2 0"},    {"G2", "3 0 2 0"}, {"R3", "3 0"},
                                      {"C3", "3 0"}};
const Values kTwoStageValues = {{"RIN", 1e3}, {"G1", 1e-2}, {"R2", 1e4}, {"C2", 1 / (kTwoPi * 1e4 * 100)},
                                {"G2", 1e-3}, {"R3", 1e5}, {"C3", 1 / (kTwoPi * 1e5 * 1e6)}};
double Pole(const Values& v, const char* r, const char* c) { return 1 / (kTwoPi * v.at(r) * v.at(c)); }
double UnityGain(const Values& v) {
  const double gain = v.at("G1") * v.at("R2") * v.at("G2") * v.at("R3");
  const double p1 = Pole(v, "R2", "C2"), p2 = Pole(v, "R3", "C3");
  const double a = 1 / (p1 * p1 * p2 * p2), b = 1 / (p1 * p1) + 1 / (p2 * p2), c = 1 - gain * gain;
  return std::sqrt((-b + std::sqrt(b * b - 4 * a * c)) / (2 * a));
}
double PhaseMargin(const Values& v) {
  const double f = UnityGain(v);
  return 180 - (std::atan(f / Pole(v, "R2", "C2")) + std::atan(f / Pole(v, "R3", "C3"))) * 360 / kTwoPi;
}

// The frequency-selective network of a Wien-bridge oscillator: R1 and C1 in
// series, R2 || C2 to ground. beta = 1/(1 + R1/R2 + C2/C1 + j(w R1 C2 -
// 1/(w R2 C1))): the real part of the denominator is constant, so |beta|
// is greatest where beta is real, at the oscillation frequency
// 1/(2 pi sqrt(R1 R2 C1 C2)), where the amplifier needs the gain 1/beta.
const std::vector<Line> kWien = {{"R1", "1 2"}, {"C1", "2 3"}, {"R2", "3 0"}, {"C2", "3 0"}};
const Values kWienValues = {{"R1", 10e3}, {"C1", 4.7e-9}, {"R2", 22e3}, {"C2", 10e-9}};
double WienF0(const Values& v) { return 1 / (kTwoPi * std::sqrt(v.at("R1") * v.at("R2") * v.at("C1") * v.at("C2"))); }

// A 5th-order LC band-pass between 50 ohm terminations, from the low-pass
// prototype g1..g5 (shunt tanks at the odd places, series tanks at the
// even ones): |T| = 0.5 / sqrt(1 + eps^2 P(W)^2), W = (f/f0 - f0/f) f0/B.
struct BandPass {
  std::vector<Line> lines;
  Values values;
  int out = 0;
};
BandPass LcBandPass(const std::vector<double>& g, double f0, double bandwidth) {
  const double w0 = kTwoPi * f0, b = kTwoPi * bandwidth, r0 = 50;
  BandPass bp;
  bp.lines.push_back({"RS", "1 2"});
  bp.values["RS"] = r0;
  int node = 2;
  for (std::size_t i = 0; i < g.size(); ++i) {
    const std::string k = std::to_string(i + 1), n = std::to_string(node);
    if (i % 2 == 0) {
      bp.lines.push_back({"C" + k, n + " 0"});
      bp.lines.push_back({"L" + k, n + " 0"});
      bp.values["C" + k] = g[i] / (r0 * b);
      bp.values["L" + k] = r0 * b / (w0 * w0 * g[i]);
    } else {
      const std::string mid = std::to_string(node + 1), next = std::to_string(node + 2);
      bp.lines.push_back({"L" + k, n + " " + mid});
      bp.lines.push_back({"C" + k, mid + " " + next});
      bp.values["L" + k] = g[i] * r0 / b;
      bp.values["C" + k] = b / (w0 * w0 * g[i] * r0);
      node += 2;
    }
  }
  bp.lines.push_back({"RL", std::to_string(node) + " 0"});
  bp.values["RL"] = r0;
  bp.out = node;
  return bp;
}
std::vector<double> Butterworth5() {
  std::vector<double> g;
  for (int k = 1; k <= 5; ++k) g.push_back(2 * std::sin((2 * k - 1) * kTwoPi / 20));
  return g;
}
// The Chebyshev prototype of `rippleDb` (odd order, equal terminations).
std::vector<double> Chebyshev5(double rippleDb) {
  const double beta = std::log(1 / std::tanh(rippleDb * std::log(10.0) / 40)), gamma = std::sinh(beta / 10);
  std::vector<double> a, b, g;
  for (int k = 1; k <= 5; ++k) {
    a.push_back(std::sin((2 * k - 1) * kTwoPi / 20));
    b.push_back(gamma * gamma + std::pow(std::sin(k * kTwoPi / 10), 2));
  }
  g.push_back(2 * a[0] / gamma);
  for (int k = 1; k < 5; ++k) g.push_back(4 * a[k - 1] * a[k] / (b[k - 1] * g[k - 1]));
  return g;
}
// The frequency of the prototype's W.
double BandFrequency(double w, double f0, double bandwidth) {
  const double wb = w * bandwidth;
  return (wb + std::sqrt(wb * wb + 4 * f0 * f0)) / 2;
}

std::string TfLine(int out) { return "$TF DL(1+0)(" + std::to_string(out) + "+0)/DM(1+0)(1+0)\n"; }

// --- Closed forms -------------------------------------------------------------

TEST(MeasurementOracles, ClosedFormsAndTheirSensitivities) {
  struct Expect {
    const char* label;
    Form form;
    bool sensitivities = true;  // compare every element's sensitivity with the closed form's
  };
  struct Case {
    const char* what;
    std::vector<Line> lines;
    Values values;
    std::string tail;  // the extra element lines and the task
    std::vector<Expect> expect;
  };
  const BandPass butterworth = LcBandPass(Butterworth5(), 10e3, 2e3);
  auto butterworthEdge = [](double sign) {
    return [sign](const Values&) { return std::sqrt(1e8 + 1e6) + sign * 1e3; };
  };
  const double halfPower = 0.5;
  const Case cases[] = {
      {"parallel tank, half power: f0, Q, bandwidth, edges",
       kTank, kTankValues, "$END\n$FREQ LOG 100 100k\n" + TfLine(2) + "$SENS\n$MEAS NODELAY\n$RUN\n",
       {{"MAXIMUM", TankF0},
        {"CENTRE", TankF0},
        {"Q", TankQ},
        {"BANDWIDTH", [](const Values& v) { return TankF0(v) / TankQ(v); }},
        {"LOWER EDGE", [](const Values& v) { return TankEdge(v, -10 * std::log10(2.0), -1); }},
        {"UPPER EDGE", [](const Values& v) { return TankEdge(v, -10 * std::log10(2.0), +1); }}}},
      {"parallel tank, 20 dB below the maximum",
       kTank, kTankValues, "$END\n$FREQ LOG 100 100k\n" + TfLine(2) + "$SENS\n$MEAS -20 NODELAY\n$RUN\n",
       {{"CROSSING 1", [](const Values& v) { return TankEdge(v, -20, -1); }},
        {"CROSSING 2", [](const Values& v) { return TankEdge(v, -20, +1); }}}},
      {"Butterworth Sallen-Key from 0 Hz: the half-power edge, to R1, R2, C1, C2 as -R1/(R1+R2), -R2/(R1+R2), 0, -1",
       kSallenKey, kButterworthSk,
       "A1 4 0 3 4\n$END\n$FREQ LIST 0\n$FREQ LOG 10 100k\n" + TfLine(4) + "$SENS\n$MEAS NODELAY\n$RUN\n",
       {{"CROSSING 1", [=](const Values& v) { return SkAt(v, halfPower, +1); }}}},
      {"Sallen-Key with Q = 3: the peak at f0 sqrt(1 - 1/(2Q^2)), unity gain at f0 sqrt(2 - 1/Q^2)",
       kSallenKey, kPeakedSk,
       "A1 4 0 3 4\n$END\n$FREQ LIST 0\n$FREQ LOG 10 100k\n" + TfLine(4) + "$SENS\n$MEAS NODELAY\n$RUN\n",
       {{"MAXIMUM", [](const Values& v) { return SkF0(v) * std::sqrt(1 - 1 / (2 * SkQ(v) * SkQ(v))); }},
        {"UNITY GAIN 1", [](const Values& v) { return SkF0(v) * std::sqrt(2 - 1 / (SkQ(v) * SkQ(v))); }}}},
      {"Sallen-Key with Q = 3: both crossings of the absolute level +6 dB",
       kSallenKey, kPeakedSk,
       "A1 4 0 3 4\n$END\n$FREQ LIST 0\n$FREQ LOG 10 100k\n" + TfLine(4) + "$SENS\n$MEAS ABS 6 NODELAY\n$RUN\n",
       {{"CROSSING 1", [](const Values& v) { return SkAt(v, std::pow(10.0, 0.6), -1); }},
        {"CROSSING 2", [](const Values& v) { return SkAt(v, std::pow(10.0, 0.6), +1); }}}},
      {"Wien network: the maximum of |beta| is the oscillation frequency",
       kWien, kWienValues, "$END\n$FREQ LOG 100 100k\n" + TfLine(3) + "$SENS\n$MEAS NODELAY\n$RUN\n",
       {{"MAXIMUM", WienF0}}},
      {"two transconductance stages: unity gain",
       kTwoStages, kTwoStageValues, "$END\n$FREQ LOG 1 100MEG\n" + TfLine(3) + "$SENS\n$MEAS NODELAY\n$RUN\n",
       {{"UNITY GAIN 1", UnityGain}}},
      {"5th-order Butterworth LC band-pass: the half-power edges at W = -+1 (no element sensitivities in closed form)",
       butterworth.lines, butterworth.values,
       "$END\n$FREQ LOG 1k 100k\n" + TfLine(butterworth.out) + "$MEAS NODELAY\n$RUN\n",
       {{"LOWER EDGE", butterworthEdge(-1), false},
        {"UPPER EDGE", butterworthEdge(+1), false},
        {"CENTRE", [](const Values&) { return 1e4; }, false},
        {"BANDWIDTH", [](const Values&) { return 2e3; }, false},
        {"Q", [](const Values&) { return 5.0; }, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DeckRun run("* " + std::string(c.what) + "\n" + Elements(c.lines, c.values) + c.tail);
    const MeasureResults& r = run.ctx().measurements;
    const std::vector<std::string> names = SensitivityNames(run);
    for (const Expect& e : c.expect) {
      SCOPED_TRACE(e.label);
      const Measurement* m = Find(r, e.label);
      ASSERT_NE(m, nullptr) << run.Output();
      const double want = e.form(c.values);
      const double error = std::fabs(m->value - want) / want;
      // Within the tolerance asked for, and within the accuracy the line states.
      EXPECT_LE(m->accuracy, r.tolerance);
      EXPECT_LE(error, r.tolerance) << m->value << " " << want;
      EXPECT_LE(error, 2 * m->accuracy + 1e-13) << m->value << " " << want;
      if (!e.sensitivities) continue;
      for (const Line& l : c.lines)
        EXPECT_NEAR(SensOf(*m, names, l.name), ClosedFormSens(e.form, c.values, l.name), 2e-8) << l.name;
    }
  }
  // The Wien network's beta at its oscillation frequency: real, 1/(1 + R1/R2 + C2/C1).
  DeckRun wien("* Wien\n" + Elements(kWien, kWienValues) + "$END\n$FREQ LOG 100 100k\n" + TfLine(3) +
               "$MEAS NODELAY\n$RUN\n");
  const Measurement* top = Find(wien.ctx().measurements, "MAXIMUM");
  ASSERT_NE(top, nullptr);
  EXPECT_NEAR(top->magnitude, 1 / (1 + 10.0 / 22 + 10 / 4.7), 1e-12);
  EXPECT_NEAR(top->phaseDeg, 0.0, 1e-6);
  // The phase margin of the two stages, from the same unity gain.
  DeckRun run("* two stages\n" + Elements(kTwoStages, kTwoStageValues) + "$END\n$FREQ LOG 1 100MEG\n" + TfLine(3) +
              "$MEAS NODELAY\n$RUN\n");
  const Measurement* margin = Find(run.ctx().measurements, "PHASE MARGIN 1");
  ASSERT_NE(margin, nullptr);
  EXPECT_NEAR(margin->value, PhaseMargin(kTwoStageValues), 1e-7);
}

TEST(MeasurementOracles, AnEdgeOnOrBesideAGridPointKeepsTheTolerance) {
  // An RC low-pass from 0 Hz whose half-power edge 1/(2 pi R C) lies on the
  // LOG point 200 Hz or a hair's breadth beside it: the crossing is not
  // taken for the point unless it is the point, and its sensitivities stay -1.
  for (const double offset : {0.0, 1e-13, 1e-12, -3e-11, 1e-9, -2e-7}) {
    SCOPED_TRACE(offset);
    const double f3 = 200 * (1 + offset);
    std::ostringstream deck;
    deck.precision(17);
    deck << "* RC\nR1 1 2 1k\nC1 2 0 " << 1 / (kTwoPi * 1e3 * f3)
         << "\n$END\n$FREQ LIST 0\n$FREQ LOG 1 100k\n$TF DL(1+0)(2+0)/DM(1+0)(1+0)\n$SENS\n$MEAS NODELAY\n$RUN\n";
    DeckRun run(deck.str());
    const Measurement* m = Find(run.ctx().measurements, "CROSSING 1");
    ASSERT_NE(m, nullptr) << run.Output();
    EXPECT_LE(std::fabs(m->value - f3) / f3, 1e-9);
    EXPECT_LE(std::fabs(m->value - f3) / f3, 2 * m->accuracy + 1e-13);
    EXPECT_FALSE(m->rising);
    ASSERT_EQ(m->sens.size(), 2u);
    EXPECT_NEAR(m->sens[0], -1, 1e-8);
    EXPECT_NEAR(m->sens[1], -1, 1e-8);
  }
}

TEST(MeasurementOracles, EveryCrossingOfAChebyshevPassband) {
  // A 0.5 dB Chebyshev band-pass crosses the level 0.25 dB below its peaks
  // ten times: where the prototype's T5(W) = +-c, c^2 = (10^0.025 - 1) /
  // (10^0.05 - 1), that is W = cos(theta) with cos(5 theta) = +-c. A grid
  // of 10 Hz brackets each of them.
  const double f0 = 10e3, bandwidth = 2e3;
  const BandPass bp = LcBandPass(Chebyshev5(0.5), f0, bandwidth);
  DeckRun run("* Chebyshev\n" + Elements(bp.lines, bp.values) + "$END\n$FREQ LIN 7k 14k 10\n" + TfLine(bp.out) +
              "$MEAS -0.25 NODELAY\n$RUN\n");
  const double c = std::sqrt((std::pow(10.0, 0.025) - 1) / (std::pow(10.0, 0.05) - 1));
  std::vector<double> want;
  for (int k = 0; k < 5; ++k)
    for (const double a : {std::acos(c), std::acos(-c)})
      for (const double theta : {(a + k * kTwoPi) / 5, (kTwoPi - a + k * kTwoPi) / 5})
        if (theta > 0 && theta < kTwoPi / 2) want.push_back(BandFrequency(std::cos(theta), f0, bandwidth));
  std::sort(want.begin(), want.end());
  want.erase(std::unique(want.begin(), want.end(), [](double a, double b) { return std::fabs(a - b) < 1e-6; }),
             want.end());
  ASSERT_EQ(want.size(), 10u);
  const MeasureResults& r = run.ctx().measurements;
  for (std::size_t k = 0; k < want.size(); ++k) {
    SCOPED_TRACE(k);
    const Measurement* m = Find(r, "CROSSING " + std::to_string(k + 1));
    ASSERT_NE(m, nullptr) << run.Output();
    EXPECT_NEAR(m->value, want[k], 1e-9 * want[k]);
    EXPECT_EQ(m->rising, k % 2 == 0);
  }
  EXPECT_EQ(Find(r, "CROSSING 11"), nullptr);
}

TEST(MeasurementOracles, GroupDelayFollowsTheDerivativeOfThePhase) {
  // tau = -d arg T / d omega: for the tank Q (1 + 1/u^2) / (w0 (1 + Q^2 (u - 1/u)^2)),
  // for the RC low-pass R C / (1 + (w R C)^2).
  const struct {
    const char* what;
    std::string deck;
    std::function<double(double)> tau;
    double tolerance;  // relative: the step of the central difference against a peak of quality Q
  } cases[] = {
      {"parallel tank, Q = 31.6", "* tank\n" + Elements(kTank, kTankValues) + "$END\n$FREQ LOG 100 100k\n" + TfLine(2) +
                                      "$MEAS\n$RUN\n",
       [](double f) {
         const double q = TankQ(kTankValues), w0 = kTwoPi * TankF0(kTankValues), u = kTwoPi * f / w0;
         return q * (1 + 1 / (u * u)) / (w0 * (1 + q * q * (u - 1 / u) * (u - 1 / u)));
       },
       1e-7},
      {"RC low-pass", "* RC\nR1 1 2 1k\nC1 2 0 1u\n$END\n$FREQ LIST 0\n$FREQ LOG 1 100k\n$TF DL(1+0)(2+0)/DM(1+0)(1+0)\n"
                      "$MEAS\n$RUN\n",
       [](double f) {
         const double x = kTwoPi * f * 1e-3;
         return 1e-3 / (1 + x * x);
       },
       1e-8},  // far above the corner the phase changes by 1e-8 over the step: rounding
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DeckRun run(c.deck);
    const MeasureResults& r = run.ctx().measurements;
    const std::vector<double>& f = run.task().frequencies;
    ASSERT_EQ(r.groupDelay.size(), f.size());
    for (std::size_t i = 0; i < f.size(); ++i) {
      if (f[i] == 0) continue;  // a one-sided difference
      const double want = c.tau(f[i]);
      EXPECT_NEAR(r.groupDelay[i], want, c.tolerance * want) << f[i];
    }
  }
}

// --- Rounding is no response ------------------------------------------------

TEST(MeasurementOracles, RoundingMakesNoCrossingAndNoInnerExtremum) {
  const struct {
    const char* what;
    std::string deck;
  } cases[] = {
      // (1 - jwRC)/(1 + jwRC): |T| = 1 up to rounding at every point.
      {"an all-pass at 0 dB", "* all-pass\nR1 1 2 1k\nC1 2 0 1u\nC2 1 3 1u\nR2 3 0 1k\nE1 4 0 2 3 1\nR4 4 0 1k\n$END\n"
                              "$FREQ LOG 10 10k\n$TF DL(1+0)(4+0)/DM(1+0)(1+0)\n$SENS\n$MEAS NODELAY\n$RUN\n"},
      {"a divider at its own level", "* divider\nR1 1 2 1k\nR2 2 0 1k\n$END\n$FREQ LOG 10 1k\n"
                                     "$TF DL(1+0)(2+0)/DM(1+0)(1+0)\n$MEAS ABS -6.020599913279624 NODELAY\n$RUN\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DeckRun run(c.deck);
    const MeasureResults& r = run.ctx().measurements;
    for (const Measurement& m : r.items) {
      EXPECT_TRUE(m.kind == MeasureKind::kMaximum || m.kind == MeasureKind::kMinimum) << m.label << "\n" << run.Output();
      EXPECT_TRUE(m.atEnd) << m.label;
      EXPECT_TRUE(m.sens.empty()) << m.label;
    }
    EXPECT_NE(run.Output().find("NO UNITY GAIN"), std::string::npos);
  }
}

TEST(MeasurementOracles, AMaximallyFlatTopIsKnownOnlyToItsWidth) {
  // The 5th-order Butterworth band-pass has its maximum at f0 = 10 kHz with
  // ln|T| = -W^10/2 around it: within rounding of the top over about 1 %
  // of f0. The reported frequency must lie within the accuracy it states,
  // which cannot be the tolerance, and no sensitivity follows; the edges,
  // Q and their sensitivities are not touched by it.
  const BandPass bp = LcBandPass(Butterworth5(), 10e3, 2e3);
  DeckRun run("* Butterworth\n" + Elements(bp.lines, bp.values) + "$END\n$FREQ LOG 1k 100k\n" + TfLine(bp.out) +
              "$SENS\n$MEAS NODELAY\n$RUN\n");
  const MeasureResults& r = run.ctx().measurements;
  const Measurement* top = Find(r, "MAXIMUM");
  ASSERT_NE(top, nullptr);
  EXPECT_TRUE(top->flat);
  EXPECT_GT(top->accuracy, r.tolerance);
  EXPECT_LT(top->accuracy, 0.05);
  EXPECT_LE(std::fabs(top->value - 1e4) / 1e4, top->accuracy);
  EXPECT_TRUE(top->sens.empty());
  const std::string out = run.Output();
  EXPECT_NE(out.find("NOT TO THE TOLERANCE: THE MAXIMUM IS FLAT WITHIN ROUNDING"), std::string::npos) << out;
  EXPECT_NE(out.find("NO SENSITIVITIES OF THE MAXIMUM: IT IS FLAT WITHIN ROUNDING"), std::string::npos) << out;
  EXPECT_EQ(out.find("S OF [MAXIMUM]"), std::string::npos);
  const Measurement* q = Find(r, "Q");
  ASSERT_NE(q, nullptr);
  EXPECT_NEAR(q->value, 5.0, 5e-9);
  EXPECT_FALSE(q->sens.empty());
  // A peak of an ordinary shape is not flat.
  DeckRun tank("* tank\n" + Elements(kTank, kTankValues) + "$END\n$FREQ LOG 100 100k\n" + TfLine(2) +
               "$MEAS NODELAY\n$RUN\n");
  const Measurement* peak = Find(tank.ctx().measurements, "MAXIMUM");
  ASSERT_NE(peak, nullptr);
  EXPECT_FALSE(peak->flat);
  EXPECT_LE(peak->accuracy, 1e-9);
}

TEST(MeasurementOracles, ASecondCommandIsWarnedAtItsOwnLine) {
  DeckRun run("* RC\nR1 1 2 1k\nC1 2 0 1u\n$END\n$FREQ LOG 10 1k\n$TF DL(1+0)(2+0)/DM(1+0)(1+0)\n$MEAS -6\n"
              "$MEAS ABS -3\n$RUN\n");
  EXPECT_NE(run.Status().find("deck.in:8: warning: a second $MEAS command in task 1 is not read"), std::string::npos)
      << run.Status();
  EXPECT_NE(run.Output().find("-6.00000 dB FROM THE MAXIMUM"), std::string::npos);
}

// --- Oscillators ---------------------------------------------------------------

TEST(MeasurementOracles, OscillationFrequenciesOfConverters) {
  // Colpitts: C1 from the control node 1 to ground, L1 from 1 to 2, C2 and
  // the load RX from 2 to ground, the transconductance GY driven by node 1
  // into node 2. (1 - w^2 L C1)(jwC2 + 1/RX) + jwC1 + GY = 0: it oscillates
  // at w^2 = (1/C1 + 1/C2)/L, whatever RX, with GY = C1/(C2 RX).
  // The Wien bridge (R1 3-2, C1 2-1, C2 || RX 1-0, RL 3-0): w^2 = 1/((R1 +
  // RL) RX C1 C2), GY = -(1/RL (1 + R1/RX + C2/C1) + 1/RX).
  const struct {
    const char* what;
    std::string deck;
    double frequency, y;
  } cases[] = {
      {"Colpitts, RX 1k", "* Colpitts\nC1 1 0 1n\nL1 1 2 10u\nC2 2 0 4.7n\nRX 2 0 GEN\nGY 2 0 1 0 GEN\n$END\n"
                          "$FREQ LOG 100k 100MEG\n$GR RX GY\n$MEAS AT 1k\n$RUN\n",
       std::sqrt((1 / 1e-9 + 1 / 4.7e-9) / 10e-6) / kTwoPi, 1e-9 / (4.7e-9 * 1e3)},
      {"Colpitts, RX 330", "* Colpitts\nC1 1 0 1n\nL1 1 2 10u\nC2 2 0 4.7n\nRX 2 0 GEN\nGY 2 0 1 0 GEN\n$END\n"
                           "$FREQ LOG 100k 100MEG\n$GR RX GY\n$MEAS AT 330\n$RUN\n",
       std::sqrt((1 / 1e-9 + 1 / 4.7e-9) / 10e-6) / kTwoPi, 1e-9 / (4.7e-9 * 330)},
      {"Wien bridge, RX 4.7k", "* Wien\nR1 3 2 10k\nC1 2 1 10n\nC2 1 0 10n\nRX 1 0 GEN\nRL 3 0 1k\nGY 3 0 1 0 GEN\n$END\n"
                               "$FREQ LOG 100 100k\n$GR RX GY\n$MEAS AT 4.7k\n$RUN\n",
       1 / (kTwoPi * std::sqrt(11e3 * 4.7e3 * 1e-16)), -(1e-3 * (1 + 10e3 / 4.7e3 + 1) + 1 / 4.7e3)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DeckRun run(c.deck);
    const OscillationResults& r = run.ctx().oscillations;
    ASSERT_EQ(r.items.size(), 1u) << run.Output();
    const Oscillation& o = r.items[0];
    EXPECT_TRUE(o.refined);
    EXPECT_LE(o.accuracy, r.tolerance);
    EXPECT_NEAR(o.frequency, c.frequency, std::max(1e-9, 2 * o.accuracy) * c.frequency);
    EXPECT_NEAR(o.y, c.y, 1e-8 * std::fabs(c.y));
  }
}

// --- Finite differences -------------------------------------------------------

TEST(MeasurementOracles, SensitivitiesAgreeWithMovedElements) {
  // Each element moved by -+1e-5 in the deck and the circuit measured again
  // (to 1e-12, so that the difference is not the tolerance's).
  const BandPass bp = LcBandPass(Butterworth5(), 10e3, 2e3);
  const struct {
    const char* what;
    std::vector<Line> lines;
    Values values;
    std::string tail;
    std::vector<const char*> labels;
  } cases[] = {
      {"parallel tank", kTank, kTankValues,
       "$END\n$FREQ LOG 100 100k\n" + TfLine(2) + "$SENS\n$MEAS -10 TOL 1e-12 NODELAY\n$RUN\n",
       {"MAXIMUM", "CROSSING 1", "CROSSING 2", "BANDWIDTH", "Q"}},
      {"two stages", kTwoStages, kTwoStageValues,
       "$END\n$FREQ LOG 1 100MEG\n" + TfLine(3) + "$SENS\n$MEAS TOL 1e-12 NODELAY\n$RUN\n", {"UNITY GAIN 1"}},
      {"peaked Sallen-Key", kSallenKey, kPeakedSk,
       "A1 4 0 3 4\n$END\n$FREQ LIST 0\n$FREQ LOG 10 100k\n" + TfLine(4) + "$SENS\n$MEAS TOL 1e-12 NODELAY\n$RUN\n",
       {"MAXIMUM", "LOWER EDGE", "UPPER EDGE", "Q", "UNITY GAIN 1"}},
      // An absolute level: a relative one would follow the flat top, whose
      // level changes at second order but unevenly with the sign of the move.
      {"Butterworth band-pass", bp.lines, bp.values,
       "$END\n$FREQ LOG 1k 100k\n" + TfLine(bp.out) + "$SENS\n$MEAS ABS -9.030899869919435 TOL 1e-12 NODELAY\n$RUN\n",
       {"LOWER EDGE", "UPPER EDGE", "BANDWIDTH", "CENTRE", "Q"}},
  };
  const double h = 1e-5;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DeckRun run("* nominal\n" + Elements(c.lines, c.values) + c.tail);
    const std::vector<std::string> names = SensitivityNames(run);
    for (const Line& l : c.lines) {
      SCOPED_TRACE(l.name);
      Values up = c.values, down = c.values;
      up[l.name] *= 1 + h;
      down[l.name] *= 1 - h;
      DeckRun runUp("* up\n" + Elements(c.lines, up) + c.tail);
      DeckRun runDown("* down\n" + Elements(c.lines, down) + c.tail);
      for (const char* label : c.labels) {
        SCOPED_TRACE(label);
        const Measurement* m = Find(run.ctx().measurements, label);
        const Measurement* mu = Find(runUp.ctx().measurements, label);
        const Measurement* md = Find(runDown.ctx().measurements, label);
        ASSERT_TRUE(m != nullptr && mu != nullptr && md != nullptr) << run.Output();
        const double fd = (std::log(mu->value) - std::log(md->value)) / (std::log1p(h) - std::log1p(-h));
        EXPECT_NEAR(SensOf(*m, names, l.name), fd, 1e-6);
      }
    }
  }
}

// --- ngspice ----------------------------------------------------------------

TEST(MeasurementOracles, CrossingsAgreeWithNgspiceMeas) {
  if (!std::filesystem::exists("/usr/bin/ngspice")) GTEST_SKIP() << "ngspice is not installed";
  // ngspice's `meas ... when` on a sweep of 200 000 points a decade, which
  // it reports to 7 digits.
  const BandPass bp = LcBandPass(Butterworth5(), 10e3, 2e3);
  const std::string bpOut = std::to_string(bp.out);
  const std::string skZel = Elements(kSallenKey, kPeakedSk) + "A1 4 0 3 4\n";
  const std::string skSpice = Elements(kSallenKey, kPeakedSk) + "E1 4 0 3 0 1\n";
  const struct {
    const char* what;
    std::string zel;    // element lines for zel
    std::string spice;  // the same circuit for ngspice
    std::string task;   // zel's task
    std::string sweep;  // ngspice's ac sweep
    std::vector<std::pair<std::string, const char*>> measures;  // ngspice's meas, zel's label
  } cases[] = {
      {"parallel tank", Elements(kTank, kTankValues), Elements(kTank, kTankValues),
       "$FREQ LOG 100 100k\n" + TfLine(2) + "$MEAS NODELAY\n", "dec 200000 4k 7k",
       {{"when vdb(2)=-3.010299956639812 rise=1", "LOWER EDGE"}, {"when vdb(2)=-3.010299956639812 fall=1", "UPPER EDGE"}}},
      {"Butterworth band-pass", Elements(bp.lines, bp.values), Elements(bp.lines, bp.values),
       "$FREQ LOG 1k 100k\n" + TfLine(bp.out) + "$MEAS NODELAY\n", "dec 200000 8k 12k",
       {{"when vdb(" + bpOut + ")=-9.030899869919435 rise=1", "LOWER EDGE"},
        {"when vdb(" + bpOut + ")=-9.030899869919435 fall=1", "UPPER EDGE"}}},
      {"peaked Sallen-Key", skZel, skSpice, "$FREQ LIST 0\n$FREQ LOG 10 100k\n" + TfLine(4) + "$MEAS NODELAY\n",
       "dec 200000 300 2k", {{"when vdb(4)=0 fall=1", "UNITY GAIN 1"}}},
      {"two stages", Elements(kTwoStages, kTwoStageValues), Elements(kTwoStages, kTwoStageValues),
       "$FREQ LOG 1 100MEG\n" + TfLine(3) + "$MEAS NODELAY\n", "dec 200000 500k 1MEG",
       {{"when vdb(3)=0 fall=1", "UNITY GAIN 1"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    zeltest::TempDir dir;
    std::string spice = "* circuit\nV1 1 0 AC 1\n" + c.spice + ".control\nac " + c.sweep + "\n";
    for (std::size_t k = 0; k < c.measures.size(); ++k)
      spice += "meas ac m" + std::to_string(k) + " " + c.measures[k].first + "\n";
    spice += "set numdgt=15\nprint";
    for (std::size_t k = 0; k < c.measures.size(); ++k) spice += " m" + std::to_string(k);
    spice += " > " + dir.File("meas.txt") + "\nquit\n.endc\n.end\n";
    dir.Write("circuit.cir", spice);
    const zeltest::RunResult ng = zeltest::RunCommand("/usr/bin/ngspice", {"-b", "circuit.cir"}, dir.path());
    ASSERT_EQ(ng.exitCode, 0) << ng.info << ng.status;
    const std::string text = zeltest::ReadFile(dir.File("meas.txt"));
    DeckRun run("* circuit\n" + c.zel + "$END\n" + c.task + "$RUN\n");
    for (std::size_t k = 0; k < c.measures.size(); ++k) {
      SCOPED_TRACE(c.measures[k].second);
      const std::string name = "m" + std::to_string(k) + " = ";
      const std::size_t at = text.find(name);
      ASSERT_NE(at, std::string::npos) << text;
      const double spiceValue = std::stod(text.substr(at + name.size()));
      const Measurement* m = Find(run.ctx().measurements, c.measures[k].second);
      ASSERT_NE(m, nullptr) << run.Output();
      EXPECT_NEAR(m->value, spiceValue, 1e-6 * spiceValue);
    }
  }
}

}  // namespace
}  // namespace zel
