// Listings and traces: the varying listing, the task listing and header,
// and lists on the null device.
#include "output/listings.h"

#include <gtest/gtest.h>

#include <sstream>

#include "support/test_support.h"

namespace zel {
namespace {

using zeltest::SplitLines;

class ListingTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(out.Create(dir.File("trace.out"))); }
  std::vector<std::string> Written() {
    out.Close(logs);
    return SplitLines(zeltest::ReadFile(dir.File("trace.out")));
  }
  static ValueList Values(std::vector<ComplexItem> items, bool complex = false) { return ValueList{complex, items}; }

  zeltest::TempDir dir;
  std::ostringstream info, status;
  Logs logs{info, status};
  MainOutput out;
  Task task;
};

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

TEST_F(ListingTest, TrimListsAloneGiveNoVaryingListing) {
  task.frequencies = {1e3};
  task.trims.push_back(TrimParameter{"t", "", Values({{1, 0}})});
  WriteVaryingListing(out, logs, task);
  EXPECT_EQ(info.str(), "");
  EXPECT_TRUE(Written().empty());
}

TEST_F(ListingTest, TaskListingAndHeader) {
  task.number = 1;
  task.parSetNumber = 3;
  task.copyNumber = 2;
  task.declarations = {"$FREQ LIST 1k  ", "$PAR p LIST 1 2 3  "};
  task.commands = {"$TRACE  ", "$RUN  "};
  WriteTaskListing(out, logs, task);
  WriteTaskTraceHeader(out, logs, task);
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
  EXPECT_EQ(Written(), expected);
  // The listing ends with a checkpoint of the output before its closing line.
  EXPECT_EQ(info.str(), "TRACING TASK\nCLOSING:" + dir.File("trace.out") + "\nCLOSING:" + dir.File("trace.out") + "\n");
}

TEST_F(ListingTest, ListsOnTheNullDeviceBecomeWarnings) {
  ASSERT_TRUE(out.Create("NUL"));
  task.declarations = {"$FREQ LIST 1k  "};
  task.commands = {};  // an empty list is announced too
  LibraryList libraries(1);
  libraries[0].definition.name = "BUF";
  libraries[0].copies.resize(2);
  WriteTaskTraceHeader(out, logs, task);
  WriteLibraryTrace(out, logs, {"$LIB buf.lib  "}, {"X1 1 0 BUF  "}, libraries, {"R1.X1 1 2 1k  "});
  const std::string warning = "WARRNING:RESULTS=NUL\n";
  EXPECT_EQ(info.str(), warning + warning +                             // commands, declarations
                            "LISTING LIB FILES\n" + warning +            // statements
                            "LISTING LIB CALLS\n" + warning +            // call lines
                            "LISTING LIB-DEF\n" + warning + warning + warning +  // definition, two copies
                            "LISTING DATA\n" + warning);                 // expanded lines
}

}  // namespace
}  // namespace zel
