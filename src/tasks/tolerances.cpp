/*
 * Reads the $TOL lines of a task and works out the tolerance of each element. ReadToleranceCommand
 * splits every such line into words, and ReadToleranceLine files them in one ToleranceCommand as
 * Monte Carlo settings, tolerances by kind or tolerances by name. ElementTolerances then walks the
 * circuit and applies kinds first and names second, so the two lists stay separate until that
 * point. Malformed words stop the run, while words without effect are collected as warnings for
 * the caller. The task's frequency points must be in place beforehand, since the limit on Monte
 * Carlo values depends on their number.
 */
#include "tasks/tolerances.h"

#include <cctype>
#include <cmath>
#include <limits>

#include "base/messages.h"
#include "circuit/element_walk.h"
#include "input/statement.h"

namespace zel {

namespace {

// The words of a line after its statement word, up to a "!" comment.
std::vector<std::string> WordsAfterStatement(const std::string& text) {
  std::vector<std::string> words;
  // FirstPrintable is 1-based and gives 0 for a blank line; the max turns both 0 and 1 into index
  // 0, so the subtraction cannot wrap.
  std::size_t p = static_cast<std::size_t>(std::max(FirstPrintable(text), 1)) - 1;
  auto blank = [&](std::size_t i) { return static_cast<unsigned char>(text[i]) <= ' '; };
  while (p < text.size() && !blank(p)) ++p;  // the statement word
  // The search for "!" starts behind the statement word. Without one, find gives npos and substr
  // keeps the whole line, so indexes into text hold for line as well.
  const std::string line = text.substr(0, text.find('!', p));
  while (p < line.size()) {
    while (p < line.size() && blank(p)) ++p;
    const std::size_t start = p;
    while (p < line.size() && !blank(p)) ++p;
    // Trailing blanks end the loop with p equal to start, which must not add an empty word.
    if (p > start) words.push_back(line.substr(start, p - start));
  }
  return words;
}

std::string Upper(const std::string& word) {
  std::string upper = word;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

// "1%" or "0.01": a relative tolerance, 0 <= t < 1; false otherwise.
bool ReadTolerance(const std::string& word, double& tolerance) {
  // "5%" becomes 5 / 100 = 0.05, but a bare "5" stays 5 and is refused, as is "100%", which gives
  // exactly 1. The output is written only on success.
  const bool percent = !word.empty() && word.back() == '%';
  double value = 0.0;
  if (!ConvertReal(percent ? word.substr(0, word.size() - 1) : word, value)) return false;
  if (percent) value /= 100.0;
  if (!std::isfinite(value) || value < 0.0 || value >= 1.0) return false;
  tolerance = value;
  return true;
}

// A whole number of decimal digits up to `most`; false otherwise.
bool ReadCount(const std::string& word, std::uint64_t most, std::uint64_t& count) {
  if (word.empty()) return false;
  std::uint64_t value = 0;
  for (char c : word) {
    if (c < '0' || c > '9') return false;
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, so value never overflows. With most = 255 and value = 25, the
    // digit 5 passes (250 / 10 = 25) and 6 fails (249 / 10 = 24). The subtraction is unsigned, so
    // most must not be smaller than a digit.
    if (value > (most - digit) / 10) return false;
    value = value * 10 + digit;
  }
  count = value;
  return true;
}

bool IsKindLetter(const std::string& upper) {
  return upper.size() == 1 && std::string("YGZRCL").find(upper[0]) != std::string::npos;
}

// Names are compared exactly, so the caller passes the word as typed and not its upper-cased form.
bool HasElementNamed(const Circuit& circuit, const std::string& name) {
  bool found = false;
  ElementWalk(circuit, [&](char, std::size_t, const auto& e) { found = found || e.name == name; });
  return found;
}

// GEN elements do not count, matching ElementTolerances, which gives them no entry.
bool HasElementOfKind(const Circuit& circuit, char letter) {
  bool found = false;
  ElementWalk(circuit, [&](char l, std::size_t, const auto& e) {
    found = found || (l == letter && e.kind != VariantKind::kGen);
  });
  return found;
}

// Sets the tolerance of `name` in `list` (a later word overrides).
void SetTolerance(std::vector<NamedTolerance>& list, const std::string& name, double tolerance,
                  const std::string& line) {
  for (NamedTolerance& t : list)
    if (t.name == name) {
      // Replaces the entry where it stands, so a name occurs once in the list, and its line is the
      // one that last set it.
      t = {name, tolerance, line};
      return;
    }
  list.push_back({name, tolerance, line});
}

// The word after word i, or error 3 naming what `keyword` needs.
const std::string& Argument(const std::vector<std::string>& words, std::size_t i, const std::string& line,
                            const std::string& what) {
  // Callers run this check before they quote words[i + 1] in their own messages, which keeps that
  // index in range. The returned reference lives as long as words.
  if (i + 1 >= words.size()) FatalErrorAtLine(3, line, "$TOL: \"" + words[i] + "\" needs " + what + " after it");
  return words[i + 1];
}

// Each branch that takes an argument advances i once more, so "R 1% R3 0.1%" is handled at i = 0
// and i = 2. Keywords are tested before kinds and names.
void ReadToleranceLine(const std::string& line, const Circuit& circuit, const DeckLimits& limits,
                       ToleranceCommand& command) {
  const std::vector<std::string> words = WordsAfterStatement(line);
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    const std::string upper = Upper(word);
    if (upper == "MC") {
      const std::string what = "a number of sets from 1 to " + std::to_string(limits.monteCarloSets);
      std::uint64_t sets = 0;
      // ReadCount accepts 0, which is a valid seed but no valid number of sets, hence the extra
      // test.
      if (!ReadCount(Argument(words, i, line, what), limits.monteCarloSets, sets) || sets == 0)
        FatalErrorAtLine(3, line, "$TOL: \"MC " + words[i + 1] + "\": MC needs " + what);
      command.sets = static_cast<std::size_t>(sets);
      command.setsLine = line;
      ++i;
    } else if (upper == "SEED") {
      const std::string what = "a whole number from 0 to " + std::to_string(std::numeric_limits<std::uint64_t>::max());
      if (!ReadCount(Argument(words, i, line, what), std::numeric_limits<std::uint64_t>::max(), command.seed))
        FatalErrorAtLine(3, line, "$TOL: \"SEED " + words[i + 1] + "\": SEED needs " + what);
      ++i;
    } else if (upper == "UNIFORM") {
      command.distribution = ToleranceDistribution::kUniform;
    } else if (upper == "GAUSS") {
      command.distribution = ToleranceDistribution::kGauss;
    } else {
      const bool kind = IsKindLetter(upper);
      if (!kind && !HasElementNamed(circuit, word))
        FatalErrorAtLine(3, line,
                         "$TOL: \"" + word +
                             "\" is no kind (Y, G, Z, R, C, L), element name or keyword (MC, SEED, UNIFORM, GAUSS)");
      const std::string what = "a tolerance (like 1% or 0.01, at least 0 and below 100%)";
      double tolerance = 0.0;
      if (!ReadTolerance(Argument(words, i, line, what), tolerance))
        FatalErrorAtLine(3, line, "$TOL: \"" + word + " " + words[i + 1] + "\": " + word + " needs " + what);
      // A kind the circuit lacks is only a warning, and its tolerance is stored all the same.
      if (kind && !HasElementOfKind(circuit, upper[0]))
        command.warnings.push_back({line, "$TOL: the circuit has no element of kind " + upper + " (GEN elements aside): \"" +
                                              word + " " + words[i + 1] + "\" gives no tolerance"});
      if (kind)
        SetTolerance(command.kinds, upper, tolerance, line);
      else
        SetTolerance(command.elements, word, tolerance, line);
      ++i;
    }
  }
}

}  // namespace

bool IsToleranceLine(const std::string& line) { return StatementLetters(line, 2) == "TO"; }

ToleranceCommand ReadToleranceCommand(const Task& task, const Circuit& circuit, const DeckLimits& limits) {
  ToleranceCommand command;
  for (const std::string& line : task.commands) {
    if (!IsToleranceLine(line)) continue;
    // An empty command.line later means that the task has no $TOL line.
    if (command.line.empty()) command.line = line;
    ReadToleranceLine(line, circuit, limits, command);
  }
  if (!command.line.empty()) {
    bool any = false;
    // Checked once all lines are read, since a later word may override an earlier tolerance with
    // 0.
    for (const ElementTolerance& e : ElementTolerances(command, circuit)) any = any || e.tolerance > 0.0;
    if (!any)
      command.warnings.push_back({command.line, "$TOL gives no element a tolerance above 0: the worst case is 0 and "
                                                "every Monte Carlo set is the nominal circuit"});
  }
  const std::size_t points = task.frequencies.size();
  // Dividing avoids an overflow of sets times points. With a limit of 1000 values and 300 points,
  // 1000 / 300 gives 3, so 3 sets pass and 4 are refused. The test for points above 0 also guards
  // the division.
  if (command.sets > 0 && points > 0 && command.sets > limits.monteCarloValues / points)
    FatalErrorAtLine(3, command.setsLine,
                     "$TOL: MC " + std::to_string(command.sets) + " sets of " + std::to_string(points) +
                         " points need more than the " + std::to_string(limits.monteCarloValues) +
                         " values a task may take");
  return command;
}

std::vector<ElementTolerance> ElementTolerances(const ToleranceCommand& command, const Circuit& circuit) {
  std::vector<ElementTolerance> tolerances;
  ElementWalk(circuit, [&](char letter, std::size_t index, const auto& e) {
    if (e.kind == VariantKind::kGen) return;
    double tolerance = 0.0;
    // The order of the two loops makes a name win over its kind: after "R 1% R3 0%", R3 gets 0 and
    // the other R elements 0.01.
    for (const NamedTolerance& t : command.kinds)
      if (t.name[0] == letter) tolerance = t.tolerance;
    for (const NamedTolerance& t : command.elements)
      if (t.name == e.name) tolerance = t.tolerance;
    // Elements with tolerance 0 are listed too. As GEN elements are skipped, use index, not the
    // position in this vector, to find the element in its list.
    tolerances.push_back({letter, index, e.name, tolerance});
  });
  return tolerances;
}

}  // namespace zel
