/*
 * Checks how the lines after the circuit section are split into tasks: declarations and commands
 * go to separate lists in input order, and $RUN closes a task. Build passes plain strings through
 * Store into BuildTaskList, and Lines turns a resulting list into a vector that can be compared
 * with a literal. Failing inputs go through ExpectFatal with an error number and, where given, the
 * expected text. The last test calls ClassifyStatement directly on shortened keywords.
 */
#include "tasks/task_list.h"

#include <gtest/gtest.h>

#include "support/fatal.h"

namespace zel {
namespace {

using zeltest::ExpectFatal;

// The two blanks added here stay on the lines in the task lists, which is why the expected strings
// end in two blanks as well.
std::list<StoredLine> Store(const std::vector<std::string>& lines) {
  std::list<StoredLine> store;
  for (const std::string& l : lines) store.push_back(StoredLine{l + "  ", 0});
  return store;
}

TaskList Build(const std::vector<std::string>& lines) {
  TaskList tasks;
  BuildTaskList(tasks, Store(lines));
  return tasks;
}

std::vector<std::string> Lines(const std::list<std::string>& list) { return {list.begin(), list.end()}; }

TEST(TaskList, SortsDeclarationsAndCommands) {
  // R1 stands before $END, so it belongs to the circuit section and reaches neither list. The line
  // "2 3" has no keyword and follows $VAR into the declarations, while the comment and the blank
  // line are dropped.
  const TaskList tasks = Build({"R1 1 0 1k", "$END", "$FREQ LOG 10 100k", "$TF DL(1+0)(1+0)/DM(0+0)(0+0)",
                                "$DX(1+0)(1+0)", "$VAR v1 LIST 1", "2 3", "* comment", "", "$SENS", "$TN name",
                                "$TRIM t LIN 1 2 1", "$TRACE", "$TUN u t LIN 0 1", "$MAT S2P b f.s2p",
                                "$MCAD", "$MOD FQ m 1 1", "$PAR p LIST 1", "$LET R1 2k", "$RAW", "$GR a b",
                                "$HA", "$FORMAT DB", "$RUN"});
  ASSERT_EQ(tasks.size(), 1u);
  const Task& t = tasks.front();
  EXPECT_EQ(t.number, 1);
  // Building only files $TN among the commands, so the task still has its default name.
  EXPECT_EQ(t.name, "NO_NAME");
  EXPECT_EQ(Lines(t.declarations),
            (std::vector<std::string>{"$FREQ LOG 10 100k  ", "$DX(1+0)(1+0)  ", "$VAR v1 LIST 1  ", "2 3  ",
                                      "$TRIM t LIN 1 2 1  ", "$TUN u t LIN 0 1  ", "$MAT S2P b f.s2p  ",
                                      "$MOD FQ m 1 1  ", "$PAR p LIST 1  "}));
  EXPECT_EQ(Lines(t.commands),
            (std::vector<std::string>{"$TF DL(1+0)(1+0)/DM(0+0)(0+0)  ", "$SENS  ", "$TN name  ", "$TRACE  ",
                                      "$MCAD  ", "$LET R1 2k  ", "$RAW  ", "$GR a b  ", "$HA  ",
                                      "$FORMAT DB  ", "$RUN  "}));
}

TEST(TaskList, TasksAreNumberedAndTheLastNeedNotBeClosed) {
  const TaskList tasks = Build({"$end", "* c", "$freq list 1", "$run", "", "$FREQ LIST 2", "$RUN",
                                "$FREQ LIST 3"});
  ASSERT_EQ(tasks.size(), 3u);
  int n = 1;
  for (const Task& t : tasks) EXPECT_EQ(t.number, n++);
  // "$FREQ LIST 3" opens the third task, but no $RUN follows it.
  EXPECT_TRUE(tasks.back().commands.empty());
}

TEST(TaskList, IgnoredStatementsAndASecondEnd) {
  // An ignored "$" line still opens a task; a second end statement opens one
  // without commands.
  const TaskList tasks = Build({"$END", "$FX", "$MZ", "$SX", "$TRX", "$LX", "$RUN", "$END", "$QQ"});
  ASSERT_EQ(tasks.size(), 2u);
  EXPECT_TRUE(tasks.front().declarations.empty());
  EXPECT_EQ(Lines(tasks.front().commands), (std::vector<std::string>{"$RUN  "}));
  EXPECT_TRUE(tasks.back().commands.empty());
}

TEST(TaskList, CircuitSectionStatementsAreIgnored) {
  // With $END last, both $FREQ and $RUN lie in the circuit section, where $RUN closes nothing.
  const TaskList tasks = Build({"$FREQ LIST 1", "$RUN", "$END"});
  EXPECT_TRUE(tasks.empty());
}

TEST(TaskList, Errors) {
  // Input without $END gives error 9, even when it is empty. After $END, a line without "$" must
  // continue a list: "R1 1 2 1k" begins with a letter, and "1k 2k" has no declaration before it.
  ExpectFatal([] { Build({"R1 1 0 1k", "$RUN"}); }, 9);
  ExpectFatal([] { Build({}); }, 9);
  ExpectFatal([] { Build({"$END", "$FREQ LIST 1", "R1 1 2 1k"}); }, 3, "R1 1 2 1k  ");
  ExpectFatal([] { Build({"$END", "1k 2k", "$FREQ LIST 1"}); }, 3, "1k 2k  ");
}

TEST(TaskList, StatementTable) {
  // Keywords are recognised by their first letters in either case, so one letter can decide: $sen
  // is a command but $se is ignored, and $tra is a command but $tri a declaration.
  const struct {
    const char* text;
    StatementClass cls;
  } cases[] = {
      {"$E", StatementClass::kEnd},          {"$inc f", StatementClass::kCircuit},
      {"$Ix", StatementClass::kIgnored},     {"$LIB f", StatementClass::kCircuit},
      {"$d", StatementClass::kDeclaration},  {"$fo", StatementClass::kCommand},
      {"$fr", StatementClass::kDeclaration}, {"$g", StatementClass::kCommand},
      {"$h", StatementClass::kCommand},      {"$le", StatementClass::kCommand},
      {"$ma", StatementClass::kDeclaration}, {"$mc", StatementClass::kCommand},
      {"$mo", StatementClass::kDeclaration}, {"$p", StatementClass::kDeclaration},
      {"$ra", StatementClass::kCommand},     {"$ru", StatementClass::kRun},
      {"$sen", StatementClass::kCommand},    {"$se", StatementClass::kIgnored},
      {"$tf", StatementClass::kCommand},     {"$tn", StatementClass::kCommand},
      {"$tra", StatementClass::kCommand},    {"$tri", StatementClass::kDeclaration},
      {"$tu", StatementClass::kDeclaration}, {"$v", StatementClass::kDeclaration},
      {"$x", StatementClass::kIgnored},      {"$", StatementClass::kIgnored},
      {"$tol", StatementClass::kCommand},    {"$t", StatementClass::kIgnored},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ClassifyStatement(c.text, 1), c.cls);
  }
}

}  // namespace
}  // namespace zel
