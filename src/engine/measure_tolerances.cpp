/*
 * Estimates how far measurements of a transfer function spread when element values vary within
 * tolerance. One path adds up sensitivities into a worst-case bound. The other fills a table with
 * one row per nominal measurement and one column per set of element values: Observe writes a set's
 * column, and Finish, which must come after the Observe calls, reduces each row to a count and
 * statistics.
 */
#include "engine/measure_tolerances.h"

#include <cmath>
#include <limits>
#include <string>

namespace zel {

namespace {

// The number at the end of a label ("2" of "UNITY GAIN 2").
std::string Number(const std::string& label) { return label.substr(label.rfind(' ') + 1); }

}  // namespace

std::vector<MeasureTolerance> MeasureWorstCase(const MeasureResults& nominal,
                                               const std::vector<ElementTolerance>& elements) {
  std::vector<MeasureTolerance> out;
  for (const Measurement& m : nominal.items) {
    MeasureTolerance t;
    t.label = m.label;
    t.kind = m.kind;
    t.value = m.value;
    t.rising = m.rising;
    // Sensitivities pair with elements by index, so a missing or different-sized list gives no
    // worst case.
    t.hasWorstCase = !m.sens.empty() && m.sens.size() == elements.size();
    if (t.hasWorstCase) {
      double sum = 0.0, largest = 0.0;
      for (std::size_t e = 0; e < elements.size(); ++e) {
        const double term = std::fabs(m.sens[e]) * elements[e].tolerance;
        sum += term;
        // The strict comparison keeps the first of equal terms, and leaves most untouched when
        // every term is zero.
        if (term > largest) largest = term, t.most = static_cast<int>(e);
      }
      // Sensitivities are relative: 0.5 and -1 with tolerances 0.01 and 0.05 give 0.005 + 0.05 =
      // 0.055, so a value of 1000 may move by 55.
      t.worstCase = std::fabs(m.value) * sum;
    }
    out.push_back(std::move(t));
  }
  return out;
}

// NaN marks a measurement not found in a set, so a cell that Observe leaves alone drops out in
// Finish.
MeasureSetObserver::MeasureSetObserver(const MeasureRequest& request, const Task& task,
                                       std::vector<MeasureTolerance>& measurements, std::size_t sets)
    : request_(request), task_(task), measurements_(measurements), sets_(sets),
      values_(measurements.size() * sets, std::numeric_limits<double>::quiet_NaN()) {
  request_.groupDelay = false;
}

void MeasureSetObserver::Observe(std::size_t set, const Circuit& values, const YRec* y0, AdmittanceMatrix& matrix,
                                 const std::vector<ValuePair>& rect) {
  std::vector<Complex> samples(rect.size());
  for (std::size_t i = 0; i < rect.size(); ++i) samples[i] = {rect[i].first, rect[i].second};
  TaskTfEvaluator evaluator(task_, values, y0, matrix);
  TfAtFrequency at;
  // Without refinement the function stays empty and MeasureTf has only the samples.
  if (evaluator.CanRefine()) at = [&](double f) { return evaluator(f); };
  const MeasureResults r = MeasureTf(request_, task_.frequencies, samples, at);
  std::string unityNumber;  // the number of the set's unity gain matched last
  for (std::size_t m = 0; m < measurements_.size(); ++m) {
    const MeasureTolerance& want = measurements_[m];
    const Measurement* got = nullptr;
    if (want.kind == MeasureKind::kCrossing || want.kind == MeasureKind::kUnityGain) {
      got = Matching(want, r.items);
      // Clearing the number on a failed match also leaves the following phase margin unfound.
      if (want.kind == MeasureKind::kUnityGain) unityNumber = got != nullptr ? Number(got->label) : std::string();
    } else if (want.kind == MeasureKind::kPhaseMargin) {
      // The margin at the unity gain just matched (a margin follows its unity gain).
      for (const Measurement& item : r.items)
        if (item.kind == MeasureKind::kPhaseMargin && !unityNumber.empty() && Number(item.label) == unityNumber)
          got = &item;
    } else {
      for (const Measurement& item : r.items)
        if (item.label == want.label) {
          got = &item;
          break;
        }
    }
    if (got != nullptr) values_[m * sets_ + set] = got->value;
  }
}

const Measurement* MeasureSetObserver::Matching(const MeasureTolerance& want, const std::vector<Measurement>& items) const {
  auto like = [&](MeasureKind kind, bool rising, double value) {
    return kind == want.kind && rising == want.rising && value > 0.0;
  };
  // Distance is by ratio: from 1000, 1800 (ln 1.8 = 0.59) is nearer than 500 (ln 2 = 0.69).
  auto distance = [](double a, double b) { return std::fabs(std::log(a / b)); };
  if (!(want.value > 0.0)) return nullptr;
  const Measurement* best = nullptr;
  for (const Measurement& item : items)
    if (like(item.kind, item.rising, item.value) &&
        (best == nullptr || distance(item.value, want.value) < distance(best->value, want.value)))
      best = &item;
  if (best == nullptr) return nullptr;
  // A candidate nearer another nominal belongs to that one: with nominals 1000 and 5000, a lone
  // 4000 is refused for 1000.
  for (const MeasureTolerance& other : measurements_)
    if (&other != &want && like(other.kind, other.rising, other.value) &&
        distance(best->value, other.value) < distance(best->value, want.value))
      return nullptr;
  return best;
}

void MeasureSetObserver::Finish() {
  for (std::size_t m = 0; m < measurements_.size(); ++m) {
    // The sets that found the measurement, in their order.
    std::vector<double> found;
    for (std::size_t k = 0; k < sets_; ++k)
      if (!std::isnan(values_[m * sets_ + k])) found.push_back(values_[m * sets_ + k]);
    measurements_[m].found = found.size();
    measurements_[m].statistics = Statistics(found.data(), found.size());
  }
}

}  // namespace zel
