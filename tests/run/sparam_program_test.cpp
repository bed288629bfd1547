// S-parameter blocks through the built zel: the example deck with its
// Touchstone file, the numbered errors of bad data files and statements,
// and the trace of the blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using zeltest::ReadFile;
using zeltest::RunResult;
using zeltest::SplitLines;

// Runs the built program on decks that read S-parameter data and compares its exit code, its
// status and info logs and its .out file with what is expected. Each run has a temporary directory
// as its working directory, so a deck names its data files without a path, and those files must be
// in place before the run starts. One test compares a whole output with a stored one, one walks a
// table of faulty inputs, and one counts the trace lines of a deck with two tasks.
TEST(SparamProgram, ExampleDeckWithItsTouchstoneFile) {
  zeltest::TempDir dir;
  for (const char* name : {"sparam_amp.in", "amp.s2p"})
    fs::copy(std::string(ZEL_EXAMPLES) + "/" + name, dir.File(name));
  // No output name is given, so the program derives it from the deck's name: sparam_amp.in gives
  // the sparam_amp.out read below.
  const RunResult r = zeltest::RunZel({"sparam_amp.in"}, dir.path());
  EXPECT_EQ(r.exitCode, 0) << r.status;
  const std::string info = r.info;
  // The file of both $MAT lines is read once.
  EXPECT_NE(info.find("READING DATA :amp.s2p\nCLOSING:amp.s2p\n"), std::string::npos);
  // A second reading would begin right after the first closing, and the two messages would then
  // stand next to each other as in this string.
  EXPECT_EQ(info.find("CLOSING:amp.s2p\nREADING DATA :amp.s2p"), std::string::npos);
  EXPECT_NE(info.find("CALCULATING COFFACTORS FOR 5 OF 5 DISCRETE FREQUENCY POINTS"), std::string::npos);
  // Golden output; ZEL_UPDATE_GOLDEN=1 rewrites it.
  const std::string expectedPath = std::string(ZEL_TEST_DATA) + "/sparam/sparam_amp.expected";
  // Date and time differ from run to run, so they are masked before the text is either stored or
  // compared; the stored file holds masked text as well.
  const std::string masked = zeltest::MaskDateTime(ReadFile(dir.File("sparam_amp.out")));
  // Only the variable's presence counts, not its value. In this mode nothing is compared, so a run
  // with it set says nothing about the output.
  if (std::getenv("ZEL_UPDATE_GOLDEN") != nullptr) {
    // Binary mode keeps the line ends as the program wrote them. The stream is a temporary, so the
    // file is flushed and closed at the end of this statement.
    std::ofstream(expectedPath, std::ios::binary) << masked;
  } else {
    EXPECT_EQ(masked, ReadFile(expectedPath));
  }
}

TEST(SparamProgram, BadDataFilesAndStatements) {
  const std::string circuit = "* block\nV1 2 0\nRS 2 1 50\nB1 1 0 blk\n$END\n";
  struct Case {
    const char* what;
    const char* tasks;
    const char* data;  // the file blk.s1p
    // The expected exit code, which also opens the last status line, written there with at least
    // two digits: 3 appears as "03:".
    int code;
    // The complete status log in order, not a selection of lines. Echoed deck and data lines end
    // in two blanks, which belong to the comparison.
    std::vector<std::string> status;
  };
  // The numbers in the messages follow from the data. A one-port row needs 1 + 2*1 = 3 numbers, so
  // `1 0 0 1 0` holds 5. In GHz, 1e300 becomes 1e309 Hz, above the largest double of about
  // 1.8e308. An S of -1 makes 1 + S exactly 0, so there is no inverse, and 1 in MHz is reported as
  // 1000000 Hz.
  const Case cases[] = {
      {"a type that is neither YRI nor S1P to S9P", "$MAT T1P blk blk.s1p\n$RUN\n", "# S R 50\n1 0 0\n", 20,
       {"deck.in:6: error: unknown $MAT type", "$MAT T1P blk blk.s1p  ", "20:UNKNOWN $MAT TYPE"}},
      {"no option line", "$MAT S1P blk blk.s1p\n$RUN\n", "1 0 0\n", 36, {"blk.s1p: error: the file has no option line: add one before the data, such as \"# GHZ S MA R 50\"",
        "36:NO_S_OPTION"}},
      {"Z parameters", "$MAT S1P blk blk.s1p\n$RUN\n", "# MHz Z MA R 50\n1 0 0\n", 37,
       {"blk.s1p:1: error: the option line names no S-parameters: only S-parameter files are read; convert the data "
        "to S (the line must say S, as in \"# GHZ S MA R 50\")",
        "37:TOUCHSTONE_FORMAT_ERROR"}},
      {"no reference resistance", "$MAT S1P blk blk.s1p\n$RUN\n", "# MHz S MA\n1 0 0\n", 37,
       {"blk.s1p:1: error: the option line has no R: add `R 50` if the data are referred to 50 ohm",
        "37:TOUCHSTONE_FORMAT_ERROR"}},
      {"a complex reference", "$MAT S1P blk blk.s1p\n$RUN\n", "# MHz S RI R (50+50j)\n1 0.5 0\n", 37,
       {"blk.s1p:1: error: the reference `(50+50j)` is complex: only real reference resistances are read; convert "
        "the data to a real reference such as `R 50`",
        "37:TOUCHSTONE_FORMAT_ERROR"}},
      {"a row of two entries", "$MAT S1P blk blk.s1p\n$RUN\n", "# MHz S MA R 50\n1 0 0 1 0\n", 21,
       {"blk.s1p:2: error: the row holds 5 numbers where S1P needs 3 (the frequency and 1 pair): give $MAT the "
        "file's port count, or mend the row",
        "1 0 0 1 0  ", "21:$MAT SIZE ERROR"}},
      {"no rows", "$MAT S1P blk blk.s1p\n$RUN\n", "# MHz S MA R 50\n! empty\n", 21,
       {"blk.s1p: error: the file holds no frequency rows", "$MAT S1P blk blk.s1p  ", "21:$MAT SIZE ERROR"}},
      {"a value that does not read", "$MAT S1P blk blk.s1p\n$RUN\n", "# MHz S MA R 50\n1 0.5 4x5\n", 3,
       {"blk.s1p:2: error: `4x5` does not read as a number", "1 0.5 4x5  ", "03:ERROR IN DATA FILE"}},
      {"descending frequencies", "$MAT S1P blk blk.s1p\n$RUN\n", "# MHz S MA R 50\n2 0.5 0\n1 0.5 0\n", 3,
       {"blk.s1p:3: error: frequency 1 is not above the previous row's 2: the rows must ascend in frequency",
        "1 0.5 0  ", "03:ERROR IN DATA FILE"}},
      {"a frequency beyond the range once in hertz", "$MAT S1P blk blk.s1p\n$RUN\n", "# GHz S RI R 50\n1e300 0.5 0\n",
       3,
       {"blk.s1p:2: error: frequency 1e+300 in the file's unit is beyond the range of a number in hertz",
        "1e300 0.5 0  ", "03:ERROR IN DATA FILE"}},
      {"a statement without its file", "$MAT S1P blk\n$RUN\n", "", 3, {"deck.in:6: error: $MAT reads `$MAT type block file`, as in $MAT S2P amp amp.s2p", "$MAT S1P blk  ",
        "03:ERROR IN DATA FILE"}},
      {"a file that cannot be opened", "$MAT S1P blk missing.s1p\n$RUN\n", "", 2,
       {"missing.s1p: error: cannot open the data file: no such file", "02:CANNOT OPEN DATA FILE"}},
      {"a short in the data", "$MAT S1P blk blk.s1p\n$RUN\n", "# MHz S RI R 50\n1 -1 0\n", 40,
       {"blk.s1p:2: error: I+S is singular at 1000000 Hz: these S-parameters have no admittance matrix (a port "
        "shorted?); check the data or leave the point out",
        "40:MATRIX_TOOLBOX_CANNOT_INVERT_ERROR"}},
      {"a zero reference resistance", "$MAT S1P blk blk.s1p\n$RUN\n", "# MHz S RI R 0\n1 0.5 0\n", 41,
       {"blk.s1p:2: error: the reference resistance is 0: give the file a positive R",
        "41:MATRIX_TOOLBOX_CONVERSION_ERROR"}},
      {"no $MAT for the B element", "$FREQ LIST 1k\n$RUN\n", "", 12,
       {"deck.in:4: error: B1 refers to the block blk, but no $MAT statement of task 1 reads it: add `$MAT S1P blk "
        "file`",
        "GMAT11.B1    1 0 1 0    VAR GMAT11.blk ", "12:NO MATCHING MODEL FOR VAR ELEMENT"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new directory for each case keeps the blk.s1p or deck.out of an earlier case from being
    // taken for this one's.
    zeltest::TempDir dir;
    dir.Write("deck.in", circuit + c.tasks);
    // An empty string means that no data file is written at all, which differs from writing an
    // empty one.
    if (*c.data != '\0') dir.Write("blk.s1p", c.data);
    const RunResult r = zeltest::RunZel({"deck.in"}, dir.path());
    EXPECT_EQ(r.exitCode, c.code);
    // Comparing whole lists makes an extra, missing or reordered line fail, not just a changed
    // one.
    EXPECT_EQ(SplitLines(r.status), c.status);
    // The input listing written before the error stays in the output.
    EXPECT_EQ(SplitLines(ReadFile(dir.File("deck.out"))).front(), "* block  ");
  }
}

// With $TRACE on and two tasks the block element lines and the matrices are
// written once, before the first task's listing, with every block of the
// deck (one per $MAT line) interpolated at the first task's points. On the
// null device the element lines become a warning; the matrices are no list.
TEST(SparamProgram, BlocksAreTracedOnceBeforeTheFirstTask) {
  zeltest::TempDir dir;
  for (const char* name : {"trace_block.s2p", "trace_load.yri"})
    fs::copy(std::string(ZEL_TEST_DATA) + "/golden/" + name, dir.File(name));
  // Only the first task has $TRACE, and the tasks differ in frequency, 2 MHz and 3 MHz. The counts
  // below can therefore show whose points the matrices use and that tracing goes on into the
  // second task.
  dir.Write("two.in",
            "V1 1 0\nRS 1 2 50\nB1 2 3 0 amp\nB2 3 0 load\n$END\n"
            "$TN first\n$FREQ LIST 2MEG\n$MAT S2P amp trace_block.s2p\n$MAT YRI load trace_load.yri\n"
            "$TF DL(1+0)(3+0)/DM(1+0)(1+0)\n$TRACE\n$RUN\n"
            "$TN second\n$FREQ LIST 3MEG\n$MAT S2P amp trace_block.s2p\n$MAT YRI load trace_load.yri\n"
            "$TF DL(1+0)(3+0)/DM(1+0)(1+0)\n$RUN\n");
  const RunResult r = zeltest::RunZel({"two.in"}, dir.path());
  ASSERT_EQ(r.exitCode, 0) << r.status;
  const auto out = SplitLines(ReadFile(dir.File("two.out")));
  // Counts lines equal to the whole text, so inner spacing and trailing blanks in the strings
  // below are significant.
  auto count = [&out](const std::string& line) { return std::count(out.begin(), out.end(), line); };
  EXPECT_EQ(count("****************** MAT-COMPONENTS ***********************"), 1);
  EXPECT_EQ(count("********************** MATRIXES *************************"), 1);
  EXPECT_EQ(count("******************** END OF MATRIXES ********************"), 1);
  EXPECT_EQ(count("************** TRACE_TASK [job^.CDEF_PT] ****************"), 2);
  EXPECT_EQ(count("amp TYPE=S2P"), 2);  // the $MAT lines of both tasks
  // Every block's interpolated points are the first task's: 2 MHz.
  EXPECT_EQ(count("****************** Y-MATRIX interpolated **********"), 4);
  // Two tasks with two $MAT lines each give four matrices of one point each. Were the second
  // task's blocks taken at their own 3 MHz, only two of these lines would be found.
  EXPECT_EQ(count("Freq =  2.0000000E+0006"), 4);
  EXPECT_EQ(count("amp[ 2, 1] = (-1.5000000E-0002) + j*(  0.0000000E+0000) "), 2);
  // A heading that is not found gives end(), which lies before no other position, so a missing
  // matrix section fails the order check too.
  const auto matrices = std::find(out.begin(), out.end(), "********************** MATRIXES *************************");
  const auto listing = std::find(out.begin(), out.end(), "****************** VARYING COMPONENTS *********************");
  EXPECT_LT(matrices, listing);
  EXPECT_NE(r.info.find("LISTING MAT COMP\nLISTING MATRIX\nTRACING TASK\n"), std::string::npos);

  const RunResult nul = zeltest::RunZel({"two.in", "NUL"}, dir.path());
  ASSERT_EQ(nul.exitCode, 0) << nul.status;
  const auto info = SplitLines(nul.info);
  // The block element lines; per task its declarations (listing), commands
  // and declarations (header).
  EXPECT_EQ(std::count(info.begin(), info.end(), "WARRNING:RESULTS=NUL"), 1 + 3 + 3);
  // The warning has to follow the element heading directly, and none may come between the matrix
  // heading and the task trace.
  EXPECT_NE(nul.info.find("LISTING MAT COMP\nWARRNING:RESULTS=NUL\nLISTING MATRIX\nTRACING TASK\n"),
            std::string::npos);
}

}  // namespace
