// Transfer functions of circuits with couplings, controlled sources, ideal
// transformers and transmission lines, through the whole run (probes give
// the responses), against closed forms and against ngspice.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <sstream>

#include "support/deck_run.h"
#include "support/test_support.h"

namespace zel {
namespace {

using zeltest::DeckRun;
using Complex = std::complex<double>;

constexpr double kTwoPi = 6.283185307179586;
const Complex j(0.0, 1.0);

// The response of probe copy `copy` at point `point`: the ratio of the
// copy's transfer-function cofactors (its first two definitions).
Complex Response(DeckRun& run, int copy, std::size_t point) {
  const CofactorList& defs = run.task(copy).cofactorDefs;
  EXPECT_GE(defs.size(), 2u);
  const CofactorValue n = defs.front().results.at(point), d = std::next(defs.begin())->results.at(point);
  return Complex(n.re, n.im) / Complex(d.re, d.im);
}

void ExpectClose(Complex got, Complex want, double tolerance = 1e-12) {
  EXPECT_LE(std::abs(got - want), tolerance * std::abs(want)) << "got " << got << " want " << want;
}

std::string FrequencyList(const std::vector<double>& frequencies) {
  std::ostringstream list;
  list.precision(17);
  list << "$FREQ LIST";
  for (double f : frequencies) list << ' ' << f;
  return list.str();
}

// One probe PVout at the output node 3 of each circuit, driven by V1 at node 1.
DeckRun RunDeck(const std::string& elements, const std::vector<double>& frequencies) {
  return DeckRun("* deck\nV1 1 0\n" + elements + "PVout 3 0\n$END\n" + FrequencyList(frequencies) + "\n$RUN\n");
}

TEST(ExpansionNumbers, VoltageAmplifierFromE) {
  // An RC divider drives a voltage-controlled voltage source of gain 10.
  const std::vector<double> f = {0, 100, 530.5164769729845, 10e3};
  DeckRun run = RunDeck("R1 1 2 1k\nR2 2 0 3k\nC1 2 0 100n\nE1 3 0 2 0 10\nRL 3 0 1k\n", f);
  for (std::size_t i = 0; i < f.size(); ++i) {
    SCOPED_TRACE(f[i]);
    const Complex z2 = 1.0 / (1.0 / 3e3 + j * kTwoPi * f[i] * 100e-9);
    ExpectClose(Response(run, 1, i), 10.0 * z2 / (1e3 + z2));
  }
}

TEST(ExpansionNumbers, TransformerCoupledStages) {
  // Ideal transformer: port voltage 1-0 is n times port voltage 3-0, the
  // load is seen as n^2 RL.
  const double n = 2.0, rs = 50, rl = 100;
  DeckRun ideal = RunDeck("R1 1 2 50\nN1 2 0 3 0 2\nRL 3 0 100\n", {1e3, 1e6});
  for (std::size_t i = 0; i < 2; ++i) ExpectClose(Response(ideal, 1, i), n * rl / (rs + n * n * rl));

  // Coupled inductors: V2 = jwL1 I1 + jwM I2, V3 = jwM I1 + jwL2 I2, I2 = -V3/RL.
  const double l1 = 1e-3, l2 = 4e-3, k = 0.5, m = k * std::sqrt(l1 * l2), r1 = 10;
  const std::vector<double> f = {0, 50, 1e3, 1e6};
  DeckRun coupled = RunDeck("R1 1 2 10\nL1 2 0 1m\nL2 3 0 4m\nK1 L1 L2 0.5\nRL 3 0 100\n", f);
  for (std::size_t i = 0; i < f.size(); ++i) {
    SCOPED_TRACE(f[i]);
    const double w = kTwoPi * f[i];
    const Complex i1 = 1.0 / (r1 + j * w * l1 + w * w * m * m / (rl + j * w * l2));
    const Complex i2 = -j * w * m * i1 / (rl + j * w * l2);
    if (f[i] == 0) {
      EXPECT_EQ(std::abs(Response(coupled, 1, i)), 0.0);  // inductors short at DC
    } else {
      ExpectClose(Response(coupled, 1, i), -rl * i2, 1e-11);
    }
  }
}

TEST(ExpansionNumbers, CurrentMirrorFromF) {
  // The input current V1/R1 flows through the short of F's controlling port;
  // the mirrored current (gain 1) flows out of node 3 into the source.
  const std::vector<double> f = {10, 1e4};
  DeckRun run = RunDeck("R1 1 2 1k\nF1 3 0 2 0 1\nRL 3 0 2k\nCL 3 0 10n\n", f);
  for (std::size_t i = 0; i < f.size(); ++i) {
    const Complex zl = 1.0 / (1.0 / 2e3 + j * kTwoPi * f[i] * 10e-9);
    ExpectClose(Response(run, 1, i), -zl / 1e3);
  }
}

TEST(ExpansionNumbers, TransresistanceStageFromH) {
  // 500 ohms times the input current V1/1k, behind a 1k/3k divider.
  DeckRun run = RunDeck("R1 1 2 1k\nH1 4 0 2 0 500\nR4 4 3 1k\nR3 3 0 3k\n", {1e3});
  ExpectClose(Response(run, 1, 0), 0.5 * 3.0 / 4.0);
}

TEST(ExpansionNumbers, QuarterWaveLineTransformsTheLoad) {
  // A current source into a line of Z0 = 50 and delay 250 ns ending in 200
  // ohms: the voltage probe gives the input impedance
  // Z0 (RL + j Z0 tan t)/(Z0 + j RL tan t); at 1 MHz (a quarter wave) Z0^2/RL.
  const double z0 = 50, rl = 200, tau = 250e-9;
  const std::vector<double> f = {1e3, 0.37e6, 1e6, 1.5e6};
  DeckRun run("* quarter wave\nI1 1 0\nT1 1 2 0 50 250n\nRL 2 0 200\nPVin 1 0\n$END\n" + FrequencyList(f) +
              "\n$RUN\n");
  for (std::size_t i = 0; i < f.size(); ++i) {
    SCOPED_TRACE(f[i]);
    const double t = std::tan(kTwoPi * f[i] * tau);
    ExpectClose(Response(run, 1, i), z0 * (rl + j * z0 * t) / (z0 + j * rl * t), 1e-10);
  }
  ExpectClose(Response(run, 1, 2), z0 * z0 / rl, 1e-12);
}

TEST(ExpansionNumbers, LineAtZeroFrequencyKeepsFiniteAdmittances) {
  // At f = 0 the sine floor gives admittances of magnitude 1/(Z0 1e-18): the
  // line is a near-short between its ports, so the load sees the source.
  DeckRun run = RunDeck("R1 1 2 100\nT1 2 3 0 50 1u\nRL 3 0 100\n", {0});
  ExpectClose(Response(run, 1, 0), 0.5, 1e-9);
}

// ngspice reads the same circuit with its own controlled sources (F and H
// sense their current through a zero-volt source), coupled inductors and
// lossless line.
struct SpiceCase {
  const char* name;
  std::string zel;    // element lines for zel (V1 1 0 and the probes are added)
  std::string spice;  // the same circuit for ngspice (V1 1 0 AC 1 is added)
  std::vector<int> nodes;
};

std::vector<std::vector<double>> ReadColumns(const std::string& path) {
  std::vector<std::vector<double>> rows;
  std::istringstream in(zeltest::ReadFile(path));
  std::string line;
  std::getline(in, line);  // vector names
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::vector<double> row;
    double v = 0;
    while (fields >> v) row.push_back(v);
    if (!row.empty()) rows.push_back(row);
  }
  return rows;
}

void CompareWithNgspice(const SpiceCase& c, const std::vector<double>& frequencies) {
  SCOPED_TRACE(c.name);
  zeltest::TempDir dir;
  std::string probes, vectors;
  for (int node : c.nodes) {
    probes += "PVn" + std::to_string(node) + " " + std::to_string(node) + " 0\n";
    vectors += " vr(" + std::to_string(node) + ") vi(" + std::to_string(node) + ")";
  }
  std::string spice = std::string("* ") + c.name + "\nV1 1 0 AC 1\n" + c.spice +
                      ".control\nset wr_vecnames\noption numdgt=17\n";
  for (std::size_t i = 0; i < frequencies.size(); ++i) {
    const std::string f = std::to_string(frequencies[i]);
    spice += "ac lin 1 " + f + " " + f + "\nwrdata " + dir.File("f" + std::to_string(i) + ".dat") + vectors + "\n";
  }
  spice += "quit\n.endc\n.end\n";
  dir.Write("circuit.cir", spice);
  const zeltest::RunResult ng = zeltest::RunCommand("/usr/bin/ngspice", {"-b", "circuit.cir"}, dir.path());
  ASSERT_EQ(ng.exitCode, 0) << ng.info << ng.status;

  std::vector<double> rounded;  // the frequencies as ngspice was given them
  for (double f : frequencies) rounded.push_back(std::stod(std::to_string(f)));
  DeckRun run(std::string("* ") + c.name + "\nV1 1 0\n" + c.zel + probes + "$END\n" + FrequencyList(rounded) +
              "\n$RUN\n");
  for (std::size_t i = 0; i < frequencies.size(); ++i) {
    const auto rows = ReadColumns(dir.File("f" + std::to_string(i) + ".dat"));
    ASSERT_EQ(rows.size(), 1u);
    for (std::size_t p = 0; p < c.nodes.size(); ++p) {
      SCOPED_TRACE("f=" + std::to_string(frequencies[i]) + " node " + std::to_string(c.nodes[p]));
      const Complex spiceRatio(rows[0][4 * p + 1], rows[0][4 * p + 3]);
      const Complex zelRatio = Response(run, static_cast<int>(p) + 1, i);
      EXPECT_LE(std::abs(zelRatio - spiceRatio), 1e-9 * std::abs(spiceRatio) + 1e-15)
          << "zel " << zelRatio << " ngspice " << spiceRatio;
    }
  }
}

TEST(ExpansionNumbers, AgreeWithNgspice) {
  CompareWithNgspice({"controlled sources",
                      "R1 1 2 1k\nC1 2 0 47n\nE1 3 0 2 0 4.7\nR3 3 4 2.2k\nF1 5 0 4 0 2\n"
                      "R5 5 0 3.3k\nC5 5 0 10n\nR6 1 6 470\nH1 7 0 6 5 220\nL7 7 8 10m\nR8 8 0 1k\n",
                      "R1 1 2 1k\nC1 2 0 47n\nE1 3 0 2 0 4.7\nR3 3 4 2.2k\nVs1 4 0 0\nF1 5 0 Vs1 2\n"
                      "R5 5 0 3.3k\nC5 5 0 10n\nR6 1 6 470\nVs2 6 5 0\nH1 7 0 Vs2 220\nL7 7 8 10m\nR8 8 0 1k\n",
                      {2, 3, 5, 8}},
                     {100, 3.3e3, 47e3});
  CompareWithNgspice({"coupled inductors and a line",
                      "R1 1 2 50\nL1 2 0 2u\nL2 3 4 8u\nK1 L1 L2 0.8\nC3 3 0 1n\nL3 4 0 3u\nK2 L2 L3 0.3\n"
                      "R4 3 5 25\nT1 5 6 0 75 33n\nR6 6 0 150\nC6 6 0 22p\n",
                      "R1 1 2 50\nL1 2 0 2u\nL2 3 4 8u\nK1 L1 L2 0.8\nC3 3 0 1n\nL3 4 0 3u\nK2 L2 L3 0.3\n"
                      "R4 3 5 25\nT1 5 0 6 0 Z0=75 TD=33n\nR6 6 0 150\nC6 6 0 22p\n",
                      {3, 4, 5, 6}},
                     {1e5, 2.2e6, 7.575757e6, 2.1e7});
}

}  // namespace
}  // namespace zel
