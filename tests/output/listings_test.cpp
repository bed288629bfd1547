// Listings and traces: the varying listing, the task listing and header,
// the block element lines and the matrices, and lists on the null device.
#include "output/listings.h"

#include <gtest/gtest.h>

#include <sstream>

#include "support/test_support.h"

namespace zel {
namespace {

using zeltest::SplitLines;

// Each test gets a new fixture, so the output file and the log text start empty. A listing writes
// its lines to `out` and its announcements to `info`, and the tests check the two separately.
class ListingTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(out.Create(dir.File("trace.out"))); }
  // Closes the output before reading it, so call it after the last write of a test. Closing also
  // appends a CLOSING line to `info`, which is why most tests compare `info` first.
  std::vector<std::string> Written() {
    out.Close(logs);
    return SplitLines(zeltest::ReadFile(dir.File("trace.out")));
  }
  // Each item is a {real, imaginary} pair. `complex` sets whether the listing prints the imaginary
  // part: the same kind of item appears as one number for rv and as a + i(b) for yv.
  static ValueList Values(std::vector<ComplexItem> items, bool complex = false) { return ValueList{complex, items}; }

  // Declared first, so it is destroyed last, after `out`, which has a file in this directory.
  // `info` and `status` must likewise stay above `logs`, which is built on them.
  zeltest::TempDir dir;
  std::ostringstream info, status;
  Logs logs{info, status};
  MainOutput out;
  Task task;
};

// The lists have different lengths on purpose. The frequency count sets the number of points, and
// each list is read at the index of the point. With three frequencies, rv (two values) is NOT
// DEFINED at the third point and tu (one value) from the second on, while the fourth value of t is
// not printed.
TEST_F(ListingTest, VaryingComponentsAtEveryPoint) {
  task.number = 2;
  task.name = "filter  ";
  task.frequencies = {1e3, 2e3, 3e3};
  task.varModels.push_back(VarModel{"rv", "", false, Values({{100, 0}, {200, 0}})});
  task.varModels.push_back(VarModel{"yv", "", true, Values({{1, -2}, {3, 4}, {5, 6}}, true)});
  task.trims.push_back(TrimParameter{"t", "", Values({{0.5, 0}, {1, 0}, {1.5, 0}, {2, 0}})});
  task.tunings.push_back(TunDecl{"tu", "t", 0, 0, "", Values({{10, 0}})});
  WriteVaryingListing(out, logs, task);
  EXPECT_EQ(info.str(), "LISTING VARYING COMPONENTS\n");
  // OMEGA is 2 pi times the frequency: 1000 gives 6283.18530717959. The parameter set and copy
  // numbers were left unset, hence 2.0.0, and the trailing blanks of the task name are kept.
  const std::vector<std::string> expected = {
      "****************** VARYING COMPONENTS *********************",
      "TASK:2.0.0 filter  ",
      "FREQENCY= 1.00000000000000E+0003     OMEGA= 6.28318530717959E+0003",
      "rv= 1.00000000000000E+0002",
      "yv= 1.00000000000000E+0000 + i(-2.00000000000000E+0000)",
      "t= 5.00000000000000E-0001",
      "tu= 1.00000000000000E+0001",
      "FREQENCY= 2.00000000000000E+0003     OMEGA= 1.25663706143592E+0004",
      "rv= 2.00000000000000E+0002",
      "yv= 3.00000000000000E+0000 + i( 4.00000000000000E+0000)",
      "t= 1.00000000000000E+0000",
      "tu=NOT DEFINED",
      "FREQENCY= 3.00000000000000E+0003     OMEGA= 1.88495559215388E+0004",
      "rv=NOT DEFINED",
      "yv= 5.00000000000000E+0000 + i( 6.00000000000000E+0000)",
      "t= 1.50000000000000E+0000",
      "tu=NOT DEFINED",
      "******************* END OF VARYING COMPONENTS *************",
  };
  EXPECT_EQ(Written(), expected);
}

// A trim list is printed beside varying models, as in the test above, but does not start a listing
// by itself: neither the announcement nor the banner is written.
TEST_F(ListingTest, TrimListsAloneGiveNoVaryingListing) {
  task.frequencies = {1e3};
  task.trims.push_back(TrimParameter{"t", "", Values({{1, 0}})});
  WriteVaryingListing(out, logs, task);
  EXPECT_EQ(info.str(), "");
  EXPECT_TRUE(Written().empty());
}

// Both writers append to the same output, so their order here is the order of the expected lines.
// The three numbers appear as task, parameter set, copy, giving 1.3.2, and the empty name is shown
// as NO_NAME.
TEST_F(ListingTest, TaskListingAndHeader) {
  task.number = 1;
  task.parSetNumber = 3;
  task.copyNumber = 2;
  task.declarations = {"$FREQ LIST 1k  ", "$PAR p LIST 1 2 3  "};
  task.commands = {"$TRACE  ", "$RUN  "};
  WriteTaskListing(out, logs, task);
  WriteTaskTraceHeader(out, logs, task);
  // The first four lines come from the listing, which shows the declarations only. The rest is the
  // header, which puts the commands before the declarations.
  const std::vector<std::string> expected = {
      "************** TRACE_TASK [job^.CDEF_PT] ****************",
      "$FREQ LIST 1k  ",
      "$PAR p LIST 1 2 3  ",
      "*********************************************************",
      "******************************     ZEL 8_D     ******************************",
      "TASK:1.3.2 NO_NAME",
      "COMMANDS:",
      "$TRACE  ",
      "$RUN  ",
      "DECLARATIONS:",
      "$FREQ LIST 1k  ",
      "$PAR p LIST 1 2 3  ",
  };
  // This must run before the check of `info` below, because the close inside it gives the second
  // CLOSING line.
  EXPECT_EQ(Written(), expected);
  // The listing ends with a checkpoint of the output before its closing line.
  EXPECT_EQ(info.str(), "TRACING TASK\nCLOSING:" + dir.File("trace.out") + "\nCLOSING:" + dir.File("trace.out") + "\n");
}

// A matrix of order n at `f` whose entry (i, j) is (10 i + j) + j (-(10 i + j) / 100).
ComplexMatrix Numbered(double f, int n) {
  ComplexMatrix m;
  m.frequency = f;
  m.rows = n;
  m.columns = n;
  // Indices count from 1. Entry (2, 1) is 21 - j0.21 and entry (1, 2) is 12 - j0.12, so swapped
  // rows and columns show up in the output.
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) m.At(i, j) = {10.0 * i + j, -(10.0 * i + j) / 100.0};
  return m;
}

// The prepared lines go out unchanged between the two banner lines, with their inner spacing and
// trailing blanks.
TEST_F(ListingTest, BlockElementLines) {
  WriteBlockElementLines(out, logs, {"GMAT11.B1    2 0 2 0    VAR GMAT11.amp  "});
  EXPECT_EQ(info.str(), "LISTING MAT COMP\n");
  const std::vector<std::string> expected = {
      "****************** MAT-COMPONENTS ***********************",
      "GMAT11.B1    2 0 2 0    VAR GMAT11.amp  ",
      "*********************************************************",
  };
  EXPECT_EQ(Written(), expected);
}

TEST_F(ListingTest, MatricesOfATouchstoneAndAYriBlock) {
  // Sized once, so the references `amp` and `y` taken below stay valid while the blocks are
  // filled.
  MatBlockList blocks(3);
  MatRecType& amp = blocks[0];  // a 2-port Touchstone block: four entries a point
  amp.name = "amp";
  amp.ports = 2;
  amp.format = kFormatDb;
  amp.reference = 50.0;
  // The entries of the matrices are the same in all four lists, so the frequency alone tells which
  // list landed under which heading: 1e9 raw, 2e9 converted, 3e9 Y, 4e9 and 5e9 interpolated.
  amp.rawPoints = {Numbered(1e9, 2)};
  amp.convertedPoints = {Numbered(2e9, 2)};
  amp.yPoints = {Numbered(3e9, 2)};
  amp.taskPoints = {Numbered(4e9, 2), Numbered(5e9, 2)};
  MatRecType& y = blocks[1];  // a YRI block: admittances only
  y.name = "ynet";
  // Zero ports selects the form without TYPE, FORMAT and Rref lines. The raw point at 6.0 is set
  // to show that it is left out: only 7.0 and 8.0 are expected.
  y.ports = 0;
  y.rawPoints = {Numbered(6.0, 1)};
  y.yPoints = {Numbered(7.0, 1)};
  y.taskPoints = {Numbered(8.0, 1)};
  blocks[2].name = "odd";
  blocks[2].ports = 10;  // no such block: named as an error
  WriteMatrices(out, logs, blocks);
  EXPECT_EQ(info.str(), "LISTING MATRIX\n");
  // Builds the five lines of one 2-port point, row by row. `freq` is passed as text with the
  // leading blank that stands in the sign position.
  auto point = [](const char* freq, const std::string& label) {
    return std::vector<std::string>{
        std::string("Freq = ") + freq,
        label + "[ 1, 1] = ( 1.1000000E+0001) + j*( -1.1000000E-0001) ",
        label + "[ 1, 2] = ( 1.2000000E+0001) + j*( -1.2000000E-0001) ",
        label + "[ 2, 1] = ( 2.1000000E+0001) + j*( -2.1000000E-0001) ",
        label + "[ 2, 2] = ( 2.2000000E+0001) + j*( -2.2000000E-0001) ",
    };
  };
  std::vector<std::string> expected = {
      "*********************************************************",
      "********************** MATRIXES *************************",
      "*********************************************************",
      "***************************************************",
      "amp TYPE=S2P",
      "amp FORMAT=DB",
      "amp Rref= 5.0E+0001",
      "****************** SnP-MATRIX *********************",
  };
  auto append = [&expected](const std::vector<std::string>& lines) {
    expected.insert(expected.end(), lines.begin(), lines.end());
  };
  append(point(" 1.0000000E+0009", "amp"));
  expected.push_back("****************** S-MATRIX ***********************");
  append(point(" 2.0000000E+0009", "amp"));
  expected.push_back("****************** Y-MATRIX ***********************");
  append(point(" 3.0000000E+0009", "amp"));
  expected.push_back("****************** Y-MATRIX interpolated **********");
  append(point(" 4.0000000E+0009", "amp"));
  append(point(" 5.0000000E+0009", "amp"));
  // The first two star lines are the end of the amp block and the start of the ynet block. The
  // block with 10 ports gives only the error text, without its name, and the listing still reaches
  // its end banner.
  append({
      "***************************************************",
      "***************************************************",
      "****************** Y-MATRIX ***********************",
      "Freq =  7.0000000E+0000",
      "ynet[ 1, 1] = ( 1.1000000E+0001) + j*( -1.1000000E-0001) ",
      "****************** Y-MATRIX interpolated **********",
      "Freq =  8.0000000E+0000",
      "ynet[ 1, 1] = ( 1.1000000E+0001) + j*( -1.1000000E-0001) ",
      "***************************************************",
      "!!! ---- UNKNOWN_MAT_ERROR ------ !!!",
      "*********************************************************",
      "******************** END OF MATRIXES ********************",
      "*********************************************************",
  });
  EXPECT_EQ(Written(), expected);
}

// Nine ports is the largest order these tests accept as a block. Only the interpolated list is
// filled, yet the headings of the empty lists are still written.
TEST_F(ListingTest, MatrixLabelsCountToNine) {
  MatBlockList blocks(1);
  blocks[0].name = "m";
  blocks[0].ports = 9;
  blocks[0].format = kFormatRi;
  blocks[0].reference = 75.0;
  blocks[0].taskPoints = {Numbered(1.0, 9)};
  WriteMatrices(out, logs, blocks);
  const std::vector<std::string> lines = Written();
  // Opening banner 3, block start with its first heading 5, other headings 3, frequency 1, entries
  // 9 x 9 = 81, block end 1, closing banner 3. The first entry is therefore at 3 + 5 + 3 + 1 = 12.
  // An assertion is used because the indexing below would run past a shorter vector.
  ASSERT_EQ(lines.size(), 3u + 5u + 3u + 1u + 81u + 1u + 3u);
  EXPECT_EQ(lines[4], "m TYPE=S9P");
  EXPECT_EQ(lines[5], "m FORMAT=RI");
  EXPECT_EQ(lines[6], "m Rref= 7.5E+0001");
  EXPECT_EQ(lines[12], "m[ 1, 1] = ( 1.1000000E+0001) + j*( -1.1000000E-0001) ");
  // The column runs fastest, so row 2 starts nine lines after row 1, and (9, 9) is at offset 8 x 9
  // + 8 = 80.
  EXPECT_EQ(lines[12 + 9], "m[ 2, 1] = ( 2.1000000E+0001) + j*( -2.1000000E-0001) ");
  EXPECT_EQ(lines[12 + 80], "m[ 9, 9] = ( 9.9000000E+0001) + j*( -9.9000000E-0001) ");
}

TEST_F(ListingTest, ListsOnTheNullDeviceBecomeWarnings) {
  // Replaces the file opened by SetUp. On this device there is nothing to read back, so the test
  // looks at `info` alone.
  ASSERT_TRUE(out.Create("NUL"));
  task.declarations = {"$FREQ LIST 1k  "};
  task.commands = {};  // an empty list is announced too
  LibraryList libraries(1);
  libraries[0].definition.name = "BUF";
  libraries[0].copies.resize(2);
  WriteTaskTraceHeader(out, logs, task);
  // The arguments are the statements, the call lines, the libraries and the expanded lines, each
  // announced under its own heading. A library gives one warning for its definition and one for
  // each copy, here 1 + 2 = 3.
  WriteLibraryTrace(out, logs, {"$LIB buf.lib  "}, {"X1 1 0 BUF  "}, libraries, {"R1.X1 1 2 1k  "});
  WriteFirstPassLines(out, logs, {"lp.R1    7 2     1E-3"});
  WriteSecondPassLines(out, logs, {"GK.K1 1 0 2 0 1"});
  WriteBlockElementLines(out, logs, {"GMAT11.B1    2 0 2 0    VAR GMAT11.amp  "});
  MatBlockList blocks(1);
  blocks[0].ports = 0;
  WriteMatrices(out, logs, blocks);  // written directly, not a list
  const std::string warning = "WARRNING:RESULTS=NUL\n";
  // The order follows the calls above. The task header announces no heading of its own, so its two
  // warnings come first, and the matrices add a heading without a warning.
  EXPECT_EQ(info.str(), warning + warning +                             // commands, declarations
                            "LISTING LIB FILES\n" + warning +            // statements
                            "LISTING LIB CALLS\n" + warning +            // call lines
                            "LISTING LIB-DEF\n" + warning + warning + warning +  // definition, two copies
                            "LISTING DATA\n" + warning +                 // expanded lines
                            "LISTING EXTENDED COMP\n" + warning +        // first pass
                            "LISTING EXPANDED COMP\n" + warning +        // second pass
                            "LISTING MAT COMP\n" + warning +             // block element lines
                            "LISTING MATRIX\n");
}

}  // namespace
}  // namespace zel
