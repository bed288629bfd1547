#include "engine/distortion.h"

#include <algorithm>
#include <iterator>
#include <type_traits>

#include "base/messages.h"
#include "input/scanner.h"
#include "input/statement.h"

namespace zel {

namespace {

const ValuePair& At(const std::vector<ValuePair>& list, std::size_t i) {
  static const ValuePair kZero{};
  return i < list.size() ? list[i] : kZero;
}

// The "$TF" command of the passes 1 and 2: T = DY/D.
std::string GeneratorTfCommand(const GeneratorElement& y) { return "$TF DL" + y.groups + "/" + "DM(0+0)(0+0) "; }

// The "$TF" command of the third pass: the rows of the generator merged,
// the columns of the measured nodes merged, over D.
std::string MeasuredTfCommand(const GeneratorElement& y, const HarmonicCommand& ha) {
  return "$TF DL(" + std::to_string(y.node1) + "+" + std::to_string(y.node2) + ")(" + std::to_string(ha.plusNode) +
         "+" + std::to_string(ha.minusNode) + ")/DM(0+0)(0+0) ";
}

// A pass task of the converter task `current`: numbered after it, its
// name, the values of its current parameter set, and the commands.
Task PassTask(const Task& current, const std::string& tfCommand, const RunSwitches& switches) {
  Task pass;
  pass.number = current.number + 1;
  pass.parSetNumber = current.parSetNumber;  // headed with the set it follows up
  pass.name = current.name;
  pass.declarations = ParSetDeclarations(current);
  pass.commands = {tfCommand};
  if (switches.mcad) pass.commands.push_back("$MCAD  ");
  if (switches.trace) pass.commands.push_back("$TRACE  ");
  return pass;
}

// The derivative pair of an element with merge group `merge` ("(a+b)(c+d)"),
// after the transfer function T = DY/D whose numerator groups are `yGroups`.
// They follow the transfer function's pair: their sequence numbers go on
// from 2.
void AddDerivativePair(Task& task, const std::string& name, const std::string& yGroups, const std::string& merge) {
  for (const std::string& text : {(std::string("DL.") + name).substr(0, 35) + yGroups + "," + merge,
                                  (std::string("DM.") + name).substr(0, 35) + "(0+0)(0+0)," + merge}) {
    int sequence = 0;
    ParseCofactor(text, task.cofactorDefs, sequence, text);
    task.cofactorDefs.back().sequence = static_cast<int>(task.cofactorDefs.size()) + 2;
  }
}

std::string Group(int a, int b) { return "(" + std::to_string(a) + "+" + std::to_string(b) + ")"; }

// Visits the TUN elements of the Y, G, R, C and L lists, in this order,
// each with its merge group.
template <typename Visit>
void ForTunedElements(const Circuit& c, Visit&& visit) {
  auto walk = [&](char letter, const auto& list) {
    for (const auto& e : list) {
      if (e.kind != VariantKind::kTun) continue;
      if constexpr (std::is_same_v<std::decay_t<decltype(e)>, GRec>) {
        visit(letter, e, Group(e.node1, e.node2) + Group(e.node3, e.node4));
      } else {
        visit(letter, e, Group(e.node1, e.node2) + Group(e.node1, e.node2));
      }
    }
  };
  walk('Y', c.yList);
  walk('G', c.gList);
  walk('R', c.rList);
  walk('C', c.cList);
  walk('L', c.lList);
}

// The element of `list` whose kind field is `kind`, or null.
template <typename Rec>
const Rec* ByKindField(const std::deque<Rec>& list, const VariantKind* kind) {
  for (const Rec& e : list)
    if (&e.kind == kind) return &e;
  return nullptr;
}

// RCONV: s is the sensitivity of T1 to the first GEN element (now a VAR
// element), from the task's third and fourth definitions.
void ReferenceSensitivity(const Task& task, const Circuit& circuit, const DistortionAnalysis& a, TfState& tf,
                          DistortionResults& r) {
  const std::vector<double>& points = task.frequencies;
  r.referenceSens.assign(points.size(), ValuePair{});
  if (task.cofactorDefs.size() < 4) return;
  auto def = task.cofactorDefs.begin();
  const CofactorDef& num = *def++;
  const CofactorDef& den = *def++;
  const CofactorDef& p = *def++;
  const CofactorDef& q = *def;
  auto steps = [&](char letter, const auto* e) {
    if (e == nullptr) return;
    ElementTermOf(letter, *e, points, tf);
    ComputeSensitivity(points, false, p, q, num, den, tf);
    r.referenceSens = tf.sens;
  };
  switch (a.referenceLetter) {
    case 'Y': steps('Y', ByKindField(circuit.yList, a.referenceKind)); break;
    case 'G': steps('G', ByKindField(circuit.gList, a.referenceKind)); break;
    default: steps('R', ByKindField(circuit.rList, a.referenceKind)); break;
  }
}

// SCONV: s is the sensitivity of T1 to the trim parameter: the TUN elements
// take the definition pairs after the transfer function's in order, and
// those tuned by the task's first trim parameter add their share.
void TrimSensitivity(const Task& task, const Circuit& circuit, TfState& tf, DistortionResults& r) {
  const std::vector<double>& points = task.frequencies;
  r.referenceSens.assign(points.size(), ValuePair{});
  if (task.cofactorDefs.size() < 2 || task.trims.empty()) return;
  const TrimParameter& trim = task.trims.front();
  const CofactorDef& num = task.cofactorDefs.front();
  const CofactorDef& den = *std::next(task.cofactorDefs.begin());
  auto def = std::next(task.cofactorDefs.begin(), 2);
  ForTunedElements(circuit, [&](char letter, const auto& e, const std::string&) {
    if (def == task.cofactorDefs.end() || std::next(def) == task.cofactorDefs.end()) return;
    const CofactorDef& p = *def++;
    const CofactorDef& q = *def++;
    if (e.tunLink == nullptr || e.tunLink->trimName != trim.name) return;
    ElementTermOf(letter, e, points, tf);
    ComputeSensitivity(points, false, p, q, num, den, tf);
    AccumulateTrimSensitivity(r.referenceSens, tf.sens, trim.values, *e.tunLink);
  });
}

}  // namespace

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
      if (sc.error) FatalErrorAtLine(3, line);
      return ha;
    }
    if (shown == nullptr && !letters.empty() && letters[0] == 'H') shown = &line;
  }
  if (shown != nullptr) FatalErrorAtLine(3, *shown);
  FatalError(3);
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

void PrepareDistortion(TaskList& tasks, Task& current, ConverterState& conv, DistortionState& disto,
                       const RunSwitches& switches, bool sconv, bool sensitivityInserted, const Circuit& circuit,
                       std::size_t maxPoints, Logs& logs) {
  logs.PostInfo(sconv ? "PREPARING SCONV - GENERATIVE CONVERTER DISTORTION ANALYSIS"
                      : "PREPARING RCONV- GENERATIVE CONVERTER DISTORTION ANALYSIS");
  const HarmonicCommand ha = ReadHarmonicCommand(current);
  for (const int node : {ha.plusNode, ha.minusNode})
    if (node > circuit.highestNode) FatalErrorAtLine(3, ha.line);
  // With N = 0 the passes 2 and 3 still run at the fundamentals (a task
  // without points would end the run); no coefficient results either way.
  const int perFundamental = std::max(ha.harmonicCount, 1);
  if (current.frequencies.size() > maxPoints / static_cast<std::size_t>(perFundamental))
    FatalErrorAtLine(3, ha.line);

  // After the converter task and the follow-ups of its earlier parameter
  // sets; before this set's sensitivity follow-up.
  auto at = tasks.begin();
  while (at != tasks.end() && &*at != &current) ++at;
  if (at == tasks.end()) return;
  ++at;
  const int earlier = conv.followUps - (sensitivityInserted ? 1 : 0);
  for (int k = 0; k < earlier && at != tasks.end(); ++k) ++at;

  // First pass: the fundamentals, the solved values fixed.
  Task& first = *tasks.insert(at, PassTask(current, GeneratorTfCommand(conv.y), switches));
  first.frequencies = current.frequencies;
  first.trims = current.trims;
  first.tunings = current.tunings;
  first.varModels = current.varModels;
  if (sconv) {
    ForTunedElements(circuit, [&](char, const auto& e, const std::string& merge) {
      AddDerivativePair(first, e.name, conv.y.groups, merge);
    });
  } else {
    VarModel& fixed = *first.varModels.emplace(first.varModels.begin());
    fixed.name = conv.x.name;
    fixed.line = conv.command;
    fixed.values.items.reserve(conv.rconvResults.size());
    for (const ValuePair& r : conv.rconvResults)
      fixed.values.items.push_back({conv.x.reciprocal ? 1 / r.first : r.first, 0.0});
    *conv.x.ref = conv.x.name;
    AddDerivativePair(first, conv.x.name, conv.y.groups, conv.x.groups);
  }

  // Second pass: the harmonics, every per-point list repeated N times.
  Task& second = *tasks.insert(at, PassTask(current, GeneratorTfCommand(conv.y), switches));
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

  // Third pass: the measured voltage per unit generator current.
  Task& third = *tasks.insert(at, PassTask(current, MeasuredTfCommand(conv.y, ha), switches));
  third.frequencies = second.frequencies;
  third.varModels = second.varModels;
  third.trims = second.trims;
  third.tunings = second.tunings;

  conv.followUps += 3;
  for (const Task* pass : {&first, &second, &third})
    conv.followUpTasks.push_back({pass, sconv ? nullptr : conv.x.kind, false});

  DistortionAnalysis& a = disto.analyses.emplace_back();
  a.sconv = sconv;
  a.passes = {&first, &second, &third};
  a.harmonicCount = ha.harmonicCount;
  a.solvedName = sconv ? (current.trims.empty() ? std::string() : current.trims.front().name) : conv.x.name;
  a.referenceLetter = conv.x.letter;
  a.referenceKind = conv.x.kind;
  a.converterResults = sconv ? conv.sconvResults : conv.rconvResults;
}

int DistortionPassesAt(DistortionState& disto, const Task& task) {
  for (const DistortionAnalysis& a : disto.analyses) {
    for (std::size_t p = 0; p < a.passes.size(); ++p) {
      if (a.passes[p] != &task) continue;
      disto.results.analysis = &a;
      return static_cast<int>(a.passes.size() - p);
    }
  }
  return 0;
}

void FirstDistortionPass(const Task& task, const Circuit& circuit, DistortionState& disto, TfState& tf, Logs& logs) {
  logs.PostInfo("COMPUTING RESULTS OF RCONV DISTO - FIRST PASS");
  DistortionResults& r = disto.results;
  r.pass1Points = task.frequencies;
  ComputeTfResults(task, tf);
  r.pass1Rect = tf.rect;
  r.pass1Polar = tf.polar;
  tf.elementTerm.assign(task.frequencies.size(), ValuePair{});
  if (r.analysis != nullptr && !r.analysis->sconv) {
    ReferenceSensitivity(task, circuit, *r.analysis, tf, r);
    r.sensName = task.varModels.empty() ? std::string() : task.varModels.front().name;
  } else {
    TrimSensitivity(task, circuit, tf, r);
    r.sensName = "ALL SENSORS";
  }
}

void SecondDistortionPass(const Task& task, DistortionState& disto, TfState& tf, Logs& logs) {
  logs.PostInfo("COMPUTING RESULTS OF RCONV DISTO - SECOND PASS");
  ComputeTfResults(task, tf);
  disto.results.pass2Rect = tf.rect;
  disto.results.pass2Points = task.frequencies;
}

void ThirdDistortionPass(const Task& task, DistortionState& disto, TfState& tf, Logs& logs) {
  logs.PostInfo("COMPUTING RESULTS OF RCONV DISTO - THIRD PASS");
  ComputeTfResults(task, tf);
  disto.results.pass3Polar = tf.polar;
}

void ComputeHarmonicCoefficients(DistortionResults& r, int harmonicCount) {
  r.coefficients.clear();
  if (harmonicCount >= 2) r.coefficients.reserve(r.pass1Points.size() * static_cast<std::size_t>(harmonicCount - 1));
  std::size_t m = 0;  // harmonic 1 of the fundamental in the lists of the passes 2 and 3
  for (std::size_t i = 0; i < r.pass1Points.size(); ++i) {
    const long double m1 = At(r.pass3Polar, m).first;
    const double t = static_cast<double>(static_cast<long double>(At(r.pass1Rect, i).first) *
                                         At(r.referenceSens, i).second / (m1 * m1));
    for (int k = 2; k <= harmonicCount; ++k) {
      ++m;
      const long double mk = At(r.pass3Polar, m).first;
      const double u = static_cast<double>(At(r.pass2Rect, m).second / (mk * mk));
      r.coefficients.push_back(static_cast<double>(-static_cast<long double>(k) * u / t));
    }
    ++m;
  }
}

}  // namespace zel
