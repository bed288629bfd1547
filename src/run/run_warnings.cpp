#include "run/run_warnings.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <string>
#include <unordered_map>
#include <vector>

#include "circuit/diagnosis.h"
#include "circuit/expansions.h"
#include "input/places.h"
#include "input/reading_warnings.h"
#include "input/statement.h"

namespace zel {

namespace {

// The input file, when a generated line has no place of its own.
SourcePlace PlaceOrInput(RunContext& ctx, const std::string& line) {
  SourcePlace place = FindPlace(ctx.input, line);
  if (place.file.empty()) place = SourcePlace{ctx.inputName, 0};
  return place;
}

// True the first time a task (a probe copy counted apart) has points to warn of.
bool FirstSingularWarning(RunContext& ctx, const Task& task) {
  return ctx.input.warned
      .insert("singular points of task " + std::to_string(task.number) + "." + std::to_string(task.copyNumber))
      .second;
}

// The cause the warning of zero denominators gives: the floating nodes or
// the zero elements; else elements lost in rounding beside larger ones at
// the first such point (the circuit may have a finite answer there, which
// the elimination in doubles cannot reach); else a singular matrix.
std::string SingularPointsCause(const Circuit& circuit, const Task& task, const CofactorDef& den) {
  const std::string cause = SingularCause(circuit);
  if (!cause.empty()) return " (likely: " + cause + ")";
  for (std::size_t i = 0; i < den.results.size() && i < task.frequencies.size(); ++i) {
    if (den.results[i].re != 0.0 || den.results[i].im != 0.0) continue;
    const std::string swamped = SwampedCause(circuit, task.frequencies[i]);
    if (swamped.empty()) break;
    return " (likely: " + swamped +
           " in rounding: the matrix is singular in doubles and the elimination meets a pivot column of exactly 0, "
           "though the circuit may have a finite answer)";
  }
  return ": the circuit's matrix is singular at these points, or singular in rounding (a pivot column of the "
         "elimination cancels to exactly 0)";
}

}  // namespace

void WarnFloatingGroups(RunContext& ctx) {
  for (const FloatingGroup& g : FloatingGroups(ctx.circuit)) {
    WarnOnce(ctx.input, ctx.logs, PlaceOrInput(ctx, g.line),
             std::string(g.nodes.size() == 1 ? "node " : "nodes ") + NodeListText(g.nodes) +
                 (g.nodes.size() == 1 ? " has" : " have") +
                 " no path to node 0: the matrix is singular, and a transfer function over a cofactor that keeps "
                 "these rows prints 1e18");
  }
}

void WarnElementRemarks(RunContext& ctx) {
  const std::vector<ElementRemark> remarks = ElementRemarks(ctx.circuit);
  if (remarks.empty()) return;
  // The user's lines by their text, in order: a line written twice has two places.
  std::unordered_map<std::string, std::vector<std::size_t>> lines;
  for (std::size_t i = 0; i < ctx.input.elementLines.size() && i < ctx.input.elementPlaces.size(); ++i)
    lines[TrimmedLine(ctx.input.elementLines[i])].push_back(i);
  for (const ElementRemark& remark : remarks) {
    SourcePlace place;
    const auto it = lines.find(TrimmedLine(remark.line));
    if (it != lines.end() && remark.occurrence < it->second.size())
      place = ctx.input.elementPlaces[it->second[remark.occurrence]];
    if (place.file.empty()) place = PlaceOrInput(ctx, remark.line);
    WarnOnce(ctx.input, ctx.logs, place, remark.text);
  }
}

void WarnSingularPoints(RunContext& ctx, const Task& task) {
  if (task.cofactorDefs.size() < 2) return;
  const CofactorDef& den = *std::next(task.cofactorDefs.begin());
  std::size_t zero = 0, notFinite = 0;
  for (std::size_t i = 0; i < ctx.tfState.rect.size(); ++i) {
    const bool zeroDen = i < den.results.size() && den.results[i].re == 0.0 && den.results[i].im == 0.0;
    if (zeroDen) ++zero;
    else if (!std::isfinite(ctx.tfState.rect[i].first) || !std::isfinite(ctx.tfState.rect[i].second)) ++notFinite;
  }
  if (zero == 0 && notFinite == 0) return;
  if (!FirstSingularWarning(ctx, task)) return;  // once per task, whatever its parameter sets give
  const std::string* command = nullptr;
  for (const std::string& line : task.commands)
    if (command == nullptr && StatementLetters(line, 2) == "TF") command = &line;  // the first is computed
  const SourcePlace place = PlaceOrInput(ctx, command != nullptr ? *command : std::string());
  const std::string total = std::to_string(ctx.tfState.rect.size());
  std::string text;
  if (zero > 0) text = std::to_string(zero) + " of " + total + " points have a zero denominator (printed as 1e18)";
  if (notFinite > 0)
    text += (text.empty() ? "" : "; ") + std::to_string(notFinite) + " of " + total +
            " points have a value that is not finite (NAN or INF)";
  text += SingularPointsCause(ctx.circuit, task, den);
  WarnOnce(ctx.input, ctx.logs, place, "task " + std::to_string(task.number) + ": " + text);
}

void WarnNonFiniteCofactors(RunContext& ctx, const Task& task) {
  std::size_t count = 0, total = 0;
  const CofactorDef* first = nullptr;
  for (const CofactorDef& def : task.cofactorDefs) {
    for (const CofactorValue& v : def.results) {
      ++total;
      if (std::isfinite(v.re) && std::isfinite(v.im)) continue;
      ++count;
      if (first == nullptr) first = &def;
    }
  }
  if (first == nullptr || !FirstSingularWarning(ctx, task)) return;
  const SourcePlace place = PlaceOrInput(ctx, first->line);
  const std::string cause = SingularCause(ctx.circuit);
  WarnOnce(ctx.input, ctx.logs, place,
           "task " + std::to_string(task.number) + ": " + std::to_string(count) + " of " + std::to_string(total) +
               " cofactor values are not finite (NAN or INF)" + (cause.empty() ? "" : " (likely: " + cause + ")"));
}

void WarnNonFiniteSensitivities(RunContext& ctx, const Task& task, const std::vector<SensBlock>& blocks) {
  if (task.cofactorDefs.size() < 2) return;
  const CofactorDef& num = task.cofactorDefs.front();
  const CofactorDef& den = *std::next(task.cofactorDefs.begin());
  auto isZero = [](const CofactorDef& def, std::size_t i) {
    return i < def.results.size() && def.results[i].re == 0.0 && def.results[i].im == 0.0;
  };
  std::size_t values = 0, total = 0, points = 0, zeroNum = 0, zeroDen = 0;
  const std::size_t count = task.frequencies.size();
  for (std::size_t i = 0; i < count; ++i) {
    bool here = false;
    for (const SensBlock& block : blocks) {
      if (i >= block.values.size()) continue;
      ++total;
      if (std::isfinite(block.values[i].first) && std::isfinite(block.values[i].second)) continue;
      ++values;
      here = true;
    }
    if (!here) continue;
    ++points;
    if (isZero(den, i)) ++zeroDen;
    else if (isZero(num, i)) ++zeroNum;
  }
  if (values == 0) return;
  if (!ctx.input.warned.insert("sensitivities of task " + std::to_string(task.number) + "." +
                               std::to_string(task.copyNumber)).second)
    return;  // once per task, whatever its parameter sets give
  const std::string* command = nullptr;
  for (const std::string& line : task.commands) {
    const std::string letters = StatementLetters(line, 3);
    if (letters.size() == 3 && letters[0] == 'S' && letters[2] == 'N') command = &line;
  }
  if (command == nullptr)
    for (const std::string& line : task.commands)
      if (command == nullptr && StatementLetters(line, 2) == "TF") command = &line;
  std::string text = "task " + std::to_string(task.number) + ": " + std::to_string(values) + " of " +
                     std::to_string(total) + " sensitivity values (at " + std::to_string(points) + " of " +
                     std::to_string(count) + " points) are not finite (NAN or INF)";
  std::string cause;
  if (zeroNum > 0)
    cause = std::to_string(zeroNum) +
            (zeroNum == 1 ? " point has" : " points have") +
            " a transfer function of exactly 0 (its numerator cofactor is 0, or too small for the elimination in "
            "doubles), and a relative sensitivity (x/T) dT/dx divides by T";
  if (zeroDen > 0)
    cause += (cause.empty() ? "" : "; ") + std::to_string(zeroDen) +
             (zeroDen == 1 ? " point has" : " points have") + " a zero denominator (printed as 1e18)";
  if (zeroNum + zeroDen < points) {
    const std::string elements = SingularCause(ctx.circuit);
    cause += (cause.empty() ? "" : "; ") + (elements.empty() ? std::string("an element value or term that is not "
                                                                           "finite")
                                                             : elements);
  }
  WarnOnce(ctx.input, ctx.logs, PlaceOrInput(ctx, command != nullptr ? *command : std::string()),
           text + " (likely: " + cause + ")");
}

void WarnSwampingLines(RunContext& ctx, const Task& task) {
  for (const TRec& t : ctx.circuit.tList) {
    // Errors at the generated lists name the user's T line.
    for (const char* list : {"$VAR GTdiag.", "$VAR GTadiag."})
      RegisterGenerated(ctx.input, list + t.name + " CLIST", FindPlace(ctx.input, t.line));
  }
  for (const TRec& t : ctx.circuit.tList) {
    std::size_t count = 0;
    double first = 0.0;
    for (const double f : task.frequencies) {
      if (!SwampingSine(t, f)) continue;
      if (count++ == 0) first = f;
    }
    if (count == 0) continue;
    char at[32];
    std::snprintf(at, sizeof at, "%.9g", first);
    const SourcePlace place = PlaceOrInput(ctx, t.line);
    const std::string where = first == 0.0 ? std::string(" the line has no length in wavelengths: sin(theta) is 0")
                                           : std::string(" the line is a multiple of half a wavelength: sin(theta) "
                                                         "is within rounding of 0");
    WarnOnce(ctx.input, ctx.logs, place,
             t.name + ": at " + at + " Hz" + (count > 1 ? " (and " + std::to_string(count - 1) + " more points)" : "") +
                 where + ", its admittances swamp the rest of the matrix and the results there are not to be trusted");
  }
}

void WarnLibraryLines(RunContext& ctx) {
  for (const Library& library : ctx.libraries) {
    const Device& definition = library.definition;
    for (std::size_t i = 0; i < definition.lines.size(); ++i) {
      const std::string text = TrimmedLine(definition.lines[i]);
      if (text.empty() || text[0] == '*' || text[0] == '#') continue;
      const SourcePlace place{library.file, static_cast<int>(i + 1)};
      // Other lines are comments of the library; a SPICE device line (its
      // second word a node: a number or a port) is skipped all the same,
      // and its numbers are read by nothing.
      const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
      const std::size_t from = text.find_first_of(" \t");
      const std::size_t at = from == std::string::npos ? from : text.find_first_not_of(" \t", from);
      bool device = (letter == 'D' || letter == 'Q' || letter == 'J' || letter == 'M') && at != std::string::npos;
      if (device) {
        const std::string second = text.substr(at, text.find_first_of(" \t", at) - at);
        bool node = std::isdigit(static_cast<unsigned char>(second[0])) != 0;
        for (const LibraryPort& port : definition.ports) node = node || port.name == second;
        device = node;
      }
      if (!device) {
        WarnLiterals(ctx.input, ctx.logs, definition.lines[i], place);
        continue;
      }
      WarnOnce(ctx.input, ctx.logs, place,
               "'" + text.substr(0, 40) + "' is skipped: no element has the letter " + std::string(1, letter) +
                   " (diodes and transistors enter as their small-signal models of R, C and G elements)");
    }
  }
  const std::vector<std::string>& lines = ctx.input.expandedLines;
  for (std::size_t i = 0; i < lines.size() && i < ctx.input.expandedPlaces.size(); ++i)
    RegisterGenerated(ctx.input, lines[i], ctx.input.expandedPlaces[i]);
}

void RegisterProbePlaces(RunContext& ctx) {
  std::size_t d = 0;
  for (const PRec& probe : ctx.circuit.pList) {
    const std::size_t count =
        probe.probeKind == ProbeKind::kImpedance ? 1 : ctx.circuit.vList.size() + ctx.circuit.iList.size();
    const SourcePlace place = FindPlace(ctx.input, probe.line);
    for (std::size_t k = 0; k < count && d < ctx.probeDefinitions.size(); ++k, ++d)
      RegisterGenerated(ctx.input, ctx.probeDefinitions[d], place);
  }
}

}  // namespace zel
