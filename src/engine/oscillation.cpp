/*
 * Finds the frequencies where a converter's loop function is real. The two entry points differ in
 * how they obtain T: the $GR one combines four cofactors already stored at the points, the $GS one
 * recomputes two cofactors with the tuned elements set from AT. Both pass ascending samples, and a
 * callable for new frequencies when no element value depends on the point, to FindOscillations,
 * which brackets and refines. New values of T come from single-point sweeps that share the
 * caller's matrix and read the circuit's element values as currently loaded.
 */
#include "engine/oscillation.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <iterator>
#include <limits>

#include "engine/cofactor.h"
#include "engine/root_search.h"

namespace zel {

namespace {

using Extended = std::complex<long double>;

// Marks a point without an angle; FindOscillations tests for it and forms no bracket there.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
Extended ExtendedOf(const CofactorValue& v) { return {ExtendedRe(v), ExtendedIm(v)}; }

CofactorValue ValueAt(const CofactorDef& def, double f, const Circuit& circuit, AdmittanceMatrix& matrix) {
  CofactorValue value;
  // Starts false on each call, so nothing is claimed as valid from an earlier sweep that used the
  // same matrix for another definition or other element values.
  bool constantValid = false;
  SweepRange(def, &f, 1, &value, circuit, matrix, constantValid);
  return value;
}

// Walks k places from the start, so k must be below the list's size; both callers check the size
// first.
const CofactorDef& Definition(const Task& task, std::size_t k) { return *std::next(task.cofactorDefs.begin(), k); }

// The sine of T's angle: Im T / |T|, NaN where T is no number or zero.
double AngleSine(Extended t) {
  const long double m = std::abs(t);
  // Written as a negated comparison so that a NaN magnitude is rejected along with zero.
  if (!(m > 0.0L) || !std::isfinite(m)) return kNaN;
  return static_cast<double>(t.imag() / m);
}

// T at the points of the band and, where the engine may compute new points,
// at any frequency.
struct LoopFunction {
  std::vector<double> f;                   // the points, ascending
  std::vector<Extended> t;                 // T at them
  std::function<Extended(double)> at;      // T at a new frequency (empty: the points only)
};

// The oscillation frequencies: brackets of a sign change of Im T / |T|
// between neighbouring points, refined where the engine can.
void FindOscillations(const LoopFunction& loop, double tol, OscillationResults& results) {
  // Writing the loop bound as i + 1 < n keeps it correct for an empty list, where n - 1 would wrap
  // around.
  const std::size_t n = std::min(loop.f.size(), loop.t.size());
  for (std::size_t i = 0; i + 1 < n; ++i) {
    const double a = loop.f[i], b = loop.f[i + 1];
    const double sa = AngleSine(loop.t[i]), sb = AngleSine(loop.t[i + 1]);
    // Points with equal frequencies leave no interval to search and are passed over.
    if (!(a < b) || std::isnan(sa) || std::isnan(sb)) continue;
    // With sines 0.2, 0, -0.3 the first bracket reports the middle point, and the second must not
    // report it again.
    if (sa == 0.0 && i > 0) continue;  // counted as the end of the bracket before
    if (!(sa == 0.0 || sb == 0.0 || (sa < 0.0) != (sb < 0.0))) continue;
    Oscillation o;
    Extended t;
    // T is real exactly at a point, so nothing is left to refine: the result counts as refined
    // with accuracy 0 even when only the points are available.
    if (sa == 0.0 || sb == 0.0) {
      o.frequency = sa == 0.0 ? a : b;
      t = sa == 0.0 ? loop.t[i] : loop.t[i + 1];
      o.refined = true;
    } else if (loop.at) {
      double width = 0.0;
      auto sine = [&](double f) {
        ++results.evaluations;
        const double s = AngleSine(loop.at(f));
        return std::isnan(s) ? 0.0 : s;  // a zero of T ends the search there
      };
      // The tolerance is an absolute width taken from the lower end, the stricter choice: 1e-6 at
      // a = 1 MHz asks for 1 Hz. Only the sign change matters, so a jump of the angle at a pole is
      // closed in on as well.
      o.frequency = BrentZero(sine, a, b, sa, sb, tol * a, width);
      // The search saw only the sine, so T itself is computed once more, and counted, to give re,
      // im and y.
      t = loop.at(o.frequency);
      ++results.evaluations;
      o.refined = true;
      o.accuracy = width / o.frequency;
    } else {
      // Between the points: where the sine goes through zero on a straight line.
      const double w = sa / (sa - sb);
      // The signs differ here, so w lies between 0 and 1: sines 0.3 and -0.1 at 100 and 104 Hz
      // give w = 0.75 and 103 Hz.
      o.frequency = a + (b - a) * w;
      t = loop.t[i] + (loop.t[i + 1] - loop.t[i]) * static_cast<long double>(w);
      // The whole spacing of the points is stated as the uncertainty, 4 / 103 in that example.
      o.accuracy = (b - a) / o.frequency;
    }
    o.re = static_cast<double>(t.real());
    o.im = static_cast<double>(t.imag());
    o.y = static_cast<double>(-1.0L / t.real());
    results.items.push_back(o);
  }
}

// The points of the task in ascending order with their index.
std::vector<std::size_t> AscendingPoints(const std::vector<double>& frequencies) {
  // Indices are sorted instead of the frequencies, because cofactor results and per-point element
  // values are addressed by the task's own numbering. Frequencies 30, 10, 20 give the order 1, 2,
  // 0.
  std::vector<std::size_t> order(frequencies.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return frequencies[a] < frequencies[b]; });
  return order;
}

}  // namespace

OscillationResults MeasureRconvOscillation(const MeasureRequest& request, const Task& task, const Circuit& circuit,
                                           AdmittanceMatrix& matrix, const ConverterState& conv) {
  OscillationResults results;
  results.at = *request.at;
  // The cofactor formula needs an admittance, so a resistor given as AT = 50 enters as 0.02. The
  // request must hold a value for AT.
  results.fixed = conv.x.reciprocal ? 1.0 / results.at : results.at;
  results.tolerance = request.tolerance;
  if (task.cofactorDefs.size() < 4) return results;
  const long double x = results.fixed;
  const CofactorDef* defs[4] = {&Definition(task, 0), &Definition(task, 1), &Definition(task, 2),
                                &Definition(task, 3)};
  auto loopOf = [x](const CofactorValue& d, const CofactorValue& dx, const CofactorValue& dy,
                    const CofactorValue& dyx) {
    return (ExtendedOf(dy) + x * ExtendedOf(dyx)) / (ExtendedOf(d) + x * ExtendedOf(dx));
  };
  LoopFunction loop;
  for (std::size_t p : AscendingPoints(task.frequencies)) {
    bool complete = true;
    // A point counts only if all four cofactors have a result there; the points on either side of
    // a dropped one then become neighbours.
    for (const CofactorDef* def : defs) complete = complete && p < def->results.size();
    if (!complete) continue;
    loop.f.push_back(task.frequencies[p]);
    loop.t.push_back(loopOf(defs[0]->results[p], defs[1]->results[p], defs[2]->results[p], defs[3]->results[p]));
  }
  // Values given per point exist only at the points, so T cannot be formed between them.
  results.refined = task.varModels.empty() && task.tunings.empty() && task.trims.empty();
  if (results.refined)
    loop.at = [&](double f) {
      // Each new T costs four single-point sweeps, although it is counted as one evaluation.
      return loopOf(ValueAt(*defs[0], f, circuit, matrix), ValueAt(*defs[1], f, circuit, matrix),
                    ValueAt(*defs[2], f, circuit, matrix), ValueAt(*defs[3], f, circuit, matrix));
    };
  FindOscillations(loop, request.tolerance, results);
  return results;
}

OscillationResults MeasureSconvOscillation(const MeasureRequest& request, Task& task, Circuit& circuit,
                                           AdmittanceMatrix& matrix) {
  OscillationResults results;
  results.sconv = true;
  results.at = *request.at;
  results.fixed = results.at;
  results.tolerance = request.tolerance;
  if (task.trims.empty() || task.cofactorDefs.size() < 2) return results;
  const TrimParameter& trim = task.trims.front();
  const std::size_t n = task.frequencies.size();
  std::vector<TunDecl*> tuned;
  bool othersVary = !task.varModels.empty();
  for (TunDecl& tun : task.tunings) {
    if (tun.trimName != trim.name) {
      othersVary = true;
      continue;
    }
    // Returning here is harmless to the lists, since none is changed until every tuning has been
    // checked.
    if (tun.values.items.size() < n) return results;
    tuned.push_back(&tun);
  }
  // The TUN values as the trim value AT sets them, the lists restored after.
  std::vector<std::vector<ComplexItem>> saved;
  for (TunDecl* tun : tuned) saved.push_back(tun->values.items);
  // Every point receives the same value: offset 10 and slope 2 with AT = 5 give 20 throughout.
  for (TunDecl* tun : tuned)
    std::fill(tun->values.items.begin(), tun->values.items.end(),
              ComplexItem{tun->offset + tun->slope * results.at, 0.0});
  // The order differs from the $GR task: here DY comes first and D second.
  const CofactorDef& dy = Definition(task, 0);
  const CofactorDef& d = Definition(task, 1);
  auto loopAt = [&](double f) { return ExtendedOf(ValueAt(dy, f, circuit, matrix)) / ExtendedOf(ValueAt(d, f, circuit, matrix)); };
  LoopFunction loop;
  for (std::size_t p : AscendingPoints(task.frequencies)) {
    // Other elements may still vary by point, so their values have to be loaded before T is
    // computed there.
    LoadPointValues(circuit, p);
    loop.f.push_back(task.frequencies[p]);
    loop.t.push_back(loopAt(task.frequencies[p]));
  }
  results.refined = !othersVary;
  if (results.refined) {
    // Nothing else varies in this case, so any point's values serve for the new frequencies.
    if (n > 0) LoadPointValues(circuit, 0);
    loop.at = loopAt;
  }
  FindOscillations(loop, request.tolerance, results);
  // The lists must be restored before the reload below; otherwise the circuit would keep the
  // values derived from AT.
  for (std::size_t k = 0; k < tuned.size(); ++k) tuned[k]->values.items = std::move(saved[k]);
  if (n > 0) LoadPointValues(circuit, n - 1);
  return results;
}

}  // namespace zel
