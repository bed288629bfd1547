// Voltage ratios of larger circuits against an AC analysis by ngspice.
//
// Each circuit is written once, in lines that both programs read alike (R,
// L, C and G elements with k, m, u, n, p scale letters). ngspice drives node
// 1 with a 1 V source; zel gives the cofactors D(1+0)(k+0) and D(1+0)(1+0),
// whose ratio is V(k)/V(1).
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdlib>
#include <random>
#include <sstream>

#include "support/deck_run.h"
#include "support/test_support.h"

namespace zel {
namespace {

using Complex = std::complex<double>;

struct NgspiceCircuit {
  const char* name;
  std::vector<std::string> elements;
  std::vector<int> probes;  // nodes whose ratio V(k)/V(1) is compared
};

// An RLC ladder with transconductances between its sections.
NgspiceCircuit Ladder(int sections) {
  NgspiceCircuit c{"ladder", {}, {}};
  std::mt19937 random(static_cast<unsigned>(sections));
  std::uniform_int_distribution<int> digits(10, 99);
  for (int n = 1; n <= sections; ++n) {
    const std::string a = std::to_string(n), b = std::to_string(n + 1);
    c.elements.push_back("R" + a + " " + a + " " + b + " " + std::to_string(digits(random)) + "0");
    c.elements.push_back("C" + a + " " + b + " 0 " + std::to_string(digits(random)) + "n");
    c.elements.push_back("L" + a + " " + b + " 0 " + std::to_string(digits(random)) + "m");
    c.elements.push_back("Rg" + a + " " + b + " 0 " + std::to_string(digits(random)) + "k");
    if (n % 5 == 0) c.elements.push_back("G" + a + " " + b + " 0 " + std::to_string(n - 2) + " 0 " +
                                         std::to_string(digits(random)) + "u");
  }
  c.probes = {2, sections / 2, sections + 1};
  return c;
}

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

void Compare(const NgspiceCircuit& circuit, const std::vector<double>& frequencies) {
  SCOPED_TRACE(circuit.name);
  zeltest::TempDir dir;
  std::string spice = std::string("* ") + circuit.name + "\nV1 1 0 AC 1\n";
  std::string deck = std::string("* ") + circuit.name + "\n";
  for (const std::string& e : circuit.elements) spice += e + "\n", deck += e + "\n";
  std::string freqList;
  for (double f : frequencies) freqList += " " + std::to_string(f);
  deck += "$END\n$FREQ LIST" + freqList + "\n$DD(1+0)(1+0)\n";
  for (int k : circuit.probes) deck += "$DN" + std::to_string(k) + "(1+0)(" + std::to_string(k) + "+0)\n";
  deck += "$RUN\n";
  // ngspice: one AC point per frequency, the real and imaginary parts of the probes.
  std::string vectors;
  for (int k : circuit.probes) vectors += " vr(" + std::to_string(k) + ") vi(" + std::to_string(k) + ")";
  spice += ".control\nset wr_vecnames\noption numdgt=17\n";
  for (std::size_t i = 0; i < frequencies.size(); ++i) {
    spice += "ac lin 1 " + std::to_string(frequencies[i]) + " " + std::to_string(frequencies[i]) + "\n";
    spice += "wrdata " + dir.File("f" + std::to_string(i) + ".dat") + vectors + "\n";
  }
  spice += "quit\n.endc\n.end\n";
  dir.Write("circuit.cir", spice);
  const zeltest::RunResult ng = zeltest::RunCommand("/usr/bin/ngspice", {"-b", "circuit.cir"}, dir.path());
  ASSERT_EQ(ng.exitCode, 0) << ng.info << ng.status;

  zeltest::DeckRun run(deck);
  for (std::size_t i = 0; i < frequencies.size(); ++i) {
    const auto rows = ReadColumns(dir.File("f" + std::to_string(i) + ".dat"));
    ASSERT_EQ(rows.size(), 1u);
    for (std::size_t p = 0; p < circuit.probes.size(); ++p) {
      const int k = circuit.probes[p];
      SCOPED_TRACE("f=" + std::to_string(frequencies[i]) + " node " + std::to_string(k));
      // wrdata writes the frequency before every column.
      const Complex spiceRatio(rows[0][4 * p + 1], rows[0][4 * p + 3]);
      const Complex zelRatio = run.Cofactor("DN" + std::to_string(k), i) / run.Cofactor("DD", i);
      EXPECT_LE(std::abs(zelRatio - spiceRatio), 1e-9 * std::abs(spiceRatio) + 1e-15)
          << "zel " << zelRatio << " ngspice " << spiceRatio;
    }
  }
}

TEST(Ngspice, RlcLadderWithTransconductances) {
  Compare(Ladder(12), {50, 1e3, 33e3});
  Compare(Ladder(60), {200, 7.5e3});
}

TEST(Ngspice, BridgeWithFeedback) {
  Compare({"bridge",
           {"R1 1 2 1k", "R2 1 3 2.2k", "C1 2 3 10n", "R3 2 0 4.7k", "L1 3 0 33m", "C2 3 4 4.7n", "R4 4 0 10k",
            "G1 0 4 2 3 2m", "G2 2 0 4 0 0.5m", "R5 4 2 47k"},
           {2, 3, 4}},
          {100, 2.5e3, 50e3});
}

}  // namespace
}  // namespace zel
