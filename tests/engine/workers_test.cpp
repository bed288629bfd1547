// The cofactor sweeps on several threads: the same output file and the same
// logs, byte for byte, whatever the number of workers.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "engine/cofactor.h"
#include "run/shell.h"
#include "support/test_support.h"

namespace {

using zeltest::ReadFile;
using zeltest::TempDir;

// An RC ladder of `sections` sections with a tap at every node; the
// transfer function, its sensitivities and the plain cofactors.
std::string Ladder(int sections, const std::string& task) {
  // Node 1 is the driven node, and section n joins nodes n and n+1 with its capacitor from n+1 to
  // ground. The last node is therefore sections + 1: Ladder(40, ...) ends at node 41, which is why
  // its task asks for (41+0). A changed section count needs the node numbers in the task changed
  // with it.
  std::string deck = "* RC ladder\nV1 1 0\nR0 1 0 50m\n";
  for (int n = 1; n <= sections; ++n) {
    deck += "R" + std::to_string(n) + " " + std::to_string(n) + " " + std::to_string(n + 1) + " 1\n";
    deck += "C" + std::to_string(n) + " " + std::to_string(n + 1) + " 0 1u\n";
  }
  // The task follows $END and is appended as it stands, so it has to bring its own $RUN and line
  // ends.
  return deck + "$END\n" + task;
}

struct RunResult {
  int exitCode;
  std::string output, info, status;
};

// Runs the program within the test process on files inside dir. The file names are fixed, so a
// second run in the same directory overwrites the deck, and a path that reaches the output or a
// log reads the same for both runs.
RunResult RunWith(TempDir& dir, const std::string& deck, const std::vector<std::string>& options) {
  const std::string ini = dir.Write("zel.ini", "TICK 0\nGUI 0\n");
  const std::string input = dir.Write("deck.in", deck);
  // The options come first, then the input and the output name. The test with a bare "--workers"
  // depends on this order.
  std::vector<std::string> args = options;
  args.push_back(input);
  args.push_back(dir.File("deck.out"));
  std::stringstream info, status;
  RunResult r;
  r.exitCode = zel::RunProgram(args, ini, info, status);
  // Date and time may differ between two runs and would break the byte comparison, so they are
  // masked before the text is kept.
  r.output = zeltest::MaskDateTime(ReadFile(dir.File("deck.out")));
  r.info = info.str();
  r.status = status.str();
  return r;
}

struct DeckCase {
  const char* what;
  std::string deck;
};

TEST(CofactorWorkers, OutputAndLogsDoNotDependOnTheWorkerCount) {
  const DeckCase cases[] = {
      {"transfer function and sensitivities, all points",
       Ladder(40, "$FREQ LOG 10 1MEG\n$TF DL(1+0)(41+0)/DM(1+0)(1+0)\n$SENS\n$RUN\n")},
      {"sensitivity text over many windows of formed blocks",
       Ladder(100, "$FREQ LIN 1 1MEG 3000\n$TF DL(1+0)(101+0)/DM(1+0)(1+0)\n$SENS\n$RUN\n")},
      {"plain cofactors, a zero frequency among the points",
       Ladder(12, "$FREQ LIST 0 1k 0 1MEG\n$DA(1+0)(13+0)\n$DB(0+0)(0+0)\n$DC(2+3)(2+3),(5+0)(7+0)\n$RUN\n")},
      {"two long sweeps shared in runs of points, zero frequencies among them",
       Ladder(30, "$FREQ LIN 0 50k 100\n$FREQ LIST 0 7 0\n$TF DL(1+0)(31+0)/DM(1+0)(1+0)\n$RUN\n")},
      {"point by point: a capacitor varying over the points",
       "* VAR\nV1 1 0\nR1 1 2 1k\nC1 2 0 VAR cv\nR2 2 3 2k\nC2 3 0 1n\nR3 3 0 10k\n$END\n"
       "$FREQ LIST 1k 10k 100k 1MEG\n$VAR cv LIST 1n 2n 4n 8n\n$TF DL(1+0)(3+0)/DM(1+0)(1+0)\n$SENS\n$RUN\n"},
      {"Monte Carlo sets shared among the workers",
       Ladder(20, "$FREQ LOG 1k 1MEG\n$TF DL(1+0)(21+0)/DM(1+0)(1+0)\n$TOL R 1% C 5% MC 200 SEED 3 GAUSS\n$RUN\n")},
      {"Monte Carlo of measurements, refined on every worker",
       Ladder(3, "$FREQ LOG 1k 1MEG\n$TF DL(1+0)(4+0)/DM(1+0)(1+0)\n$MEAS\n$TOL R 1% C 5% MC 40\n$RUN\n")},
      {"Monte Carlo point by point",
       "* VAR\nV1 1 0\nR1 1 2 1k\nC1 2 0 VAR cv\nR2 2 3 2k\nC2 3 0 1n\nR3 3 0 10k\n$END\n"
       "$FREQ LIST 1k 10k 100k 1MEG\n$VAR cv LIST 1n 2n 4n 8n\n$TF DL(1+0)(3+0)/DM(1+0)(1+0)\n$TOL R 1% C 5% MC 100\n$RUN\n"},
  };
  for (const DeckCase& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const RunResult one = RunWith(dir, c.deck, {"--workers", "1"});
    // Two runs that fail alike would also compare equal, so the one-worker run must succeed before
    // it can serve as the reference.
    ASSERT_EQ(one.exitCode, 0) << one.status;
    // The counts also vary the spelling of the option: a separate value, a value after the equals
    // sign, and a value joined to -j.
    for (const std::vector<std::string>& options :
         std::vector<std::vector<std::string>>{{"--workers=2"}, {"-j", "3"}, {"-j7"}}) {
      const RunResult many = RunWith(dir, c.deck, options);
      EXPECT_EQ(many.exitCode, 0);
      EXPECT_EQ(many.output, one.output) << options[0];
      EXPECT_EQ(many.info, one.info) << options[0];
      EXPECT_EQ(many.status, one.status) << options[0];
    }
  }
}

TEST(CofactorWorkers, MonteCarloSetsFollowTheSeed) {
  TempDir dir;
  const std::string task = "$FREQ LIST 1k 10k\n$TF DL(1+0)(6+0)/DM(1+0)(1+0)\n$TOL R 1% C 5% MC 50 SEED ";
  const RunResult one = RunWith(dir, Ladder(5, task + "1\n$RUN\n"), {"-j", "2"});
  // The same seed with one worker instead of two: the sets must follow from the seed and not from
  // how they are shared out.
  const RunResult again = RunWith(dir, Ladder(5, task + "1\n$RUN\n"), {"-j", "1"});
  const RunResult other = RunWith(dir, Ladder(5, task + "2\n$RUN\n"), {"-j", "2"});
  ASSERT_EQ(one.exitCode, 0) << one.status;
  // $TOL without GAUSS is reported as UNIFORM, and the heading repeats the number of sets and the
  // seed.
  EXPECT_NE(one.output.find("MONTE CARLO: 50 SETS, UNIFORM, SEED 1"), std::string::npos);
  EXPECT_EQ(one.output, again.output);
  // Another seed: other sets, other statistics (the listing aside).
  auto statistics = [](const std::string& out) { return out.substr(out.find("MONTE CARLO:") + 30); };
  EXPECT_NE(statistics(one.output), statistics(other.output));
}

// Zero, a word, a number too large, a missing value and a negative one end with exit code 1 and
// the same message. After the bare "--workers" the next argument is the input path that RunWith
// appends, which is no number.
TEST(CofactorWorkers, ABadCountEndsTheStart) {
  for (const std::vector<std::string>& options : std::vector<std::vector<std::string>>{
           {"--workers", "0"}, {"--workers=x"}, {"-j", "33"}, {"--workers"}, {"-j-1"}}) {
    TempDir dir;
    const RunResult r = RunWith(dir, Ladder(2, "$FREQ LIST 1k\n$DA(0+0)(0+0)\n$RUN\n"), options);
    EXPECT_EQ(r.exitCode, 1) << options[0];
    EXPECT_NE(r.status.find("INVALID NUMBER OF WORKERS: "), std::string::npos) << options[0];
  }
}

TEST(CofactorWorkers, CountDefaultsToTheCoresAndIsBounded) {
  EXPECT_GE(zel::CofactorWorkers().count(), 1);
  EXPECT_EQ(zel::CofactorWorkers(5).count(), 5);
  // The constructor lowers a count that is too large to kMaxWorkers, whereas the command line
  // above refuses 33.
  EXPECT_EQ(zel::CofactorWorkers(1000).count(), zel::CofactorWorkers::kMaxWorkers);
}

}  // namespace
