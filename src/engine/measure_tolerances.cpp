#include "engine/measure_tolerances.h"

#include <cmath>
#include <limits>

namespace zel {

std::vector<MeasureTolerance> MeasureWorstCase(const MeasureResults& nominal,
                                               const std::vector<ElementTolerance>& elements) {
  std::vector<MeasureTolerance> out;
  for (const Measurement& m : nominal.items) {
    MeasureTolerance t;
    t.label = m.label;
    t.kind = m.kind;
    t.value = m.value;
    t.hasWorstCase = !m.sens.empty() && m.sens.size() == elements.size();
    if (t.hasWorstCase) {
      double sum = 0.0, largest = 0.0;
      for (std::size_t e = 0; e < elements.size(); ++e) {
        const double term = std::fabs(m.sens[e]) * elements[e].tolerance;
        sum += term;
        if (term > largest) largest = term, t.most = static_cast<int>(e);
      }
      t.worstCase = std::fabs(m.value) * sum;
    }
    out.push_back(std::move(t));
  }
  return out;
}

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
  if (evaluator.CanRefine()) at = [&](double f) { return evaluator(f); };
  const MeasureResults r = MeasureTf(request_, task_.frequencies, samples, at);
  for (std::size_t m = 0; m < measurements_.size(); ++m)
    for (const Measurement& item : r.items)
      if (item.label == measurements_[m].label) {
        values_[m * sets_ + set] = item.value;
        break;
      }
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
