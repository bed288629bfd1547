// Whole runs in the test process (RunProgram): decks that once crashed,
// hung or ate memory end in bounded time with a numbered error, or run.
#include "run/shell.h"

#include <gtest/gtest.h>

#include <sstream>

#include "base/messages.h"
#include "support/test_support.h"

namespace {

using zeltest::ReadFile;
using zeltest::SplitLines;
using zeltest::TempDir;

// Resistors R1..R200 from node n-1 to n and R0 back to ground: every node
// 0..200 has two terminals.
std::string FullChain() {
  std::string deck = "* every node from 0 to 200 in use\n";
  for (int n = 1; n <= 200; ++n)
    deck += "R" + std::to_string(n) + " " + std::to_string(n - 1) + " " + std::to_string(n) + " 1k\n";
  return deck + "R0 200 0 1k\n";
}

struct Outcome {
  int exitCode = -1;
  std::vector<std::string> status;
  std::string output;
};

class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override { ini = dir.Write("zel.ini", "TICK 0\nGUI 0\n"); }
  Outcome Run(const std::string& deck, const zel::DeckLimits& limits = zel::DeckLimits{}) {
    const std::string input = dir.Write("deck.in", deck);
    std::stringstream info, status;
    Outcome o;
    o.exitCode = zel::RunProgram({input, dir.File("deck.out")}, ini, info, status, limits);
    // The located error line before a numbered error names the temporary
    // deck; the lines that follow it are compared here.
    o.status = zeltest::WithoutLocatedErrors(SplitLines(status.str()));
    o.output = ReadFile(dir.File("deck.out"));
    EXPECT_EQ(ReadFile(input), deck);
    return o;
  }
  TempDir dir;
  std::string ini;
};

struct HostileCase {
  const char* why;
  std::string deck;
  int exitCode;
  std::string shown;  // the line the status log shows before the message
};

TEST_F(ShellTest, HostileDecksEndWithANumberedError) {
  const std::string task = "$END\n$FREQ LIST 1k\n$DFULL(0+0)(0+0)\n$RUN\n";
  const std::string small = "R1 1 0 1k\nR2 1 0 1k\n";
  const HostileCase cases[] = {
      // Node numbers above 200 once reached the matrix (E, F, H, N and call
      // lines are no terminals of the connection check).
      {"a controlled source at node 300", FullChain() + "E1 1 0 300 0 1\n" + task, 29,
       "!ERROR - WRONG NODE NUMBER: 300 IN COMPONENT E1 "},
      {"a call at node 300", FullChain() + "X1 300 SUB\n" + task, 29,
       "!ERROR - WRONG NODE NUMBER: 300 IN COMPONENT X1 "},
      {"the largest node number", small + "R3 2147483647 0 1k MOD m1\n" + task, 29,
       "!ERROR - WRONG NODE NUMBER: 2147483647 IN COMPONENT R3 "},
      // Lists that never end, or end only after a trillion points.
      {"a step too small to count", small + "$END\n$FREQ LIN 1 2 1e-300\n$RUN\n", 3, "$FREQ LIN 1 2 1e-300  "},
      {"a stop beyond the doubles", small + "$END\n$FREQ LIN 1 1e300T 1e300T\n$RUN\n", 3,
       "$FREQ LIN 1 1e300T 1e300T  "},
      {"a trillion points", small + "$END\n$FREQ LIN 1 1e12 1\n$RUN\n", 3, "$FREQ LIN 1 1e12 1  "},
      {"a million parameter sets", "R1 1 0 PAR rs\nR2 1 0 1k\n$END\n$FREQ LIST 1k\n$PAR rs LIN 1 1e6 1\n$RUN\n",
       3, "$PAR rs LIN 1 1e6 1  "},
      // Each list within its limit, their product a billion points.
      {"every point in every parameter set",
       "R1 1 0 PAR rs\nR2 1 0 1k\n$END\n$FREQ LIN 1 1e5 1\n$PAR rs LIN 1 1e4 1\n$RUN\n", 3, "$PAR rs LIN 1 1e4 1  "},
      // Files that cannot be read, or never end.
      {"a directory included", small + "$INC .\n" + task, 2, ""},
      {"an endless include", small + "$INC /dev/zero\n" + task, 3, std::string(zel::kShownCharacters, '\0')},
      {"an endless data file", small + "$END\n$FREQ FILE /dev/zero\n$RUN\n", 3,
       std::string(zel::kShownCharacters, '\0')},
  };
  for (const HostileCase& c : cases) {
    SCOPED_TRACE(c.why);
    const Outcome o = Run(c.deck);
    EXPECT_EQ(o.exitCode, c.exitCode);
    std::vector<std::string> expected;
    if (!c.shown.empty()) expected.push_back(c.shown);
    expected.push_back(zel::ErrorMessage(c.exitCode));
    EXPECT_EQ(o.status, expected);
  }
}

TEST_F(ShellTest, ALongLineOfSeparatedCommandsRuns) {
  std::string many;
  for (int i = 0; i < 20000; ++i) many += "$A;";
  const Outcome o = Run("R1 1 0 1k\nR2 1 0 1k\n$END\n$FREQ LIST 1k\n$DFULL(0+0)(0+0)\n" + many + "\n$RUN\n");
  EXPECT_EQ(o.exitCode, 0);
  EXPECT_NE(o.output.find("FULL=("), std::string::npos);
}

TEST_F(ShellTest, TighterLimitsHoldForTheWholeRun) {
  zel::DeckLimits limits;
  limits.lines = 6;
  EXPECT_EQ(Run("R1 1 0 1k\nR2 1 0 1k\n$END\n$FREQ LIST 1k\n$RUN\n", limits).exitCode, 0);
  const Outcome o = Run("* t\nR1 1 0 1k\nR2 1 0 1k\n$END\n$FREQ LIST 1k\n$TN a; $RUN\n", limits);
  EXPECT_EQ(o.exitCode, 3);
  EXPECT_EQ(o.status, (std::vector<std::string>{"$TN a; $RUN  ", "03:ERROR IN DATA FILE"}));
}

TEST_F(ShellTest, PointsAreCountedOverTheWholeRun) {
  zel::DeckLimits limits;
  limits.runPoints = 5;
  const std::string circuit = "R1 1 0 1k\nR2 1 0 1k\n$END\n";
  EXPECT_EQ(Run(circuit + "$FREQ LIST 1 2 3\n$RUN\n$FREQ LIST 1 2\n$RUN\n", limits).exitCode, 0);
  Outcome o = Run(circuit + "$FREQ LIST 1 2 3\n$RUN\n$FREQ LIST 4 5 6\n$RUN\n", limits);
  EXPECT_EQ(o.exitCode, 3);
  EXPECT_EQ(o.status, (std::vector<std::string>{"$FREQ LIST 4 5 6  ", "03:ERROR IN DATA FILE"}));
  // Each parameter set computes every point.
  o = Run("R1 1 0 PAR rs\nR2 1 0 1k\n$END\n$FREQ LIST 1 2 3\n$PAR rs LIST 1 2\n$RUN\n", limits);
  EXPECT_EQ(o.exitCode, 3);
  EXPECT_EQ(o.status, (std::vector<std::string>{"$PAR rs LIST 1 2  ", "03:ERROR IN DATA FILE"}));
}

// Every probe copies every task: many probes times a long task once took
// memory without bound.
TEST_F(ShellTest, ProbeCopiesStayWithinTheCharacterLimit) {
  zel::DeckLimits limits;
  limits.characters = 300;
  const std::string deck = "V1 1 0\nR1 1 0 1k\nPVa 1 0\nPVb 1 0\n$END\n$FREQ LIST 1k 2k 3k 4k 5k 6k 7k 8k 9k\n$RUN\n";
  EXPECT_EQ(Run(deck, limits).exitCode, 0);
  limits.characters = 150;  // the deck holds 89, each copy about 90
  const Outcome o = Run(deck, limits);
  EXPECT_EQ(o.exitCode, 3);
  ASSERT_EQ(o.status.size(), 2u);
  EXPECT_EQ(o.status[0].substr(0, 4), "$TF ");
}

// A library file is read within the deck's limits, and all of them share
// one budget: many large files no longer add up without bound.
TEST_F(ShellTest, LibraryFilesShareTheLineLimit) {
  std::string deck = "V1 1 0\nR1 1 0 1k\n";
  for (const char* name : {"A", "B"}) {
    std::string text = std::string("# ") + name + " P\nR1 P 0 1k\n";
    for (int i = 1; i <= 28; ++i) text += std::string("* ") + name + " comment " + std::to_string(i) + "\n";
    deck += "$LIB " + dir.Write(std::string(name) + ".lib", text + "##\n") + "\n";
  }
  deck += "$END\n$FREQ LIST 1k\n$RUN\n";
  zel::DeckLimits limits;
  limits.lines = 70;  // each file 31 lines
  EXPECT_EQ(Run(deck, limits).exitCode, 0);
  limits.lines = 50;  // the 51st line of the files is the 18th comment of B
  const Outcome o = Run(deck, limits);
  EXPECT_EQ(o.exitCode, 3);
  EXPECT_EQ(o.status, (std::vector<std::string>{"* B comment 18", "03:ERROR IN DATA FILE"}));
}

}  // namespace
