// Tolerances of the measurements of $MEAS: the first-order worst case of
// each measured value from its sensitivities, and its Monte Carlo
// statistics over the sets of $TOL MC.
//
// Worst case: a value v with relative sensitivities s_e = d ln v / d ln x_e
// moves by at most |v| * sum |s_e| t_e. Monte Carlo: every set measures its
// own transfer function (refined with the set's values, like the nominal
// one). A crossing (a unity gain, with its phase margin) is matched by its
// direction and by nearness: the set's crossing of the same kind and
// direction nearest to the nominal one in ln f, taken when no other nominal
// crossing of that kind and direction lies nearer to it, so that a set whose
// first crossing moved out of the band does not count its second as the
// first. The other measurements are matched by their labels. One that a set
// does not find is left out of that set, the number of sets that found it
// being reported.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "engine/measurements.h"
#include "engine/tolerance_analysis.h"

namespace zel {

struct MeasureTolerance {
  std::string label;             // the measurement's label
  MeasureKind kind = MeasureKind::kCrossing;
  double value = 0.0;            // its nominal value
  bool rising = false;           // a crossing or unity gain: its direction
  bool hasWorstCase = false;     // it has sensitivities
  double worstCase = 0.0;        // |value| sum |s_e| t_e
  int most = -1;                 // the element with the largest term (index into the elements); -1: none
  std::size_t found = 0;         // Monte Carlo sets that measured it
  SampleStatistics statistics;   // over those sets
};

// The nominal measurements with their worst case.
std::vector<MeasureTolerance> MeasureWorstCase(const MeasureResults& nominal,
                                               const std::vector<ElementTolerance>& elements);

// Measures every Monte Carlo set; Finish then adds the statistics.
class MeasureSetObserver : public SetObserver {
 public:
  MeasureSetObserver(const MeasureRequest& request, const Task& task, std::vector<MeasureTolerance>& measurements,
                     std::size_t sets);
  void Observe(std::size_t set, const Circuit& values, const YRec* y0, AdmittanceMatrix& matrix,
               const std::vector<ValuePair>& rect) override;
  void Finish();

 private:
  // The set's crossing (unity gain) that corresponds to the nominal `want`, or none.
  const Measurement* Matching(const MeasureTolerance& want, const std::vector<Measurement>& items) const;

  MeasureRequest request_;  // the task's request without the group delay, which no set reports
  const Task& task_;
  std::vector<MeasureTolerance>& measurements_;
  std::size_t sets_;
  std::vector<double> values_;  // measurement m of set k at [m * sets + k]; NaN: not found
};

}  // namespace zel
