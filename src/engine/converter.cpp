#include "engine/converter.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cctype>
#include <cmath>
#include <complex>
#include <iterator>
#include <list>
#include <type_traits>

#include "base/messages.h"
#include "engine/cofactor.h"
#include "input/scanner.h"
#include "input/statement.h"

namespace zel {

namespace {

using Complex = std::complex<double>;

// The task's first command "$GR" (kind 'R') or "$GS" (kind 'S'); none is error 3.
const std::string& ConverterCommand(const Task& task, char kind) {
  const std::string letters = std::string("G") + kind;
  for (const std::string& line : task.commands)
    if (StatementLetters(line, 2) == letters) return line;
  FatalError(3);
}

std::string Group(int a, int b) { return "(" + std::to_string(a) + "+" + std::to_string(b) + ")"; }

template <typename Rec>
Rec* FindGen(std::deque<Rec>& list, const std::string& name) {
  for (Rec& e : list)
    if (e.name == name && e.kind == VariantKind::kGen) return &e;
  return nullptr;
}

// The GEN element named `token`, looked up by its first letter: any letter
// but G, R, Y is error 3, no GEN element of that name error 15.
GeneratorElement FindGenerator(Circuit& circuit, const std::string& token, const std::string& line) {
  GeneratorElement g;
  g.name = CutName(token);
  g.letter = static_cast<char>(std::toupper(static_cast<unsigned char>(token.empty() ? ' ' : token[0])));
  auto fill = [&](auto* e, int c, int d) {
    if (e == nullptr) FatalErrorAtLine(15, line);
    g.kind = &e->kind;
    g.ref = &e->ref;
    g.node1 = e->node1;
    g.node2 = e->node2;
    g.groups = Group(e->node1, e->node2) + Group(c, d);
  };
  switch (g.letter) {
    case 'G': {
      GRec* e = FindGen(circuit.gList, g.name);
      fill(e, e != nullptr ? e->node3 : 0, e != nullptr ? e->node4 : 0);
      break;
    }
    case 'R': {
      RcRec* e = FindGen(circuit.rList, g.name);
      fill(e, e != nullptr ? e->node1 : 0, e != nullptr ? e->node2 : 0);
      break;
    }
    case 'Y': {
      YRec* e = FindGen(circuit.yList, g.name);
      fill(e, e != nullptr ? e->node1 : 0, e != nullptr ? e->node2 : 0);
      break;
    }
    default:
      FatalErrorAtLine(3, line);
  }
  g.reciprocal = g.letter == 'R';
  return g;
}

// A preparation replaces the command's values and the solution; the
// follow-up tasks and the sensitivity lists stay.
void ResetConverter(ConverterState& conv, const std::string& command) {
  conv.command = command;
  conv.x = GeneratorElement{};
  conv.y = GeneratorElement{};
  conv.trimName.clear();
  conv.tolerance = 0.0;
  conv.iterationLimit = 0;
  conv.solutionProbable = true;
  conv.rconvResults.clear();
  conv.sconvResults.clear();
  conv.sconvTf.clear();
  conv.newtonTrace.clear();
  conv.followUps = 0;
}

// Replaces the task's definitions by `texts`, recorded in order at the head
// of its declarations.
void ReplaceDefinitions(Task& task, const std::vector<std::string>& texts, int& lastSequence) {
  task.cofactorDefs.clear();
  for (const std::string& text : texts) ParseCofactor(text, task.cofactorDefs, lastSequence, text);
  task.declarations.insert(task.declarations.begin(), texts.begin(), texts.end());
}

// Re((c + x e) / (a + x b)).
double Ratio(double x, const CofactorValue& a, const CofactorValue& b, const CofactorValue& c,
             const CofactorValue& e) {
  const double cr = c.re + x * e.re, ci = c.im + x * e.im;
  const double ar = a.re + x * b.re, ai = a.im + x * b.im;
  return (cr * ar + ci * ai) / (ar * ar + ai * ai);
}

// Both ratios negative: the root whose ratio lies within 0.001 .. 1e9 in
// magnitude when only one does, otherwise the positive one.
double RootWithinBounds(double t1, double t2, double r1, double r2) {
  auto outside = [](double r) { return std::fabs(r) >= 1e9 || std::fabs(r) <= 0.001; };
  auto beyond = [](double r) { return std::fabs(r) > 1e9 || std::fabs(r) < 0.001; };
  enum class Step { kP1, kP2, kP3 };
  Step step = Step::kP1;  // P0
  if (!outside(r1) && beyond(r2)) step = Step::kP2;
  if (step == Step::kP1) {
    if (outside(r2)) {
      step = Step::kP3;
    } else {
      step = beyond(r1) ? Step::kP2 : Step::kP3;
    }
  }
  if (step == Step::kP2) {
    if (outside(r1)) return t2;
    if (beyond(r2)) return t1;
    return t2;
  }
  return t1 > 0 ? t1 : t2;  // P3
}

// The root x of O x^2 + U x + V = 0 at one point; clears `probable` when the
// choice is ambiguous.
double ChooseRoot(double o, double u, double v, double delta, const CofactorValue& a, const CofactorValue& b,
                  const CofactorValue& c, const CofactorValue& e, bool& probable) {
  if (o == 0.0) return -v / u;
  if (v == 0.0) return -u / o;
  const double root = std::sqrt(delta);
  const double t1 = (root - u) / (2 * o);
  const double t2 = (-u - root) / (2 * o);
  const double r1 = Ratio(t1, a, b, c, e);
  const double r2 = Ratio(t2, a, b, c, e);
  if ((r1 < 0) != (r2 < 0)) return r1 < 0 ? t1 : t2;
  probable = false;
  const double a1 = u > 0 ? -v / u : -u / o;
  const double a2 = u > 0 ? -u / o : -v / u;
  const bool c1 = std::fabs(t1 / a1 - 1) < 0.001;
  const bool c2 = std::fabs(t2 / a2 - 1) < 0.001;
  if ((c1 && r1 < 0) || (c2 && r2 < 0)) return (c1 && r1 < 0) ? t1 : t2;
  if (r1 >= 0 || r2 >= 0) {
    if (t1 * t2 >= 0) return t1;
    return t1 > 0 ? t1 : t2;
  }
  return RootWithinBounds(t1, t2, r1, r2);
}

// The value of `def` at point `i` (0 + 0j past its end).
CofactorValue At(const CofactorDef& def, std::size_t i) {
  return i < def.results.size() ? def.results[i] : CofactorValue{};
}

// The four cofactors of a point as plain doubles for the quadratic. Values
// within 2^-120 .. 2^120 are taken as they are (their products of four stay
// inside the double range). Otherwise all four are multiplied by one power
// of two that brings the largest to about 1: O, U and V are products of two
// cofactors each and the root and the ratios are quotients of equal
// degree, so a common factor changes none of them.
void CommonScale(CofactorValue* v, int count) {
  bool plain = true;
  for (int i = 0; i < count; ++i) plain = plain && WithinPlainRange(v[i], 120);
  if (plain) return;
  long top = LONG_MIN;
  for (int i = 0; i < count; ++i) {
    const ScaledComplex x = Normalized(v[i]);
    if ((x.re != 0.0 || x.im != 0.0) && std::isfinite(x.re) && std::isfinite(x.im)) top = std::max(top, long{x.scale});
  }
  if (top == LONG_MIN) return;
  for (int i = 0; i < count; ++i) {
    const ScaledComplex x = Normalized(v[i]);
    const long shift = std::max(long{x.scale} - top, -2000L);
    v[i] = {std::ldexp(x.re, static_cast<int>(shift)), std::ldexp(x.im, static_cast<int>(shift)), 0};
  }
}

// Visits the elements in ElementWalk order (Y, G, Z, R, C, L; GEN elements
// passed over), each with the next pair of the task's definitions after the
// first two; `last` is the last list walked. Stops where the pairs run out.
template <typename Visit>
void WalkElements(const Task& task, const Circuit& c, char last, Visit&& visit) {
  if (task.cofactorDefs.size() < 2) return;
  auto def = std::next(task.cofactorDefs.begin(), 2);
  bool more = true;
  auto step = [&](char letter, const auto& e) {
    if (!more) return;
    if (def == task.cofactorDefs.end() || std::next(def) == task.cofactorDefs.end()) {
      more = false;
      return;
    }
    const CofactorDef& p = *def++;
    const CofactorDef& q = *def++;
    visit(letter, e, p, q);
  };
  auto walk = [&](char letter, const auto& list) {
    for (const auto& e : list)
      if (e.kind != VariantKind::kGen) step(letter, e);
    return letter != last;
  };
  walk('Y', c.yList) && walk('G', c.gList) && walk('Z', c.zList) && walk('R', c.rList) && walk('C', c.cList) &&
      walk('L', c.lList);
}

// Visits the TUN elements of the Y, G, R, C and L lists, in this order, each
// with the next pair of the task's definitions after the first two (the
// pairs that PrepareSconv created).
template <typename Visit>
void WalkTunedElements(const Task& task, const Circuit& c, Visit&& visit) {
  if (task.cofactorDefs.size() < 2) return;
  auto def = std::next(task.cofactorDefs.begin(), 2);
  auto walk = [&](char letter, const auto& list) {
    for (const auto& e : list) {
      if (e.kind != VariantKind::kTun) continue;
      if (def == task.cofactorDefs.end() || std::next(def) == task.cofactorDefs.end()) return;
      const CofactorDef& p = *def++;
      const CofactorDef& q = *def++;
      visit(letter, e, p, q);
    }
  };
  walk('Y', c.yList);
  walk('G', c.gList);
  walk('R', c.rList);
  walk('C', c.cList);
  walk('L', c.lList);
}

template <typename Rec>
const TunDecl* TunOf(const Rec& e) {
  if constexpr (std::is_same_v<Rec, ZRec>) {
    return nullptr;
  } else {
    return e.kind == VariantKind::kTun ? e.tunLink : nullptr;
  }
}

// The TUN declarations tuned by the trim parameter `trim`, checked to hold
// an entry for each of `points` points (error 3, the statement shown).
std::vector<TunDecl*> TunedBy(Task& task, const TrimParameter& trim, std::size_t points) {
  if (trim.values.items.size() < points) FatalErrorAtLine(3, trim.line);
  std::vector<TunDecl*> tuned;
  for (TunDecl& tun : task.tunings) {
    if (tun.trimName != trim.name) continue;
    if (tun.values.items.size() < points) FatalErrorAtLine(3, tun.line);
    tuned.push_back(&tun);
  }
  return tuned;
}

// A double as the shortest text that reads back as the same double.
std::string ExactText(double value) {
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

std::string ComputingLine(const CofactorDef& def, const Task& task) {
  return "COMPUTING:" + def.name + "   PROGRESS:" + std::to_string(def.sequence) + " OF " +
         std::to_string(task.cofactorDefs.back().sequence);
}

}  // namespace

void PrepareRconv(Task& task, ConverterState& conv, int& lastSequence, Circuit& circuit, Logs& logs) {
  logs.PostInfo("PREPARING GENERATIVE CONVERTER ANALYSIS ");
  const std::string& line = ConverterCommand(task, 'R');
  ResetConverter(conv, line);
  const std::string first = WordAfterStatement(line, 1);
  const std::string second = WordAfterStatement(line, 2);
  if (first.empty() || second.empty()) FatalErrorAtLine(3, line);
  conv.x = FindGenerator(circuit, first, line);
  conv.y = FindGenerator(circuit, second, line);
  ReplaceDefinitions(task,
                     {"D   (0+0)(0+0)", "DX  " + conv.x.groups, "DY  " + conv.y.groups,
                      "DYX " + conv.x.groups + "," + conv.y.groups},
                     lastSequence);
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

bool StartConverterFollowUp(const ConverterState& conv, const Task& task) {
  for (const ConverterState::FollowUp& f : conv.followUpTasks)
    if (f.kind != nullptr) *f.kind = VariantKind::kGen;
  bool followUp = false;
  for (const ConverterState::FollowUp& f : conv.followUpTasks) {
    if (f.task != &task) continue;
    followUp = followUp || f.sensitivities;
    if (f.kind != nullptr) *f.kind = VariantKind::kVar;
  }
  return followUp;
}

bool SolveRconv(const Task& task, ConverterState& conv) {
  conv.solutionProbable = true;
  conv.rconvResults.clear();
  if (task.cofactorDefs.size() < 4) return true;
  auto def = task.cofactorDefs.begin();
  const CofactorDef& dA = *def++;
  const CofactorDef& dB = *def++;
  const CofactorDef& dC = *def++;
  const CofactorDef& dE = *def;
  conv.rconvResults.reserve(task.frequencies.size());
  for (std::size_t i = 0; i < task.frequencies.size(); ++i) {
    CofactorValue point[4] = {At(dA, i), At(dB, i), At(dC, i), At(dE, i)};
    CommonScale(point, 4);
    const CofactorValue &a = point[0], &b = point[1], &c = point[2], &e = point[3];
    const double o = b.re * e.im - e.re * b.im;
    const double u = a.re * e.im - e.re * a.im + b.re * c.im - c.re * b.im;
    const double v = a.re * c.im - c.re * a.im;
    const double delta = u * u - 4 * o * v;
    if (delta < 0) return false;
    const double x = ChooseRoot(o, u, v, delta, a, b, c, e, conv.solutionProbable);
    const double y = -1 / Ratio(x, a, b, c, e);
    conv.rconvResults.push_back({x, y});
  }
  return true;
}

void PrepareSconv(Task& task, ConverterState& conv, TfCommand& tf, int& lastSequence, Circuit& circuit,
                  int maxIterations, Logs& logs) {
  logs.PostInfo("PREPARING SCONV - CONVERTER WITH SENSORS ANALYSIS");
  const std::string& line = ConverterCommand(task, 'S');
  ResetConverter(conv, line);
  Scanner sc;
  sc.SetLine(line);
  PastWords(sc, 1);
  if (sc.error) FatalErrorAtLine(3, line);
  conv.trimName = CutName(sc.Text(sc.start, sc.end));
  bool named = false;
  for (const TrimParameter& trim : task.trims) named = named || trim.name == conv.trimName;
  if (!named) FatalErrorAtLine(16, line);
  sc.start = sc.SkipTo(kPrintableLo, kPrintableHi, sc.end);
  sc.end = sc.SkipTo(kBlank, kBlank, sc.start);
  if (sc.error) FatalErrorAtLine(3, line);
  const std::string second = sc.Text(sc.start, sc.end);
  sc.ReadReal();
  conv.tolerance = sc.real;
  sc.ReadInt();
  conv.iterationLimit = sc.integer;
  if (sc.error || conv.iterationLimit > maxIterations) FatalErrorAtLine(3, line);
  conv.y = FindGenerator(circuit, second, line);

  tf.numeratorGroups = conv.y.groups;
  tf.denominatorGroups = "(0+0)(0+0)";
  std::vector<std::string> texts = {"DL " + conv.y.groups, "DM (0+0)(0+0)"};
  auto add = [&](const auto& e, int c, int d) {
    if (e.kind != VariantKind::kTun) return;
    texts.push_back(DerivativeDefinition("DL.", e.name, tf.numeratorGroups, e.node1, e.node2, c, d));
    texts.push_back(DerivativeDefinition("DM.", e.name, tf.denominatorGroups, e.node1, e.node2, c, d));
  };
  for (const YRec& e : circuit.yList) add(e, e.node1, e.node2);
  for (const GRec& e : circuit.gList) add(e, e.node3, e.node4);
  for (const RcRec& e : circuit.rList) add(e, e.node1, e.node2);
  for (const RcRec& e : circuit.cList) add(e, e.node1, e.node2);
  for (const LRec& e : circuit.lList) add(e, e.node1, e.node2);
  ReplaceDefinitions(task, texts, lastSequence);
}

void RunNewton(Task& task, Circuit& circuit, AdmittanceMatrix& matrix, ConverterState& conv, TfState& tfState,
               bool trace, Logs& logs) {
  const std::size_t n = task.frequencies.size();
  conv.solutionProbable = true;
  conv.sconvResults.clear();
  conv.sconvTf.clear();
  conv.newtonTrace.clear();
  if (task.trims.empty() || task.cofactorDefs.size() < 2) return;
  TrimParameter& trim = task.trims.front();
  const std::vector<TunDecl*> tuned = TunedBy(task, trim, n);
  PrepareCofactors(task, circuit, logs);
  conv.sconvResults.reserve(n);
  conv.sconvTf.reserve(n);
  for (CofactorDef& def : task.cofactorDefs) def.results.reserve(1);
  tfState.elementTerm.assign(1, ValuePair{});
  std::vector<double> one(1);
  const CofactorDef& num = task.cofactorDefs.front();
  const CofactorDef& den = *std::next(task.cofactorDefs.begin());

  logs.progress().Expect(n);
  for (std::size_t p = 0; p < n; ++p) {
    if (p > 0) logs.progress().Advance();
    one[0] = task.frequencies[p];
    double tau = trim.values.items[p].re;
    for (int i = 1;; ++i) {
      // Evaluate T at tau.
      trim.values.items[p] = {tau, 0.0};
      for (TunDecl* tun : tuned) tun->values.items[p] = {tun->offset + tun->slope * tau, 0.0};
      LoadPointValues(circuit, p);
      for (CofactorDef& def : task.cofactorDefs) {
        def.results.clear();
        logs.PostProgress(ComputingLine(def, task));
        SweepCofactor(def, one, circuit, matrix);
      }
      ComputeTransferFunction(one, num, den, nullptr, tfState);
      const Complex t(tfState.rect[0].first, tfState.rect[0].second);

      // dT/dtau, summed over the TUN elements of the trim parameter.
      Complex g(0.0, 0.0);
      WalkTunedElements(task, circuit, [&](char letter, const auto& e, const CofactorDef& dl, const CofactorDef& dm) {
        const TunDecl* tun = TunOf(e);
        if (tun == nullptr || tun->trimName != trim.name) return;
        ElementTermOf(letter, e, one, tfState, p);
        ComputeSensitivity(one, false, dl, dm, num, den, tfState);
        const Complex product = t * Complex(tfState.sens[0].first, tfState.sens[0].second);
        const double denominator = tau * tun->slope + tun->offset;
        g += Complex(product.real() * tun->slope / denominator, product.imag() * tun->slope / denominator);
      });
      const double tauNew = tau - t.imag() / g.imag();
      for (CofactorDef& def : task.cofactorDefs) def.results.clear();

      // Accepted when real enough after a second evaluation, at the limit,
      // or when the step leads to no number (a zero derivative).
      const bool met = std::fabs(t.imag()) < std::fabs(t.real()) * conv.tolerance;
      const bool done = (met && i > 1) || i > conv.iterationLimit || !std::isfinite(tauNew);
      if (done && !(std::fabs(t.imag()) <= std::fabs(t.real()) * conv.tolerance)) conv.solutionProbable = false;
      logs.PostInfo("GS-FREQ#:" + std::to_string(p + 1) + " OF " + std::to_string(n) + " -ITERATION #:" +
                    std::to_string(i) + (done ? "- PASS" : "- FAIL"));
      if (trace) conv.newtonTrace.push_back({i == 1, one[0], i, done, tau, tauNew, t.real(), t.imag()});
      if (done) {
        conv.sconvResults.push_back({tau, -1 / t.real()});
        conv.sconvTf.push_back({t.real(), t.imag()});
        break;
      }
      tau = tauNew;
    }
  }
}

void InsertSensitivityTask(TaskList& tasks, Task& current, ConverterState& conv, const RunSwitches& switches,
                           bool sconv, Logs& logs) {
  logs.PostInfo(sconv ? "PREPARING SCONV CONVERTER SENSITIVITY ANALYSIS"
                      : "PREPARING RCONV CONVERTER SENSITIVITY ANALYSIS");
  auto at = tasks.begin();
  while (at != tasks.end() && &*at != &current) ++at;
  if (at == tasks.end()) return;
  ++at;
  for (int k = 0; k < conv.followUps && at != tasks.end(); ++k) ++at;  // keep the parameter sets in order
  Task& next = *tasks.emplace(at);
  ++conv.followUps;
  next.number = current.number + 1;
  next.name = current.name;
  next.frequencies = current.frequencies;
  next.trims = current.trims;
  next.tunings = current.tunings;
  next.varModels = current.varModels;
  next.declarations = ParSetDeclarations(current);
  next.commands = {"$TF DL" + conv.y.groups + "/" + "DM(0+0)(0+0) ", "$SENS  "};
  if (switches.mcad) next.commands.push_back("$MCAD  ");
  if (switches.trace) next.commands.push_back("$TRACE  ");
  if (sconv) {
    conv.followUpTasks.push_back({&next, nullptr});
    return;
  }

  // The first GEN element, fixed at x (a resistor at 1/x) in the follow-up.
  VarModel& fixed = *next.varModels.emplace(next.varModels.begin());
  fixed.name = conv.x.name;
  fixed.line = conv.command;
  for (const ValuePair& r : conv.rconvResults)
    fixed.values.items.push_back({conv.x.reciprocal ? 1 / r.first : r.first, 0.0});
  *conv.x.ref = conv.x.name;
  conv.followUpTasks.push_back({&next, conv.x.kind});
}

void ComputeGrSensitivities(const Task& task, const Circuit& circuit, ConverterState& conv, TfState& tfState) {
  const std::vector<double>& points = task.frequencies;
  conv.sensHeading = conv.x.name;
  conv.trimSensitivity = false;
  conv.sensBlocks.clear();
  tfState.elementTerm.assign(points.size(), ValuePair{});
  if (task.cofactorDefs.size() < 2) return;
  const CofactorDef& num = task.cofactorDefs.front();
  const CofactorDef& den = *std::next(task.cofactorDefs.begin());
  const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(conv.x.name.empty() ? ' ' : conv.x.name[0])));
  if (letter != 'R' && letter != 'G' && letter != 'Y') FatalErrorAtLine(3, conv.command);
  auto isReference = [&](const auto& e) { return e.kind == VariantKind::kVar && e.ref == conv.x.name; };

  bool found = false;
  WalkElements(task, circuit, letter, [&](char l, const auto& e, const CofactorDef& p, const CofactorDef& q) {
    if (l != letter || !isReference(e)) return;
    ElementTermOf(l, e, points, tfState);
    ComputeSensitivity(points, false, p, q, num, den, tfState);
    conv.referenceSens = tfState.sens;
    found = true;
  });
  if (!found) FatalErrorAtLine(3, conv.command);

  WalkElements(task, circuit, 'L', [&](char l, const auto& e, const CofactorDef& p, const CofactorDef& q) {
    if (l != 'C' && l != 'L' && isReference(e)) return;
    ElementTermOf(l, e, points, tfState);
    ComputeSensitivity(points, false, p, q, num, den, tfState);
    conv.sensBlocks.push_back({e.name, l, tfState.sens});
  });
}

void ComputeGsSensitivities(const Task& task, const Circuit& circuit, ConverterState& conv, TfState& tfState) {
  const std::vector<double>& points = task.frequencies;
  conv.trimSensitivity = true;
  conv.sensBlocks.clear();
  tfState.elementTerm.assign(points.size(), ValuePair{});
  conv.trimSens.assign(points.size(), ValuePair{});
  conv.sensHeading = task.trims.empty() ? std::string() : task.trims.front().name;
  if (task.cofactorDefs.size() < 2) return;
  const CofactorDef& num = task.cofactorDefs.front();
  const CofactorDef& den = *std::next(task.cofactorDefs.begin());

  if (!task.trims.empty()) {
    const TrimParameter& trim = task.trims.front();
    WalkElements(task, circuit, 'L', [&](char l, const auto& e, const CofactorDef& p, const CofactorDef& q) {
      const TunDecl* tun = TunOf(e);
      if (tun == nullptr || tun->trimName != trim.name) return;
      ElementTermOf(l, e, points, tfState);
      ComputeSensitivity(points, false, p, q, num, den, tfState);
      AccumulateTrimSensitivity(conv.trimSens, tfState.sens, trim.values, *tun);
    });
  }
  WalkElements(task, circuit, 'L', [&](char l, const auto& e, const CofactorDef& p, const CofactorDef& q) {
    ElementTermOf(l, e, points, tfState);
    ComputeSensitivity(points, false, p, q, num, den, tfState);
    conv.sensBlocks.push_back({e.name, l, tfState.sens});
  });
}

}  // namespace zel
