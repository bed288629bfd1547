// Warnings and located errors of whole runs: each ordinary mistake of a deck
// gives its line `FILE:LINE: warning: ...` (the results stay the same) or
// its located error before the numbered message; --strict makes a warning
// error 46.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/messages.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using zel::ErrorMessage;
using zeltest::ReadFile;
using zeltest::RunResult;
using zeltest::RunZel;
using zeltest::TempDir;

// A low-pass whose lines 2-4 a case may replace.
std::string Deck(const std::string& circuit, const std::string& tasks) {
  return "* title\n" + circuit + "$END\n" + tasks;
}

// Three elements on nodes 0 to 2 that give no warning by themselves, so whatever a case reports
// comes from what it adds or from its tasks.
const char kCircuit[] = "R1 1 2 1k\nC1 2 0 1n\nR2 1 0 1k\n";
// The first line is 17 characters long with its line end. Cases that bring their own $FREQ line
// cut it off with substr(17), so a change to its length has to be followed there.
const char kTask[] = "$FREQ LIST 1k 2k\n$TF DL(2+0)(1+0)/DM(1+0)(1+0)\n$RUN\n";

// Serves the warning table and the first error table. The owned strings are needed because the
// decks are put together at run time by Deck.
struct WarningCase {
  const char* what;
  std::string deck;
  std::string expected;  // a status-log line the run must show
};

class WarningsTest : public ::testing::Test {
 protected:
  // Overwrites deck.in on each call and runs it in the fixture's directory, so several decks of a
  // test can share data files written once. An earlier deck.out is there too until a run replaces
  // it.
  RunResult Run(const std::string& deck, std::vector<std::string> extra = {}) {
    // The temporary stream closes at the end of this statement, so the deck is completely on disk
    // before the program starts.
    std::ofstream(dir.File("deck.in"), std::ios::binary) << deck;
    // The deck's name goes last, so options come before it: {"--strict"} becomes `--strict
    // deck.in`. The vector is a copy, and the caller's stays as it was.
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
      {"a diode line, its value not warned of", Deck("R1 1 2 1k\nC1 2 0 1n\nR2 1 0 1k\nD1 2 0 1n4148\n", kTask),
       "deck.in:5: warning: 'D1 2 0 1n4148' is skipped: no element has the letter D (diodes and transistors "
       "enter as their small-signal models of R, C and G elements)"},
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
      // Nodes 1 and 2 are joined by no element: V(2)/V(1) is exactly 0, and
      // (x/T) dT/dx divides by it.
      {"sensitivities of a transfer function of 0", Deck("R1 1 0 1k\nR2 2 0 1k\n",
                                                         "$FREQ LIST 1k 2k\n$TF DL(2+0)(1+0)/DM(1+0)(1+0)\n$SENS\n$RUN\n"),
       "deck.in:7: warning: task 1: 4 of 4 sensitivity values (at 2 of 2 points) are not finite (NAN or INF) "
       "(likely: 2 points have a transfer function of exactly 0 (its numerator cofactor is 0, or too small for the "
       "elimination in doubles), and a relative sensitivity (x/T) dT/dx divides by T)"},
      {"a line at half a wavelength", Deck("R1 1 0 50\nT1 1 2 0 50 1n\nR2 2 0 50\n",
                                           "$FREQ LIST 400meg 500M\n$TF DL(2+0)(1+0)/DM(1+0)(1+0)\n$RUN\n"),
       "deck.in:3: warning: T1: at 500000000 Hz the line is a multiple of half a wavelength: sin(theta) is within "
       "rounding of 0, its admittances swamp the rest of the matrix and the results there are not to be "
       "trusted"},
      {"a scale letter in a data file, at the file's line", Deck(kCircuit, "$FREQ FILE meg.dat\n" + std::string(kTask).substr(17)),
       "meg.dat:2: warning: '1meg' reads 0.001 (m is milli; what follows a scale letter is ignored); mega is M: "
       "write 1M"},
      {"a word that ends a data file's list", Deck(kCircuit, "$FREQ FILE cut.dat\n" + std::string(kTask).substr(17)),
       "cut.dat:3: warning: 'end' ends the list: the line with numbers after it is not read (a list goes on only "
       "over lines that begin with a number)"},
      {"a blank line in a data file", Deck(kCircuit, "$VAR v FILE gap.dat\n" + std::string(kTask)),
       "gap.dat:2: warning: a blank line ends the list: the 2 lines with numbers after it are not read (a list goes "
       "on only over lines that begin with a number)"},
      {"an element name written twice", Deck("R1 1 2 1k\nC1 2 0 1n\nR2 1 0 1k\nR2 1 0 1k\n", kTask),
       "deck.in:5: warning: 'R2' is the name of an earlier element too ('R2 1 0 1k'): both are in the circuit; give "
       "each element its own name"},
      {"an element from a node to itself", Deck("R1 1 2 1k\nC1 2 0 1n\nR2 1 0 1k\nC2 2 2 1n\n", kTask),
       "deck.in:5: warning: 'C2 2 2 1n' joins node 2 to itself: it adds nothing to the circuit"},
      {"a LIN step larger than its span (SPICE's order)", Deck(kCircuit, "$FREQ LIN 10 1k 10k\n" + std::string(kTask).substr(17)),
       "deck.in:6: warning: LIN reads a start, a stop and a step, and the step 10000 is larger than the span from 10 "
       "to 1000: the list is 10 and 10010 (SPICE's LIN gives the number of points first; here the step comes last)"},
      {"a LOG stop below its start", Deck(kCircuit, "$FREQ LOG 1k 10\n" + std::string(kTask).substr(17)),
       "deck.in:6: warning: LOG reads a start and a stop, and the stop 10 is below the start 1000: the list is the "
       "start alone"},
      {"two commands on a line without ';'", Deck(kCircuit, "$FREQ LIST 1k\n$TF DL(2+0)(1+0)/DM(1+0)(1+0) $SENS\n$RUN\n"),
       "deck.in:7: warning: '$SENS' is not read: commands on one line are separated by ';' (write '; $SENS')"},
      {"a second $TF in a task", Deck(kCircuit, "$FREQ LIST 1k\n$TF DL(2+0)(1+0)/DM(1+0)(1+0)\n$TF DL(1+0)(2+0)/DM(1+0)(1+0)\n$RUN\n"),
       "deck.in:8: warning: a second $TF in the task is not computed: a task computes its first $TF (write a task "
       "for each transfer function, or use probes)"},
      {"a coupling written as a percentage", Deck("R1 1 2 1k\nL1 2 0 1m\nL2 1 0 1m\nK1 L1 L2 99\n", kTask),
       "deck.in:5: warning: coupling 99 of K1 is above 1: M = k sqrt(L1 L2) is larger than any two coils give (k "
       "is a fraction, not a percentage)"},
      {"a PAR list no element takes", Deck(kCircuit, "$PAR R1 LIST 1k 2k\n" + std::string(kTask)),
       "deck.in:6: warning: no element refers to $PAR R1 (an element takes it as `R1 1 2 PAR R1`): every parameter "
       "set computes the same circuit"},
      {"a VAR list no element takes", Deck(kCircuit, "$VAR c LIST 1n 2n\n" + std::string(kTask)),
       "deck.in:6: warning: no element refers to $VAR c (an element takes it as `C1 2 0 VAR c`): the list is not "
       "used"},
      {"a list form found in a name", Deck("R1 1 2 1k\nC1 2 0 VAR clog\nR2 1 0 1k\n", "$VAR clog LIST 1n 2n\n" + std::string(kTask)),
       "deck.in:6: warning: the list is read as LOG, from 'clog': the form is the first of LOG, LIN, CLIST, LIST, "
       "CFILE, FILE found anywhere in the line, names and comments included; rename what holds LOG"},
      {"a number a LIST passes over", Deck(kCircuit, "$FREQ LIST 1k 2x 3k\n" + std::string(kTask).substr(17)),
       "deck.in:6: warning: '2x 3k' is not read: '2x' is no number, and the numbers of a line end at it"},
  };
  // The second entry holds the mistake, so the expected place is meg.dat:2, the data file's own
  // line and not that of the $FREQ statement.
  std::ofstream(dir.File("meg.dat")) << "1k\n1meg\n";
  std::ofstream(dir.File("cut.dat")) << "1k\n2k\nend\n3k\n";
  std::ofstream(dir.File("gap.dat")) << "1\n\n2\n3\n";
  for (const WarningCase& c : cases) {
    SCOPED_TRACE(c.what);
    const RunResult r = Run(c.deck);
    // Without --strict a warning leaves the exit code at 0; the status log is shown if that fails.
    EXPECT_EQ(r.exitCode, 0) << r.status;
    // The diode's 1n4148 has digits after a scale letter, just like the faulty 4k7, but its line
    // is skipped as a whole. A warning about the value would concern something that is never read.
    EXPECT_EQ(r.status.find("warning: '1n4148'"), std::string::npos) << "a skipped line's value: " << r.status;
    // The added line end ties the expected text to the end of its line, so a message that goes on
    // further does not match. Other warnings may stand beside it: 400meg in the line case, for
    // instance, reads as milli as well.
    EXPECT_NE(r.status.find(c.expected + "\n"), std::string::npos) << r.status;
    // The info log has to mention warnings too, so they show up even to someone who does not look
    // at the status log.
    EXPECT_NE(r.info.find("WARNING"), std::string::npos) << r.info;
    // --strict: the same deck ends with error 46 after the warning.
    const RunResult strict = Run(c.deck, {"--strict"});
    // This number is the same for every case, whichever warning was raised, while the plain run of
    // the same deck ended with 0.
    EXPECT_EQ(strict.exitCode, 46);
    EXPECT_NE(strict.status.find("46:STRICT - A WARNING ENDS THE RUN"), std::string::npos) << strict.status;
  }
}

TEST_F(WarningsTest, ADeckWithoutMistakesHasNoWarnings) {
  // Spellings close to the mistakes above that must pass in silence: 1MEG begins with the M of
  // mega, 10kOhm has a unit and not digits after its scale letter, and $FREQUENCY begins with the
  // full $FREQ, unlike $FRQ.
  const RunResult r = Run(Deck("R1 1 2 1MEG\nC1 2 0 1n\nR2 1 0 10kOhm\n",
                               "$FREQUENCY LOG 10 100k\n$TF DL(2+0)(1+0)/DM(1+0)(1+0)\n$SENS\n$RUN\n"));
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.status.find("warning"), std::string::npos) << r.status;
  EXPECT_EQ(r.info.find("WARNING"), std::string::npos) << r.info;
  // The counterpart of the strict runs above: with nothing to warn of, --strict leaves the exit
  // code at 0, so the 46 there comes from the warning and not from the option.
  EXPECT_EQ(Run(Deck(kCircuit, kTask), {"--strict"}).exitCode, 0);
}

TEST_F(WarningsTest, WarningsLeaveTheResultsAsTheyAre) {
  // 1meg reads 1e-3 with or without the warning: the same output as 1m.
  Run(Deck("R1 1 2 1meg\nC1 2 0 1n\nR2 1 0 1k\n", kTask));
  // Has to be read before the next run, which writes to the same deck.out.
  const std::string warned = zeltest::MaskDateTime(ReadFile(dir.File("deck.out")));
  Run(Deck("R1 1 2 1m\nC1 2 0 1n\nR2 1 0 1k\n", kTask));
  std::string plain = zeltest::MaskDateTime(ReadFile(dir.File("deck.out")));
  // The output repeats the value as it was written in the deck, so that one spelling is made equal
  // before the comparison: the two characters 1m become 1meg. Everything else, the computed
  // numbers included, must agree character by character. Without any 1m in the text the position
  // would be npos, and replace would throw.
  plain.replace(plain.find("1m\n") == std::string::npos ? plain.find("1m ") : plain.find("1m"), 2, "1meg");
  EXPECT_EQ(warned, plain);
}

TEST_F(WarningsTest, ErrorsNameTheirPlaceAndCause) {
  const WarningCase cases[] = {
      {"an unreadable value", Deck("R1 1 2 1x\nC1 2 0 1n\nR2 1 0 1k\n", kTask),
       "deck.in:2: error: cannot read '1x' (a number, then at most one scale letter f p n u m k K M G T, case "
       "sensitive; no exponent with a scale letter; units are not read: 1F is no number, 1 is one farad); R lines "
       "read R<name> node1 node2 value"},
      {"a cofactor above the highest node", Deck(kCircuit, "$FREQ LIST 1k\n$TF DL(5+0)(1+0)/DM(1+0)(1+0)\n$RUN\n"),
       "deck.in:7: error: cofactor DL names node 5, but the highest node of the circuit is 2"},
      {"a missing include", "* t\n$INC missing.inc\nR1 1 0 1k\n$END\n",
       "deck.in:2: error: cannot open 'missing.inc': no such file"},
      {"an include that is a directory", "* t\n$INC sub\nR1 1 0 1k\n$END\n",
       "deck.in:2: error: cannot open 'sub': it is a directory"},
      {"a missing data file", Deck(kCircuit, "$FREQ FILE nothing.dat\n$RUN\n"),
       "nothing.dat: error: cannot open the data file: no such file"},
  };
  // A directory does exist under its name, so it must be refused for a reason other than "no such
  // file".
  fs::create_directory(dir.File("sub"));
  for (const WarningCase& c : cases) {
    SCOPED_TRACE(c.what);
    const RunResult r = Run(c.deck);
    // Any failure will do here, since these cases are about place and cause; exact codes are
    // checked in the test that follows.
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE(r.status.find(c.expected), std::string::npos) << r.status;
  }
}

// Every numbered error a user's mistake can raise shows its place and cause
// first: the deck's line, or a data file's own line for its errors.
TEST_F(WarningsTest, NumberedErrorsShowTheirPlace) {
  struct ErrorCase {
    const char* what;
    std::string deck;
    // Used twice: as the exit code, and to look up the text of the numbered message that has to
    // come after the located line.
    int code;
    std::string expected;  // the located line on the status log
  };
  const std::string freq = "$FREQ LIST 1k\n";
  const std::string tf = "$TF DL(2+0)(1+0)/DM(1+0)(1+0)\n$RUN\n";
  const ErrorCase cases[] = {
      // a data file's errors at its own line
      {"a data file without numbers", Deck(kCircuit, "$FREQ FILE words.dat\n" + tf), 3,
       "words.dat:2: error: the list has no first number: it ends at 'none'"},
      {"a complex data file of an odd count", Deck(kCircuit, freq + "$VAR z CFILE odd.dat\n" + tf), 3,
       "odd.dat:2: error: a complex list needs an imaginary part after every real part"},
      {"an empty data file", Deck(kCircuit, "$FREQ FILE empty.dat\n" + tf), 3,
       "empty.dat: error: the data file is empty: the list needs numbers"},
      {"a data file that is a directory", Deck(kCircuit, "$FREQ FILE sub\n" + tf), 2,
       "sub: error: cannot open the data file: it is a directory"},
      {"an overlong line in an included file", "* t\n$INC long.inc\n" + Deck(kCircuit, freq + tf).substr(4), 3,
       "long.inc:2: error: a line longer than 100000 characters"},
      // topology
      {"a gap in the node numbers", Deck("R1 1 2 1k\nC1 2 0 1n\nR2 1 4 1k\nR3 4 0 1k\n", freq + tf), 30,
       "deck.in:4: error: no element is connected to node 3, though R2 names node 4: number the nodes from 0 up "
       "without gaps"},
      {"no path to ground", Deck("R1 1 2 1k\nC1 2 3 1n\nR2 3 1 1k\n", freq + tf), 30,
       "deck.in:2: error: no element is connected to node 0, the reference node (ground): give the circuit a path "
       "to node 0"},
      // the deck's structure
      {"no end statement", "* t\nR1 1 0 1k\n", 9,
       "deck.in:2: error: no $END statement: the circuit's lines end with $END, and the tasks follow it"},
      {"a SPICE netlist", "* t\nR1 1 0 1k\n.ac dec 10 1 1k\n.end\n", 9,
       "deck.in:4: error: no $END statement: this looks like a SPICE netlist; run `zel --spice` on it"},
      {"an element line after the end statement", Deck(kCircuit, freq + "R9 2 0 1k\n" + tf), 3,
       "deck.in:7: error: after $END only $ statements, comments (*) and lines of numbers may follow"},
      {"a task without points", Deck(kCircuit, tf), 35,
       "deck.in:6: error: task 1 has no frequency points: give it a $FREQ list"},
      // statements
      {"LOG with one number", Deck(kCircuit, "$FREQ LOG 10\n" + tf), 3,
       "deck.in:6: error: LOG reads two numbers, a start and a stop"},
      {"FILE without a name", Deck(kCircuit, "$FREQ FILE\n" + tf), 3,
       "deck.in:6: error: FILE needs the name of a data file"},
      {"a $TF without cofactors", Deck(kCircuit, freq + "$TF V(2)/V(1)\n$RUN\n"), 3,
       "deck.in:7: error: $TF reads [name=][Y<name>*]D<num>(i+j)(k+l)/D<den>(i+j)(k+l)"},
      {"unequal PAR lists", Deck("R1 1 2 PAR ra\nC1 2 0 PAR cb\nR2 1 0 1k\n",
                                 freq + "$PAR ra LIST 1k 2k\n$PAR cb LIST 1n\n" + tf),
       33, "deck.in:8: error: $PAR cb has 1 value, $PAR ra has 2 values"},
      {"a PAR list beyond the parameter sets", Deck("R1 1 2 PAR ra\nC1 2 0 1n\nR2 1 0 1k\n",
                                                     freq + "$PAR ra LIN 1 20000 1\n" + tf),
       3, "deck.in:7: error: $PAR ra has 20000 values, more than the 10000 parameter sets a task may run"},
      {"$LET without a value", Deck(kCircuit, freq + "$LET R1\n" + tf), 3,
       "deck.in:7: error: $LET reads an element's name and its value"},
      {"$TUN without LIN", Deck("R1 1 2 TUN rt\nC1 2 0 1n\nR2 1 0 1k\n", freq + "$TRIM t LIN 1 2 1\n$TUN rt t 0 1\n" + tf),
       3, "deck.in:8: error: $TUN reads `$TUN name trim LIN offset slope`"},
      {"$GR with one name", Deck("R1 1 2 GEN\nC1 2 0 1n\nR2 1 0 GEN\n", freq + "$GR R1\n$RUN\n"), 3,
       "deck.in:7: error: $GR reads the names of two GEN elements: `$GR name1 name2`"},
      {"$HA without its nodes", Deck("R1 1 2 GEN\nC1 2 0 1n\nR2 1 0 GEN\n", freq + "$GR R1 R2\n$HA 3\n$RUN\n"), 3,
       "deck.in:8: error: $HA reads three whole numbers"},
      // errors the analysis raises, at the statement with their reason
      {"$HA naming a node above the circuit's", Deck("R1 1 2 GEN\nC1 2 0 1n\nR2 1 0 GEN\n", freq + "$GR R1 R2\n$HA 3 5 0\n$RUN\n"), 3,
       "deck.in:8: error: node 5 lies above the highest node 2 of the circuit"},
      {"$GR naming a C element", Deck("R1 1 2 GEN\nC1 2 0 1n\nR2 1 0 GEN\n", freq + "$GR C1 R2\n$RUN\n"), 3,
       "deck.in:7: error: 'C1' is no generator: a generator is a G, R or Y element of the variant GEN"},
      {"$GR naming a resistor that is no generator", Deck("R1 1 2 GEN\nC1 2 0 1n\nR2 1 0 1k\n", freq + "$GR R1 R2\n$RUN\n"), 15,
       "deck.in:7: error: no R element named R2 has the variant GEN"},
      {"a $TF without a blank before ';'", Deck(kCircuit, freq + "$TF DL(2+0)(1+0)/DM(1+0)(1+0);$SENS\n$RUN\n"), 3,
       "deck.in:7: error: the $TF has no blank at its end: it ends at a blank, so write a blank before the ';' that "
       "follows it"},
      {"a cofactor in lower case", Deck(kCircuit, freq + "$TF dl(2+0)(1+0)/dm(1+0)(1+0)\n$RUN\n"), 3,
       "deck.in:7: error: a cofactor's name begins with an upper-case D"},
      {"a controlled source whose name holds a keyword", Deck(kCircuit + std::string("Evar 3 0 2 0 10\nR3 3 0 1k\n"), freq + tf), 3,
       "deck.in:5: error: the name Evar holds VAR, which the line generated from it reads as a keyword (keywords "
       "are found anywhere in a line): name the element otherwise"},
      {"a node with a name", Deck("R1 in 2 1k\nC1 2 0 1n\nR2 1 0 1k\n", freq + tf), 3,
       "deck.in:2: error: cannot read 'in' (nodes are numbers from 0, the ground, up: number the named nodes, or use "
       "zel --spice on a SPICE netlist)"},
      {"a task opened by a skipped line after the last $RUN", Deck(kCircuit, freq + tf + "$SNES\n"), 35,
       "deck.in:9: error: task 2 has no statement the table reads, only '$SNES', and no frequency points"},
      {"a cofactor with a group cut short", Deck(kCircuit, freq + "$DX (2+0)(1+\n" + tf), 3,
       "deck.in:7: error: cofactor DX: a cofactor is written D<name>(i+j)(k+l)"},
  };
  // Gives the case that reads `$FREQ FILE sub` a name that exists but cannot be read as a list.
  fs::create_directory(dir.File("sub"));
  std::ofstream(dir.File("words.dat")) << "one\nnone\n";
  std::ofstream(dir.File("odd.dat")) << "1 0.5\n2\n";
  // Opening the stream already creates the file, so this case differs from a missing file: it can
  // be opened but holds nothing.
  std::ofstream(dir.File("empty.dat")) << "";
  // One character more than the limit of 100000, on the second line, so the test sits right at the
  // boundary and the place is long.inc:2.
  std::ofstream(dir.File("long.inc")) << "* long\n" << std::string(100001, '1') << "\n";
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.what);
    const RunResult r = Run(c.deck);
    EXPECT_EQ(r.exitCode, c.code) << r.status;
    EXPECT_NE(r.status.find(c.expected), std::string::npos) << r.status;
    // The located line comes before the numbered message.
    EXPECT_LT(r.status.find(c.expected), r.status.find(ErrorMessage(c.code))) << r.status;
  }
  // A write that fails names the output and the system's reason.
  std::ofstream(dir.File("deck.in")) << Deck(kCircuit, freq + tf);
  // On Linux this device can be opened, but writing to it fails as on a full disk, which lets the
  // test reach the write error. Systems without it skip the check.
  if (fs::exists("/dev/full")) {
    // Calls RunZel directly because the output name has to follow the deck's name, while the
    // fixture's Run puts the deck last.
    const RunResult full = RunZel({"deck.in", "/dev/full"}, dir.path());
    EXPECT_EQ(full.exitCode, 6);
    // The text after the colon comes from the system and may vary, so it is not compared.
    EXPECT_NE(full.status.find("/dev/full: error: cannot write the output: "), std::string::npos) << full.status;
  }
}

// A library file's lines are placed at the library file (as its $LIB line
// names it), and a line that stands in several tasks at the task that is
// run: the same $TF in every task is not placed at the first task's line.
TEST_F(WarningsTest, LibraryLinesAndRepeatedTaskLinesHaveTheirOwnPlace) {
  struct PlaceCase {
    const char* what;
    std::string deck;
    // 0 for the warnings, which let the run finish, and the number of the error for the rest.
    int code;
    std::string expected;  // a status-log line the run must show
  };
  // The subcircuit is called twice on purpose: its library lines enter the circuit once for each
  // call, and a warning tied to the library line must still be given a single time.
  const std::string calls = "V1 1 0\n$LIB sub.lib\nX1 1 2 SUB\nX2 2 3 SUB\nR3 3 0 1k\n";
  // Measures from node 1 to node 3, across both calls. The deck that uses bad.lib takes it as
  // well, but its error stops the run with code 3.
  const std::string task = "$FREQ LIST 1k\n$TF DL(1+0)(3+0)/DM(1+0)(1+0)\n$RUN\n";
  const PlaceCase cases[] = {
      {"a scale letter in a library", Deck(calls, task), 0,
       "sub.lib:3: warning: '1meg' reads 0.001 (m is milli; what follows a scale letter is ignored); mega is M: "
       "write 1M"},
      {"a word a library line leaves unread, warned once for two calls", Deck(calls, task), 0,
       "sub.lib:4: warning: 'k' is not read: the line's fields end before it (a scale letter follows its number "
       "without a blank: write 4.7k, not 4.7 k)"},
      {"a diode in a library", Deck(calls, task), 0,
       "sub.lib:5: warning: 'D1 1 0 1n4148' is skipped: no element has the letter D (diodes and transistors enter "
       "as their small-signal models of R, C and G elements)"},
      {"an unreadable value in a library", Deck("V1 1 0\n$LIB bad.lib\nX1 1 2 BAD\nR3 2 0 1k\n", task), 3,
       "bad.lib:3: error: cannot read '1x' (a number, then at most one scale letter f p n u m k K M G T, case "
       "sensitive; no exponent with a scale letter; units are not read: 1F is no number, 1 is one farad); R lines "
       "read R<name> node1 node2 value"},
      {"a zero element set in the second task", Deck(kCircuit, std::string(kTask) + "$LET R1 0\n" + kTask), 0,
       "deck.in:11: warning: task 2: 2 of 2 points have a value that is not finite (NAN or INF)"},
      {"a VAR list too short for the second task",
       Deck("R1 1 2 1k\nC1 2 0 VAR c\nR2 1 0 1k\n", "$FREQ LIST 1k\n$VAR c LIST 1n 2n\n" + std::string(kTask).substr(17) +
                                                      "$FREQ LIST 1k 2k 3k\n$VAR c LIST 1n 2n\n" + std::string(kTask).substr(17)),
       3, "deck.in:11: error: the list has 2 entries, fewer than the task's points"},
      {"a tab after an element's name", Deck("R1\t1 2 1k\nC1 2 0 1n\nR2 1 0 1k\n", kTask), 3,
       "deck.in:2: error: the line ends before its last field (a tab does not end the element's name: separate the "
       "name from the nodes by a blank)"},
  };
  std::ofstream(dir.File("sub.lib")) << "* a section\n# SUB A B\nR1 A 1 1meg\nR2 1 B 4.7 k\nD1 1 0 1n4148\n"
                                        "C1 1 0 1n\n##\n";
  std::ofstream(dir.File("bad.lib")) << "* a section\n# BAD A B\nR1 A B 1x\n##\n";
  for (const PlaceCase& c : cases) {
    SCOPED_TRACE(c.what);
    const RunResult r = Run(c.deck);
    EXPECT_EQ(r.exitCode, c.code) << r.status;
    const std::size_t at = r.status.find(c.expected);
    EXPECT_NE(at, std::string::npos) << r.status;
    // Searches on from just behind the first match, so a second copy of the message fails. If
    // there was no first match, at + 1 wraps to 0 and the search finds nothing, so only the check
    // above reports the failure.
    EXPECT_EQ(r.status.find(c.expected, at + 1), std::string::npos) << "posted twice: " << r.status;
    // The skipped D1 line of the library must not have its value judged either, the same rule as
    // for a diode written in the deck itself.
    EXPECT_EQ(r.status.find("warning: '1n4148'"), std::string::npos) << "a skipped line's value: " << r.status;
  }
}

TEST_F(WarningsTest, AMissingInputIsNamedWithItsReason) {
  // Calls RunZel directly, because the fixture's Run would first write a deck; here the directory
  // stays empty and the named input does not exist.
  const RunResult r = RunZel({"missing.in"}, dir.path());
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.status.find("missing.in: error: cannot open the input: no such file"), std::string::npos) << r.status;
  // The info log reports the failure in its own words, without the file's name or the reason that
  // the status log gives.
  EXPECT_NE(r.info.find("FILE CAN NOT BE OPENED"), std::string::npos);
}

}  // namespace
