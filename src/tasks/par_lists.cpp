/*
 * Runs a task's PAR lists in step: an element linked to a list takes the entry at that list's
 * current index. SetupParLists reads and checks the lists, links the elements and loads the first
 * set; NextParSet then moves on by one set per call until it returns false. Elements reach the
 * index through parLink, so the lists must stay in place in task.parLists once linked.
 * ParListingLines formats the values of the current set.
 */
#include "tasks/par_lists.h"

#include <algorithm>
#include <string>
#include <type_traits>
#include <unordered_set>

#include "base/messages.h"
#include "base/number_format.h"
#include "circuit/element_walk.h"
#include "input/line_store.h"
#include "input/places.h"
#include "input/statement.h"
#include "tasks/value_list.h"
#include "tasks/variants.h"

namespace zel {

namespace {

// "1 value", "3 values".
std::string Count(std::size_t n, const std::string& noun) {
  return std::to_string(n) + " " + noun + (n == 1 ? "" : "s");
}

bool IsParStatement(const std::string& line) { return StatementLetters(line, 1) == "P"; }

// No range check here: current must be below the item count. It no longer is once NextParSet has
// returned false, so the values have to be listed before that.
const ComplexItem& Current(const ParList& par) { return par.values.items[par.current]; }

// Loads the entry of the current set into every PAR element.
void LoadSet(Circuit& c) {
  ElementWalk(c, [](char, std::size_t, auto& e) {
    if (e.kind != VariantKind::kPar || e.parLink == nullptr) return;
    const ComplexItem& item = Current(*e.parLink);
    // Complex-valued elements have re and im, the others a single value; if constexpr discards the
    // branch whose members the type lacks.
    if constexpr (kComplexValued<std::remove_reference_t<decltype(e)>>) {
      e.re = item.re;
      e.im = e.parLink->isComplex ? item.im : 0.0;
    } else {
      e.value = item.re;
    }
  });
}

// Adds the task's points times its parameter sets to the run's count;
// error 3 beyond either limit.
void CountPoints(const Task& task, InputLines& input) {
  // A task computes once even with empty PAR lists.
  const std::size_t sets = task.parLists.empty() ? 1 : std::max<std::size_t>(1, task.parLists.front().values.items.size());
  const std::size_t points = task.frequencies.size();
  const DeckLimits& limits = input.limits;
  // Dividing the limit avoids a product that could overflow: with taskPoints 1000 and 3 sets, 1000
  // / 3 = 333, so 333 points pass (999) and 334 do not (1002). The product is formed only after
  // that test has bounded it. The min keeps the rest of the run's limit from going below zero.
  const bool tooMany = points > limits.taskPoints / sets ||
                       points * sets > limits.runPoints - std::min(input.pointsComputed, limits.runPoints);
  if (tooMany) {
    const std::string why = std::to_string(points) + " points times " + std::to_string(sets) +
                            " parameter sets go beyond the limit of " + std::to_string(limits.taskPoints) +
                            " for a task or " + std::to_string(limits.runPoints) + " for the run";
    if (!task.parLists.empty()) FatalErrorAtLine(3, task.parLists.front().line, why);
    for (const std::string& line : task.declarations)
      if (StatementLetters(line, 1) == "F") FatalErrorAtLine(3, line, why);
    FatalErrorAtLine(3, task.commands.empty() ? std::string() : task.commands.back(), why);
  }
  input.pointsComputed += points * sets;
}

}  // namespace

void SetupParLists(Task& task, Circuit& circuit, InputLines& input, Logs& logs) {
  task.parLists.clear();
  for (auto it = task.declarations.cbegin(); it != task.declarations.cend(); ++it) {
    if (!IsParStatement(*it)) continue;
    ParList& par = task.parLists.emplace_back();
    par.name = StatementName(*it);
    par.line = *it;
    // The loop's ++it follows, so the iterator returned must still be on the last declaration the
    // list used, not one past it.
    it = ReadValueList(ListStatement::kPar, task.declarations, it, par.values, input, logs);
    par.isComplex = par.values.isComplex;
    // Each entry is a whole computation of the task.
    if (par.values.items.size() > input.limits.parameterSets)
      FatalErrorAtLine(3, par.line,
                       "$PAR " + par.name + " has " + std::to_string(par.values.items.size()) + " values, more than the " +
                           std::to_string(input.limits.parameterSets) + " parameter sets a task may run");
  }
  for (const ParList& par : task.parLists) {
    const ParList& first = task.parLists.front();
    if (par.values.items.size() != first.values.items.size())
      throw FatalErrorException(33, par.line + "<>" + first.line)
          .WithPlaceLine(par.line)
          .WithReason("$PAR " + par.name + " has " + Count(par.values.items.size(), "value") + ", $PAR " +
                      first.name + " has " + Count(first.values.items.size(), "value") +
                      ": the PAR lists of a task run in step and need as many values each");
  }
  // Relies on the equal lengths checked above, as it takes the number of sets from the first list
  // alone.
  CountPoints(task, input);
  // Done even when the task has no list, so that a PAR element without its list still meets error
  // 34.
  ElementWalk(circuit, [&](char, std::size_t, auto& e) {
    if (e.kind == VariantKind::kPar) LinkByName(e, e.parLink, task.parLists, 34);
  });
  // A list no element refers to changes nothing: every set computes the same.
  const std::unordered_set<std::string> referred = ListsReferred(circuit, VariantKind::kPar);
  for (const ParList& par : task.parLists) {
    if (referred.count(par.name) == 0)
      WarnAtLine(input, logs, par.line,
                 "no element refers to $PAR " + par.name + " (an element takes it as `R1 1 2 PAR " + par.name +
                     "`): every parameter set computes the same circuit");
  }
  if (task.parLists.empty()) return;
  // A converter's follow-up task has one set, that of the set it follows up.
  if (task.parSetNumber == 0) task.parSetNumber = 1;
  for (ParList& par : task.parLists) par.current = 0;
  LoadSet(circuit);
}

// With three values, current goes from 0 to 1 and 2; the third call makes it 3 and returns false,
// leaving the elements and parSetNumber at the last set. Without lists the first call returns
// false.
bool NextParSet(Task& task, Circuit& circuit) {
  bool another = false;
  for (ParList& par : task.parLists) {
    ++par.current;
    if (par.current < par.values.items.size()) another = true;
  }
  if (!another) return false;
  LoadSet(circuit);
  ++task.parSetNumber;
  return true;
}

std::vector<std::string> ParListingLines(const Circuit& c, bool mathcad) {
  std::vector<std::string> lines;
  ElementWalk(c, [&](char, std::size_t, const auto& e) {
    if (e.kind != VariantKind::kPar || e.parLink == nullptr) return;
    const ParList& par = *e.parLink;
    const ComplexItem& item = Current(par);
    // The cut at 40 characters counts the eight blanks, so at most 32 characters of the name
    // remain.
    std::string line = ("        " + e.name).substr(0, 40) + (mathcad ? " = " : "=") + FormatE23(item.re);
    if (par.isComplex) line += (mathcad ? " + %i*(" : " + i(") + FormatE23(item.im) + ")";
    lines.push_back(line);
  });
  return lines;
}

}  // namespace zel
