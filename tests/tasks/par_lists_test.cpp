/*
 * Checks the $PAR lists of a task, whose values are put into the circuit's PAR elements one set at
 * a time. SetupParLists reads the lists and applies the first set; each NextParSet then applies
 * the next one to all elements together and returns false when none is left. The other tests cover
 * mixed real and complex values, refused lists and the printed listing of the current values.
 */
#include "tasks/par_lists.h"

#include <gtest/gtest.h>

#include <sstream>

#include "circuit/element_parser.h"
#include "support/elements.h"
#include "input/line_store.h"
#include "support/fatal.h"

namespace zel {
namespace {

using zeltest::ExpectFatal;

class ParListsTest : public ::testing::Test {
 protected:
  void Circuit(const std::vector<std::string>& lines) { zeltest::ParseElements(circuit, lines); }
  Task MakeTask(const std::vector<std::string>& declarations) {
    Task t;
    // Stored lines end in two blanks, so the lines expected in the error tests end in them too.
    for (const std::string& l : declarations) t.declarations.push_back(l + "  ");
    return t;
  }
  // The method Circuit above hides the type of the same name inside this class, so the type has to
  // be qualified.
  zel::Circuit circuit;
  InputLines input;
  std::stringstream info, status;
  Logs logs{info, status};
};

TEST_F(ParListsTest, ListsAreSteppedTogether) {
  Circuit({"R1 1 0 PAR rp", "Y1 1 0 PAR yp", "C1 1 0 1n"});
  // The complex list runs on into the next declaration line and has three pairs, as many as the
  // real list has values.
  Task t = MakeTask({"$PAR rp LIST 1k 2k 3k", "$PAR yp CLIST 1 -1 2 -2", "3 -3"});
  SetupParLists(t, circuit, input, logs);
  std::vector<std::string> seen;
  // A do loop is needed because set 1 is already in the circuit after the setup.
  do {
    seen.push_back(std::to_string(t.parSetNumber) + ":" + std::to_string(circuit.rList[0].value) + "," +
                   std::to_string(circuit.yList[0].re) + "," + std::to_string(circuit.yList[0].im));
  } while (NextParSet(t, circuit));
  EXPECT_EQ(seen, (std::vector<std::string>{"1:1000.000000,1.000000,-1.000000", "2:2000.000000,2.000000,-2.000000",
                                            "3:3000.000000,3.000000,-3.000000"}));
}

TEST_F(ParListsTest, RealListOnComplexElementAndComplexOnReal) {
  Circuit({"Y1 1 0 PAR a", "R1 1 0 PAR b"});
  Task t = MakeTask({"$PAR a LIST 5", "$PAR b CLIST 7 8"});
  SetupParLists(t, circuit, input, logs);
  // A real value on a complex element sets the imaginary part to 0, and a complex value on a real
  // element keeps only its real part, 7 of "7 8".
  EXPECT_EQ(circuit.yList[0].re, 5.0);
  EXPECT_EQ(circuit.yList[0].im, 0.0);
  EXPECT_EQ(circuit.rList[0].value, 7.0);
  EXPECT_FALSE(NextParSet(t, circuit));
  EXPECT_EQ(t.parSetNumber, 1);
}

TEST_F(ParListsTest, TaskWithoutListsRunsOnce) {
  Circuit({"R1 1 0 1k"});
  Task t = MakeTask({"$FREQ LIST 1"});
  SetupParLists(t, circuit, input, logs);
  // Number 0 marks a task without lists; with lists the count starts at 1.
  EXPECT_EQ(t.parSetNumber, 0);
  EXPECT_FALSE(NextParSet(t, circuit));
}

TEST_F(ParListsTest, Errors) {
  Circuit({"R1 1 0 PAR rp"});
  Task unequal = MakeTask({"$PAR rp LIST 1 2 3", "$PAR other LIST 1 2 3 4"});
  // Error 33 reports both lines joined by "<>", the list of differing length first. Error 34 below
  // reports the element left without a list, not the list.
  ExpectFatal([&] { SetupParLists(unequal, circuit, input, logs); }, 33,
              "$PAR other LIST 1 2 3 4  <>$PAR rp LIST 1 2 3  ");
  Task unmatched = MakeTask({"$PAR rq LIST 1"});
  ExpectFatal([&] { SetupParLists(unmatched, circuit, input, logs); }, 34, "R1 1 0 PAR rp  ");
}

TEST_F(ParListsTest, ListsThatNeverEndAndTooManySets) {
  Circuit({"R1 1 0 PAR rs"});
  // Adding 1e-300 to 1 gives 1 again in double precision, so stepping would never reach 2.
  Task endless = MakeTask({"$PAR rs LIN 1 2 1e-300"});
  ExpectFatal([&] { SetupParLists(endless, circuit, input, logs); }, 3, "$PAR rs LIN 1 2 1e-300  ");
  // Every set is a whole computation of the task: the sets have a limit of their own.
  Task million = MakeTask({"$PAR rs LIN 1 1e6 1"});
  ExpectFatal([&] { SetupParLists(million, circuit, input, logs); }, 3, "$PAR rs LIN 1 1e6 1  ");
  input.limits.parameterSets = 3;
  Task three = MakeTask({"$PAR rs LIST 1 2 3"});
  SetupParLists(three, circuit, input, logs);
  EXPECT_EQ(three.parLists.front().values.items.size(), 3u);
  // Four values against three would also be unequal lists, but the limit of 3 sets is checked
  // first, so the error is 3 and not 33.
  Task four = MakeTask({"$PAR rs LIST 1 2 3", "$PAR other LIST 1 2 3 4"});
  ExpectFatal([&] { SetupParLists(four, circuit, input, logs); }, 3, "$PAR other LIST 1 2 3 4  ");
}

TEST_F(ParListsTest, Listing) {
  Circuit({"R1 1 0 PAR rp", "Z1 1 0 PAR zp", "R2 1 0 1k"});
  Task t = MakeTask({"$PAR rp LIST 1k", "$PAR zp CLIST 50 -25"});
  SetupParLists(t, circuit, input, logs);
  // The Z element is listed before the R element although R1 was parsed first, and R2 is left out
  // because it has a fixed value. The flag selects the notation with "%i*".
  EXPECT_EQ(ParListingLines(circuit, false),
            (std::vector<std::string>{"        Z1= 5.00000000000000E+0001 + i(-2.50000000000000E+0001)",
                                      "        R1= 1.00000000000000E+0003"}));
  EXPECT_EQ(ParListingLines(circuit, true),
            (std::vector<std::string>{"        Z1 =  5.00000000000000E+0001 + %i*(-2.50000000000000E+0001)",
                                      "        R1 =  1.00000000000000E+0003"}));
}

}  // namespace
}  // namespace zel
