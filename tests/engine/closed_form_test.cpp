// Transfer functions of small circuits against their closed-form answers.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>

#include "support/deck_run.h"

namespace zel {
namespace {

using zeltest::DeckRun;
using Complex = std::complex<double>;

constexpr double kTwoPi = 6.283185307179586;

void ExpectClose(Complex got, Complex want, double tolerance = 1e-12) {
  EXPECT_LE(std::abs(got - want), tolerance * std::abs(want)) << "got " << got << " want " << want;
}

// The transfer function values (TfRectList) of the run's last task.
std::vector<Complex> Tf(DeckRun& run) {
  std::vector<Complex> tf;
  for (const ValuePair& p : run.ctx().tfState.rect) tf.emplace_back(p.first, p.second);
  return tf;
}

TEST(ClosedForm, RcLowPass) {
  DeckRun run(
      "* RC low-pass\nV1 1 0\nR1 1 2 1k\nC1 2 0 1u\n$END\n"
      "$FREQ LIST 0 10 159.15494309189535 1k 1MEG\n$TF DL(1+0)(2+0)/DM(1+0)(1+0)\n$RUN\n");
  const std::vector<double> f = {0, 10, 159.15494309189535, 1e3, 1e6};
  const auto tf = Tf(run);
  ASSERT_EQ(tf.size(), f.size());
  for (std::size_t i = 0; i < f.size(); ++i) {
    SCOPED_TRACE(f[i]);
    ExpectClose(tf[i], 1.0 / Complex(1.0, kTwoPi * f[i] * 1e3 * 1e-6));
  }
  // At the corner frequency the magnitude is 1/sqrt(2) and the phase -45 degrees.
  EXPECT_NEAR(run.ctx().tfState.polar[2].first, std::sqrt(0.5), 1e-12);
  EXPECT_NEAR(run.ctx().tfState.polar[2].second, -45.0, 1e-9);
}

TEST(ClosedForm, SeriesRlcResonator) {
  // V1 drives R, L and C in series; the output is across C. At f0 = 1/(2 pi
  // sqrt(LC)) the voltage across C is -j Q times the input, Q = sqrt(L/C)/R.
  DeckRun run(
      "* series RLC\nV1 1 0\nR1 1 2 10\nL1 2 3 1m\nC1 3 0 1u\n$END\n"
      "$FREQ LIST 0 1k 5032.921210448704 20k\n$TF DL(1+0)(3+0)/DM(1+0)(1+0)\n$RUN\n");
  const double l = 1e-3, c = 1e-6, r = 10;
  const std::vector<double> f = {0, 1e3, 5032.921210448704, 20e3};
  const auto tf = Tf(run);
  ASSERT_EQ(tf.size(), f.size());
  for (std::size_t i = 0; i < f.size(); ++i) {
    SCOPED_TRACE(f[i]);
    const double w = kTwoPi * f[i];
    // At f = 0 the inductor is a short and the capacitor open: the ratio is 1.
    const Complex want = f[i] == 0 ? Complex(1, 0) : 1.0 / (1.0 - w * w * l * c + Complex(0, w * r * c));
    ExpectClose(tf[i], want, 1e-10);
  }
  EXPECT_NEAR(run.ctx().tfState.polar[2].first, std::sqrt(l / c) / r, 1e-9);
  EXPECT_NEAR(run.ctx().tfState.polar[2].second, -90.0, 1e-7);
}

TEST(ClosedForm, NullorNonInvertingAmplifier) {
  // Nullator between nodes 1 and 2, norator from 3 to ground: gain 1 + R2/R1.
  DeckRun run(
      "* non-inverting amplifier\nRin 1 0 1k\nR1 2 0 1k\nR2 2 3 10k\nA1 3 0 1 2\n$END\n"
      "$FREQ LIST 1 1k\n$TF GAIN=DL(1+0)(3+0)/DM(1+0)(1+0)\n$RUN\n");
  for (const Complex& tf : Tf(run)) ExpectClose(tf, 11.0);
  EXPECT_NE(run.Output().find("TF=GAIN  FREQ= 1.0000000E+0000"), std::string::npos);
}

TEST(ClosedForm, NullorInvertingIntegrator) {
  // Three-number nullor form (output port to ground): the inverting input at
  // node 2 is a virtual ground; V3/V1 = -1/(j w R C).
  DeckRun run(
      "* integrator\nRs 1 0 1k\nR1 1 2 10k\nC1 2 3 10n\nA1 3 2 0\n$END\n"
      "$FREQ LIST 100 1k\n$TF DL(1+0)(3+0)/DM(1+0)(1+0)\n$RUN\n");
  const auto tf = Tf(run);
  ASSERT_EQ(tf.size(), 2u);
  for (int i = 0; i < 2; ++i) {
    const double w = kTwoPi * (i == 0 ? 100 : 1000);
    ExpectClose(tf[i], -1.0 / Complex(0, w * 10e3 * 10e-9));
  }
}

TEST(ClosedForm, YFormMultipliesByTheAdmittance) {
  // The current into the load Y: V2 * Y, with V2/V1 = 1/2 for equal resistors.
  DeckRun run(
      "* divider\nV1 1 0\nR1 1 2 1k\nYload 2 0 1m 2m\n$END\n"
      "$FREQ LIST 1\n$TF Yload*DL(1+0)(2+0)/DM(1+0)(1+0)\n$RUN\n");
  const Complex y(1e-3, 2e-3);
  ExpectClose(Tf(run)[0], y / (1.0 + 1e3 * y));
}

TEST(ClosedForm, SensitivitiesOfADivider) {
  // T = R2/(R1+R2): S_R1 = -R1/(R1+R2), S_R2 = R1/(R1+R2); the capacitor
  // across R2 adds -j w C R1 R2/(R1+R2) at low frequency.
  DeckRun run(
      "* divider\nV1 1 0\nR1 1 2 3k\nR2 2 0 1k\nC1 2 0 1p\n$END\n"
      "$FREQ LIST 1\n$TF DL(1+0)(2+0)/DM(1+0)(1+0)\n$SENS\n$RUN\n");
  const std::string out = run.Output();
  EXPECT_NE(out.find("TF SENS OF [R1]\nF= 1.0000000E+0000     RE[S]=-7.5000000E-0001"), std::string::npos);
  EXPECT_NE(out.find("TF SENS OF [R2]\nF= 1.0000000E+0000     RE[S]= 7.5000000E-0001"), std::string::npos);
  EXPECT_NE(out.find("TF SENS OF [C1]"), std::string::npos);
  // The sensitivities to the two resistors sum to zero (T depends on their ratio).
  const auto& defs = run.task().cofactorDefs;
  ASSERT_EQ(defs.size(), 2u + 2u * 3u);
  EXPECT_EQ(std::next(defs.begin(), 2)->name, "DL.R1");
  EXPECT_EQ(std::next(defs.begin(), 3)->name, "DM.R1");
}

}  // namespace
}  // namespace zel
