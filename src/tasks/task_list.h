// The task list: the lines after the end statement, grouped into tasks and
// sorted into declarations and commands by the table of "$" statements.
#pragma once

#include <list>
#include <string>

#include "input/line_store.h"
#include "input/scanner.h"
#include "tasks/task.h"

namespace zel {

// What a "$" statement is, from the letters after its "$" (either case).
enum class StatementClass {
  kEnd,          // $E: the end statement
  kCircuit,      // $INC, $LI: include and library statements
  kDeclaration,  // $D, $FR, $MA, $MO, $P, $TRI, $TU, $V
  kCommand,      // $FO, $G, $H, $LE, $MC, $RA, $SEN, $TF, $TN, $TRA
  kRun,          // $RU: a command that closes the task
  kIgnored,      // anything else
};

// Classifies the statement whose "$" is at 1-based position `dollar`.
StatementClass ClassifyStatement(const std::string& text, int dollar);

// Builds the task list from the lines after the end statement. Error 9
// without an end statement; error 3 (line shown) for a task line that
// begins with anything but "$", "*", a number, or for a number line that
// comes before any "$" line and so belongs to no task.
void BuildTaskList(TaskList& tasks, const std::list<StoredLine>& lineStore);

// Error 35 for a task without frequency points, placed at its first line.
[[noreturn]] void RefuseEmptyFrequencies(const Task& task);

}  // namespace zel
