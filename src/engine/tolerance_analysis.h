// Tolerances of a transfer function: the first-order worst case and Monte
// Carlo sets of element values.
//
// Worst case. An element x with relative sensitivity S = (x/T) dT/dx moves
// ln T = ln|T| + j arg T by S dx/x to first order, so with relative
// tolerances t_e the deviations at a point are at most
//   |TF| in dB:  20/ln 10 * sum |Re S_e| t_e,    phase in degrees:  180/pi * sum |Im S_e| t_e,
// from the exact sensitivities of the task (ComputeTfSensitivities). The
// element with the largest term is named for each.
//
// Monte Carlo. Set k (0-based) gives every element with a tolerance the
// value x (1 + d), the deviations d drawn in ElementWalk order from a
// generator seeded by (seed, k) alone: uniform in [-t, t], or Gaussian with
// sigma = t/3 drawn again beyond 3 sigma. Each set is computed with the
// engine's own cofactor sweeps on a copy of the circuit that holds the set's
// values (no deck text, nothing allocated per set or point); the sets are
// shared among the workers, each value stored at its set's place. The
// statistics then run over the sets in index order, so the results do not
// depend on the number of workers. Phases are taken within 180 degrees of
// the nominal phase, so that a response near +-180 degrees does not split.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "circuit/elements.h"
#include "engine/admittance_matrix.h"
#include "engine/cofactor_workers.h"
#include "engine/transfer_function.h"
#include "base/run_progress.h"
#include "tasks/task.h"
#include "tasks/tolerances.h"

namespace zel {

// The first-order worst case at one point.
struct WorstCasePoint {
  double db = 0.0;   // deviation of |TF| in dB
  double deg = 0.0;  // deviation of the phase in degrees
  int mostDb = -1;   // the element (index into ToleranceResults::elements) with the largest dB term; -1: none
  int mostDeg = -1;  // the same for the phase
};

// Sample statistics of one quantity at one point.
struct SampleStatistics {
  double mean = 0.0;
  double sd = 0.0;    // standard deviation with n - 1 (0 for one set)
  double low = 0.0;   // 1 % quantile (linear between the sorted samples)
  double high = 0.0;  // 99 % quantile
};

// The Monte Carlo statistics at one point.
struct MonteCarloPoint {
  SampleStatistics db;   // |TF| in dB
  SampleStatistics deg;  // phase in degrees
};

// The tolerance results of a task and parameter set.
struct ToleranceResults {
  std::vector<ElementTolerance> elements;     // every element (GEN aside) with its tolerance, ElementWalk order
  std::vector<WorstCasePoint> worstCase;      // one per point
  std::size_t sets = 0;                       // Monte Carlo sets; 0: none
  std::uint64_t seed = 1;
  ToleranceDistribution distribution = ToleranceDistribution::kUniform;
  std::vector<MonteCarloPoint> monteCarlo;    // one per point when sets > 0
};

// The random deviations of one Monte Carlo set: a splitmix64 stream whose
// start depends on (seed, set) only.
class SetDeviations {
 public:
  SetDeviations(std::uint64_t seed, std::uint64_t set);
  // The next number, uniform in (0, 1) on a grid of 2^-53.
  double Uniform();
  // The next relative deviation for tolerance `tolerance`.
  double Deviation(double tolerance, ToleranceDistribution distribution);

 private:
  std::uint64_t state_;
};

// What a Monte Carlo set gives besides the statistics at the points: each
// set, on the worker that computed it, with the circuit holding the set's
// values (its Y0 element `y0`, or none), the worker's matrix and the
// transfer function at every point. Observe runs on several threads at once.
class SetObserver {
 public:
  virtual ~SetObserver() = default;
  virtual void Observe(std::size_t set, const Circuit& values, const YRec* y0, AdmittanceMatrix& matrix,
                       const std::vector<ValuePair>& rect) = 0;
};

// The worst case at every point from the sensitivity blocks (ElementWalk
// order) and results.elements.
void ComputeWorstCase(const std::vector<SensBlock>& blocks, ToleranceResults& results);

// Mean and standard deviation over `values` in their order, then the
// quantiles (which sort `values`).
SampleStatistics Statistics(double* values, std::size_t count);

// Monte Carlo of the task's transfer function (its first two cofactor
// definitions, prepared and computed) with `sets` sets; `nominal` holds the
// Y0 element and the nominal phases. Fills results.monteCarlo; `observer`,
// when given, sees every set.
void RunMonteCarlo(const Task& task, const Circuit& circuit, const TfState& nominal, AdmittanceMatrix& matrix,
                   CofactorWorkers* workers, RunProgress& progress, ToleranceResults& results,
                   SetObserver* observer = nullptr);

}  // namespace zel
