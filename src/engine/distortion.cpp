/*
 * Turns one solved converter point set into harmonic coefficients by way of three extra tasks in
 * the run's task list. PrepareDistortion inserts them and records an analysis; DistortionPassesAt,
 * called before each task, matches it against the recorded passes and points the shared results at
 * its analysis. The three pass functions then run in order, each computing into the common TfState
 * and copying what it needs into DistortionState::results before the next pass overwrites it.
 * ComputeHarmonicCoefficients reads those copies, so it must follow the third pass.
 */
#include "engine/distortion.h"

#include <algorithm>
#include <iterator>
#include <type_traits>

#include "base/messages.h"
#include "circuit/element_walk.h"

namespace zel {

namespace {

// An index past the end yields a zero pair, so lists of unequal length are never read out of
// bounds. The reference stays valid because the zero is static.
const ValuePair& At(const std::vector<ValuePair>& list, std::size_t i) {
  static const ValuePair kZero{};
  return i < list.size() ? list[i] : kZero;
}

// The element at `index` of `list`, or null.
template <typename Rec>
const Rec* ByIndex(const std::deque<Rec>& list, std::size_t index) {
  return index < list.size() ? &list[index] : nullptr;
}

// RCONV: s is the sensitivity of T1 to the first GEN element (now a VAR
// element), from the derivative pair made for it.
void ReferenceSensitivity(const Task& task, const Circuit& circuit, const DistortionAnalysis& a, TfState& tf,
                          DistortionResults& r) {
  const std::vector<double>& points = task.frequencies;
  // Zeros first, one per point: every early return below then leaves a list that still lines up
  // with the fundamentals.
  r.referenceSens.assign(points.size(), ValuePair{});
  if (task.cofactorDefs.size() < 2) return;
  const CofactorDef& num = task.cofactorDefs.front();
  const CofactorDef& den = *std::next(task.cofactorDefs.begin());
  const DerivativePairs::Pair pair = DerivativePairs(task.cofactorDefs).Find(a.referenceLetter, a.referenceIndex);
  if (!pair.Complete()) return;
  auto steps = [&](char letter, const auto* e) {
    if (e == nullptr) return;
    ElementTermOf(letter, *e, points, tf);
    ComputeSensitivity(points, false, *pair.numerator, *pair.denominator, num, den, tf);
    // A single element is the reference here, so its sensitivity replaces the list;
    // TrimSensitivity has to add up several.
    r.referenceSens = tf.sens;
  };
  switch (a.referenceLetter) {
    case 'Y': steps('Y', ByIndex(circuit.yList, a.referenceIndex)); break;
    case 'G': steps('G', ByIndex(circuit.gList, a.referenceIndex)); break;
    default: steps('R', ByIndex(circuit.rList, a.referenceIndex)); break;
  }
}

// SCONV: s is the sensitivity of T1 to the trim parameter: the TUN elements
// tuned by the task's first trim parameter add their share, each from the
// derivative pair made for it.
void TrimSensitivity(const Task& task, const Circuit& circuit, TfState& tf, DistortionResults& r) {
  const std::vector<double>& points = task.frequencies;
  r.referenceSens.assign(points.size(), ValuePair{});
  if (task.cofactorDefs.size() < 2 || task.trims.empty()) return;
  const TrimParameter& trim = task.trims.front();
  const CofactorDef& num = task.cofactorDefs.front();
  const CofactorDef& den = *std::next(task.cofactorDefs.begin());
  const DerivativePairs pairs(task.cofactorDefs);
  TunedElementWalk(circuit, [&](char letter, std::size_t index, const auto& e) {
    const DerivativePairs::Pair pair = pairs.Find(letter, index);
    // A TUN element counts only with both halves of its derivative pair and a link naming this
    // trim parameter; those tuned by another one are left out.
    if (!pair.Complete() || e.tunLink == nullptr || e.tunLink->trimName != trim.name) return;
    ElementTermOf(letter, e, points, tf);
    ComputeSensitivity(points, false, *pair.numerator, *pair.denominator, num, den, tf);
    // tf.sens is reused for the next element, so this share is added before the walk moves on.
    AccumulateTrimSensitivity(r.referenceSens, tf.sens, trim.values, *e.tunLink);
  });
}

}  // namespace

void PrepareDistortion(TaskList& tasks, Task& current, ConverterState& conv, DistortionState& disto,
                       const RunSwitches& switches, bool sconv, bool sensitivityInserted, const Circuit& circuit,
                       std::size_t maxPoints, Logs& logs) {
  logs.PostInfo(sconv ? "PREPARING SCONV - GENERATIVE CONVERTER DISTORTION ANALYSIS"
                      : "PREPARING RCONV- GENERATIVE CONVERTER DISTORTION ANALYSIS");
  const HarmonicCommand ha = ReadHarmonicCommand(current);
  for (const int node : {ha.plusNode, ha.minusNode})
    if (node > circuit.highestNode)
      FatalErrorAtLine(3, ha.line, "node " + std::to_string(node) + " lies above the highest node " +
                                       std::to_string(circuit.highestNode) + " of the circuit");
  // With N = 0 the passes 2 and 3 still run at the fundamentals (a task
  // without points would end the run); no coefficient results either way.
  const int perFundamental = std::max(ha.harmonicCount, 1);
  // Dividing the limit avoids an overflowing product, and perFundamental is at least 1. With
  // maxPoints 1000 and 3 harmonics, 333 points pass and 334 (1002 harmonic points) are refused.
  if (current.frequencies.size() > maxPoints / static_cast<std::size_t>(perFundamental))
    FatalErrorAtLine(3, ha.line, std::to_string(current.frequencies.size()) + " points times " +
                                     std::to_string(perFundamental) + " harmonics exceed the limit of " +
                                     std::to_string(maxPoints) + " points of a task");

  // After the converter task and the follow-ups of its earlier parameter
  // sets; before this set's sensitivity follow-up.
  const int earlier = conv.followUps - (sensitivityInserted ? 1 : 0);
  // With followUps at 5 and this set's sensitivity task among them, earlier is 4, so the passes go
  // in ahead of that fifth task.
  const std::array<Task*, 3> passes = InsertDistortionPasses(tasks, current, earlier, FollowUpOf(conv, sconv), ha,
                                                             perFundamental, circuit, switches);
  // Without a first pass no analysis is recorded and followUps keeps its count.
  if (passes[0] == nullptr) return;
  conv.followUps += 3;

  // A std::list keeps this entry's address when later sets append theirs, which results.analysis
  // relies on.
  DistortionAnalysis& a = disto.analyses.emplace_back();
  a.sconv = sconv;
  a.passes = {passes[0], passes[1], passes[2]};
  a.harmonicCount = ha.harmonicCount;
  a.solvedName = sconv ? (current.trims.empty() ? std::string() : current.trims.front().name) : conv.x.name;
  a.referenceLetter = conv.x.letter;
  a.referenceIndex = conv.x.index;
  // Copied, since conv is refilled for the next converter preparation while the passes are still
  // to run.
  a.converterResults = sconv ? conv.sconvResults : conv.rconvResults;
}

int DistortionPassesAt(DistortionState& disto, const Task& task) {
  for (const DistortionAnalysis& a : disto.analyses) {
    for (std::size_t p = 0; p < a.passes.size(); ++p) {
      // Matched by address, not by content, so a pass task must not be moved once inserted.
      if (a.passes[p] != &task) continue;
      disto.results.analysis = &a;
      // Index 0 gives 3 passes left, index 2 gives 1.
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
  // Sized and zeroed here so that no terms of an earlier task remain if no element contributes
  // below.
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
  // Only the magnitude enters the coefficients, hence the polar form here and the rectangular one
  // for T2.
  disto.results.pass3Polar = tf.polar;
}

void ComputeHarmonicCoefficients(DistortionResults& r, int harmonicCount) {
  r.coefficients.clear();
  // The guard matters: harmonicCount - 1 would be negative for 0 and wrap to a huge size.
  if (harmonicCount >= 2) r.coefficients.reserve(r.pass1Points.size() * static_cast<std::size_t>(harmonicCount - 1));
  std::size_t m = 0;  // harmonic 1 of the fundamental in the lists of the passes 2 and 3
  for (std::size_t i = 0; i < r.pass1Points.size(); ++i) {
    const long double m1 = At(r.pass3Polar, m).first;
    // Example: Re T1 = 2, Im s = 0.5 and |M3(1)| = 2 give t = 0.25; for k = 2, Im T2 = 0.1 and
    // |M3(2)| = 1 give u = 0.1 and AH = -2 * 0.1 / 0.25 = -0.8.
    const double t = static_cast<double>(static_cast<long double>(At(r.pass1Rect, i).first) *
                                         At(r.referenceSens, i).second / (m1 * m1));
    for (int k = 2; k <= harmonicCount; ++k) {
      ++m;
      const long double mk = At(r.pass3Polar, m).first;
      const double u = static_cast<double>(At(r.pass2Rect, m).second / (mk * mk));
      r.coefficients.push_back(static_cast<double>(-static_cast<long double>(k) * u / t));
    }
    // Steps to the next fundamental's first harmonic: with N = 3, m goes 0, 1, 2 and then 3. With
    // N below 2 the inner loop is skipped and m advances by one, matching the single point per
    // fundamental that was inserted.
    ++m;
  }
}

}  // namespace zel
