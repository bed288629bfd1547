// The Touchstone and YRI readers: the fixture files of every format, option
// lines, row layouts of 1 to 9 ports, and the errors of bad files.
#include "input/touchstone.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "base/messages.h"
#include "input/line_store.h"
#include "support/fatal.h"

namespace zel {
namespace {

// Goes through ReadTextLines like the fixture files, so the lines shown in errors end with the two
// blanks it appends.
std::vector<std::string> Lines(const std::string& text) {
  std::istringstream in(text);
  return ReadTextLines(in);
}

// Opened in binary mode, so the line ends reach the reader as they are in the file. The check is
// an EXPECT because an ASSERT can only stand in a function returning void.
std::vector<std::string> FixtureLines(const std::string& name) {
  std::ifstream in(std::string(ZEL_TEST_DATA) + "/sparam/" + name, std::ios::binary);
  EXPECT_TRUE(in.is_open()) << name;
  return ReadTextLines(in);
}

// The fixed name and file come back in the expected errors, as "$MAT S2Q blk blk.dat" and as the
// "blk.dat:5:" in front of a located message.
MatRecType Block(const std::string& type) {
  MatRecType b;
  b.type = type;
  b.name = "blk";
  b.file = "blk.dat";
  return b;
}

// Passes no logs, so only the error number and the shown line can be checked through it. The tests
// of located messages call ReadTouchstone themselves.
MatRecType ReadText(const std::string& type, const std::string& text) {
  MatRecType b = Block(type);
  ReadTouchstone(b, Lines(text));
  return b;
}

TEST(Touchstone, FixtureFilesOfEveryFormat) {
  struct Case {
    const char* file;
    const char* type;
    int unit, format;
    double reference;
    int rows;
    double firstFrequency;
    ComplexEntry firstEntry;  // entry (1, 1) of the first row, as written
    double lastFrequency;
  };
  const Case cases[] = {
      // lower-case option line, dB, trailing "!" remarks on the data lines
      {"oneport.s1p", "S1P", kUnitKhz, kFormatDb, 75.0, 4, 100.0, {-7.358922008089394, 178.8674753649973}, 50000.0},
      // Hz, RI, a remark line after the option line, noise parameters at the end
      {"twoport.s2p", "s2p", kUnitHz, kFormatRi, 50.0, 4, 1e6, {-0.2613406369755253, -0.2772910280362627}, 1e7},
      // GHz, dB, one matrix row a line
      {"threeport.s3p", "S3P", kUnitGhz, kFormatDb, 50.0, 3, 0.001, {-13.121000340486361, -172.14623825999337}, 0.005},
      // MHz, MA, Touchstone 2.0 keyword lines around the data
      {"fourport.s4p", "S4P", kUnitMhz, kFormatMa, 50.0, 3, 10.0, {0.13528318100110576, -1.7200312454171214}, 50.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    MatRecType b = Block(c.type);
    ReadTouchstone(b, FixtureLines(c.file));
    // The port count is the digit after the S: "S3P" gives '3' - '0' = 3. This works for the
    // single-digit types of the table, in either case of letter.
    EXPECT_EQ(b.ports, c.type[1] - '0');
    EXPECT_EQ(b.unit, c.unit);
    EXPECT_EQ(b.format, c.format);
    EXPECT_EQ(b.kind, 0);
    EXPECT_EQ(b.reference, c.reference);
    EXPECT_EQ(b.rowsRead, c.rows);
    ASSERT_EQ(b.rawPoints.size(), static_cast<std::size_t>(c.rows));
    EXPECT_EQ(b.rawPoints.front().rows, b.ports);
    EXPECT_EQ(b.rawPoints.front().columns, b.ports);
    EXPECT_EQ(b.rawPoints.front().frequency, c.firstFrequency);  // in the file's unit
    // The pair is stored as written, whatever the format: for the dB file re holds the decibels
    // and im the angle in degrees. Nothing is converted while reading, so the comparison can be
    // exact.
    EXPECT_EQ(b.rawPoints.front().At(1, 1).re, c.firstEntry.re);
    EXPECT_EQ(b.rawPoints.front().At(1, 1).im, c.firstEntry.im);
    EXPECT_EQ(b.rawPoints.back().frequency, c.lastFrequency);
  }
}

TEST(Touchstone, RowsFillTheMatrixRowByRowInFileOrder) {
  // A 2-port row lists N11 N21 N12 N22; the reader stores them as read.
  MatRecType b = ReadText("S2P", "# MHZ S MA R 50\n1 11 1 21 2 12 3 22 4\n");
  // The matrix is filled along its rows, so N21, the second entry of the line, lands at (1, 2). A
  // 2-port matrix read this way is still transposed; the matrixOrder flag of the 2.0 tests tells
  // the two states apart.
  const ComplexMatrix& m = b.rawPoints.front();
  EXPECT_EQ(m.At(1, 1).re, 11.0);
  EXPECT_EQ(m.At(1, 2).re, 21.0);
  EXPECT_EQ(m.At(2, 1).re, 12.0);
  EXPECT_EQ(m.At(2, 2).im, 4.0);

  // 3 to 9 ports: each matrix row on lines of at most four entries; entry
  // (i, j) written as "i.j -i.j".
  for (int n = 1; n <= 9; ++n) {
    SCOPED_TRACE(std::to_string(n) + " ports");
    std::ostringstream text;
    text << "! written row by row\n# HZ S RI R 50\n";
    // Two points, because a first point that took too few or too many lines would only show in
    // where the second one starts.
    for (int f = 1; f <= 2; ++f) {
      text << f * 100;
      for (int i = 1; i <= n; ++i) {
        if (n <= 2 && i > 1) {
          // 1 and 2 ports keep the whole row on one line
        } else if (i > 1) {
          text << "\n   ";
        }
        for (int j = 1; j <= n; ++j) {
          // Breaks the line before the fifth and the ninth entry, so a row of 9 ports is written
          // as 4, 4 and 1 entries on three lines.
          if (n > 2 && j > 1 && (j - 1) % 4 == 0) text << "\n   ";
          // Entry (3, 7) becomes "3.7 -3.7", so a misplaced value names the entry it came from.
          // Ports stop at 9, which keeps j to one digit.
          text << " " << i << "." << j << " -" << i << "." << j;
        }
      }
      // Ends the last line of the point and puts a remark between the points, which must not count
      // as one of the point's lines.
      text << "\n! between rows\n";
    }
    MatRecType b = ReadText("S" + std::to_string(n) + "P", text.str());
    ASSERT_EQ(b.rawPoints.size(), 2u);
    // The last point is checked, since it is right only if the first one used up exactly its own
    // lines.
    const ComplexMatrix& m = b.rawPoints.back();
    EXPECT_EQ(m.frequency, 200.0);
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j <= n; ++j) {
        EXPECT_EQ(m.At(i, j).re, i + j / 10.0);
        EXPECT_EQ(m.At(i, j).im, -(i + j / 10.0));
      }
  }
  // Lines of a point after its first. Three ports take one line per row, 3 - 1 = 2; five ports
  // take two, 10 - 1 = 9; nine ports take three, 27 - 1 = 26.
  EXPECT_EQ(ContinuationLines(3), 2);
  EXPECT_EQ(ContinuationLines(5), 9);
  EXPECT_EQ(ContinuationLines(9), 26);
}

// Keywords are read in either case and missing ones have defaults. Where R is not followed by a
// blank, as in "R50", the first number of the line is the reference; what follows "!" is left out.
TEST(Touchstone, OptionLines) {
  struct Case {
    const char* line;
    int unit, format;
    double reference;
  };
  const Case cases[] = {
      {"# MHZ S MA R 50", kUnitMhz, kFormatMa, 50.0},
      {"# MA R 50", kUnitGhz, kFormatMa, 50.0},  // no unit: GHz
      {"# hz s ri r 75", kUnitHz, kFormatRi, 75.0},
      {"# KHz S DB R 25.5", kUnitKhz, kFormatDb, 25.5},
      {"# S R 50", kUnitGhz, kFormatMa, 50.0},  // no format: MA
      {"# GHz S RI R50", kUnitGhz, kFormatRi, 50.0},  // no "R ": the line's first number
      {"#GHz S RI R 60 ! remark 70", kUnitGhz, kFormatRi, 60.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    MatRecType b = ReadText("S1P", std::string("! head\n") + c.line + "\n1 0.5 0\n");
    EXPECT_EQ(b.unit, c.unit);
    EXPECT_EQ(b.format, c.format);
    EXPECT_EQ(b.reference, c.reference);
  }
}

// Bad files, one row each: the error and the line shown.
TEST(Touchstone, BadFilesStopWithTheirErrors) {
  // The errors fall into groups: 20 for a type that names no readable file, 36 for a missing
  // option line, 37 for an option line that lacks S or R or asks for other parameters, 21 for a
  // wrong number of entries or rows, and 3 for values that do not read or do not ascend.
  struct Case {
    const char* what;
    const char* type;
    const char* text;
    int error;
    const char* shown;  // nullptr: no line shown
  };
  // Some near neighbours differ. "1 0.5" has no whole pair and gives 3, while "1 0.5 0.3 0.2" has
  // one pair and a lone value and gives 21. A repeated frequency is refused like a falling one.
  // When a point fails for want of a line, its first line is the one shown.
  const Case cases[] = {
      {"a type of no Touchstone file", "S2Q", "# S R 50\n1 0 0\n", 20, "$MAT S2Q blk blk.dat"},
      {"ten ports", "S10P", "# S R 50\n1 0 0\n", 20, "$MAT S10P blk blk.dat"},
      {"no option line", "S1P", "! S R 50\n1 0 0\n", 36, nullptr},
      {"Y parameters", "S1P", "# MHz Y RI R 50\n1 0 0\n", 37, nullptr},
      {"a unit but no S", "S1P", "# GHZ MA R 50\n1 0 0\n", 37, nullptr},
      {"no reference resistance", "S1P", "# GHZ S MA\n1 0 0\n", 37, nullptr},
      {"a 2-port row of three entries", "S2P", "# S RI R 50\n1 1 0 2 0 3 0\n", 21, "1 1 0 2 0 3 0  "},
      {"a 2-port file read as 1-port", "S1P", "# S RI R 50\n1 1 0 2 0 3 0 4 0\n", 21, "1 1 0 2 0 3 0 4 0  "},
      {"a 1-port file read as 2-port", "S2P", "# S RI R 50\n1 1 0\n", 21, "1 1 0  "},
      {"a 3-port row without its last line", "S3P", "# S RI R 50\n1 1 0 2 0 3 0\n 4 0 5 0 6 0\n", 21,
       "1 1 0 2 0 3 0  "},
      {"a frequency without pairs", "S1P", "# S RI R 50\n1\n", 3, "1  "},
      {"a first line without a whole pair", "S1P", "# S RI R 50\n1 0.5\n", 3, "1 0.5  "},
      {"an entry without its second value", "S1P", "# S RI R 50\n1 0.5 0.3 0.2\n", 21, "1 0.5 0.3 0.2  "},
      {"a word among the numbers", "S1P", "# S RI R 50\n1 0.5 abc\n", 3, "1 0.5 abc  "},
      {"a number that does not read", "S1P", "# S RI R 50\n1 0.5 1.2.3\n", 3, "1 0.5 1.2.3  "},
      {"a continuation line that does not read", "S3P", "# S RI R 50\n1 1 0 2 0 3 0\n-x\n", 3, "-x  "},
      {"frequencies not ascending", "S1P", "# S RI R 50\n2 0.5 0\n1 0.5 0\n", 3, "1 0.5 0  "},
      {"a frequency twice", "S1P", "# S RI R 50\n1 0.5 0\n1 0.5 0\n", 3, "1 0.5 0  "},
      {"a 2-port S row going back in frequency", "S2P",
       "# S RI R 50\n2 1 0 2 0 3 0 4 0\n1 1 0 2 0 3 0 4 0\n", 3, "1 1 0 2 0 3 0 4 0  "},
      {"no frequency rows", "S1P", "# S RI R 50\n! nothing\n", 21, "$MAT S1P blk blk.dat"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A null text is turned into nullopt, which stands for an error without a shown line.
    zeltest::ExpectFatal([&] { ReadText(c.type, c.text); }, c.error,
                         c.shown ? std::optional<std::string>(c.shown) : std::nullopt);
  }
}

TEST(Touchstone, FiveByFiveRowWithAMissingPair) {
  // A 5-port row takes ten lines: each matrix row four entries, then one.
  // With the last entry missing the row takes the next row's first line.
  auto row = [](int frequency, int entries) {
    std::ostringstream text;
    text << frequency;
    // Entries 0 to 3 share a line and entry 4 gets its own, and so on for each matrix row; k % 5
    // being 3 or 4 marks the two line ends.
    for (int k = 0; k < entries; ++k) text << " 0.1 0.2" << (k % 5 == 3 || k % 5 == 4 ? "\n" : "");
    return text.str();
  };
  const std::string whole = "# S RI R 50\n" + row(1, 25) + row(2, 25);
  EXPECT_EQ(ReadText("S5P", whole).rowsRead, 2);
  // With 24 entries the tenth line of the first point is absent. The line of frequency 2 is read
  // in its place and holds nine numbers where two belong, so the error shows the first line of
  // point 1.
  const std::string short_ = "# S RI R 50\n" + row(1, 24) + "\n" + row(2, 25);
  zeltest::ExpectFatal([&] { ReadText("S5P", short_); }, 21, std::string("1 0.1 0.2 0.1 0.2 0.1 0.2 0.1 0.2  "));
}

// The row "1 1.2 0.3 45 0.5" has five numbers and falls back from frequency 2 to 1, which ends the
// data without an error. The full nine-number row that goes back in the table of bad files is an
// error instead, so the count of numbers matters as well as the frequency.
TEST(Touchstone, TwoPortNoiseParametersEndTheData) {
  MatRecType b = ReadText("S2P",
                          "# GHz S MA R 50\n"
                          "1 0.1 0 0.9 0 0.1 0 0.2 0\n"
                          "2 0.1 0 0.8 0 0.1 0 0.2 0\n"
                          "! noise\n"
                          "1 1.2 0.3 45 0.5\n"
                          "2 1.4 0.3 50 0.5\n");
  EXPECT_EQ(b.rowsRead, 2);
  EXPECT_EQ(b.rawPoints.back().frequency, 2.0);
}

// Touchstone 2.0: keyword layouts that must give the same matrix as the 1.x
// reading of the same numbers, per-port references and declared counts.
TEST(Touchstone2, LayoutsOfTheKeywords) {
  // The 2-port matrix [[11, 12], [21, 22]] (real parts; imaginary -real).
  const std::string order21 = "1 11 -11 21 -21 12 -12 22 -22\n";
  // The same matrix written row by row. The text above lists it column by column, as a 1.x file
  // does, so both must agree once the first has been transposed.
  const std::string order12 = "1 11 -11 12 -12 21 -21 22 -22\n";
  // The list of references stays empty when the file has no [Reference]. The 50 of the option line
  // is not copied into it.
  struct Case {
    const char* what;
    std::string text;
    bool matrixOrder;  // stored in matrix order (no transposition later)
    std::vector<double> references;
  };
  const std::string head = "[Version] 2.0\n# MHz S RI R 50\n[Number of Ports] 2\n";
  // The two-port order is required for a full matrix, but the Lower and Upper cases do without it
  // and count as matrix order. Values of [Reference] may stand on its own line, on the next or on
  // both, and a remark among them is skipped.
  const Case cases[] = {
      {"21_12 like a 1.x file", head + "[Two-Port Data Order] 21_12\n[Network Data]\n" + order21 + "[End]\n", false,
       {}},
      {"12_21 in matrix order", head + "[Two-Port Data Order] 12_21\n[Network Data]\n" + order12 + "[End]\n", true,
       {}},
      {"[Reference] with its values on the next line (an EM simulator's layout)",
       head + "[Two-Port Data Order] 21_12\n[Number of Frequencies] 1\n[Reference]\n50 75\n[Network Data]\n" +
           order21 + "[End]\n",
       false, {50, 75}},
      {"[Reference] split over its line and the next",
       head + "[Two-Port Data Order] 12_21\n[Reference] 50\n 25 ! port 2\n[Network Data]\n" + order12, true,
       {50, 25}},
      {"a point spread over several lines", head + "[Two-Port Data Order] 12_21\n[Network Data]\n1 11 -11\n12 -12\n"
                                                  "21 -21 22 -22\n",
       true, {}},
      {"Lower: the symmetric matrix by its lower half",
       head + "[Matrix Format] Lower\n[Network Data]\n1 11 -11\n21 -21 22 -22\n[End]\n", true, {}},
      {"Upper", head + "[Matrix Format] Upper\n[Network Data]\n1 11 -11 21 -21\n22 -22\n", true, {}},
      {"noise data skipped and counted", head + "[Two-Port Data Order] 21_12\n[Number of Noise Frequencies] 2\n"
                                                "[Network Data]\n" + order21 +
                                                "[Noise Data]\n1 1.2 0.3 45 0.5\n2 1.4 0.3 50 0.5\n[End]\n",
       false, {}},
      {"no R on the option line when [Reference] gives it",
       "[Version] 2.0\n# MHz S RI\n[Number of Ports] 2\n[Two-Port Data Order] 21_12\n[Reference] 60 60\n"
       "[Network Data]\n" + order21,
       false, {60, 60}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MatRecType b = ReadText("S2P", "! comment\n" + c.text);
    EXPECT_EQ(b.version, 2);
    EXPECT_EQ(b.matrixOrder, c.matrixOrder);
    EXPECT_EQ(b.references, c.references);
    ASSERT_EQ(b.rawPoints.size(), 1u);
    ComplexMatrix m = b.rawPoints.front();
    // Brings both orders to the same form before comparing. Reading leaves the 21_12 data as they
    // stood, and only the flag tells that the transposition is still due.
    if (!b.matrixOrder) MatTranspose(m, m);
    // The cases with a matrix format hold half a matrix, and the other half is its mirror image.
    const bool symmetric = c.text.find("[Matrix Format]") != std::string::npos;
    for (int i = 1; i <= 2; ++i)
      for (int j = 1; j <= 2; ++j) {
        // For the symmetric cases the upper entry repeats the lower one: at (1, 2) the value is 10
        // * 2 + 1 = 21, the same as at (2, 1). The full matrix has 12 there.
        const double expected = symmetric && i < j ? 10 * j + i : 10 * i + j;
        EXPECT_EQ(m.At(i, j).re, expected) << i << j;
        EXPECT_EQ(m.At(i, j).im, -expected) << i << j;
      }
    // One point has one recorded line, even when its numbers are spread over several.
    EXPECT_EQ(b.rowLines.size(), 1u);
  }
}

// Refusals of 2.0 files: error number and the located error's line.
TEST(Touchstone2, RefusalsNameTheFileAndLine) {
  const std::string head = "[Version] 2.0\n# MHz S RI R 50\n[Number of Ports] 2\n";
  const std::string row = "1 11 -11 21 -21 12 -12 22 -22\n";
  struct Case {
    const char* what;
    std::string text;
    int error;
    const char* located;  // the start of the status line
  };
  // The line named is where the trouble shows: the keyword with the bad value, the [Network Data]
  // that comes too early, or the last data line when points are missing. The wrong count of noise
  // rows names only the file. A 2-port point has 1 + 2 * 4 = 9 numbers, and 1e305 in MHz would be
  // 1e311 Hz, beyond the range of a double.
  const Case cases[] = {
      {"mixed-mode data", head + "[Two-Port Data Order] 12_21\n[Mixed-Mode Order] D1,2 C1,2\n[Network Data]\n" + row,
       37, "blk.dat:5: error: mixed-mode"},
      {"a complex reference", head + "[Two-Port Data Order] 12_21\n[Reference] 50 (50+10j)\n[Network Data]\n" + row,
       37, "blk.dat:5: error: the reference `(50+10j)` is complex"},
      {"too few references", head + "[Two-Port Data Order] 12_21\n[Reference] 50\n[Network Data]\n" + row, 37,
       "blk.dat:5: error: [Reference] lists 1 resistances where the 2 ports"},
      {"no two-port order", head + "[Network Data]\n" + row, 37, "blk.dat:4: error: a 2-port 2.0 file must declare"},
      {"an unknown order", head + "[Two-Port Data Order] 11_22\n[Network Data]\n" + row, 37,
       "blk.dat:4: error: [Two-Port Data Order] is `11_22`"},
      {"a port count other than the type's", "[Version] 2.0\n# MHz S RI R 50\n[Number of Ports] 3\n", 21,
       "blk.dat:3: error: the file has 3 ports and $MAT reads it as S2P: write $MAT S3P"},
      {"fewer points than declared",
       head + "[Two-Port Data Order] 12_21\n[Number of Frequencies] 2\n[Network Data]\n" + row + "[End]\n", 21,
       "blk.dat:7: error: [Number of Frequencies] says 2 but the data hold 1 points"},
      {"noise rows other than declared",
       head + "[Two-Port Data Order] 12_21\n[Number of Noise Frequencies] 3\n[Network Data]\n" + row +
           "[Noise Data]\n1 1 0 0 50\n",
       21, "blk.dat: error: [Number of Noise Frequencies] says 3"},
      {"a point cut short", head + "[Two-Port Data Order] 12_21\n[Network Data]\n1 11 -11 21 -21\n[End]\n", 21,
       "blk.dat:6: error: the last point holds 5 numbers where 9"},
      {"no option line", "[Version] 2.0\n[Number of Ports] 2\n[Network Data]\n" + row, 36,
       "blk.dat:3: error: the file has no option line"},
      {"no reference at all", "[Version] 2.0\n# MHz S RI\n[Number of Ports] 2\n[Two-Port Data Order] 12_21\n"
                              "[Network Data]\n" + row,
       37, "blk.dat:2: error: the option line has no R and there is no [Reference]: add `R 50`"},
      {"frequencies not ascending",
       head + "[Two-Port Data Order] 12_21\n[Network Data]\n2 1 0 0 0 0 0 1 0\n1 1 0 0 0 0 0 1 0\n", 3,
       "blk.dat:7: error: frequency 1 is not above"},
      {"a frequency that overflows in hertz",
       head + "[Two-Port Data Order] 12_21\n[Network Data]\n1e305 1 0 0 0 0 0 1 0\n", 3,
       "blk.dat:6: error: frequency 1e+305"},
      {"data before [Network Data]", head + "[Two-Port Data Order] 12_21\n" + row, 3,
       "blk.dat:5: error: numbers before [Network Data]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::ostringstream info, status;
    Logs logs(info, status);
    MatRecType b = Block("S2P");
    b.file = "blk.dat";
    // The located message goes to the status log, so this call passes the logs; the error itself
    // carries only its number here.
    zeltest::ExpectFatal([&] { ReadTouchstone(b, Lines(c.text), &logs); }, c.error);
    // rfind with position 0 finds the text only at the very start, so this compares the beginning
    // and leaves the rest of the message free.
    EXPECT_EQ(status.str().rfind(c.located, 0), 0u) << status.str();
  }
}

TEST(Touchstone, OneXFilesNameTheLineAndTheFix) {
  // The option line without R: the fix in the located error, no line shown.
  std::ostringstream info, status;
  Logs logs(info, status);
  MatRecType b = Block("S1P");
  zeltest::ExpectFatal([&] { ReadTouchstone(b, Lines("! head\n# GHz S MA\n1 0.5 0\n"), &logs); }, 37, std::nullopt);
  // The whole status text is compared, so nothing else may be written to it. The remark line
  // counts, which makes the option line the second.
  EXPECT_EQ(status.str(), "blk.dat:2: error: the option line has no R: add `R 50` if the data are referred to 50 ohm\n");
}

TEST(Yri, RowsOfOneOrder) {
  MatRecType b = Block("YRI");
  ReadYri(b, FixtureLines("twoport.yri"));
  // A YRI block has no port count from its type. The order comes from the numbers in a row: 1 + 2
  // * n * n of them, so nine numbers give order 2.
  EXPECT_EQ(b.ports, 0);
  EXPECT_EQ(b.size, 2);
  EXPECT_EQ(b.rowsRead, 4);
  EXPECT_EQ(b.rawPoints.front().frequency, 1e6);
  EXPECT_EQ(b.rawPoints.front().At(2, 1).re, 0.02);
  EXPECT_EQ(b.rawPoints.front().At(1, 2).im, -0.012566370614359173);

  struct Case {
    const char* what;
    const char* text;
    int error;
    const char* shown;
  };
  // Two pairs make no square, and three values after the frequency make no whole pairs. The first
  // row fixes the order for those that follow, so a 2 by 2 row after a 1 by 1 row is refused even
  // though it is well formed.
  const Case cases[] = {
      {"orders differ", "1 1 0\n2 1 0 0 0 0 0 1 0\n", 21, "2 1 0 0 0 0 0 1 0  "},
      {"no square", "1 1 0 2 0\n", 21, "1 1 0 2 0  "},
      {"no whole pairs", "1 1 0 2\n", 21, "1 1 0 2  "},
      {"order 10", nullptr, 21, nullptr},
      {"not ascending", "2 1 0\n1 1 0\n", 3, "1 1 0  "},
      {"empty", "! nothing\n", 21, "$MAT YRI blk blk.dat"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string text = c.text ? c.text : "";
    if (!c.text) {
      text = "1";
      // A hundred pairs are the square of 10, so the row is refused for its order and not for its
      // shape.
      for (int k = 0; k < 100; ++k) text += " 1 0";
      text += "\n";
    }
    MatRecType y = Block("YRI");
    zeltest::ExpectFatal([&] { ReadYri(y, Lines(text)); }, c.error,
                         c.shown ? std::optional<std::string>(c.shown) : std::nullopt);
  }
}

}  // namespace
}  // namespace zel
