#include "tasks/value_list.h"

#include <gtest/gtest.h>

#include <sstream>

#include "input/line_store.h"
#include "base/messages.h"
#include "support/fatal.h"

namespace zel {
namespace {

using zeltest::ExpectFatal;

class ValueListTest : public ::testing::Test {
 protected:
  // The frequency points of a task made of `lines`.
  std::vector<double> Frequencies(const std::vector<std::string>& lines) {
    Task task;
    for (const std::string& l : lines) task.declarations.push_back(l + "  ");
    BuildFrequencies(task, input, logs);
    return task.frequencies;
  }
  // The list of a VAR statement followed by `more` lines; `consumed` gets
  // the number of continuation lines it took.
  ValueList Var(const std::string& stmt, const std::vector<std::string>& more = {}, int* consumed = nullptr) {
    std::list<std::string> lines{stmt + "  "};
    for (const std::string& l : more) lines.push_back(l + "  ");
    ValueList out;
    const LineIter last = ReadValueList(ListStatement::kVar, lines, lines.begin(), out, input, logs);
    if (consumed != nullptr) *consumed = static_cast<int>(std::distance(lines.cbegin(), last));
    return out;
  }
  static std::vector<double> Real(const ValueList& list) {
    std::vector<double> v;
    for (const ComplexItem& i : list.items) v.push_back(i.re);
    return v;
  }
  std::string Data(const std::string& name) { return std::string(ZEL_TEST_DATA) + "/tasks/" + name; }

  InputLines input;
  std::stringstream info, status;
  Logs logs{info, status};
};

TEST_F(ValueListTest, LogGivesNinePointsADecade) {
  const std::vector<double> points = Frequencies({"$FREQ LOG 1 100"});
  ASSERT_EQ(points.size(), 19u);
  EXPECT_EQ(points[0], 1.0);
  EXPECT_EQ(points[8], 9.0);
  EXPECT_EQ(points[9], 10.0);
  EXPECT_EQ(points[17], 90.0);
  EXPECT_EQ(points[18], 100.0);
  EXPECT_EQ(Frequencies({"$FREQ LOG 10 100k"}).size(), 37u);
  const std::vector<double> overshoot = Frequencies({"$FREQ LOG 10 950"});
  EXPECT_EQ(std::vector<double>(overshoot.end() - 2, overshoot.end()), (std::vector<double>{900, 1000}));
  EXPECT_EQ(Frequencies({"$FREQ LOG 100 10"}), std::vector<double>{100});
}

TEST_F(ValueListTest, LinByRepeatedAddition) {
  EXPECT_EQ(Frequencies({"$FREQ LIN 100 200 50"}), (std::vector<double>{100, 150, 200}));
  EXPECT_EQ(Frequencies({"$FREQ LIN 200 100 -50"}), std::vector<double>{200});
  EXPECT_EQ(Frequencies({"$FREQ LIN 1 2 0.25"}), (std::vector<double>{1, 1.25, 1.5, 1.75, 2}));
  EXPECT_EQ(Frequencies({"$FREQ LIN 0 1 0.4"}), (std::vector<double>{0, 0.4, 0.8, 1.2000000000000002}));
  EXPECT_EQ(Frequencies({"$FREQ LIN 5 5 0"}), std::vector<double>{5});
}

TEST_F(ValueListTest, ListsAndContinuationLines) {
  EXPECT_EQ(Frequencies({"$FREQ LIST 1k 2k", "3k 4k", "$TF x", "5k"}), (std::vector<double>{1e3, 2e3, 3e3, 4e3}));
  EXPECT_EQ(Frequencies({"$FREQ LIST", "1MEG 1meg"}), (std::vector<double>{1e6, 1e-3}));
  int consumed = 0;
  EXPECT_EQ(Real(Var("$VAR v LIST 1 2", {"3", "x 4", "5"}, &consumed)), (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(consumed, 1);  // the line "3"; "x 4" ends the list and stays
  EXPECT_EQ(Real(Var("$VAR v LIST 1", {"", "2"}, &consumed)), std::vector<double>{1});
  EXPECT_EQ(consumed, 0);  // a blank line ends the list
}

TEST_F(ValueListTest, SeveralStatementsAddUp) {
  EXPECT_EQ(Frequencies({"$FREQ LIST 5", "$FR LIN 1 2 1", "$freq list 7"}), (std::vector<double>{5, 1, 2, 7}));
}

TEST_F(ValueListTest, ComplexLists) {
  const ValueList list = Var("$VAR z CLIST 1 2", {"3 -4"});
  EXPECT_TRUE(list.isComplex);
  ASSERT_EQ(list.items.size(), 2u);
  EXPECT_EQ(list.items[1].re, 3.0);
  EXPECT_EQ(list.items[1].im, -4.0);
  EXPECT_FALSE(Var("$VAR z LIST 1 2").isComplex);
}

TEST_F(ValueListTest, DataFiles) {
  EXPECT_EQ(Frequencies({"$FREQ FILE " + Data("freq_points.dat")}), (std::vector<double>{1e3, 2e3, 3e3}));
  EXPECT_EQ(info.str(), "READING DATA :" + Data("freq_points.dat") + "\nCLOSING:" + Data("freq_points.dat") + "\n");
  // A first line without numbers is passed over like a failed read of the
  // statement line; a later line that begins with anything but a number ends
  // the list.
  EXPECT_EQ(Real(Var("$VAR v FILE " + Data("comment_first.dat"))), (std::vector<double>{1, 2}));
  EXPECT_EQ(Real(Var("$VAR v FILE " + Data("comment_after.dat"))), (std::vector<double>{1, 2}));
  const ValueList c = Var("$VAR z CFILE " + Data("complex_points.dat"));
  EXPECT_TRUE(c.isComplex);
  ASSERT_EQ(c.items.size(), 2u);
  EXPECT_EQ(c.items[1].im, -0.25);
}

TEST_F(ValueListTest, KeywordsAreFoundAnywhereInTheLine) {
  // "catalog" holds LOG: the line is a LOG list of the numbers after the first word.
  EXPECT_EQ(Frequencies({"$FREQ FILE 1 10 catalog"}).size(), 10u);
  // The VAR name comes first; its numbers start after the second word.
  EXPECT_EQ(Var("$VAR logic LIN 1 30 1").items.size(), 12u);  // "logic" holds LOG: LOG 1 30
  EXPECT_EQ(StatementName("$VAR  cmod LIST 1  "), "cmod");
}

TEST_F(ValueListTest, TrimForms) {
  auto trim = [&](const std::string& stmt) {
    std::list<std::string> lines{stmt + "  "};
    ValueList out;
    ReadValueList(ListStatement::kTrim, lines, lines.begin(), out, input, logs);
    return Real(out);
  };
  EXPECT_EQ(trim("$TRIM t LIN 1 3 1"), (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(trim("$TRIM t list 4 5"), (std::vector<double>{4, 5}));
  EXPECT_EQ(trim("$TRIM t LOG 1 2"), (std::vector<double>{1, 2}));
  EXPECT_EQ(trim("$TRIM t LX 1 2"), std::vector<double>{});  // L and another letter: empty
  ExpectFatal([&] { trim("$TRIM t XLIN 1 2 1"); }, 3);
  ExpectFatal([&] { trim("$TRIM t LIX 1 2 1"); }, 3);
}

TEST_F(ValueListTest, MalformedListsStopWithTheStatement) {
  const struct {
    const char* line;
    const char* why;
  } cases[] = {
      {"$FREQ LIN 100 200 -50", "a negative step towards a higher stop"},
      {"$FREQ LIN 200 100 50", "a positive step towards a lower stop"},
      {"$FREQ LIN 1 2 0", "a zero step would never end"},
      {"$FREQ LOG 0 10", "a start of zero would never end"},
      {"$FREQ LOG -1 10", "a negative start would never end"},
      {"$FREQ LOG 10", "a missing stop"},
      {"$FREQ LIST", "no number at all"},
      {"$FREQ POINTS 1 2", "no keyword"},
      {"$FREQ FILE", "no file name"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    ExpectFatal([&] { Frequencies({c.line}); }, 3, std::string(c.line) + "  ");
  }
  ExpectFatal([&] { Var("$VAR z CLIST 1 2 3"); }, 3, "$VAR z CLIST 1 2 3  ");
  ExpectFatal([&] { Var("$VAR z LIST 1e300T"); }, 3, "$VAR z LIST 1e300T  ");  // no number
  ExpectFatal([&] { Var("$VAR z CFILE " + Data("odd_count.dat")); }, 3);
  ExpectFatal([&] { Frequencies({"$FREQ FILE " + Data("missing.dat")}); }, 2);
}

TEST_F(ValueListTest, ListsThatNeverReachTheirStopAreRejected) {
  // Each of these appended points forever: a step too small to change the
  // point, a start or stop beyond the range of a double, a point that grows
  // past it. Every list form of every statement follows the same rule.
  const char* cases[] = {
      "$FREQ LIN 1 2 1e-300",          // 1 + 1e-300 == 1
      "$FREQ LIN 1k 2k 1f",
      "$FREQ LIN 1e20 2e20 1",         // 1e20 + 1 == 1e20
      "$FREQ LIN -1e308 1e308 1e308",  // the start less one step is -INF
      "$FREQ LIN 1 1e300T 1e300T",     // a stop of INF
      "$FREQ LOG 1e-320 1e300",        // the decade overflows before the stop
      "$FREQ LOG 1 1e300T",
  };
  for (const char* line : cases) {
    SCOPED_TRACE(line);
    ExpectFatal([&] { Frequencies({line}); }, 3, std::string(line) + "  ");
  }
  ExpectFatal([&] { Var("$VAR v LIN 1 2 1e-300"); }, 3, "$VAR v LIN 1 2 1e-300  ");
  std::list<std::string> trim{"$TRIM t LIN 1k 2k 1f  "};
  ValueList out;
  ExpectFatal([&] { ReadValueList(ListStatement::kTrim, trim, trim.begin(), out, input, logs); }, 3, trim.front());
}

TEST_F(ValueListTest, EdgesOfTheRuleStillGivePoints) {
  EXPECT_EQ(Frequencies({"$FREQ LIN 1e20 1e20 1"}), std::vector<double>{1e20});  // stop reached at once
  EXPECT_EQ(Frequencies({"$FREQ LIN 5 5 0"}), std::vector<double>{5});
  EXPECT_EQ(Frequencies({"$FREQ LIN 200 100 -1e-300"}), std::vector<double>{200});
  EXPECT_EQ(Frequencies({"$FREQ LIN 1e308 1e308 1e308"}), std::vector<double>{1e308});
  // Lists across the range of a double end at their stop, point by point finite.
  for (const char* line : {"$FREQ LOG 1e-300 1e8", "$FREQ LIN -1e308 1e308 1e307"}) {
    SCOPED_TRACE(line);
    const std::vector<double> points = Frequencies({line});
    ASSERT_GT(points.size(), 20u);
    EXPECT_LT(points.size(), 9u * 310);
    EXPECT_GE(points.back(), points.size() > 1000 ? 1e8 : 1e308);
  }
}

TEST_F(ValueListTest, ListsStopAtTheLimitOfEntries) {
  input.limits.listEntries = 10;
  EXPECT_EQ(Frequencies({"$FREQ LIN 1 10 1"}).size(), 10u);
  const struct {
    std::vector<std::string> lines;
    std::string shown;
  } cases[] = {
      {{"$FREQ LIN 1 11 1"}, "$FREQ LIN 1 11 1  "},
      {{"$FREQ LIN 1 1e12 1"}, "$FREQ LIN 1 1e12 1  "},  // 1e12 points
      {{"$FREQ LOG 1 1e3"}, "$FREQ LOG 1 1e3  "},
      {{"$FREQ LIST 1 2 3 4 5 6", "7 8 9 10 11"}, "$FREQ LIST 1 2 3 4 5 6  "},
      {{"$FREQ LIN 1 6 1", "$FREQ LIN 7 12 1"}, "$FREQ LIN 7 12 1  "},  // the points of a task add up
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    ExpectFatal([&] { Frequencies(c.lines); }, 3, c.shown);
  }
  ExpectFatal([&] { Var("$VAR v CLIST 1 1 2 2 3 3 4 4 5 5 6 6 7 7 8 8 9 9 10 10 11 11"); }, 3);
  input.limits = DeckLimits{};
  ExpectFatal([&] { Frequencies({"$FREQ LIN 1 1e12 1"}); }, 3, "$FREQ LIN 1 1e12 1  ");
  EXPECT_EQ(Frequencies({"$FREQ LIN 1 100k 1"}).size(), DeckLimits{}.listEntries);
}

}  // namespace
}  // namespace zel
