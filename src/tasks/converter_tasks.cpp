#include "tasks/converter_tasks.h"

#include <charconv>
#include <iterator>
#include <optional>

#include "base/messages.h"
#include "circuit/element_walk.h"
#include "input/scanner.h"
#include "input/statement.h"

namespace zel {

namespace {

// The task's first command "$GR" (kind 'R') or "$GS" (kind 'S'); none is error 3.
const std::string& ConverterCommand(const Task& task, char kind) {
  const std::string letters = std::string("G") + kind;
  for (const std::string& line : task.commands)
    if (StatementLetters(line, 2) == letters) return line;
  FatalError(3);
}

// A double as the shortest text that reads back as the same double.
std::string ExactText(double value) {
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

// The place after `current` and the `earlier` tasks that follow it; none
// when `current` is not in `tasks`.
std::optional<TaskList::iterator> PlaceAfter(TaskList& tasks, const Task& current, int earlier) {
  auto at = tasks.begin();
  while (at != tasks.end() && &*at != &current) ++at;
  if (at == tasks.end()) return std::nullopt;
  ++at;
  for (int k = 0; k < earlier && at != tasks.end(); ++k) ++at;
  return at;
}

// A follow-up task of `current`: numbered after it, its name, the values of
// its current parameter set, and the commands.
Task FollowUpTask(const Task& current, const std::string& tfCommand, const RunSwitches& switches) {
  Task next;
  next.number = current.number + 1;
  next.parSetNumber = current.parSetNumber;  // headed with the set it follows up
  next.name = current.name;
  next.declarations = ParSetDeclarations(current);
  next.commands = {tfCommand};
  if (switches.mcad) next.commands.push_back("$MCAD  ");
  if (switches.trace) next.commands.push_back("$TRACE  ");
  return next;
}

// The "$TF" command of the sensitivity follow-up and the passes 1 and 2:
// T = DY/D.
std::string GeneratorTfCommand(const ConverterFollowUp& f) { return "$TF DL" + f.yGroups + "/" + "DM(0+0)(0+0) "; }

// The "$TF" command of the third pass: the rows of the generator merged,
// the columns of the measured nodes merged, over D.
std::string MeasuredTfCommand(const ConverterFollowUp& f, const HarmonicCommand& ha) {
  return "$TF DL(" + std::to_string(f.yNode1) + "+" + std::to_string(f.yNode2) + ")(" +
         std::to_string(ha.plusNode) + "+" + std::to_string(ha.minusNode) + ")/DM(0+0)(0+0) ";
}

// RCONV: the first GEN element fixed at its solved values in `task` (a VAR
// list named after it, at the head of the task's VAR lists).
void FixGenerator(Task& task, const ConverterFollowUp& f) {
  if (f.sconv) return;
  VarModel& fixed = *task.varModels.emplace(task.varModels.begin());
  fixed.name = f.x.name;
  fixed.line = f.command;
  fixed.values.items.reserve(f.xValues.size());
  for (const double x : f.xValues) fixed.values.items.push_back({x, 0.0});
  task.fixedGenerator = f.x;
}

// The derivative pair of an element with merge group `merge` ("(a+b)(c+d)"),
// after the transfer function T = DY/D whose numerator groups are `yGroups`.
// They follow the transfer function's pair: their sequence numbers go on
// from 2.
void AddDerivativePair(Task& task, const std::string& name, const std::string& yGroups, const std::string& merge,
                       ElementTag element) {
  int sequence = 0;
  AppendDerivativePair(task.cofactorDefs, DerivativeText("DL.", name, yGroups, merge),
                       DerivativeText("DM.", name, "(0+0)(0+0)", merge), element, sequence);
  auto last = task.cofactorDefs.rbegin();
  last->sequence = static_cast<int>(task.cofactorDefs.size()) + 2;
  std::next(last)->sequence = static_cast<int>(task.cofactorDefs.size()) + 1;
}

// Sets the kind of the element `g` fixes (and, for a VAR element, its ref).
void SetGeneratorKind(Circuit& circuit, const FixedGenerator& g, VariantKind kind) {
  auto set = [&](auto& list) {
    if (g.index >= list.size()) return;
    list[g.index].kind = kind;
    if (kind == VariantKind::kVar) list[g.index].ref = g.name;
  };
  switch (g.letter) {
    case 'R': set(circuit.rList); break;
    case 'G': set(circuit.gList); break;
    case 'Y': set(circuit.yList); break;
    default: break;
  }
}

}  // namespace

RconvCommand ReadRconvCommand(const Task& task) {
  RconvCommand c;
  c.line = ConverterCommand(task, 'R');
  c.first = WordAfterStatement(c.line, 1);
  c.second = WordAfterStatement(c.line, 2);
  if (c.first.empty() || c.second.empty())
    FatalErrorAtLine(3, c.line, "$GR reads the names of two GEN elements: `$GR name1 name2`");
  return c;
}

SconvCommand ReadSconvCommand(const Task& task, int maxIterations) {
  SconvCommand c;
  c.line = ConverterCommand(task, 'S');
  const std::string& line = c.line;
  Scanner sc;
  sc.SetLine(line);
  PastWords(sc, 1);
  if (sc.error) FatalErrorAtLine(3, line, "$GS reads `$GS trim generator tolerance iterations`: the trim parameter's name is missing");
  c.trimName = CutName(sc.Text(sc.start, sc.end));
  bool named = false;
  for (const TrimParameter& trim : task.trims) named = named || trim.name == c.trimName;
  if (!named) FatalErrorAtLine(16, line);
  sc.start = sc.SkipTo(kPrintableLo, kPrintableHi, sc.end);
  sc.end = sc.SkipTo(kBlank, kBlank, sc.start);
  if (sc.error) FatalErrorAtLine(3, line, "$GS reads `$GS trim generator tolerance iterations`: the GEN element's name is missing");
  c.generator = sc.Text(sc.start, sc.end);
  sc.ReadReal();
  c.tolerance = sc.real;
  sc.ReadInt();
  c.iterationLimit = sc.integer;
  if (sc.error)
    FatalErrorAtLine(3, line, "$GS reads `$GS trim generator tolerance iterations`: the tolerance or the iteration limit does not read as a number");
  if (c.iterationLimit > maxIterations)
    FatalErrorAtLine(3, line, "the iteration limit " + std::to_string(c.iterationLimit) + " is above the most, " +
                                  std::to_string(maxIterations));
  return c;
}

HarmonicCommand ReadHarmonicCommand(const Task& task) {
  const std::string* shown = nullptr;
  for (const std::string& line : task.commands) {
    const std::string letters = StatementLetters(line, 2);
    if (letters == "HA") {
      HarmonicCommand ha;
      ha.line = line;
      Scanner sc;
      sc.SetLine(line);
      PastWords(sc, 0);
      sc.ReadInt();
      ha.harmonicCount = sc.integer;
      sc.ReadInt();
      ha.plusNode = sc.integer;
      sc.ReadInt();
      ha.minusNode = sc.integer;
      if (sc.error)
        FatalErrorAtLine(3, line, "$HA reads three whole numbers: `$HA harmonics node+ node-` (the harmonics to "
                                  "compute and the nodes the distortion is measured between)");
      return ha;
    }
    if (shown == nullptr && !letters.empty() && letters[0] == 'H') shown = &line;
  }
  if (shown != nullptr) FatalErrorAtLine(3, *shown);
  FatalError(3);
}

std::list<std::string> ParSetDeclarations(const Task& task) {
  std::list<std::string> lines;
  for (const ParList& par : task.parLists) {
    const ComplexItem& item = par.values.items[par.current];
    lines.push_back("$PAR " + par.name + (par.isComplex ? " CLIST " + ExactText(item.re) + " " + ExactText(item.im)
                                                          : " LIST " + ExactText(item.re)));
  }
  return lines;
}

Task* InsertSensitivityTask(TaskList& tasks, const Task& current, int earlier, const ConverterFollowUp& f,
                            const RunSwitches& switches) {
  const auto at = PlaceAfter(tasks, current, earlier);
  if (!at) return nullptr;
  Task& next = *tasks.insert(*at, FollowUpTask(current, GeneratorTfCommand(f), switches));
  next.commands.insert(std::next(next.commands.begin()), "$SENS  ");
  next.converterSensitivities = true;
  next.frequencies = current.frequencies;
  next.trims = current.trims;
  next.tunings = current.tunings;
  next.varModels = current.varModels;
  FixGenerator(next, f);
  return &next;
}

std::vector<double> HarmonicPoints(const std::vector<double>& fundamentals, int harmonicCount) {
  std::vector<double> points;
  if (harmonicCount <= 0) return points;
  points.reserve(fundamentals.size() * static_cast<std::size_t>(harmonicCount));
  for (const double f : fundamentals)
    for (int h = 1; h <= harmonicCount; ++h) points.push_back(static_cast<double>(h) * f);
  return points;
}

ValueList RepeatedValues(const ValueList& values, int harmonicCount) {
  ValueList repeated;
  repeated.isComplex = values.isComplex;
  if (harmonicCount <= 0) return repeated;
  repeated.items.reserve(values.items.size() * static_cast<std::size_t>(harmonicCount));
  for (const ComplexItem& item : values.items) repeated.items.insert(repeated.items.end(), harmonicCount, item);
  return repeated;
}

std::array<Task*, 3> InsertDistortionPasses(TaskList& tasks, const Task& current, int earlier,
                                            const ConverterFollowUp& f, const HarmonicCommand& ha,
                                            int perFundamental, const Circuit& circuit,
                                            const RunSwitches& switches) {
  const auto place = PlaceAfter(tasks, current, earlier);
  if (!place) return {};
  const auto at = *place;

  // First pass: the fundamentals, the solved values fixed.
  Task& first = *tasks.insert(at, FollowUpTask(current, GeneratorTfCommand(f), switches));
  first.frequencies = current.frequencies;
  first.trims = current.trims;
  first.tunings = current.tunings;
  first.varModels = current.varModels;
  if (f.sconv) {
    TunedElementWalk(circuit, [&](char letter, std::size_t index, const auto& e) {
      AddDerivativePair(first, e.name, f.yGroups, MergeGroups(e), {letter, index});
    });
  } else {
    FixGenerator(first, f);
    AddDerivativePair(first, f.x.name, f.yGroups, f.xGroups, {f.x.letter, f.x.index});
  }

  // Second pass: the harmonics, every per-point list repeated N times.
  Task& second = *tasks.insert(at, FollowUpTask(current, GeneratorTfCommand(f), switches));
  second.frequencies = HarmonicPoints(first.frequencies, perFundamental);
  for (const TrimParameter& trim : current.trims) {
    TrimParameter& repeated = second.trims.emplace_back(trim);
    repeated.values = RepeatedValues(trim.values, perFundamental);
  }
  for (const VarModel& model : first.varModels) {
    VarModel& repeated = second.varModels.emplace_back(model);
    repeated.values = RepeatedValues(model.values, perFundamental);
  }
  second.tunings = current.tunings;
  second.fixedGenerator = first.fixedGenerator;

  // Third pass: the measured voltage per unit generator current.
  Task& third = *tasks.insert(at, FollowUpTask(current, MeasuredTfCommand(f, ha), switches));
  third.frequencies = second.frequencies;
  third.varModels = second.varModels;
  third.trims = second.trims;
  third.tunings = second.tunings;
  third.fixedGenerator = first.fixedGenerator;
  return {&first, &second, &third};
}

void ApplyFixedGenerators(const TaskList& tasks, const Task& task, Circuit& circuit) {
  for (const Task& t : tasks)
    if (t.fixedGenerator.letter != 0) SetGeneratorKind(circuit, t.fixedGenerator, VariantKind::kGen);
  if (task.fixedGenerator.letter != 0) SetGeneratorKind(circuit, task.fixedGenerator, VariantKind::kVar);
}

}  // namespace zel
