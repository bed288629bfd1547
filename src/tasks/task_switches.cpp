#include "tasks/task_switches.h"

#include <string>

#include "base/messages.h"
#include "input/scanner.h"
#include "input/statement.h"

namespace zel {

namespace {

// One command as the switch rows see it.
struct SwitchCommand {
  const std::string& line;  // the command line
  std::string upper;        // the line upper-cased, for the keyword tests
  int key = 0;              // the position of the key letter (after the "$")
  bool Contains(const char* word) const { return upper.find(word) != std::string::npos; }
};

void SetFormat(RunSwitches& s, Task&, const SwitchCommand& c) {
  s.formatDb = c.Contains("DB");
  s.formatMp = c.Contains("MP");
  s.formatRi = c.Contains("RI");
  if (!s.formatDb && !s.formatMp && !s.formatRi) FatalErrorAtLine(25, c.line);
}

// The task's name: the rest of the line from its first printable character
// three places after the "$" on (nothing changes without one).
void SetTaskName(RunSwitches&, Task& task, const SwitchCommand& c) {
  Scanner sc;
  sc.SetLine(c.line);
  const int q = sc.SkipTo(kPrintableLo, kPrintableHi, c.key + 2);
  if (!sc.error) task.name = sc.Rest(q);
}

// A command whose key is `key` and, when `offset` is above 0, whose letter
// `offset` places after the key is `letter` runs `apply`. Every matching row
// runs, in table order.
struct SwitchRow {
  char key;
  int offset;
  char letter;
  void (*apply)(RunSwitches&, Task&, const SwitchCommand&);
  const char* what;
};

constexpr SwitchRow kSwitchRows[] = {
    {'F', 0, 0, SetFormat, "$FORMAT: the lines named (DB, MP, RI) and no others"},
    {'G', 0, 0, [](RunSwitches& s, Task&, const SwitchCommand&) { s.conv = true; }, "$G: a converter analysis"},
    {'G', 1, 'R', [](RunSwitches& s, Task&, const SwitchCommand&) { s.gs = false; }, "$GR: of the RCONV kind"},
    {'G', 1, 'S', [](RunSwitches& s, Task&, const SwitchCommand&) { s.gs = true; }, "$GS: of the SCONV kind"},
    {'H', 0, 0, [](RunSwitches& s, Task&, const SwitchCommand&) { s.h = true; }, "$H: converter distortion"},
    {'M', 1, 'C', [](RunSwitches& s, Task&, const SwitchCommand&) { s.mcad = true; }, "$MC: Mathcad data files"},
    {'M', 1, 'C', [](RunSwitches& s, Task&, const SwitchCommand& c) { s.val = c.Contains("VAL"); },
     "$MC: the parameter-value file when the line holds VAL"},
    {'R', 1, 'A', [](RunSwitches& s, Task&, const SwitchCommand&) { s.raw = true; }, "$RA: the raw file"},
    {'S', 2, 'N', [](RunSwitches& s, Task&, const SwitchCommand&) { s.sens = true; }, "$S?N: sensitivities"},
    {'T', 1, 'F', [](RunSwitches& s, Task&, const SwitchCommand&) { s.tf = true; }, "$TF: transfer functions"},
    {'T', 1, 'R', [](RunSwitches& s, Task&, const SwitchCommand&) { s.trace = true; }, "$TR: traces"},
    {'T', 1, 'N', SetTaskName, "$TN: the task's name"},
    {'T', 1, 'O', [](RunSwitches& s, Task&, const SwitchCommand&) { s.tol = true; }, "$TO: tolerances"},
};

}  // namespace

void ResetTaskSwitches(RunSwitches& s) {
  s.tf = false;
  s.sens = false;
  s.tol = false;
  s.conv = false;
  s.h = false;
}

void ReadTaskSwitches(RunSwitches& s, Task& task) {
  Scanner sc;
  for (const std::string& line : task.commands) {
    sc.SetLine(line);
    sc.error = false;
    const int p = sc.SkipTo(kPrintableLo, kPrintableHi, 1);
    if (sc.error) continue;
    const SwitchCommand command{line, UpperCase(line), p + 1};
    const char key = UpperAt(line, command.key);
    for (const SwitchRow& row : kSwitchRows)
      if (row.key == key && (row.offset == 0 || UpperAt(line, command.key + row.offset) == row.letter))
        row.apply(s, task, command);
  }
}

}  // namespace zel
