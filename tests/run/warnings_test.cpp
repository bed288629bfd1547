// Warnings and located errors of whole runs: each ordinary mistake of a deck
// gives its line `FILE:LINE: warning: ...` (the results stay the same) or
// its located error before the numbered message; --strict makes a warning
// error 46.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using zeltest::ReadFile;
using zeltest::RunResult;
using zeltest::RunZel;
using zeltest::TempDir;

// A low-pass whose lines 2-4 a case may replace.
std::string Deck(const std::string& circuit, const std::string& tasks) {
  return "* title\n" + circuit + "$END\n" + tasks;
}

const char kCircuit[] = "R1 1 2 1k\nC1 2 0 1n\nR2 1 0 1k\n";
const char kTask[] = "$FREQ LIST 1k 2k\n$TF DL(2+0)(1+0)/DM(1+0)(1+0)\n$RUN\n";

struct WarningCase {
  const char* what;
  std::string deck;
  std::string expected;  // a status-log line the run must show
};

class WarningsTest : public ::testing::Test {
 protected:
  RunResult Run(const std::string& deck, std::vector<std::string> extra = {}) {
    std::ofstream(dir.File("deck.in"), std::ios::binary) << deck;
    extra.push_back("deck.in");
    return RunZel(extra, dir.path());
  }
  TempDir dir;
};

TEST_F(WarningsTest, EachMistakeHasItsWarningAtItsLine) {
  const WarningCase cases[] = {
      {"lower-case meg is milli", Deck("R1 1 2 1meg\nC1 2 0 1n\nR2 1 0 1k\n", kTask),
       "deck.in:2: warning: '1meg' reads 0.001 (m is milli; what follows a scale letter is ignored); mega is M: "
       "write 1M"},
      {"the letter as decimal point", Deck("R1 1 2 4k7\nC1 2 0 1n\nR2 1 0 1k\n", kTask),
       "deck.in:2: warning: '4k7' reads 4000 (what follows the scale letter is ignored); write 4.7k"},
      {"1u5", Deck("R1 1 2 1k\nC1 2 0 1u5\nR2 1 0 1k\n", kTask),
       "deck.in:3: warning: '1u5' reads 1e-06 (what follows the scale letter is ignored); write 1.5u"},
      {"a scale letter after a blank", Deck("R1 1 2 10 k\nC1 2 0 1n\nR2 1 0 1k\n", kTask),
       "deck.in:2: warning: 'k' is not read: the line's fields end before it (a scale letter follows its number "
       "without a blank: write 10k, not 10 k)"},
      {"a transistor line", Deck("R1 1 2 1k\nC1 2 0 1n\nR2 1 0 1k\nQ1 2 1 0 bc547\n", kTask),
       "deck.in:5: warning: 'Q1 2 1 0 bc547' is skipped: no element has the letter Q (diodes and transistors "
       "enter as their small-signal models of R, C and G elements)"},
      {"a statement the table skips", Deck(kCircuit, "$FREQ LIST 1k\n$SNES\n$RUN\n"),
       "deck.in:7: warning: '$SNES' is no statement: the line is skipped"},
      {"a misspelt statement", Deck(kCircuit, "$FRQ LIST 1k\n$TF DL(2+0)(1+0)/DM(1+0)(1+0)\n$RUN\n"),
       "deck.in:6: warning: '$FRQ' is taken as $FREQ (by its first letters)"},
      {"a number LOG ignores", Deck(kCircuit, "$FREQ LOG 10 100k 10\n$TF DL(2+0)(1+0)/DM(1+0)(1+0)\n$RUN\n"),
       "deck.in:6: warning: '10' is not read: LOG reads a start and a stop (nine points a decade)"},
      {"$HA without a converter", Deck(kCircuit, "$FREQ LIST 1k\n$TF DL(2+0)(1+0)/DM(1+0)(1+0)\n$HA 3 2 0\n$RUN\n"),
       "deck.in:8: warning: $HA has no converter in its task ($GR or $GS): the distortion analysis is not made"},
      {"a floating island", Deck("R1 1 2 1k\nC1 2 0 1n\nR2 1 0 1k\nR3 3 4 1k\nR4 4 3 1k\n", kTask),
       "deck.in:5: warning: nodes 3 and 4 have no path to node 0: the matrix is singular, and a transfer "
       "function over a cofactor that keeps these rows prints 1e18"},
      {"a zero denominator", Deck("R1 1 2 1k\nC1 2 0 1n\nR2 1 0 1k\nR3 3 4 1k\nR4 4 3 1k\n",
                                  "$FREQ LIST 1k 2k\n$TF DL(2+0)(1+0)/DM(0+0)(0+0)\n$RUN\n"),
       "deck.in:9: warning: task 1: 2 of 2 points have a zero denominator (printed as 1e18) (likely: nodes 3 and "
       "4 have no path to node 0)"},
      // V(2)/I(1) is R2 = 1e13 ohm, but 1e6 S + 1e-13 S is 1e6 S in doubles:
      // the prescribed elimination meets a pivot column of exactly 0.
      {"a conductance lost in rounding", Deck("R1 1 2 1u\nR2 2 0 1e13\n", "$FREQ LIST 1k\n$TF DL(1+0)(2+0)/DM(0+0)(0+0)\n$RUN\n"),
       "deck.in:6: warning: task 1: 1 of 1 points have a zero denominator (printed as 1e18) (likely: at node 2, R2 "
       "(1e-13 S) is lost beside R1 (1e+06 S) in rounding: the matrix is singular in doubles and the elimination "
       "meets a pivot column of exactly 0, though the circuit may have a finite answer)"},
      {"a zero resistor", Deck("R1 1 2 0\nC1 2 0 1n\nR2 1 0 1k\n", kTask),
       "deck.in:7: warning: task 1: 2 of 2 points have a value that is not finite (NAN or INF) (likely: R1 has "
       "the value 0 (an infinite admittance))"},
      {"a line at half a wavelength", Deck("R1 1 0 50\nT1 1 2 0 50 1n\nR2 2 0 50\n",
                                           "$FREQ LIST 400meg 500M\n$TF DL(2+0)(1+0)/DM(1+0)(1+0)\n$RUN\n"),
       "deck.in:3: warning: T1: at 500000000 Hz the line is a multiple of half a wavelength: sin(theta) is within "
       "rounding of 0, its admittances swamp the rest of the matrix and the results there are not to be "
       "trusted"},
  };
  for (const WarningCase& c : cases) {
    SCOPED_TRACE(c.what);
    const RunResult r = Run(c.deck);
    EXPECT_EQ(r.exitCode, 0) << r.status;
    EXPECT_NE(r.status.find(c.expected + "\n"), std::string::npos) << r.status;
    EXPECT_NE(r.info.find("WARNING"), std::string::npos) << r.info;
    // --strict: the same deck ends with error 46 after the warning.
    const RunResult strict = Run(c.deck, {"--strict"});
    EXPECT_EQ(strict.exitCode, 46);
    EXPECT_NE(strict.status.find("46:STRICT - A WARNING ENDS THE RUN"), std::string::npos) << strict.status;
  }
}

TEST_F(WarningsTest, ADeckWithoutMistakesHasNoWarnings) {
  const RunResult r = Run(Deck("R1 1 2 1MEG\nC1 2 0 1n\nR2 1 0 10kOhm\n",
                               "$FREQUENCY LOG 10 100k\n$TF DL(2+0)(1+0)/DM(1+0)(1+0)\n$SENS\n$RUN\n"));
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.status.find("warning"), std::string::npos) << r.status;
  EXPECT_EQ(r.info.find("WARNING"), std::string::npos) << r.info;
  EXPECT_EQ(Run(Deck(kCircuit, kTask), {"--strict"}).exitCode, 0);
}

TEST_F(WarningsTest, WarningsLeaveTheResultsAsTheyAre) {
  // 1meg reads 1e-3 with or without the warning: the same output as 1m.
  Run(Deck("R1 1 2 1meg\nC1 2 0 1n\nR2 1 0 1k\n", kTask));
  const std::string warned = zeltest::MaskDateTime(ReadFile(dir.File("deck.out")));
  Run(Deck("R1 1 2 1m\nC1 2 0 1n\nR2 1 0 1k\n", kTask));
  std::string plain = zeltest::MaskDateTime(ReadFile(dir.File("deck.out")));
  plain.replace(plain.find("1m\n") == std::string::npos ? plain.find("1m ") : plain.find("1m"), 2, "1meg");
  EXPECT_EQ(warned, plain);
}

TEST_F(WarningsTest, ErrorsNameTheirPlaceAndCause) {
  const WarningCase cases[] = {
      {"an unreadable value", Deck("R1 1 2 1x\nC1 2 0 1n\nR2 1 0 1k\n", kTask),
       "deck.in:2: error: cannot read '1x'; R lines read R<name> node1 node2 value"},
      {"a cofactor above the highest node", Deck(kCircuit, "$FREQ LIST 1k\n$TF DL(5+0)(1+0)/DM(1+0)(1+0)\n$RUN\n"),
       "deck.in:7: error: cofactor DL names node 5, but the highest node of the circuit is 2"},
      {"a missing include", "* t\n$INC missing.inc\nR1 1 0 1k\n$END\n",
       "deck.in:2: error: cannot open 'missing.inc': no such file"},
      {"an include that is a directory", "* t\n$INC sub\nR1 1 0 1k\n$END\n",
       "deck.in:2: error: cannot open 'sub': it is a directory"},
      {"a missing data file", Deck(kCircuit, "$FREQ FILE nothing.dat\n$RUN\n"),
       "nothing.dat: error: cannot open the data file: no such file"},
  };
  fs::create_directory(dir.File("sub"));
  for (const WarningCase& c : cases) {
    SCOPED_TRACE(c.what);
    const RunResult r = Run(c.deck);
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE(r.status.find(c.expected), std::string::npos) << r.status;
  }
}

TEST_F(WarningsTest, AMissingInputIsNamedWithItsReason) {
  const RunResult r = RunZel({"missing.in"}, dir.path());
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.status.find("missing.in: error: cannot open the input: no such file"), std::string::npos) << r.status;
  EXPECT_NE(r.info.find("FILE CAN NOT BE OPENED"), std::string::npos);
}

}  // namespace
