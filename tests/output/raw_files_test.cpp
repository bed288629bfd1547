// Raw files: descriptors per task number and parameter set (probe copies
// share one), the layout of a file, the PAR text of the title, errors 42
// and 4.
#include "output/raw_files.h"

#include <gtest/gtest.h>

#include <limits>
#include <sstream>

#include "base/messages.h"
#include "support/elements.h"
#include "support/fatal.h"
#include "support/test_support.h"

namespace zel {
namespace {

using zeltest::ReadFile;
using zeltest::TempDir;

// Leaves the parameter set number at the default of Task, so two tasks with equal numbers made
// here belong to the same file.
Task MakeTask(int number, int copy, std::vector<double> frequencies) {
  Task task;
  task.number = number;
  task.copyNumber = copy;
  task.name = "probes";
  task.frequencies = std::move(frequencies);
  return task;
}

class RawFilesTest : public ::testing::Test {
 protected:
  // The base state for each test is an emptied RawFiles. The body runs after all members are
  // built, so raw can be used here although it is declared last.
  RawFilesTest() : logs(info, status) { raw.Reset(); }
  // The fixed date and time make the files comparable byte for byte. The name filter.out loses its
  // extension and the raw directory is put in front, which gives _r/filter.r1, _r/filter.r2 and so
  // on.
  void WriteAll() { raw.WriteAll(dir.File("filter.out"), "_r", "2024-01-02", "03:04:05", logs); }
  TempDir dir;
  // Must stay above logs: members are built in the order of their declaration, and logs is
  // constructed from both streams.
  std::stringstream info, status;
  Logs logs;
  Circuit circuit;
  RawFiles raw;
};

TEST_F(RawFilesTest, ProbeCopiesOfATaskShareOneFile) {
  // The two copies differ only in the copy number. Task 2 has another number and another count of
  // points, which is allowed because it starts a file of its own.
  const Task copy1 = MakeTask(1, 1, {1e3, 2e3});
  const Task copy2 = MakeTask(1, 2, {1e3, 2e3});
  const Task next = MakeTask(2, 0, {5.0});
  raw.AddTf(copy1, circuit, "Uout", {{0.5, -0.25}, {0.125, 0.0}});
  // Names no task: the vector goes to the file of the latest AddTf. The call therefore has to
  // stand between the two copies for S_Uout_R1 to become vector 2, after Uout and before Iin.
  raw.AddToCurrent("S_Uout_R1", {{1.0, 2.0}, {3.0, 4.0}});
  // 1e-300 needs all the digits of the wide exponent, and -0.0 has to keep its sign in the text.
  raw.AddTf(copy2, circuit, "Iin", {{-1.0, 1e-300}, {-0.0, 7.0}});
  raw.AddTf(next, circuit, "", {{2.0, 0.0}});  // an unnamed transfer function
  ASSERT_EQ(raw.files().size(), 2u);
  WriteAll();
  // The count of 4 variables includes the frequency, which is written as a complex number with a
  // zero imaginary part. Each point starts with its index before the frequency; the other vectors
  // follow on lines of their own, in the order in which they were added. A positive number has a
  // blank in the place of the sign.
  EXPECT_EQ(ReadFile(dir.File("_r/filter.r1")),
            "Title: Zel AC analysis results for Tasks = (1.0.* ):probes \n"
            "Date:2024-01-02 at 03:04:05\n"
            "Plotname: AC Analysis\n"
            "Flags: complex\n"
            "Option: sckt_naming=from_bottom_to_top\n"
            "No. Variables: 4\n"
            "No. Points: 2\n"
            "Variables:\n"
            "\t0\tfrequency\tfrequency\n"
            "\t1\tUout\tnotype\n"
            "\t2\tS_Uout_R1\tnotype\n"
            "\t3\tIin\tnotype\n"
            "Values:\n"
            "0\t 1.00000000000000E+0003, 0.00000000000000E+0000\n"
            "\t 5.00000000000000E-0001,-2.50000000000000E-0001\n"
            "\t 1.00000000000000E+0000, 2.00000000000000E+0000\n"
            "\t-1.00000000000000E+0000, 1.00000000000000E-0300\n"
            "1\t 2.00000000000000E+0003, 0.00000000000000E+0000\n"
            "\t 1.25000000000000E-0001, 0.00000000000000E+0000\n"
            "\t 3.00000000000000E+0000, 4.00000000000000E+0000\n"
            "\t-0.00000000000000E+0000, 7.00000000000000E+0000\n");
  // The empty name of the transfer function appears as TF, so that the variable line still has
  // three fields.
  EXPECT_EQ(ReadFile(dir.File("_r/filter.r2")),
            "Title: Zel AC analysis results for Tasks = (2.0.* ):probes \n"
            "Date:2024-01-02 at 03:04:05\n"
            "Plotname: AC Analysis\n"
            "Flags: complex\n"
            "Option: sckt_naming=from_bottom_to_top\n"
            "No. Variables: 2\n"
            "No. Points: 1\n"
            "Variables:\n"
            "\t0\tfrequency\tfrequency\n"
            "\t1\tTF\tnotype\n"
            "Values:\n"
            "0\t 5.00000000000000E+0000, 0.00000000000000E+0000\n"
            "\t 2.00000000000000E+0000, 0.00000000000000E+0000\n");
  // A file is closed before the next one is opened, and the files follow the order in which their
  // tasks were added.
  EXPECT_EQ(logs.InfoLines(), (std::vector<std::string>{
                                  "OPENING:" + dir.File("_r/filter.r1"),
                                  "CLOSING:" + dir.File("_r/filter.r1"),
                                  "OPENING:" + dir.File("_r/filter.r2"),
                                  "CLOSING:" + dir.File("_r/filter.r2"),
                              }));
}

TEST_F(RawFilesTest, NonFiniteValuesKeepTheCommaNextToTheNumber) {
  const Task task = MakeTask(1, 0, {1.0});
  const double inf = std::numeric_limits<double>::infinity();
  raw.AddTf(task, circuit, "H", {{-inf, std::numeric_limits<double>::quiet_NaN()}});
  WriteAll();
  const auto lines = zeltest::SplitLines(ReadFile(dir.File("_r/filter.r1")));
  // The last line holds the only value of H, since the frequency comes first. The texts are
  // shorter than a normal number, yet no padding may come between -INF and the comma; the blank
  // before NAN is the place of the sign.
  EXPECT_EQ(lines.back(), "\t-INF, NAN");
}

TEST_F(RawFilesTest, ACopyWithAnotherNumberOfPointsIsError42) {
  // The first copy fixes the file at two points; whatever is added to it later has to match.
  raw.AddTf(MakeTask(1, 1, {1e3, 2e3}), circuit, "a", {{1, 0}, {1, 0}});
  zeltest::ExpectFatal([&] { raw.AddTf(MakeTask(1, 2, {1e3}), circuit, "b", {{1, 0}}); }, 42);
  // No cofactor is defined here, so the error can come only from the three frequencies against the
  // two points of the file.
  Task cofactors = MakeTask(1, 3, {1e3, 2e3, 3e3});
  zeltest::ExpectFatal([&] { raw.AddCofactors(cofactors, circuit); }, 42);
}

TEST_F(RawFilesTest, CofactorsAddOneVectorEach) {
  Task task = MakeTask(3, 0, {1.0, 2.0});
  task.cofactorDefs.resize(3);
  const char* names[] = {"DFULL", "DN2", "DN12"};
  int i = 0;
  for (CofactorDef& def : task.cofactorDefs) {
    def.name = names[i];
    def.results = {{1.0 * i, 0.5}, {2.0 * i, -0.5}};
    // Pretends that an earlier reader has already taken one value. Reading on from there would
    // miss the first point, so AddCofactors has to start again at the head.
    def.readPosition = 1;
    ++i;
  }
  raw.AddCofactors(task, circuit);
  const RawFile& file = raw.files().front();
  EXPECT_EQ(file.variables, (std::vector<std::string>{"frequency", "DFULL", "DN2", "DN12"}));
  ASSERT_EQ(file.columns.size(), 4u);
  // Column 0 is the frequency, so column 3 is DN12, filled with i = 2: its second value is 2.0 * 2
  // = 4.0.
  EXPECT_EQ(file.columns[3][1].re, 4.0);  // read from the head of each list
  EXPECT_EQ(file.pointCount, 2);
  EXPECT_EQ(task.cofactorDefs.front().readPosition, 0u);
}

TEST_F(RawFilesTest, ParameterTextOfTheSet) {
  // Linked to Y1 below, this list makes its value print with both parts, while G1, given no link
  // here, prints a real number only.
  ParList complexList{"y", "", true, {}, 0};
  zeltest::ParseElements(circuit, {"Y1 1 0 PAR y", "Y2 1 0 1m", "G1 1 0 1 0 PAR g", "R1 1 0 PAR r",
                                   "C1 1 0 PAR c", "L1 1 0 1m"});
  // The PAR elements have no number in their lines, so the values are set directly. Y2 and L1
  // carry plain values and must be missing from the text.
  circuit.yList[0].re = 1e-3;
  circuit.yList[0].im = -5e-4;
  circuit.yList[0].parLink = &complexList;
  circuit.gList[0].re = 2e-3;
  circuit.rList[0].value = 2.2e3;
  circuit.cList[0].value = -1e-9;
  EXPECT_EQ(RawParameterText(circuit),
            "@PAR: Y1 = (1.0000000E-0003 + i(-5.0000000E-0004)) G1 = (2.0000000E-0003) R1 = (2.2000000E+0003) "
            "C1 = (-1.0000000E-0009) ");
  Task task = MakeTask(1, 0, {1.0});
  task.parSetNumber = 2;
  raw.AddTf(task, circuit, "H", {{1.0, 0.0}});
  // The text is stored with the file when AddTf creates it, not first built by WriteAll.
  EXPECT_EQ(raw.files().front().parameterText, RawParameterText(circuit));
  // Long texts are cut to 250 characters.
  for (int k = 0; k < 20; ++k) zeltest::ParseElements(circuit, {"Rlong" + std::to_string(k) + " 1 0 PAR r"});
  // The first four entries take 121 characters and each Rlong entry adds about 27, so the uncut
  // text would be well over 600.
  EXPECT_EQ(RawParameterText(circuit).size(), 250u);
}

TEST_F(RawFilesTest, AFileThatCannotBeCreatedIsError4) {
  raw.AddTf(MakeTask(1, 0, {1.0}), circuit, "H", {{1.0, 0.0}});
  // A plain file in the place of a parent directory makes creating plain/_r impossible whatever
  // rights the user has, which a write-protected directory would not do for root.
  dir.Write("plain", "x");
  zeltest::ExpectFatal([&] { raw.WriteAll(dir.File("filter.out"), "plain/_r", "d", "t", logs); }, 4);
}

}  // namespace
}  // namespace zel
