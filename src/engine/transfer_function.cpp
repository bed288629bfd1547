#include "engine/transfer_function.h"

#include <cmath>

#include "engine/cofactor.h"
#include "base/messages.h"

namespace zel {

namespace {

double Magnitude(double re, double im) { return std::sqrt(re * re + im * im); }

// Values whose parts lie within 2^-480 .. 2^480 are squared as they are.
constexpr int kPlainBits = 480;

}  // namespace

double MagnitudeRatio(const CofactorValue& a, const CofactorValue& b) {
  if (WithinPlainRange(a, kPlainBits) && WithinPlainRange(b, kPlainBits))
    return Magnitude(a.re, a.im) / Magnitude(b.re, b.im);
  const ScaledComplex x = Normalized(a), y = Normalized(b);
  return std::ldexp(Magnitude(x.re, x.im) / Magnitude(y.re, y.im), x.scale - y.scale);
}

double Arg(double x, double y) {
  long double a = 0.0L;
  if (x > 0.0) {
    a = std::atan(y / x);
  } else if (x < 0.0) {
    a = std::atan(y / x) + kPi;
  } else if (y > 0.0) {
    a = kPi / 2;
  } else if (y < 0.0) {
    a = -kPi / 2;
  }
  while (a > kPi) a -= kTwoPi;
  while (a < -kPi) a += kTwoPi;
  return static_cast<double>(a);
}

void PrepareTransferFunction(Task& task, TfCommand& tf, TfState& state, int& lastSequence, const Circuit& circuit,
                             Logs& logs) {
  logs.PostInfo("PREPARING TRANSFER FUNCTION ANALYSIS");
  ReadTfCommand(task, tf, lastSequence, circuit, logs);
  state.y0 = nullptr;
  if (tf.yForm)
    for (const YRec& y : circuit.yList)
      if (y.name == tf.yElement) state.y0 = &y;  // the last match counts
}

std::string DerivativeDefinition(const std::string& prefix, const std::string& name, const std::string& groups,
                                 int a, int b, int c, int d) {
  const std::string head = (prefix + name).substr(0, 35);
  return head + groups + ",(" + std::to_string(a) + "+" + std::to_string(b) + ")(" + std::to_string(c) + "+" +
         std::to_string(d) + ")";
}

void PrepareSensitivities(Task& task, const TfCommand& tf, int& lastSequence, const Circuit& circuit, Logs& logs) {
  logs.PostInfo("PREPARING SENSITIVITY ANALYSIS OF TRANSFER FUNCTION");
  std::vector<std::string> texts;
  auto add = [&](const std::string& name, int a, int b, int c, int d) {
    texts.push_back(DerivativeDefinition("DL.", name, tf.numeratorGroups, a, b, c, d));
    texts.push_back(DerivativeDefinition("DM.", name, tf.denominatorGroups, a, b, c, d));
  };
  for (const YRec& e : circuit.yList)
    if (e.kind != VariantKind::kGen) add(e.name, e.node1, e.node2, e.node1, e.node2);
  for (const GRec& e : circuit.gList)
    if (e.kind != VariantKind::kGen) add(e.name, e.node1, e.node2, e.node3, e.node4);
  for (const ZRec& e : circuit.zList) add(e.name, e.node1, e.node2, e.node1, e.node2);
  for (const RcRec& e : circuit.rList)
    if (e.kind != VariantKind::kGen) add(e.name, e.node1, e.node2, e.node1, e.node2);
  for (const RcRec& e : circuit.cList) add(e.name, e.node1, e.node2, e.node1, e.node2);
  for (const LRec& e : circuit.lList) add(e.name, e.node1, e.node2, e.node1, e.node2);

  // Parse at the end of the list (the sequence follows the last one
  // created), then move the new definitions behind the transfer function's.
  const std::size_t before = task.cofactorDefs.size();
  for (const std::string& text : texts) ParseCofactor(text, task.cofactorDefs, lastSequence, text);
  auto firstNew = std::next(task.cofactorDefs.begin(), static_cast<long>(before));
  auto afterPair = std::next(task.cofactorDefs.begin(), std::min<long>(2, static_cast<long>(before)));
  if (afterPair != firstNew) task.cofactorDefs.splice(afterPair, task.cofactorDefs, firstNew, task.cofactorDefs.end());
  auto declAfterPair = std::next(task.declarations.begin(), std::min<long>(2, static_cast<long>(task.declarations.size())));
  task.declarations.insert(declAfterPair, texts.begin(), texts.end());
}

void ComputeTransferFunction(const std::vector<double>& frequencies, const CofactorDef& num, const CofactorDef& den,
                             const YRec* y0, TfState& state) {
  state.polar.clear();
  state.rect.clear();
  for (std::size_t i = 0; i < frequencies.size(); ++i) {
    const CofactorValue n = i < num.results.size() ? num.results[i] : CofactorValue{};
    const CofactorValue d = i < den.results.size() ? den.results[i] : CofactorValue{};
    const ComplexItem m = y0 != nullptr ? ComplexValueAt(*y0, i) : ComplexItem{1.0, 0.0};
    // A zero denominator gives 1e18 (inside the plain range |d| is 0 only then).
    const double magnitude = d.re == 0.0 && d.im == 0.0 ? 1e18 : MagnitudeRatio(n, d) * Magnitude(m.re, m.im);
    const double phi = Arg(n.re, n.im) - Arg(d.re, d.im) + Arg(m.re, m.im);
    const double re = magnitude * std::cos(phi);
    const double im = magnitude * std::sin(phi);
    state.rect.push_back({re, im});
    state.polar.push_back({magnitude, static_cast<double>(Arg(re, im) * 360.0L / kTwoPi)});
  }
}

void ElementTerm(const YRec& e, const std::vector<double>& frequencies, TfState& state, std::size_t firstPoint) {
  if (e.kind == VariantKind::kGen) return;
  for (std::size_t i = 0; i < frequencies.size() && i < state.elementTerm.size(); ++i) {
    const ComplexItem v = ComplexValueAt(e, firstPoint + i);
    state.elementTerm[i] = {v.re, v.im};
  }
}

void ElementTerm(const GRec& e, const std::vector<double>& frequencies, TfState& state, std::size_t firstPoint) {
  if (e.kind == VariantKind::kGen) return;
  for (std::size_t i = 0; i < frequencies.size() && i < state.elementTerm.size(); ++i) {
    const ComplexItem v = ComplexValueAt(e, firstPoint + i);
    state.elementTerm[i] = {v.re, v.im};
  }
}

void ElementTerm(const ZRec& e, const std::vector<double>& frequencies, TfState& state, std::size_t firstPoint) {
  for (std::size_t i = 0; i < frequencies.size() && i < state.elementTerm.size(); ++i) {
    const ComplexItem z = ComplexValueAt(e, firstPoint + i);
    const double b = z.re, c = z.im;
    const double size = b * b + c * c;
    state.elementTerm[i] = {-b / size, c / size};
  }
}

void ElementTerm(const RcRec& e, char letter, const std::vector<double>& frequencies, TfState& state,
                 std::size_t firstPoint) {
  if (e.kind == VariantKind::kGen) return;
  for (std::size_t i = 0; i < frequencies.size() && i < state.elementTerm.size(); ++i) {
    const double x = RealValueAt(e, firstPoint + i);
    if (letter == 'R') {
      state.elementTerm[i] = {-1.0 / x, 0.0};
    } else {
      state.elementTerm[i] = {0.0, static_cast<double>(frequencies[i] * kTwoPi * x)};
    }
  }
}

void ElementTerm(const LRec& e, const std::vector<double>& frequencies, TfState& state, std::size_t firstPoint) {
  for (std::size_t i = 0; i < frequencies.size() && i < state.elementTerm.size(); ++i) {
    const double f = frequencies[i];
    const double x = RealValueAt(e, firstPoint + i);
    state.elementTerm[i] = {0.0, f != 0.0 ? static_cast<double>(1.0L / (f * kTwoPi * x)) : 0.0};
  }
}

void ComputeSensitivity(const std::vector<double>& frequencies, bool unit, const CofactorDef& p,
                        const CofactorDef& q, const CofactorDef& n, const CofactorDef& d, TfState& state) {
  state.sens.clear();
  auto at = [](const CofactorDef& def, std::size_t i) {
    return i < def.results.size() ? def.results[i] : CofactorValue{};
  };
  for (std::size_t i = 0; i < frequencies.size(); ++i) {
    const CofactorValue pv = at(p, i), qv = at(q, i), nv = at(n, i), dv = at(d, i);
    const double aMag = MagnitudeRatio(pv, nv);
    const double aArg = Arg(pv.re, pv.im) - Arg(nv.re, nv.im);
    const double bMag = MagnitudeRatio(qv, dv);
    const double bArg = Arg(qv.re, qv.im) - Arg(dv.re, dv.im);
    const double dr = aMag * std::cos(aArg) - bMag * std::cos(bArg);
    const double di = aMag * std::sin(aArg) - bMag * std::sin(bArg);
    const ValuePair t = i < state.elementTerm.size() ? state.elementTerm[i] : ValuePair{};
    double sr = dr * t.first - di * t.second;
    const double si = dr * t.second + di * t.first;
    if (unit) sr = sr + 1.0;
    state.sens.push_back({sr, si});
  }
}

void AccumulateTrimSensitivity(std::vector<ValuePair>& destination, const std::vector<ValuePair>& sens,
                               const ValueList& trimValues, const TunDecl& tun) {
  for (std::size_t i = 0; i < destination.size() && i < sens.size() && i < trimValues.items.size(); ++i) {
    const double tuned = tun.slope * trimValues.items[i].re;
    destination[i].first += tuned * sens[i].first / (tuned + tun.offset);
    destination[i].second += tuned * sens[i].second / (tuned + tun.offset);
  }
}

void ComputeTfResults(const Task& task, TfState& state) {
  if (task.cofactorDefs.size() < 2) return;
  const CofactorDef& num = task.cofactorDefs.front();
  const CofactorDef& den = *std::next(task.cofactorDefs.begin());
  ComputeTransferFunction(task.frequencies, num, den, state.y0, state);
}

void ComputeTfSensitivities(const Task& task, const Circuit& c, TfState& state) {
  const std::vector<double>& points = task.frequencies;
  state.sensBlocks.clear();
  state.elementTerm.assign(points.size(), ValuePair{});
  if (task.cofactorDefs.size() < 2) return;
  const CofactorDef& num = task.cofactorDefs.front();
  const CofactorDef& den = *std::next(task.cofactorDefs.begin());
  auto def = std::next(task.cofactorDefs.begin(), 2);
  // Each visited element consumes the next pair of derivative definitions.
  auto block = [&](const std::string& name, char letter, bool unit, auto&& term) {
    if (def == task.cofactorDefs.end() || std::next(def) == task.cofactorDefs.end()) return;
    const CofactorDef& p = *def++;
    const CofactorDef& q = *def++;
    term();
    ComputeSensitivity(points, unit, p, q, num, den, state);
    state.sensBlocks.push_back({name, letter, state.sens});
  };
  for (const YRec& e : c.yList)
    if (e.kind != VariantKind::kGen) block(e.name, 'Y', &e == state.y0, [&] { ElementTerm(e, points, state); });
  for (const GRec& e : c.gList)
    if (e.kind != VariantKind::kGen) block(e.name, 'G', false, [&] { ElementTerm(e, points, state); });
  for (const ZRec& e : c.zList) block(e.name, 'Z', false, [&] { ElementTerm(e, points, state); });
  for (const RcRec& e : c.rList)
    if (e.kind != VariantKind::kGen) block(e.name, 'R', false, [&] { ElementTerm(e, 'R', points, state); });
  for (const RcRec& e : c.cList) block(e.name, 'C', false, [&] { ElementTerm(e, 'C', points, state); });
  for (const LRec& e : c.lList) block(e.name, 'L', false, [&] { ElementTerm(e, points, state); });
}

}  // namespace zel
