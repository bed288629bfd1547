/*
 * Derives a delay curve from sampled phase and ranks table rows by their peak; the two functions
 * share no state. Unsuitable samples give an empty vector, so a caller must check the size before
 * indexing.
 */
#include "engine/response_measures.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "base/constants.h"

namespace zel {

namespace {

bool PointsAllowGroupDelay(const std::vector<double>& f, const std::vector<double>& phase) {
  if (f.size() < kGroupDelayMinPoints || phase.size() != f.size()) return false;
  for (std::size_t i = 0; i < f.size(); ++i) {
    if (!(f[i] > 0) || !std::isfinite(f[i]) || !std::isfinite(phase[i])) return false;
    // Strict ascent keeps the frequency differences that GroupDelay divides by above zero. The
    // negated form also rejects a NaN.
    if (i > 0 && !(f[i] > f[i - 1])) return false;
  }
  return true;
}

}  // namespace

std::vector<double> GroupDelay(const std::vector<double>& frequencies, const std::vector<double>& phaseDegrees) {
  if (!PointsAllowGroupDelay(frequencies, phaseDegrees)) return {};
  const std::size_t n = frequencies.size();
  std::vector<double> phase(n);  // unwrapped, radians
  double offset = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (i > 0) {
      const double step = phaseDegrees[i] - phaseDegrees[i - 1];
      // The step is taken between raw phases and the correction accumulates for later points. From
      // 170 to -175 the step is -345, which rounds to -1 turn, so offset grows by 360 and the
      // second point becomes 185.
      offset -= 360.0 * std::round(step / 360.0);
    }
    phase[i] = (phaseDegrees[i] + offset) * kTwoPi / 360.0;
  }
  std::vector<double> delay(n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t lo = i == 0 ? 0 : i - 1;
    const std::size_t hi = i + 1 == n ? i : i + 1;
    delay[i] = -(phase[hi] - phase[lo]) / (kTwoPi * (frequencies[hi] - frequencies[lo]));
  }
  return delay;
}

std::vector<std::size_t> LargestRows(const std::vector<const std::vector<double>*>& rows, std::size_t count) {
  // A row that is empty or has no finite value keeps -1 and so ranks behind a row whose peak is 0.
  std::vector<double> peak(rows.size(), -1.0);
  for (std::size_t r = 0; r < rows.size(); ++r)
    for (const double v : *rows[r])
      if (std::isfinite(v)) peak[r] = std::max(peak[r], v);
  std::vector<std::size_t> order(rows.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&peak](std::size_t a, std::size_t b) { return peak[a] > peak[b]; });
  order.resize(std::min(count, order.size()));
  return order;
}

}  // namespace zel
