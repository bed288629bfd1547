/*
 * Checks how input text becomes the list of stored lines and how later passes rewrite that list.
 * Text is read into an InputLines first; the tests then cut "$" lines at semicolons, replace
 * include statements by the lines of their files, or sort lines into element, library and call
 * lists. Data files are read separately and returned as plain strings. Expected texts carry the
 * two blanks that reading appends to a line, and the limits kept in InputLines bound reading,
 * cutting and including alike. Failures are checked by error number and, where given, by the line
 * shown with it.
 */
#include "input/line_store.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "support/fatal.h"
#include "support/test_support.h"

namespace zel {
namespace {

using zeltest::ExpectFatal;
using zeltest::TempDir;

std::vector<std::string> Texts(const InputLines& lines) {
  std::vector<std::string> texts;
  for (const StoredLine& line : lines.lineStore) texts.push_back(line.text);
  return texts;
}

// The name is handed on to the reader. The include tests pass the deck's own path here, and an
// include of that path is expected to end as an error.
InputLines Read(const std::string& content, const std::string& name = "deck.in") {
  InputLines lines;
  std::istringstream in(content);
  ReadInputLines(lines, in, name);
  return lines;
}

// CR LF and LF both vanish, an empty line is kept as two blanks, and a last line without a line
// end still counts. Empty input gives no line at all, not one blank line.
TEST(LineStore, LinesGetTwoBlanksAndLoseTheirLineEnds) {
  const InputLines lines = Read("R1 1 0 1\r\n\r\nC1 1 0 1n\nlast");
  EXPECT_EQ(Texts(lines), (std::vector<std::string>{"R1 1 0 1  ", "  ", "C1 1 0 1n  ", "last  "}));
  EXPECT_TRUE(Read("").lineStore.empty());
}

struct SplitCase {
  const char* line;
  std::vector<std::string> pieces;
};

TEST(LineStore, SeparatedCommandsAreCut) {
  const SplitCase cases[] = {
      {"$TF DL; $SENS;  $MCAD  ", {"$TF DL", "$SENS", "$MCAD  "}},
      {"$A;  ", {"$A", " "}},                             // semicolon last: a line with one blank
      {"$FREQ LOG 1 10  ", {"$FREQ LOG 1 10  "}},         // nothing to cut
      {"R1 1 2 1k ; x  ", {"R1 1 2 1k ; x  "}},           // only "$" lines are cut
      {"  $A; junk $B;$C  ", {"$A", "$B", "$C  "}},       // text before a later "$" is lost
      {"$A; remark  ", {"$A", "remark  "}},               // a remainder without "$" stays whole
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(c.line);
    // The table shows lines as they are stored, with their two blanks. These are taken off here
    // because Read appends them again: "$A;  " goes in as "$A;" and is stored as "$A;  ".
    InputLines lines = Read(std::string(c.line).substr(0, std::string(c.line).size() - 2) + "\n");
    std::stringstream info, status;
    Logs logs(info, status);
    ExpandSeparatedCommands(lines, logs);
    EXPECT_EQ(Texts(lines), c.pieces);
    // The heading is logged once per call, even when nothing is cut.
    EXPECT_EQ(info.str(), "EXPAND_SEPARATED_COMMANDS\n");
  }
}

TEST(LineStore, SeparatedCommandsKeepTheirNeighbours) {
  InputLines lines = Read("* t\n$A;$B\nR1 1 0 1\n");
  std::stringstream info, status;
  Logs logs(info, status);
  ExpandSeparatedCommands(lines, logs);
  // The pieces take the place of their line, between its neighbours. Only the last piece keeps the
  // two blanks, since they stood at the end of the whole line.
  EXPECT_EQ(Texts(lines), (std::vector<std::string>{"* t  ", "$A", "$B  ", "R1 1 0 1  "}));
}

TEST(LineStore, SeparatedCommandsTakeLinearMemory) {
  // One long line of "$A;" pieces: each piece holds its own characters, not
  // the capacity of the remainder it was cut from.
  std::string line;
  for (int i = 0; i < 20000; ++i) line += "$A;";
  InputLines lines = Read(line + "\n");
  std::stringstream info, status;
  Logs logs(info, status);
  ExpandSeparatedCommands(lines, logs);
  // 20000 commands and the one-blank remainder after the last semicolon.
  ASSERT_EQ(lines.lineStore.size(), 20001u);
  EXPECT_EQ(lines.lineStore.front().text, "$A");
  EXPECT_EQ(lines.lineStore.back().text, " ");
  std::size_t held = 0;
  for (const StoredLine& piece : lines.lineStore) held += piece.text.capacity();
  // The bound is about 1.3 million characters. If each piece kept the capacity of its remainder,
  // the 60000-character line would hold around 30000 per piece on average, some 600 million in
  // all.
  EXPECT_LT(held, 64u * lines.lineStore.size());
}

TEST(LineStore, SeparatedCommandsStopAtTheLimitOfLines) {
  InputLines lines = Read("* t\n$A;$B;$C;$D\n");
  // The title and four pieces make five lines, one more than allowed. The error shows the line as
  // it was before cutting.
  lines.limits.lines = 4;
  std::stringstream info, status;
  Logs logs(info, status);
  ExpectFatal([&] { ExpandSeparatedCommands(lines, logs); }, 3, "$A;$B;$C;$D  ");
}

TEST(LineStore, LinesBeyondTheLimitsStopTheRun) {
  // Error 3 with the start of the line that does not fit; reading stops there.
  const std::string longLine(DeckLimits{}.lineLength + 1, 'x');
  ExpectFatal([&] { Read("R1 1 0 1\n" + longLine + "\nR2 1 0 1\n"); }, 3, longLine.substr(0, kShownCharacters));
  // Without its first character the line has exactly the permitted length. The CR does not count
  // towards the limit, and neither do the two blanks appended afterwards.
  EXPECT_EQ(Texts(Read(longLine.substr(1) + "\r\n")).front().size(), DeckLimits{}.lineLength + 2);  // CR LF fits

  InputLines lines;
  lines.limits.lines = 2;
  std::istringstream three("a\nb\nc\n");
  ExpectFatal([&] { ReadInputLines(lines, three, "deck.in"); }, 3, "c");
  InputLines small;
  // "abcd" counts 6 and "efgh" another 6, so the total of 12 passes 10 at the second line. Without
  // the blanks the 8 characters would fit.
  small.limits.characters = 10;  // each line counts with its two blanks
  std::istringstream text("abcd\nefgh\n");
  ExpectFatal([&] { ReadInputLines(small, text, "deck.in"); }, 3, "efgh");
}

TEST(LineStore, AnInputThatCannotBeReadIsError1) {
  InputLines lines;
  std::ifstream directory(ZEL_TEST_DATA, std::ios::binary);
  // The stream must open, so that the error comes from reading the directory and not from a failed
  // open.
  ASSERT_TRUE(directory.is_open());
  ExpectFatal([&] { ReadInputLines(lines, directory, ZEL_TEST_DATA); }, 1);
}

TEST(LineStore, CollectsElementLibraryAndCallLines) {
  InputLines lines = Read(
      "* title R1 1 2\n"
      "r1 1 2 1k\n"
      "  C1 2 0 1n\n"
      "$LIB filter.lib\n"
      "$lib other.lib\n"
      "X1 1 2 BUF\n"
      "x2 3 4 BUF\n"
      "D1 1 2\n"
      "$END\n"
      "$FREQ LIST 1\n");
  CollectLists(lines);
  // The title mentions R1 but starts with "*", so it is not taken for an element. The first
  // printable character decides, in either case of letter, and the collected text keeps its
  // leading blanks. D1 goes into none of the three lists.
  EXPECT_EQ(lines.elementLines, (std::vector<std::string>{"r1 1 2 1k  ", "  C1 2 0 1n  "}));
  EXPECT_EQ(lines.libraryStatements, (std::vector<std::string>{"$LIB filter.lib  ", "$lib other.lib  "}));
  EXPECT_EQ(lines.callLines, (std::vector<std::string>{"X1 1 2 BUF  ", "x2 3 4 BUF  "}));
}

class IncludeTest : public ::testing::Test {
 protected:
  // The streams belong to the fixture, so a test that calls this twice finds both logs in info.
  std::vector<std::string> Splice(const std::string& deck) {
    InputLines lines = Read(deck, dir.File("deck.in"));
    Logs logs(info, status);
    SpliceIncludes(lines, logs);
    return Texts(lines);
  }
  TempDir dir;
  std::stringstream info, status;
};

TEST_F(IncludeTest, NestedIncludesAreSplicedInPlace) {
  const std::string inner = dir.Write("inner.inc", "C1 2 0 1n\n");
  const std::string outer = dir.Write("outer.inc", "R1 1 2 1k\n$INC " + inner + "\nR2 2 0 1k\n");
  EXPECT_EQ(Splice("$include " + outer + "\n$END\n"),
            (std::vector<std::string>{"R1 1 2 1k  ", "C1 2 0 1n  ", "R2 2 0 1k  ", "$END  "}));
  // The outer file is read to its end and closed before the inner one is opened, so nested files
  // are not held open together.
  EXPECT_EQ(info.str(), "READING DATA :" + outer + "\nCLOSING:" + outer + "\nREADING DATA :" + inner +
                            "\nCLOSING:" + inner + "\n");
}

TEST_F(IncludeTest, EmptyFileRemovesTheStatement) {
  const std::string empty = dir.Write("empty.inc", "");
  EXPECT_EQ(Splice("* t\n$INC " + empty + "\n$END\n"), (std::vector<std::string>{"* t  ", "$END  "}));
}

TEST_F(IncludeTest, Errors) {
  const std::string self = dir.File("self.inc");
  dir.Write("self.inc", "R1 1 0 1\n$INC " + self + "\n");
  const std::string a = dir.File("a.inc"), b = dir.File("b.inc");
  dir.Write("a.inc", "$INC " + b + "\n");
  dir.Write("b.inc", "$INC " + a + "\n");
  dir.Write("deck.in", "$INC deck.in\n");

  // Three blanks from the statement and two from reading make the five shown.
  ExpectFatal([&] { Splice("$INC   \n"); }, 3, "$INC     ");
  ExpectFatal([&] { Splice("$INC " + dir.File("missing.inc") + "\n"); }, 2);
  ExpectFatal([&] { Splice("$INC " + self + "\n"); }, 3, "$INC " + self + "  ");
  ExpectFatal([&] { Splice("$INC " + a + "\n"); }, 3, "$INC " + a + "  ");
  // The deck was written to disk above, so the file exists and the error is 3 for the cycle, not 2
  // for a missing file.
  ExpectFatal([&] { Splice("$INC " + dir.File("deck.in") + "\n"); }, 3);
}

TEST_F(IncludeTest, FilesThatCannotBeReadOrNeverEnd) {
  // A directory reads as an error, not as an empty file; an endless file
  // stops at the line-length limit with the start of its line shown.
  ExpectFatal([&] { Splice("$INC " + dir.path() + "\n"); }, 2);
  ExpectFatal([&] { Splice("$INC .\n"); }, 2);
  // The expected text is built from a count because a literal would end at its first zero
  // character.
  ExpectFatal([&] { Splice("$INC /dev/zero\n"); }, 3, std::string(kShownCharacters, '\0'));
}

TEST_F(IncludeTest, AnIncludeTreeStopsAtTheLimitOfLines) {
  // Each file includes the one before it ten times: 10^k lines from a few bytes.
  dir.Write("f0.inc", "R1 1 0 1\n");
  // f7 would expand to ten million lines, so the limit has to act during the expansion and not
  // after it.
  for (int k = 1; k <= 7; ++k) {
    std::string text;
    for (int i = 0; i < 10; ++i) text += "$INC " + dir.File("f" + std::to_string(k - 1) + ".inc") + "\n";
    dir.Write("f" + std::to_string(k) + ".inc", text);
  }
  InputLines lines = Read("* t\n$INC " + dir.File("f7.inc") + "\n$END\n", dir.File("deck.in"));
  lines.limits.lines = 1000;
  Logs logs(info, status);
  ExpectFatal([&] { SpliceIncludes(lines, logs); }, 3);
  EXPECT_LE(lines.lineStore.size(), 1000u);

  InputLines fits = Read("* t\n$INC " + dir.File("f2.inc") + "\n$END\n", dir.File("deck.in"));
  // The limit is inclusive: exactly 102 lines still fit.
  fits.limits.lines = 102;  // the title, 100 lines, $END
  SpliceIncludes(fits, logs);
  EXPECT_EQ(fits.lineStore.size(), 102u);
}

// Only a file that is included from within itself makes a cycle. A check against every file read
// so far would wrongly refuse this deck.
TEST_F(IncludeTest, ASecondIncludeOfTheSameFileIsNoCycle) {
  const std::string part = dir.Write("part.inc", "R1 1 0 1\n");
  EXPECT_EQ(Splice("$INC " + part + "\n$INC " + part + "\n"),
            (std::vector<std::string>{"R1 1 0 1  ", "R1 1 0 1  "}));
}

TEST(DataFile, ReadsLinesAndReportsFiles) {
  TempDir dir;
  const std::string name = dir.Write("f.dat", "1 2\r\n3\r\n");
  InputLines lines;
  std::stringstream info, status;
  Logs logs(info, status);
  EXPECT_EQ(ReadDataFile(lines, logs, name), (std::vector<std::string>{"1 2  ", "3  "}));
  EXPECT_EQ(info.str(), "READING DATA :" + name + "\nCLOSING:" + name + "\n");
  // The name returns to "NUL" after a good read and also after the failed one below.
  EXPECT_EQ(lines.dataFileName, "NUL");
  ExpectFatal([&] { ReadDataFile(lines, logs, dir.File("none.dat")); }, 2);
  EXPECT_EQ(lines.dataFileName, "NUL");
}

TEST(DataFile, FilesThatCannotBeReadOrNeverEnd) {
  InputLines lines;
  std::stringstream info, status;
  Logs logs(info, status);
  ExpectFatal([&] { ReadDataFile(lines, logs, ZEL_TEST_DATA); }, 2);
  ExpectFatal([&] { ReadDataFile(lines, logs, "/dev/zero"); }, 3, std::string(kShownCharacters, '\0'));
}

TEST(DataFile, NameIsTheNextWord) {
  // Position 11 lies in the blanks after FILE, which are skipped. With no word left the result is
  // "NULL", not the "NUL" that dataFileName holds between reads.
  EXPECT_EQ(TakeDataFileName("$FREQ FILE  points.dat  ", 11), "points.dat");
  EXPECT_EQ(TakeDataFileName("$FREQ FILE    ", 11), "NULL");
}

}  // namespace
}  // namespace zel
