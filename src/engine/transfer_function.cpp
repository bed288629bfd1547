/*
 * Turns cofactor values into a transfer function and its relative sensitivities. The first two
 * entries of task.cofactorDefs serve as numerator and denominator; the preparation places the
 * tagged derivative definitions behind them, and the sensitivity pass finds each pair again by its
 * tag. The definitions' results must be filled in between preparing and computing, and a result
 * that is absent reads as a default CofactorValue. Quotients are formed from magnitudes and
 * angles. TfState holds the results, and its elementTerm is scratch space that is rewritten for
 * each element.
 */
#include "engine/transfer_function.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <type_traits>

#include "base/messages.h"
#include "circuit/element_walk.h"
#include "engine/cofactor.h"
#include "engine/cofactor_workers.h"

namespace zel {

namespace {

double Magnitude(double re, double im) { return std::sqrt(re * re + im * im); }

// Values whose parts lie within 2^-480 .. 2^480 are squared as they are.
constexpr int kPlainBits = 480;

}  // namespace

double MagnitudeRatio(const CofactorValue& a, const CofactorValue& b) {
  // The squares then lie within 2^-960 .. 2^960, so neither they nor their sum can overflow or
  // lose bits to underflow in a double.
  if (WithinPlainRange(a, kPlainBits) && WithinPlainRange(b, kPlainBits))
    return Magnitude(a.re, a.im) / Magnitude(b.re, b.im);
  // Outside that range the binary exponents are split off before squaring, and only their
  // difference is applied: scales 2000 and 1990 contribute a factor of 2^10.
  const ScaledComplex x = Normalized(a), y = Normalized(b);
  return std::ldexp(Magnitude(x.re, x.im) / Magnitude(y.re, y.im), x.scale - y.scale);
}

double Arg(double x, double y) {
  // Stays 0 when both parts are zero, since no branch below applies.
  long double a = 0.0L;
  if (x > 0.0) {
    a = std::atan(y / x);
  } else if (x < 0.0) {
    // atan yields the angle of the opposite half plane here. For (-1, -1) it gives pi/4, the sum
    // is 5 pi/4, and the loop below folds it to -3 pi/4.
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
  // Clears an earlier task's element. With no match it stays null and the multiplier is 1. The
  // pointer refers into circuit.yList and IsY0Element compares addresses, so the list must stay in
  // place while the state is in use.
  state.y0 = nullptr;
  if (tf.yForm)
    for (const YRec& y : circuit.yList)
      if (y.name == tf.yElement) state.y0 = &y;  // the last match counts
}

void PrepareSensitivities(Task& task, const TfCommand& tf, int& lastSequence, const Circuit& circuit, Logs& logs) {
  logs.PostInfo("PREPARING SENSITIVITY ANALYSIS OF TRANSFER FUNCTION");
  std::vector<std::string> texts;
  std::vector<ElementTag> tags;  // the element of each text
  ElementWalk(circuit, [&](char letter, std::size_t index, const auto& e) {
    if (e.kind == VariantKind::kGen) return;
    const std::string merge = MergeGroups(e);
    // Numerator first, then denominator; the two equal tags added below keep both lists in step.
    texts.push_back(DerivativeText("DL.", e.name, tf.numeratorGroups, merge));
    texts.push_back(DerivativeText("DM.", e.name, tf.denominatorGroups, merge));
    tags.insert(tags.end(), 2, ElementTag{letter, index});
  });

  // Parse at the end of the list (the sequence follows the last one
  // created), then move the new definitions behind the transfer function's.
  const std::size_t before = task.cofactorDefs.size();
  for (const std::string& text : texts) ParseCofactor(text, task.cofactorDefs, lastSequence, text);
  auto firstNew = std::next(task.cofactorDefs.begin(), static_cast<long>(before));
  auto tag = tags.begin();
  // Relies on each text having produced one definition, in order; otherwise the tags would land on
  // the wrong elements.
  for (auto def = firstNew; def != task.cofactorDefs.end(); ++def) def->element = *tag++;
  auto afterPair = std::next(task.cofactorDefs.begin(), std::min<long>(2, static_cast<long>(before)));
  // Two older definitions stay in front: N D X followed by new L M becomes N D L M X. With at most
  // two older ones the new block is already in place, and splicing a range before its own first
  // node is not allowed, hence the test.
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
    ValuePair rect, polar;
    TfAtPoint(n, d, m, rect, polar);
    state.rect.push_back(rect);
    state.polar.push_back(polar);
  }
}

void TfAtPoint(const CofactorValue& n, const CofactorValue& d, const ComplexItem& m, ValuePair& rect,
               ValuePair& polar) {
  // A zero denominator gives 1e18 (inside the plain range |d| is 0 only then).
  const double magnitude = d.re == 0.0 && d.im == 0.0 ? 1e18 : MagnitudeRatio(n, d) * Magnitude(m.re, m.im);
  // The sum may leave (-pi, pi], which cos and sin tolerate. With n = -1 + j, d = -1 - j and m = 1
  // it is 3 pi/2; taking Arg of re and im again gives a phase of -90 degrees.
  const double phi = Arg(n.re, n.im) - Arg(d.re, d.im) + Arg(m.re, m.im);
  const double re = magnitude * std::cos(phi);
  const double im = magnitude * std::sin(phi);
  rect = {re, im};
  polar = {magnitude, static_cast<double>(Arg(re, im) * 360.0L / kTwoPi)};
}

void ElementTerm(const YRec& e, const std::vector<double>& frequencies, TfState& state, std::size_t firstPoint) {
  if (e.kind == VariantKind::kGen) return;
  for (std::size_t i = 0; i < frequencies.size() && i < state.elementTerm.size(); ++i) {
    // The admittance is the parameter itself, so x dy/dx is y. Values are read from firstPoint on,
    // while frequencies and elementTerm count from 0.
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
    // For y = 1/z the term z dy/dz is -1/z. With z = 3 + 4j, size is 25 and the result is -0.12 +
    // 0.16j.
    state.elementTerm[i] = {-b / size, c / size};
  }
}

void ElementTerm(const RcRec& e, char letter, const std::vector<double>& frequencies, TfState& state,
                 std::size_t firstPoint) {
  if (e.kind == VariantKind::kGen) return;
  for (std::size_t i = 0; i < frequencies.size() && i < state.elementTerm.size(); ++i) {
    const double x = RealValueAt(e, firstPoint + i);
    if (letter == 'R') {
      // A resistor has y = 1/x and so the term -1/x, -0.02 for 50; the capacitor's y = j 2 pi f x
      // is proportional to x and is its own term.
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
    // y = 1/(j 2 pi f x) gives the term -y = j/(2 pi f x), hence the positive sign. At zero
    // frequency the term is set to 0 instead of dividing by zero.
    state.elementTerm[i] = {0.0, f != 0.0 ? static_cast<double>(1.0L / (f * kTwoPi * x)) : 0.0};
  }
}

namespace {

// The arguments of the transfer function's own cofactors n and d at one
// point: the same for every element's sensitivity, taken once.
struct BaseArgs {
  double n = 0.0, d = 0.0;
};

// Forms (p/n - q/d) t: the relative change of the numerator less that of the denominator, scaled
// by the element term. With real ratios 0.5 and 0.2 and t = 2 this is 0.6, or 1.6 with the unit
// term. The angle differences need no folding because only their cos and sin are used.
ValuePair SensitivityWithArgs(const CofactorValue& pv, const CofactorValue& qv, const CofactorValue& nv,
                              const CofactorValue& dv, const BaseArgs& args, const ValuePair& t, bool unit) {
  const double aMag = MagnitudeRatio(pv, nv);
  const double aArg = Arg(pv.re, pv.im) - args.n;
  const double bMag = MagnitudeRatio(qv, dv);
  const double bArg = Arg(qv.re, qv.im) - args.d;
  const double dr = aMag * std::cos(aArg) - bMag * std::cos(bArg);
  const double di = aMag * std::sin(aArg) - bMag * std::sin(bArg);
  double sr = dr * t.first - di * t.second;
  const double si = dr * t.second + di * t.first;
  // The transfer function carries the Y0 admittance as a factor, and the relative sensitivity of a
  // factor to itself is 1.
  if (unit) sr = sr + 1.0;
  return {sr, si};
}

CofactorValue ResultAt(const CofactorDef& def, std::size_t i) {
  return i < def.results.size() ? def.results[i] : CofactorValue{};
}

std::vector<BaseArgs> ArgsOf(std::size_t count, const CofactorDef& n, const CofactorDef& d) {
  std::vector<BaseArgs> args(count);
  for (std::size_t i = 0; i < count; ++i) {
    const CofactorValue nv = ResultAt(n, i), dv = ResultAt(d, i);
    args[i] = {Arg(nv.re, nv.im), Arg(dv.re, dv.im)};
  }
  return args;
}

}  // namespace

void ComputeSensitivity(const std::vector<double>& frequencies, bool unit, const CofactorDef& p,
                        const CofactorDef& q, const CofactorDef& n, const CofactorDef& d, TfState& state) {
  state.sens.clear();
  for (std::size_t i = 0; i < frequencies.size(); ++i) {
    // ElementTerm must have filled state.elementTerm for this element beforehand; points beyond
    // its end take a zero term.
    const ValuePair t = i < state.elementTerm.size() ? state.elementTerm[i] : ValuePair{};
    const CofactorValue nv = ResultAt(n, i), dv = ResultAt(d, i);
    state.sens.push_back(SensitivityAtPoint(ResultAt(p, i), ResultAt(q, i), nv, dv, t, unit));
  }
}

ValuePair SensitivityAtPoint(const CofactorValue& pv, const CofactorValue& qv, const CofactorValue& nv,
                             const CofactorValue& dv, const ValuePair& t, bool unit) {
  return SensitivityWithArgs(pv, qv, nv, dv, {Arg(nv.re, nv.im), Arg(dv.re, dv.im)}, t, unit);
}

void AccumulateTrimSensitivity(std::vector<ValuePair>& destination, const std::vector<ValuePair>& sens,
                               const ValueList& trimValues, const TunDecl& tun) {
  for (std::size_t i = 0; i < destination.size() && i < sens.size() && i < trimValues.items.size(); ++i) {
    // The tuned value is slope t + offset, so the chain rule gives the weight slope t / (slope t +
    // offset). Slope 2, t = 3 and offset 4 give 6/10, and a sensitivity of 0.5 adds 0.3.
    const double tuned = tun.slope * trimValues.items[i].re;
    destination[i].first += tuned * sens[i].first / (tuned + tun.offset);
    destination[i].second += tuned * sens[i].second / (tuned + tun.offset);
  }
}

void ComputeTfResults(const Task& task, TfState& state) {
  // Returns with polar and rect unchanged.
  if (task.cofactorDefs.size() < 2) return;
  const CofactorDef& num = task.cofactorDefs.front();
  const CofactorDef& den = *std::next(task.cofactorDefs.begin());
  ComputeTransferFunction(task.frequencies, num, den, state.y0, state);
}

namespace {

// One element's block: its derivative definitions and whether it is the Y0
// element; the block's values hold its element terms until they are
// turned into its sensitivities.
struct SensJob {
  const CofactorDef* numerator = nullptr;
  const CofactorDef* denominator = nullptr;
  bool unit = false;
};

// One object shared by all threads of a sweep. Only the counter is contended; jobs and blocks
// correspond by index, and everything pointed to must outlive the sweep.
struct SensSweep {
  const CofactorDef* num = nullptr;
  const CofactorDef* den = nullptr;
  const std::vector<BaseArgs>* args = nullptr;
  const std::vector<SensJob>* jobs = nullptr;
  std::vector<SensBlock>* blocks = nullptr;
  std::atomic<std::size_t> next{0};

  // Takes blocks in runs of a few until none is left. Every value depends
  // on its own block alone: the same bits with any number of workers.
  void Run() {
    constexpr std::size_t kRun = 8;
    const std::size_t count = jobs->size();
    // The atomic step hands out disjoint runs without a lock. With 20 jobs the starts are 0, 8 and
    // 16, the last run is cut to 16 .. 19, and a start of 24 ends the loop.
    for (std::size_t first = next.fetch_add(kRun); first < count; first = next.fetch_add(kRun))
      for (std::size_t b = first; b < std::min(first + kRun, count); ++b) Fill(b);
  }

  void Fill(std::size_t b) {
    const SensJob& job = (*jobs)[b];
    std::vector<ValuePair>& values = (*blocks)[b].values;
    for (std::size_t i = 0; i < values.size(); ++i) {
      const CofactorValue nv = ResultAt(*num, i), dv = ResultAt(*den, i);
      // Replaces the element term by the sensitivity in place, so each block may be filled only
      // once.
      values[i] = SensitivityWithArgs(ResultAt(*job.numerator, i), ResultAt(*job.denominator, i), nv, dv, (*args)[i],
                                      values[i], job.unit);
    }
  }
};

}  // namespace

void ComputeTfSensitivities(const Task& task, const Circuit& c, TfState& state, CofactorWorkers* workers) {
  const std::vector<double>& points = task.frequencies;
  state.sensBlocks.clear();
  // ElementTerm writes only into entries that exist, so the list gets its full length first.
  state.elementTerm.assign(points.size(), ValuePair{});
  if (task.cofactorDefs.size() < 2) return;
  const CofactorDef& num = task.cofactorDefs.front();
  const CofactorDef& den = *std::next(task.cofactorDefs.begin());
  // Each element takes the pair of derivative definitions made for it.
  const DerivativePairs pairs(task.cofactorDefs);
  std::vector<SensJob> jobs;
  ElementWalk(c, [&](char letter, std::size_t index, const auto& e) {
    if (e.kind == VariantKind::kGen) return;
    const DerivativePairs::Pair pair = pairs.Find(letter, index);
    // Skips the job and the block together, which keeps their indices equal.
    if (!pair.Complete()) return;
    ElementTermOf(letter, e, points, state);
    jobs.push_back({pair.numerator, pair.denominator, IsY0Element(e, state.y0)});
    // The block keeps its own copy, as the next element overwrites elementTerm.
    state.sensBlocks.push_back({e.name, letter, state.elementTerm});
  });
  const std::vector<BaseArgs> args = ArgsOf(points.size(), num, den);
  SensSweep sweep;
  sweep.num = &num;
  sweep.den = &den;
  sweep.args = &args;
  sweep.jobs = &jobs;
  sweep.blocks = &state.sensBlocks;
  const int helpers = workers != nullptr ? workers->count() - 1 : 0;
  // A single run already covers 8 jobs, so helpers would find nothing to do.
  if (helpers > 0 && jobs.size() > 8) {
    workers->Launch(helpers, [](void* context, int, AdmittanceMatrix&) { static_cast<SensSweep*>(context)->Run(); },
                    &sweep);
    sweep.Run();
    // The helpers use sweep, args and jobs on this stack frame and must finish before it is left.
    workers->Wait();
  } else {
    sweep.Run();
  }
  // The single list takes the last element's values; without blocks it keeps its previous
  // contents.
  if (!state.sensBlocks.empty()) state.sens = state.sensBlocks.back().values;
}

}  // namespace zel
