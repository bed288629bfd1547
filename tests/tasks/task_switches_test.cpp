/*
 * Checks how a task's command lines set the switches of a run and the task's name.
 * ReadTaskSwitches changes a RunSwitches that can outlive one task, so some tests reuse the same
 * object to show what an earlier task leaves behind. ResetTaskSwitches clears conv between tasks
 * but keeps gs.
 */
#include "tasks/task_switches.h"

#include <gtest/gtest.h>

#include "support/fatal.h"

namespace zel {
namespace {

Task WithCommands(const std::vector<std::string>& commands) {
  Task t;
  for (const std::string& c : commands) t.commands.push_back(c + "  ");
  return t;
}

TEST(ReadTaskSwitches, CommandsSetSwitches) {
  RunSwitches s;
  Task t = WithCommands({"$TF DL(1+0)(1+0)/DM(0+0)(0+0)", "$SENS", "$MCAD VAL", "$RAW", "$TRACE", "$HA",
                         "$GS trim y 1m 10", "$RUN"});
  ReadTaskSwitches(s, t);
  EXPECT_TRUE(s.tf && s.sens && s.mcad && s.val && s.raw && s.trace && s.h && s.conv && s.gs);
  // Without a $FORMAT command the defaults hold: mp and ri on, db off.
  EXPECT_FALSE(s.formatDb);
  EXPECT_TRUE(s.formatMp && s.formatRi);
}

TEST(ReadTaskSwitches, FormatChoosesTheLines) {
  // $FORMAT replaces the defaults instead of adding to them, so DB alone turns mp and ri off.
  // Blanks or a comma may separate the names.
  const struct {
    const char* command;
    bool db, mp, ri;
  } cases[] = {
      {"$FORMAT DB", true, false, false},
      {"$format db", true, false, false},
      {"$FORMAT MP RI", false, true, true},
      {"$FORMAT RI,DB", true, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    RunSwitches s;
    Task t = WithCommands({c.command});
    ReadTaskSwitches(s, t);
    EXPECT_EQ(s.formatDb, c.db);
    EXPECT_EQ(s.formatMp, c.mp);
    EXPECT_EQ(s.formatRi, c.ri);
  }
  RunSwitches s;
  Task t = WithCommands({"$FORMAT"});
  zeltest::ExpectFatal([&] { ReadTaskSwitches(s, t); }, 25, "$FORMAT  ");
}

TEST(ReadTaskSwitches, ConverterKindIsKeptAcrossTasks) {
  RunSwitches s;
  Task gs = WithCommands({"$GS t y 1m 5"});
  ReadTaskSwitches(s, gs);
  ResetTaskSwitches(s);
  EXPECT_FALSE(s.conv);
  Task gx = WithCommands({"$GX"});
  ReadTaskSwitches(s, gx);
  EXPECT_TRUE(s.conv);
  EXPECT_TRUE(s.gs);  // $GX leaves the kind of the previous task
  Task gr = WithCommands({"$gr a b"});
  ReadTaskSwitches(s, gr);
  EXPECT_FALSE(s.gs);
}

TEST(ReadTaskSwitches, TaskNameKeepsTheRestOfTheLine) {
  RunSwitches s;
  Task t = WithCommands({"$TN  Low pass"});
  ReadTaskSwitches(s, t);
  // Blanks before the name are dropped, but the two that WithCommands appended remain.
  EXPECT_EQ(t.name, "Low pass  ");
  Task blank = WithCommands({"$TN"});
  ReadTaskSwitches(s, blank);
  EXPECT_EQ(blank.name, "NO_NAME");
}

TEST(ReadTaskSwitches, McadWithoutValClearsVal) {
  RunSwitches s;
  Task first = WithCommands({"$MCAD VAL"});
  ReadTaskSwitches(s, first);
  // There is no reset between the two tasks, so the second $MCAD itself has to clear val.
  Task second = WithCommands({"$MCAD"});
  ReadTaskSwitches(s, second);
  EXPECT_TRUE(s.mcad);
  EXPECT_FALSE(s.val);
}

}  // namespace
}  // namespace zel
