/*
 * Checks how cofactor definitions are read from text, how a $TF command is split into a quotient
 * of two of them, and how derivative definitions are paired up. Parsing appends to a CofactorList
 * and advances a running sequence number that the caller keeps, so consecutive calls share state.
 * The fixture reads a task's own declarations before its $TF command, which lets the tests see
 * that the command's numerator and denominator are placed ahead of them. Malformed input is
 * expected to end in fatal error 3.
 */
#include "tasks/cofactor_def.h"

#include <gtest/gtest.h>

#include <iterator>
#include <sstream>

#include "circuit/element_parser.h"
#include "support/fatal.h"
#include "tasks/task.h"

namespace zel {
namespace {

using zeltest::ExpectFatal;

// The groups of a definition as "(i+j)(k+l)" texts.
std::vector<std::string> Groups(const CofactorDef& d) {
  // The group arrays are used from index 1 up to and including groupCount.
  std::vector<std::string> g;
  for (int t = 1; t <= d.groupCount; ++t)
    g.push_back("(" + std::to_string(d.rowFrom[t]) + "+" + std::to_string(d.rowTo[t]) + ")(" +
                std::to_string(d.colFrom[t]) + "+" + std::to_string(d.colTo[t]) + ")");
  return g;
}

// Adds the two trailing blanks that stored lines carry, but passes the bare text as the line to
// report, which is why the error tests expect it without blanks.
CofactorDef Parse(const std::string& text) {
  CofactorList list;
  int last = 0;
  ParseCofactor(text + "  ", list, last, text);
  return list.back();
}

TEST(ParseCofactor, Definitions) {
  const struct {
    const char* text;
    const char* name;
    std::vector<std::string> groups;
  } cases[] = {
      {"$DL(1+0)(1+0)", "DL", {"(1+0)(1+0)"}},
      {"$DX(1+0)(2+0),(3+0)(3+0)", "DX", {"(1+0)(2+0)", "(3+0)(3+0)"}},
      {"$DX(1+0)(2+0) ,(3+0)(3+0)", "DX", {"(1+0)(2+0)"}},  // a blank before "," ends it
      {"$DN ( 2 + 0 ) ( 1 + 0 )", "DN ", {"(2+0)(1+0)"}},  // blanks inside groups are allowed
      {"$DFULL(0+0)(0+0)", "DFULL", {"(0+0)(0+0)"}},
      {"$DM(200+199)(12+0)", "DM", {"(200+199)(12+0)"}},
      {"$dx D1(3+0)(3+0)", "D1", {"(3+0)(3+0)"}},  // the name starts at the first upper-case D
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const CofactorDef d = Parse(c.text);
    EXPECT_EQ(d.name, c.name);
    EXPECT_EQ(Groups(d), c.groups);
    EXPECT_TRUE(d.results.empty());
  }
}

// The cases are, in order: no upper-case D to start the name, a minus instead of a plus, a missing
// number, an unclosed group, a row number one above the accepted 200, a column number of 256, and
// 1 + 201 = 202 groups in one definition.
TEST(ParseCofactor, Errors) {
  std::string tooMany = "$DX(1+0)(1+0)";
  for (int i = 0; i < 201; ++i) tooMany += ",(1+0)(1+0)";
  for (const std::string& text : {std::string("$dx(1+0)(1+0)"),
                                 std::string("$DX(1-0)(1+0)"), std::string("$DX(1+0)(+0)"),
                                 std::string("$DX(1+0)(1+0"), std::string("$DX(201+0)(1+0)"),
                                 std::string("$DX(1+0)(1+256)"), tooMany}) {
    SCOPED_TRACE(text.substr(0, 40));
    ExpectFatal([&] { Parse(text); }, 3, text);
  }
}

// Both lists share `last`. It is 2 when the third call comes, yet the empty second list starts
// again at 1, and the fourth call then continues from that 1.
TEST(ParseCofactor, SequenceNumbers) {
  CofactorList first, second;
  int last = 0;
  ParseCofactor("$DA(1+0)(1+0)  ", first, last, "");
  ParseCofactor("$DB(1+0)(1+0)  ", first, last, "");
  ParseCofactor("$DC(1+0)(1+0)  ", second, last, "");  // a list of its own starts at 1
  ParseCofactor("$DD(1+0)(1+0)  ", second, last, "");  // then follows the last one created
  EXPECT_EQ(first.front().sequence, 1);
  EXPECT_EQ(first.back().sequence, 2);
  EXPECT_EQ(second.front().sequence, 1);
  EXPECT_EQ(second.back().sequence, 2);
}

class TfCommandTest : public ::testing::Test {
 protected:
  // Builds a task with the command, a $RUN and one declared definition DOWN. That definition is
  // already in cofactorDefs, and `last` already advanced, before the $TF command is read.
  Task WithCommand(const std::string& command) {
    Task t;
    t.commands.push_back(command + "  ");
    t.commands.push_back("$RUN  ");
    t.declarations.push_back("$DOWN(1+0)(1+0)  ");
    ReadCofactorDeclarations(t, last);
    return t;
  }
  void Read(Task& t) { ReadTfCommand(t, tf, last, circuit, logs); }
  Circuit circuit;
  TfCommand tf;
  int last = 0;
  std::stringstream info, status;
  // Built from the two streams, so it has to be declared after them: members are initialised in
  // declaration order.
  Logs logs{info, status};
};

TEST_F(TfCommandTest, UnnamedForm) {
  Task t = WithCommand("$TF DL(2+0)(1+0)/DM(1+0)(1+0)");
  Read(t);
  EXPECT_EQ(tf.name, "");
  EXPECT_FALSE(tf.yForm);
  EXPECT_EQ(tf.numeratorText, "DL(2+0)(1+0)");
  EXPECT_EQ(tf.denominatorText, "DM(1+0)(1+0)");
  EXPECT_EQ(tf.numeratorGroups, "(2+0)(1+0)");
  EXPECT_EQ(tf.denominatorGroups, "(1+0)(1+0)");
  ASSERT_EQ(t.cofactorDefs.size(), 3u);
  auto it = t.cofactorDefs.begin();
  EXPECT_EQ(it->name, "DL");
  EXPECT_EQ(it->sequence, 1);
  // The increment moves `it` itself, so the sequence check on the next line looks at the same
  // definition, DM.
  EXPECT_EQ((++it)->name, "DM");
  EXPECT_EQ(it->sequence, 2);
  EXPECT_EQ((++it)->name, "DOWN");  // the task's own definitions follow
  // The two quotient texts also go to the front of the declarations, in the same order as the
  // definitions.
  EXPECT_EQ(t.declarations.front(), "DL(2+0)(1+0)");
  EXPECT_EQ(*std::next(t.declarations.begin()), "DM(1+0)(1+0)");
}

TEST_F(TfCommandTest, NamedForm) {
  Task t = WithCommand("$TF GAIN=DL(2+0)(1+0)/DM(1+0)(1+0)");
  Read(t);
  EXPECT_EQ(tf.name, "GAIN");
  // The second read reuses `tf`, so the name of the first command has to be replaced, not
  // extended.
  Task spaced = WithCommand("$TF Gain 2 = DL(2+0)(1+0)/DM(1+0)(1+0)");
  Read(spaced);
  EXPECT_EQ(tf.name, "Gain 2 ");  // blanks before "=" belong to the name
}

TEST_F(TfCommandTest, YForm) {
  Scanner sc;
  // The element named before "*" is looked up in the circuit, so it must be parsed first. Yother
  // below is not there and ends in the fatal error.
  ParseLineList(circuit, sc, {"Yload 2 0 1m  "});
  Task t = WithCommand("$TF Yload*DL(2+0)(1+0)/DM(1+0)(1+0)");
  Read(t);
  EXPECT_TRUE(tf.yForm);
  EXPECT_EQ(tf.yElement, "Yload");
  EXPECT_EQ(tf.name, "");
  Task missing = WithCommand("$TF Yother*DL(2+0)(1+0)/DM(1+0)(1+0)");
  ExpectFatal([&] { Read(missing); }, 3, "$TF Yother*DL(2+0)(1+0)/DM(1+0)(1+0)  ");
  EXPECT_EQ(status.str(), "Y0 NOT FOUND EITHER IN REGULAR OR VAR COMPONENTS\n");
}

TEST_F(TfCommandTest, OnlyTheFirstCommandCounts) {
  Task t = WithCommand("$TF DA(2+0)(1+0)/DB(1+0)(1+0)");
  // "$TFX" also begins with $TF and now stands first, so its DL and DM are used and the DA/DB
  // command behind it is ignored.
  t.commands.push_front("$TFX DL(3+0)(1+0)/DM(1+0)(1+0)  ");
  Read(t);
  EXPECT_EQ(tf.numeratorText, "DL(3+0)(1+0)");
}

TEST_F(TfCommandTest, Errors) {
  // Each command lacks one thing: the "=" after a name, the "*" after a Y element, the "/" between
  // the two definitions, or the upper-case D of the denominator or of the numerator.
  for (const char* command : {"$TF GAIN DL(2+0)(1+0)/DM(1+0)(1+0)", "$TF Yload DL(2+0)(1+0)/DM(1+0)(1+0)",
                              "$TF DL(2+0)(1+0) DM(1+0)(1+0)", "$TF DL(2+0)(1+0)/dm(1+0)(1+0)",
                              "$TF X=dl(2+0)(1+0)/DM(1+0)(1+0)"}) {
    SCOPED_TRACE(command);
    Task t = WithCommand(command);
    ExpectFatal([&] { Read(t); }, 3, std::string(command) + "  ");
  }
  // A task with no $TF command at all is refused with the same error number; the reported line is
  // left unchecked.
  Task none;
  none.commands.push_back("$RUN  ");
  ExpectFatal([&] { Read(none); }, 3);
}

}  // namespace
}  // namespace zel

namespace zel {
namespace {

// Derivative definitions are found by the element they were made for, not
// by where they stand in the list.
TEST(DerivativePairs, FoundByElementNotByPosition) {
  CofactorList defs;
  int sequence = 0;
  ParseCofactor("DN(1+0)(2+0)", defs, sequence, "DN(1+0)(2+0)");
  ParseCofactor("DD(1+0)(1+0)", defs, sequence, "DD(1+0)(1+0)");
  // The braces hold the element's list letter and its index in that list. Find uses this pair as
  // its key, not the name in the text, so C1 is looked up as ('C', 1) and R7 as ('R', 0).
  AppendDerivativePair(defs, DerivativeText("DL.", "C1", "(1+0)(2+0)", "(2+0)(2+0)"),
                       DerivativeText("DM.", "C1", "(1+0)(1+0)", "(2+0)(2+0)"), {'C', 1}, sequence);
  AppendDerivativePair(defs, DerivativeText("DL.", "R7", "(1+0)(2+0)", "(1+2)(1+2)"),
                       DerivativeText("DM.", "R7", "(1+0)(1+0)", "(1+2)(1+2)"), {'R', 0}, sequence);
  // Reversing the derivative definitions changes no pair.
  defs.splice(std::next(defs.begin(), 2), defs, std::prev(defs.end(), 2), defs.end());
  // The pair for R7 now stands ahead of the one for C1. The lookup is built after the move, so a
  // search by position would return them swapped.
  const DerivativePairs pairs(defs);
  const DerivativePairs::Pair c1 = pairs.Find('C', 1), r7 = pairs.Find('R', 0);
  ASSERT_TRUE(c1.Complete());
  ASSERT_TRUE(r7.Complete());
  EXPECT_EQ(c1.numerator->name, "DL.C1");
  EXPECT_EQ(c1.denominator->name, "DM.C1");
  EXPECT_EQ(r7.numerator->name, "DL.R7");
  EXPECT_EQ(r7.denominator->name, "DM.R7");
  EXPECT_FALSE(pairs.Find('C', 0).Complete());  // another element of the same list
  EXPECT_FALSE(pairs.Find('L', 1).Complete());  // the same place in another list
}

TEST(DerivativePairs, TextCutsPrefixAndNameTo35) {
  // The prefix takes 3 of the 35 characters, which leaves room for 32 of the 40; the groups are
  // joined after the cut and stay whole.
  const std::string name(40, 'x');
  EXPECT_EQ(DerivativeText("DL.", name, "(1+0)(2+0)", "(3+4)(3+4)"),
            "DL." + std::string(32, 'x') + "(1+0)(2+0),(3+4)(3+4)");
}

}  // namespace
}  // namespace zel
