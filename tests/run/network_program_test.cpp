// $NPORT through the built zel: the network parameters against numpy,
// scikit-rf and closed forms (tests/rf/network_oracle.py), the written
// Touchstone files read back through $MAT in place of the circuit, the text
// section, and the refusals of bad commands.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <regex>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

using Complex = std::complex<double>;
using zeltest::ReadFile;
using zeltest::RunResult;

// The transfer function's values, from its RI lines.
std::vector<Complex> TfValues(const std::string& output) {
  std::vector<Complex> values;
  const std::regex line(R"(Re\(TF\)=\s*(\S+)\s+Im\(TF\)=\s*(\S+))");
  for (auto it = std::sregex_iterator(output.begin(), output.end(), line); it != std::sregex_iterator(); ++it)
    values.emplace_back(std::stod((*it)[1]), std::stod((*it)[2]));
  return values;
}

TEST(NetworkProgram, ScikitRfAndNumpyAgree) {
  zeltest::TempDir dir;
  const RunResult r = zeltest::RunCommand(
      "/usr/bin/python3", {std::string(ZEL_TEST_DATA) + "/../rf/network_oracle.py", ZEL_BINARY}, dir.path());
  EXPECT_EQ(r.exitCode, 0) << r.info << r.status;
}

// The circuit's 2- or 3-port written by $NPORT, then put back by a B element
// between the same source and loads: the transfer functions agree to the
// digits of the text (the file holds 15).
TEST(NetworkProgram, WrittenFilesStandInForTheCircuit) {
  // A band-pass with a transconductance (not reciprocal) between ports 1
  // and 2, and for three ports a third on an LR branch. The internal nodes
  // a and b and the source node s follow the port nodes (no node unused).
  auto network = [](int ports) {
    const std::string a = std::to_string(ports + 2), b = std::to_string(ports + 3);
    std::string text = "C1 1 " + a + " 2n\nL1 " + a + " 0 3u\nR1 " + a + " " + b + " 40\nG1 " + b + " 0 " + a +
                       " 0 0.02\nC2 " + b + " 2 1n\nR2 2 0 300\n";
    if (ports == 3) text += "L2 2 3 2u\nR3 3 0 1k\n";
    return text;
  };
  struct Case {
    const char* what;
    int ports;
    const char* command;  // the $NPORT ports and options
    const char* nodes;    // the B element's port nodes, then its reference
    const char* type;
    const char* loads;    // the terminations of the ports after the first
  };
  const Case cases[] = {
      {"two ports, Touchstone 1.1", 2, "(1+0) (2+0)", "1 2 0", "S2P", "RL 2 0 75\n"},
      {"two ports, Touchstone 2.0", 2, "(1+0) (2+0) V2", "1 2 0", "S2P", "RL 2 0 75\n"},
      {"three ports", 3, "(1+0) (2+0) (3+0)", "1 2 3 0", "S3P", "RL 2 0 75\nRM 3 0 150\n"},
  };
  const std::string frequencies = "$FREQ LIST 1MEG 2.5MEG 4MEG 7MEG 12MEG\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    zeltest::TempDir dir;
    const std::string s = std::to_string(c.ports + 1);
    // The source node only grounded: a part of its own, no part of the ports.
    dir.Write("net.in", "* network\n" + network(c.ports) + "RX " + s + " 0 1\n$END\n" + frequencies + "$NPORT 50 " +
                            c.command + "\n$RUN\n");
    ASSERT_EQ(zeltest::RunZel({"net.in"}, dir.path()).exitCode, 0);
    const std::string file = "net.1.0.s" + std::to_string(c.ports) + "p";
    ASSERT_TRUE(zeltest::FileExists(dir.File(file)));

    // The source, 50 ohm from node s, at the first port.
    const std::string terminations = "V1 " + s + " 0\nRS " + s + " 1 50\n" + c.loads;
    const std::string tasks = frequencies + "$TF DL(" + s + "+0)(2+0)/DM(" + s + "+0)(" + s + "+0)\n$FORMAT RI\n";
    dir.Write("direct.in", "* direct\n" + network(c.ports) + terminations + "$END\n" + tasks + "$RUN\n");
    dir.Write("block.in", "* block\nB1 " + std::string(c.nodes) + " net\n" + terminations + "$END\n" + tasks +
                              "$MAT " + c.type + " net " + file + "\n$RUN\n");
    const RunResult direct = zeltest::RunZel({"direct.in"}, dir.path());
    const RunResult block = zeltest::RunZel({"block.in"}, dir.path());
    ASSERT_EQ(direct.exitCode, 0) << direct.status;
    ASSERT_EQ(block.exitCode, 0) << block.status;
    const std::vector<Complex> a = TfValues(ReadFile(dir.File("direct.out")));
    const std::vector<Complex> b = TfValues(ReadFile(dir.File("block.out")));
    ASSERT_EQ(a.size(), 5u);
    ASSERT_EQ(b.size(), a.size());
    for (std::size_t k = 0; k < a.size(); ++k) EXPECT_LE(std::abs(a[k] - b[k]), 2e-7 * std::abs(a[k])) << k;
  }
}

// The section in the task's format: a 3 dB pad (S21 = -3.01 dB at 0 degrees,
// S11 = 0 gives -INF) and its file's name beside the output.
TEST(NetworkProgram, TextSectionInTheTasksFormat) {
  zeltest::TempDir dir;
  // A matched 3 dB T pad for 50 ohm: series 50 (k - 1) / (k + 1), shunt
  // 2 50 k / (k^2 - 1) = 100 sqrt 2, series again, with k = sqrt 2.
  const double a = 50.0 * (std::sqrt(2.0) - 1.0) / (std::sqrt(2.0) + 1.0), b = 100.0 * std::sqrt(2.0);
  char pad[256];
  std::snprintf(pad, sizeof pad, "R1 1 2 %.17g\nR2 2 0 %.17g\nR3 2 3 %.17g\n", a, b, a);
  dir.Write("pad.in", std::string("* pad\n") + pad + "$END\n$FREQ LIST 1k\n$NPORT 50 (1+0) (3+0)\n$FORMAT DB MP\n$RUN\n"
                      "$FREQ LIST 1k 2k\n$TN second\n$NPORT 100 (1+0)\n$RUN\n");
  const RunResult r = zeltest::RunZel({"pad.in"}, dir.path());
  ASSERT_EQ(r.exitCode, 0) << r.status;
  const std::vector<std::string> lines = zeltest::SplitLines(ReadFile(dir.File("pad.out")));
  auto has = [&lines](const std::string& text) {
    for (const std::string& line : lines)
      if (line == text) return true;
    return false;
  };
  EXPECT_TRUE(has("NETWORK PARAMETERS OF TASK:1.0.0 NO_NAME")) << ReadFile(dir.File("pad.out"));
  EXPECT_TRUE(has("PORTS=2     R= 5.0000000E+0001"));
  EXPECT_TRUE(has("PORT2=(3+0)"));
  EXPECT_TRUE(has("     S21dB=        -3.01030     deg(S21)=         0.00000"));
  EXPECT_TRUE(has("     |S21|=      0.70710678     deg(S21)=         0.00000"));
  EXPECT_TRUE(has("     Z11dB=        43.52183     deg(Z11)=         0.00000"));  // 150 ohm: 20 log 150
  EXPECT_TRUE(zeltest::FileExists(dir.File("pad.1.0.s2p")));
  EXPECT_TRUE(zeltest::FileExists(dir.File("pad.2.0.s1p")));
  const std::string file = ReadFile(dir.File("pad.2.0.s1p"));
  EXPECT_NE(file.find("# HZ S RI R  1.00000000000000E+0002\n"), std::string::npos) << file;
  EXPECT_EQ(file.find("[Version]"), std::string::npos);
}

TEST(NetworkProgram, BadCommandsNameTheCause) {
  struct Case {
    const char* what;
    const char* command;
    int code;
    const char* located;  // the start of the status log
  };
  const Case cases[] = {
      {"no reference", "$NPORT (1+0)", 3, "deck.in:6: error: $NPORT: the reference resistance is missing"},
      {"a zero reference", "$NPORT 0 (1+0)", 3, "deck.in:6: error: $NPORT: the reference resistance must be a positive"},
      {"no port", "$NPORT 50", 3, "deck.in:6: error: $NPORT: no port"},
      {"a port of one node", "$NPORT 50 (1+1)", 3, "deck.in:6: error: $NPORT: the port (1+1) joins a node to itself"},
      {"a node above the circuit's", "$NPORT 50 (1+0) (7+0)", 3,
       "deck.in:6: error: $NPORT: the port (7+0) names a node above the circuit's highest node 2"},
      {"a malformed port", "$NPORT 50 (1-0)", 3, "deck.in:6: error: $NPORT: a port is written as a node pair"},
      {"ten ports", "$NPORT 50 (1+0) (2+0) (1+2) (2+1) (1+0) (2+0) (1+2) (2+1) (1+0) (2+0)", 3,
       "deck.in:6: error: $NPORT: more than 9 ports"},
      {"an unknown word", "$NPORT 50 (1+0) V3", 3, "deck.in:6: error: $NPORT: `V3` is neither"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    zeltest::TempDir dir;
    dir.Write("deck.in", std::string("* deck\nR1 1 2 50\nR2 2 0 50\n$END\n$FREQ LIST 1k\n") + c.command + "\n$RUN\n");
    const RunResult r = zeltest::RunZel({"deck.in"}, dir.path());
    EXPECT_EQ(r.exitCode, c.code);
    EXPECT_EQ(r.status.rfind(c.located, 0), 0u) << r.status;
  }

  // The file it would write is the one the run reads: error 4, nothing touched.
  zeltest::TempDir dir;
  const std::string data = "# HZ S RI R 50\n1000 0.5 0\n";
  dir.Write("deck.1.0.s1p", data);
  dir.Write("deck.in", "* deck\nB1 1 0 blk\nR2 1 0 50\n$END\n$FREQ LIST 1k\n$MAT S1P blk deck.1.0.s1p\n"
                       "$NPORT 50 (1+0)\n$RUN\n");
  const RunResult r = zeltest::RunZel({"deck.in"}, dir.path());
  EXPECT_EQ(r.exitCode, 4);
  EXPECT_NE(r.status.find("would overwrite deck.1.0.s1p, which the run reads"), std::string::npos) << r.status;
  EXPECT_EQ(ReadFile(dir.File("deck.1.0.s1p")), data);
}

}  // namespace
