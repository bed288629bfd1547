/*
 * Turns the stored lines after the end statement into tasks. BuildTaskList walks to the end
 * statement, then takes the lines in order: each $ line goes through ClassifyStatement, whose
 * answer decides whether its text joins the open task's declarations, its commands or neither. A
 * run statement closes the task, and the next $ line opens another. Positions in the line store
 * are counted alongside, so that a task keeps the span its lines came from. The two Refuse
 * functions pick a line of the deck as the error's place and throw.
 */
#include "tasks/task_list.h"

#include "input/places.h"
#include "input/statement.h"
#include "base/messages.h"

namespace zel {

// Looks at only as many letters as the decision needs: $D is settled by one, while $TRIM (T, R, I)
// is a declaration and $TRACE (T, R, A) a command. ReadTaskSwitches sees only lines classed as
// commands here, so a new row in its table has no effect until its letters give kCommand.
StatementClass ClassifyStatement(const std::string& text, int dollar) {
  const char a = UpperAt(text, dollar + 1);
  const char b = UpperAt(text, dollar + 2);
  const char c = UpperAt(text, dollar + 3);
  switch (a) {
    case 'E': return StatementClass::kEnd;
    case 'I':
      // INC counts anywhere in the line, not just right after the $.
      return UpperCase(text).find("INC") != std::string::npos ? StatementClass::kCircuit
                                                              : StatementClass::kIgnored;
    case 'D': return StatementClass::kDeclaration;
    case 'F':
      if (b == 'O') return StatementClass::kCommand;
      if (b == 'R') return StatementClass::kDeclaration;
      return StatementClass::kIgnored;
    case 'G':
    case 'H': return StatementClass::kCommand;
    case 'L':
      if (b == 'I') return StatementClass::kCircuit;
      if (b == 'E') return StatementClass::kCommand;
      return StatementClass::kIgnored;
    case 'M':
      if (b == 'A' || b == 'O') return StatementClass::kDeclaration;
      if (b == 'C' || b == 'E') return StatementClass::kCommand;  // $MCAD, $MEAS
      return StatementClass::kIgnored;
    case 'N': return b == 'P' ? StatementClass::kCommand : StatementClass::kIgnored;  // $NPORT
    case 'P':
    case 'V': return StatementClass::kDeclaration;
    case 'R':
      if (b == 'A') return StatementClass::kCommand;
      if (b == 'U') return StatementClass::kRun;
      return StatementClass::kIgnored;
    case 'S': return (b == 'E' && c == 'N') ? StatementClass::kCommand : StatementClass::kIgnored;
    case 'T':
      if (b == 'F' || b == 'N') return StatementClass::kCommand;
      if (b == 'O') return StatementClass::kCommand;  // $TOL
      if (b == 'U') return StatementClass::kDeclaration;
      if (b == 'R' && c == 'A') return StatementClass::kCommand;
      if (b == 'R' && c == 'I') return StatementClass::kDeclaration;
      return StatementClass::kIgnored;
    default: return StatementClass::kIgnored;
  }
}

namespace {

// Error 9 at the deck's last line that is not blank; a deck that looks like
// a SPICE netlist (a line beginning with ".") is pointed to --spice.
[[noreturn]] void RefuseMissingEnd(const std::list<StoredLine>& lineStore) {
  FatalErrorException error(9, std::nullopt);
  bool dotLine = false;
  const StoredLine* last = nullptr;
  for (const StoredLine& line : lineStore) {
    // Positions are 1-based and 0 means a blank line, hence the p - 1 for the string index.
    const int p = FirstPrintable(line.text, kVisibleHi);
    if (p == 0) continue;
    last = &line;
    if (line.text[p - 1] == '.') dotLine = true;
  }
  error.WithReason(dotLine ? "no $END statement: this looks like a SPICE netlist; run `zel --spice` on it"
                           : "no $END statement: the circuit's lines end with $END, and the tasks follow it");
  // A deck without a printable line leaves last null, and the error then goes out without a place.
  if (last != nullptr) error.WithPlaceLine(last->text);
  throw error;
}

}  // namespace

// Places the error at the first declaration, else the first command, else the opening line. The
// last case is a task made only of lines such as $XYZ, which leave both lists empty.
[[noreturn]] void RefuseEmptyFrequencies(const Task& task) {
  FatalErrorException error(35, std::nullopt);
  error.WithReason("task " + std::to_string(task.number) +
                   " has no frequency points: give it a $FREQ list (or a $MAT block, whose frequencies it takes)");
  const std::list<std::string>& lines = task.declarations.empty() ? task.commands : task.declarations;
  if (!lines.empty()) {
    error.WithPlaceLine(lines.front());
  } else if (!task.opening.empty()) {
    // Only lines the table skips: a "$" line after the last run statement opens a task all the same.
    error.WithPlaceLine(task.opening);
    error.WithReason("task " + std::to_string(task.number) + " has no statement the table reads, only '" +
                     TrimmedLine(task.opening).substr(0, 40) +
                     "', and no frequency points: a $ line after the last $RUN opens a further task; remove it");
  }
  throw error;
}

void BuildTaskList(TaskList& tasks, const std::list<StoredLine>& lineStore) {
  auto line = lineStore.begin();
  std::size_t position = 0;
  for (;; ++line, ++position) {
    // This test must stay ahead of the first use of line: the call throws, so end() is never
    // dereferenced.
    if (line == lineStore.end()) RefuseMissingEnd(lineStore);
    const int p = FirstPrintable(line->text);
    if (p != 0 && line->text[p - 1] == '$' && UpperAt(line->text, p + 1) == 'E') break;
  }
  // Both step past the end statement together; with $END at position 4, the first task line is
  // position 5.
  ++line;
  ++position;

  int counter = 1;
  bool newTask = true;
  for (; line != lineStore.end(); ++line, ++position) {
    const std::string& text = line->text;
    const int p = FirstPrintable(text, kVisibleHi);
    if (p == 0) continue;  // blank line
    const char first = text[p - 1];
    if (first == '$' && newTask) {
      Task& task = tasks.emplace_back();
      task.number = counter;
      task.firstStored = position;
      task.opening = text;
      newTask = false;
    }
    // The span is half-open. Comments and ignored statements extend it too, but a blank line does
    // so only once a later printable line follows.
    if (!tasks.empty()) tasks.back().endStored = position + 1;
    if (first == '$') {
      switch (ClassifyStatement(text, p)) {
        case StatementClass::kDeclaration: tasks.back().declarations.push_back(text); break;
        case StatementClass::kCommand: tasks.back().commands.push_back(text); break;
        case StatementClass::kRun:
          // The run line is kept as the task's last command. Only a flag is set for the next task,
          // so a deck that ends here gets no empty one.
          tasks.back().commands.push_back(text);
          ++counter;
          newTask = true;
          break;
        default: break;
      }
    } else if (first == '*') {
      continue;
    } else if (IsNumberStart(first)) {
      // A continuation line of a value list; before the first "$" line it
      // has no task to join.
      if (tasks.empty()) FatalErrorAtLine(3, text, "a line of numbers before the first statement of the tasks");
      // Kept in input order behind its statement, because ReadValueList looks for continuation
      // lines in the entries that follow the statement in this list.
      tasks.back().declarations.push_back(text);
    } else {
      FatalErrorAtLine(3, text,
                       "after $END only $ statements, comments (*) and lines of numbers may follow; element lines "
                       "belong before $END");
    }
  }
}

}  // namespace zel
