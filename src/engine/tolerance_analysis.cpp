/*
 * Estimates how far element tolerances move a transfer function, once by summing first-order
 * sensitivity terms and once by sampling. RunMonteCarlo builds one job that the calling thread and
 * the helpers share; each claims set numbers from an atomic counter, writes that set's values into
 * its own circuit copy, sweeps numerator and denominator, and stores the dB and phase samples.
 * Statistics are taken only after the workers have finished, because they sort the shared sample
 * arrays in place. Random draws depend on the seed and set number alone, so it does not matter
 * which thread takes a set.
 */
#include "engine/tolerance_analysis.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <exception>
#include <type_traits>

#include "base/constants.h"
#include "circuit/element_walk.h"
#include "engine/cofactor.h"

namespace zel {

namespace {

// Being odd, it gives distinct multiples modulo 2^64 for distinct set numbers.
constexpr std::uint64_t kGamma = 0x9E3779B97F4A7C15ULL;

// The splitmix64 finaliser.
std::uint64_t Mix(std::uint64_t z) {
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

// |TF| in dB, in extended precision like the results' dB lines.
double Decibels(double magnitude) {
  // A magnitude of 0 gives minus infinity here, which is why Quantile has to cope with infinite
  // samples.
  return static_cast<double>(20.0L * std::log(static_cast<long double>(magnitude)) / std::log(10.0L));
}

// `phase` moved by whole turns to within (-180, 180] of `nominal`.
double NearPhase(double phase, double nominal) {
  // With phase -179 and nominal 178, d goes from -357 to 3 and the result is 181, so the samples
  // stay on one side of the jump.
  double d = phase - nominal;
  while (d > 180.0) d -= 360.0;
  while (d <= -180.0) d += 360.0;
  return nominal + d;
}

// Linear between the sorted samples at rank (count - 1) q.
double Quantile(const double* sorted, std::size_t count, double q) {
  // For 5 samples and q = 0.99, h is 3.96, so the result lies 96 % of the way from sorted[3] to
  // sorted[4]. A count of 0 would wrap around in count - 1; Statistics returns before that.
  const double h = static_cast<double>(count - 1) * q;
  const std::size_t lo = static_cast<std::size_t>(std::floor(h));
  const double frac = h - static_cast<double>(lo);
  if (lo + 1 >= count || frac == 0.0) return sorted[std::min(lo, count - 1)];  // no 0 x inf
  return sorted[lo] + frac * (sorted[lo + 1] - sorted[lo]);
}

// An element whose value a set writes: toleranced (factor >= 0, an index
// into the set's factors) or taking a value per point (factor -1).
struct Slot {
  char letter;
  // The position in the list that letter selects, valid in the source circuit and in each worker's
  // copy alike.
  std::size_t index;
  int factor;
};

// The sets of one Monte Carlo run, taken by the workers one at a time.
class MonteCarloJob {
 public:
  MonteCarloJob(const Task& task, const Circuit& circuit, const TfState& nominal, const ToleranceResults& results,
                RunProgress& progress, SetObserver* observer)
      : task_(task), circuit_(circuit), nominal_(nominal), results_(results), progress_(progress), observer_(observer),
        num_(task.cofactorDefs.front()), den_(*std::next(task.cofactorDefs.begin())),
        perPoint_(!task.varModels.empty() || !task.tunings.empty()) {
    const std::size_t points = task.frequencies.size();
    // Sized before any worker starts, so that the vectors do not move while threads write to them.
    db_.resize(points * results.sets);
    deg_.resize(points * results.sets);
    std::size_t walked = 0;
    ElementWalk(circuit, [&](char letter, std::size_t index, const auto& e) {
      if (e.kind == VariantKind::kGen) return;
      // The counter advances for each element that is not GEN, toleranced or not, so
      // results.elements must list exactly these elements in walk order; otherwise tolerances land
      // on the wrong elements.
      const double tolerance = results.elements[walked++].tolerance;
      const bool varies = perPoint_ && (e.kind == VariantKind::kVar || e.kind == VariantKind::kTun);
      if (tolerance > 0.0) {
        tolerances_.push_back(tolerance);
        slots_.push_back({letter, index, static_cast<int>(tolerances_.size() - 1)});
        // The Y0 element is recognised by address, so nominal.y0 must point into this same
        // circuit. Only a YRec can match, hence the compile-time test.
        if constexpr (std::is_same_v<std::decay_t<decltype(e)>, YRec>)
          if (&e == nominal.y0) y0Factor_ = static_cast<int>(tolerances_.size() - 1);
      } else if (varies) {
        // No deviation is drawn for this element, but its value still has to be written at each
        // point.
        slots_.push_back({letter, index, -1});
      }
    });
  }

  // Takes sets until none is left (or another worker failed).
  void Run(AdmittanceMatrix& matrix) {
    const std::size_t points = task_.frequencies.size();
    Circuit local = circuit_;  // the set's values
    std::vector<double> factors(tolerances_.size());
    std::vector<CofactorValue> n(points), d(points);
    std::vector<ValuePair> rect(points);
    const YRec* y0 = nullptr;  // the copy's Y0 element
    // nominal_.y0 points into the original circuit; the matching position gives the element that
    // carries this worker's values.
    for (std::size_t i = 0; i < circuit_.yList.size(); ++i)
      if (&circuit_.yList[i] == nominal_.y0) y0 = &local.yList[i];
    for (;;) {
      // Each set number is handed out once. The counter may run past the number of sets, since
      // each worker needs one number too high to stop.
      const std::size_t set = next_.fetch_add(1);
      if (set >= results_.sets || failed_) return;
      SetDeviations deviations(results_.seed, set);
      // One factor per toleranced element, held for the whole sweep. The draws come from one
      // stream, so the order of tolerances_ decides which element gets which deviation.
      for (std::size_t j = 0; j < factors.size(); ++j)
        factors[j] = 1.0 + deviations.Deviation(tolerances_[j], results_.distribution);
      if (perPoint_) {
        // Values that change with the point allow only sweeps of length 1, each after its own
        // Load. Afterwards local holds the values of the last point, and the observer receives it
        // in that state.
        for (std::size_t p = 0; p < points; ++p) {
          Load(local, factors, p);
          Sweep(local, matrix, p, 1, n, d);
        }
      } else {
        Load(local, factors, 0);
        Sweep(local, matrix, 0, points, n, d);
      }
      Store(set, factors, n, d, rect);
      if (observer_ != nullptr) observer_->Observe(set, local, y0, matrix, rect);
      progress_.Advance(points);
      progress_.CheckStop();
    }
  }
  // Other workers notice the flag when they claim their next set; a set already under way is still
  // finished.
  void Fail() { failed_ = true; }

  std::vector<double>& db() { return db_; }
  std::vector<double>& deg() { return deg_; }

 private:
  // The values of the slots at point p (the same at every point without VAR or TUN lists).
  void Load(Circuit& local, const std::vector<double>& factors, std::size_t p) const {
    // Values are read from circuit_ and not from local, so the factors of successive sets do not
    // multiply up.
    for (const Slot& s : slots_) {
      const double f = s.factor >= 0 ? factors[static_cast<std::size_t>(s.factor)] : 1.0;
      auto real = [&](auto& target, const auto& source) { target.value = RealValueAt(source, p) * f; };
      auto complex = [&](auto& target, const auto& source) {
        const ComplexItem v = ComplexValueAt(source, p);
        // One factor scales both parts, which changes the magnitude of the value but not its
        // angle.
        target.re = v.re * f;
        target.im = v.im * f;
      };
      switch (s.letter) {
        case 'Y': complex(local.yList[s.index], circuit_.yList[s.index]); break;
        case 'G': complex(local.gList[s.index], circuit_.gList[s.index]); break;
        case 'Z': complex(local.zList[s.index], circuit_.zList[s.index]); break;
        case 'R': real(local.rList[s.index], circuit_.rList[s.index]); break;
        case 'C': real(local.cList[s.index], circuit_.cList[s.index]); break;
        default: real(local.lList[s.index], circuit_.lList[s.index]); break;
      }
    }
  }

  // The numerator and denominator at points [first, first + count).
  void Sweep(const Circuit& local, AdmittanceMatrix& matrix, std::size_t first, std::size_t count,
             std::vector<CofactorValue>& n, std::vector<CofactorValue>& d) const {
    const double* f = task_.frequencies.data() + first;
    // The matrix serves both definitions and is reused after the element values change, so neither
    // sweep may start from a constant part marked as valid.
    bool constantValid = false;
    SweepRange(num_, f, count, n.data() + first, local, matrix, constantValid);
    constantValid = false;
    SweepRange(den_, f, count, d.data() + first, local, matrix, constantValid);
  }

  void Store(std::size_t set, const std::vector<double>& factors, const std::vector<CofactorValue>& n,
             const std::vector<CofactorValue>& d, std::vector<ValuePair>& rect) {
    const std::size_t sets = results_.sets;
    // The multiplier is read from the nominal element, so the set's factor is applied here exactly
    // once; without a Y0 element it stays 1 + 0j.
    const double y0 = y0Factor_ >= 0 ? factors[static_cast<std::size_t>(y0Factor_)] : 1.0;
    for (std::size_t i = 0; i < n.size(); ++i) {
      ComplexItem m{1.0, 0.0};
      if (nominal_.y0 != nullptr) {
        m = ComplexValueAt(*nominal_.y0, i);
        m = {m.re * y0, m.im * y0};
      }
      ValuePair polar;
      TfAtPoint(n[i], d[i], m, rect[i], polar);
      const double nominalPhase = i < nominal_.polar.size() ? nominal_.polar[i].second : 0.0;
      // The samples of a point lie side by side, ready for Statistics. With 1000 sets, set 7 at
      // point 2 goes to index 2007. Workers hold different sets and so write different entries
      // without a lock.
      db_[i * sets + set] = Decibels(polar.first);
      deg_[i * sets + set] = NearPhase(polar.second, nominalPhase);
    }
  }

  const Task& task_;
  const Circuit& circuit_;
  const TfState& nominal_;
  const ToleranceResults& results_;
  RunProgress& progress_;
  SetObserver* observer_;
  // The first two definitions of the task; RunMonteCarlo checks that both exist before it
  // constructs the job. Like the other references, they must outlive it.
  const CofactorDef& num_;
  const CofactorDef& den_;
  const bool perPoint_;            // VAR or TUN lists: values change from point to point
  std::vector<double> tolerances_; // of the toleranced elements, ElementWalk order
  std::vector<Slot> slots_;
  int y0Factor_ = -1;              // the Y0 element's factor, if it has a tolerance
  std::vector<double> db_, deg_;   // sample of set k at point i at [i * sets + k]
  std::atomic<std::size_t> next_{0};
  std::atomic<bool> failed_{false};
};

// Runs the job on the calling thread and the workers' helpers.
void RunShared(MonteCarloJob& job, std::size_t sets, AdmittanceMatrix& matrix, CofactorWorkers* workers) {
  // More threads than sets would leave some with nothing to do.
  const int threads = workers == nullptr ? 1 : static_cast<int>(std::min<std::size_t>(workers->count(), sets));
  if (threads <= 1) {
    job.Run(matrix);
    return;
  }
  struct Shared {
    MonteCarloJob* job;
    // One place per worker, so that faults can be recorded without a lock; the calling thread uses
    // place 0.
    std::array<std::exception_ptr, CofactorWorkers::kMaxWorkers> faults;
  } shared{&job, {}};
  auto work = [](void* context, int w, AdmittanceMatrix& own) {
    Shared& s = *static_cast<Shared*>(context);
    try {
      s.job->Run(own);
    } catch (...) {
      s.faults[static_cast<std::size_t>(w)] = std::current_exception();
      s.job->Fail();
    }
  };
  workers->Launch(threads - 1, work, &shared);
  // The calling thread must reach Wait even after a fault of its own, because the helpers still
  // use job and shared, which live on the stack.
  try {
    job.Run(matrix);
  } catch (...) {
    shared.faults[0] = std::current_exception();
    job.Fail();
  }
  workers->Wait();
  // If several workers failed, the fault with the lowest index is reported and the others are
  // dropped.
  for (const std::exception_ptr& fault : shared.faults)
    if (fault) std::rethrow_exception(fault);
}

}  // namespace

// The outer Mix scatters the starting points. Without it they would lie kGamma apart, the same
// step that Uniform takes, and set k + 1 would repeat the stream of set k shifted by one draw.
SetDeviations::SetDeviations(std::uint64_t seed, std::uint64_t set) : state_(Mix(Mix(seed) + set * kGamma)) {}

double SetDeviations::Uniform() {
  state_ += kGamma;
  // The shift keeps the upper 53 bits, as many as a double holds. Adding one half excludes 0: the
  // smallest result is 2^-54, so the logarithm in Deviation stays finite.
  return (static_cast<double>(Mix(state_) >> 11) + 0.5) * 0x1p-53;
}

double SetDeviations::Deviation(double tolerance, ToleranceDistribution distribution) {
  if (distribution == ToleranceDistribution::kUniform) return tolerance * (2.0 * Uniform() - 1.0);
  for (;;) {  // Box-Muller, one of the pair; beyond 3 sigma drawn again
    const double radius = std::sqrt(-2.0 * std::log(Uniform()));
    const double z = radius * std::cos(static_cast<double>(kTwoPi) * Uniform());
    // A draw of z = 1.5 with tolerance 0.06 gives 0.03. Rejected draws advance the stream too, but
    // only that of this set.
    if (std::fabs(z) <= 3.0) return tolerance * z / 3.0;
  }
}

void ComputeWorstCase(const std::vector<SensBlock>& blocks, ToleranceResults& results) {
  const std::size_t points = blocks.empty() ? 0 : blocks.front().values.size();
  results.worstCase.assign(points, WorstCasePoint{});
  std::vector<double> largestDb(points, 0.0), largestDeg(points, 0.0);
  std::size_t e = 0;
  for (const SensBlock& block : blocks) {
    // The blocks follow the elements' order; an element without a block is passed over.
    while (e < results.elements.size() &&
           (results.elements[e].letter != block.letter || results.elements[e].name != block.name))
      ++e;
    // e only moves forward, so a block that matches no remaining element uses up the list and ends
    // the summation; blocks and elements must be in the same order.
    if (e == results.elements.size()) break;
    const double tolerance = results.elements[e].tolerance;
    for (std::size_t i = 0; i < points && i < block.values.size(); ++i) {
      const double a = std::fabs(block.values[i].first) * tolerance;
      const double b = std::fabs(block.values[i].second) * tolerance;
      WorstCasePoint& w = results.worstCase[i];
      w.db += a;
      w.deg += b;
      // The strict comparison against a start of 0 keeps the earlier element on a tie and leaves
      // the index at -1 when no term is above 0.
      if (a > largestDb[i]) largestDb[i] = a, w.mostDb = static_cast<int>(e);
      if (b > largestDeg[i]) largestDeg[i] = b, w.mostDeg = static_cast<int>(e);
    }
    ++e;
  }
  for (WorstCasePoint& w : results.worstCase) {
    // The sums are in units of ln T until here. A sum of 0.05 becomes about 0.434 dB, or about
    // 2.86 degrees for the phase.
    w.db = static_cast<double>(20.0L / std::log(10.0L) * w.db);
    w.deg = static_cast<double>(180.0L / kPi * w.deg);
  }
}

SampleStatistics Statistics(double* values, std::size_t count) {
  SampleStatistics s;
  if (count == 0) return s;
  double sum = 0.0;
  // Both sums run before the sort, since floating-point rounding depends on the order of the
  // terms.
  for (std::size_t k = 0; k < count; ++k) sum += values[k];
  s.mean = sum / static_cast<double>(count);
  double squares = 0.0;
  for (std::size_t k = 0; k < count; ++k) squares += (values[k] - s.mean) * (values[k] - s.mean);
  s.sd = count > 1 ? std::sqrt(squares / static_cast<double>(count - 1)) : 0.0;
  // Not-a-numbers last, so that the order is strict.
  std::sort(values, values + count, [](double a, double b) { return a < b || (!std::isnan(a) && std::isnan(b)); });
  s.low = Quantile(values, count, 0.01);
  s.high = Quantile(values, count, 0.99);
  return s;
}

void RunMonteCarlo(const Task& task, const Circuit& circuit, const TfState& nominal, AdmittanceMatrix& matrix,
                   CofactorWorkers* workers, RunProgress& progress, ToleranceResults& results,
                   SetObserver* observer) {
  results.monteCarlo.clear();
  const std::size_t points = task.frequencies.size();
  // Returning here leaves monteCarlo empty, and the constructor of the job is not reached with
  // fewer than two definitions.
  if (results.sets == 0 || points == 0 || task.cofactorDefs.size() < 2) return;
  MonteCarloJob job(task, circuit, nominal, results, progress, observer);
  // The total matches the workers' reports, which advance by the number of points after each set.
  progress.Expect(results.sets * points);
  RunShared(job, results.sets, matrix, workers);
  results.monteCarlo.resize(points);
  for (std::size_t i = 0; i < points; ++i) {
    // Each slice holds the samples of one point, and sorting it in place does not disturb the
    // other points.
    results.monteCarlo[i].db = Statistics(job.db().data() + i * results.sets, results.sets);
    results.monteCarlo[i].deg = Statistics(job.deg().data() + i * results.sets, results.sets);
  }
}

}  // namespace zel
