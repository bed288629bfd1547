// Work a deck generates beyond its own lines — transmission-line models,
// include trees, converter follow-ups, Newton searches — counted against the
// limits before it is built; and the faults of numbering and headings that
// the generated lines once had.
#include "run/shell.h"

#include <gtest/gtest.h>

#include <sstream>

#include "base/messages.h"
#include "support/test_support.h"

namespace {

using zeltest::ReadFile;
using zeltest::SplitLines;
using zeltest::TempDir;

// Holds what one run of a deck leaves for the checks: the exit code, the text of the status log
// and the output file. Run() fills it by calling zel::RunProgram inside the test process, so a
// test can pass its own DeckLimits. The tests set a limit exactly to the work a deck needs, then
// one lower, and expect success and then exit code 3 with a message that names the deck line.
struct Outcome {
  int exitCode = -1;
  std::string status;
  std::string output;
};

class GeneratedWorkTest : public ::testing::Test {
 protected:
  void SetUp() override { ini = dir.Write("zel.ini", "TICK 0\nGUI 0\n"); }
  // Each call overwrites deck.in and deck.out in the same directory, so a test that runs twice
  // compares the returned copies, not the files. The info log is collected but dropped.
  Outcome Run(const std::string& deck, const zel::DeckLimits& limits = zel::DeckLimits{}) {
    const std::string input = dir.Write("deck.in", deck);
    std::stringstream info, status;
    Outcome o;
    o.exitCode = zel::RunProgram({input, dir.File("deck.out")}, ini, info, status, limits);
    o.status = status.str();
    o.output = ReadFile(dir.File("deck.out"));
    return o;
  }
  TempDir dir;
  std::string ini;
};

// A Wien bridge: RX and GY solved by RCONV, R1 swept.
const char kWien[] =
    "R1 3 2 PAR ra\nC1 2 1 10n\nC2 1 0 10n\nRX 1 0 GEN\nRL 3 0 1k\nGY 3 0 1 0 GEN\n$END\n$TN wien\n"
    "$FREQ LIST 1k 1.5k\n$PAR ra LIST 10k 12k\n$GR RX GY\n";

TEST_F(GeneratedWorkTest, LineModelsCountAgainstTheGeneratedLines) {
  // Two lines at three points: 2 x (2 + 2 x 3) = 16 generated lines.
  const std::string deck = "R1 1 0 50\nT1 1 2 0 50 1n\nT2 2 3 0 50 1n\nR2 3 0 50\n$END\n$FREQ LIST 1M 2M 3M\n$RUN\n";
  zel::DeckLimits limits;
  limits.generatedLines = 16;
  EXPECT_EQ(Run(deck, limits).exitCode, 0);
  limits.generatedLines = 15;
  const Outcome o = Run(deck, limits);
  EXPECT_EQ(o.exitCode, 3);
  EXPECT_NE(o.status.find("deck.in:2: error: the models of 2 transmission lines at 3 points need 16 generated "
                          "declaration lines"),
            std::string::npos)
      << o.status;
  // The lines of every task count: a second task needs 16 more.
  limits.generatedLines = 31;
  // The first task's 16 lines fit under 31, but both tasks need 32. The failure shows that the
  // count carries over from task to task instead of starting again.
  EXPECT_EQ(Run("R1 1 0 50\nT1 1 2 0 50 1n\nT2 2 3 0 50 1n\nR2 3 0 50\n$END\n$FREQ LIST 1M 2M 3M\n$RUN\n"
                "$FREQ LIST 1M 2M 3M\n$RUN\n",
                limits)
                .exitCode,
            3);
}

TEST_F(GeneratedWorkTest, AnIncludeTreeEndsAtTheLimitOfIncludes) {
  // Each file includes the next four times: 1 + 4 + 16 + 64 + 256 include statements.
  for (int level = 0; level < 5; ++level) {
    std::string text;
    for (int k = 0; k < 4; ++k)
      text += level < 4 ? "$INC " + dir.File("f" + std::to_string(level + 1) + ".inc") + "\n" : "* leaf\n";
    dir.Write("f" + std::to_string(level) + ".inc", text);
  }
  const std::string deck = "* tree\n$INC " + dir.File("f0.inc") + "\nR1 1 0 1k\nR2 1 0 1k\n$END\n$FREQ LIST 1k\n$RUN\n";
  zel::DeckLimits limits;
  limits.includes = 341;
  EXPECT_EQ(Run(deck, limits).exitCode, 0);
  limits.includes = 340;
  const Outcome o = Run(deck, limits);
  EXPECT_EQ(o.exitCode, 3);
  EXPECT_NE(o.status.find("error: more than 340 include statements to replace"), std::string::npos) << o.status;
}

TEST_F(GeneratedWorkTest, DistortionPassesOfEverySetCountBeforeTheyAreQueued) {
  // Two sets, each queuing 2 + 2 x 3 x 2 = 14 points, after the converter's 4.
  const std::string deck = std::string(kWien) + "$HA 3 3 0\n$RUN\n";
  zel::DeckLimits limits;
  // The converter's 4 points are 2 frequencies times 2 values of ra. With 31 allowed, set 1 still
  // fits at 4 + 14 = 18 and set 2 would reach 32, so the message has to name set 2.
  limits.runPoints = 4 + 14 + 14;
  EXPECT_EQ(Run(deck, limits).exitCode, 0);
  limits.runPoints = 4 + 14 + 13;
  const Outcome o = Run(deck, limits);
  EXPECT_EQ(o.exitCode, 3);
  EXPECT_NE(o.status.find("deck.in:12: error: the distortion passes of parameter set 2 need 2 + 2 x 3 x 2 points"),
            std::string::npos)
      << o.status;
}

TEST_F(GeneratedWorkTest, NewtonEvaluationsAreBoundedPerRun) {
  const std::string deck =
      "L1 1 0 100u\nC0 1 0 22p\nR1 1 0 10k\nCS 1 0 TUN cs\nRG 1 0 GEN\n$END\n$FREQ LIST 1.5MEG 2MEG\n"
      "$TRIM t LIST 90 40\n$TUN cs t LIN 0 1p\n$GS t RG 1e-9 20\n$RUN\n";
  zel::DeckLimits limits;
  limits.newtonEvaluations = 1;
  const Outcome o = Run(deck, limits);
  EXPECT_EQ(o.exitCode, 3);
  EXPECT_NE(o.status.find("deck.in:10: error: the Newton searches of the run reached their limit"), std::string::npos)
      << o.status;
}

TEST_F(GeneratedWorkTest, ALibraryNodeBeyondTheRangeIsAnInvalidNodeOfTheUsersLine) {
  // 2147483647 is the largest 32-bit signed integer: it can be read as a number, but adding any
  // positive offset to it would overflow.
  dir.Write("big.lib", "# BIG IN OUT\nR1 IN 2147483647 1k\nR2 2147483647 OUT 1k\n##\n");
  const Outcome o =
      Run("* t\nR1 1 0 1k\nR2 2 0 1k\n$LIB " + dir.File("big.lib") + "\nX1 1 2 BIG\n$END\n$FREQ LIST 1k\n$RUN\n");
  EXPECT_EQ(o.exitCode, 29);
  EXPECT_NE(o.status.find("deck.in:5: error: node 2147483647 of the subcircuit line 'R1 IN 2147483647 1k' is "
                          "outside the node numbers 0 to 200"),
            std::string::npos)
      << o.status;
  EXPECT_NE(o.status.find("R1 IN 2147483647 1k  \n29:INVALID NODE NUMBER"), std::string::npos) << o.status;
}

TEST_F(GeneratedWorkTest, FollowUpsAreHeadedWithTheSetTheyFollow) {
  for (const char* commands : {"$SENS\n$RUN\n", "$SENS\n$HA 3 3 0\n$RUN\n"}) {
    SCOPED_TRACE(commands);
    const Outcome o = Run(std::string(kWien) + commands);
    ASSERT_EQ(o.exitCode, 0) << o.status;
    const std::size_t first = o.output.find("RESULTS OF TASK:2.1.0 wien");
    ASSERT_NE(first, std::string::npos);
    // The search starts at the first heading, so set 2 must come after set 1. The sets are the two
    // values of ra, 10k and 12k.
    EXPECT_NE(o.output.find("RESULTS OF TASK:2.2.0 wien", first), std::string::npos);
  }
}

}  // namespace
