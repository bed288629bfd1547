/*
 * Writes the tolerance section between two banners: the tolerances given, the worst case per
 * point, the Monte Carlo statistics if sets were run, and the measurements if there are any. The
 * per-point parts walk the task's frequencies and use the same index into the result lists, so
 * these must be in the order of the task's points. Small helpers append fields to a line owned by
 * the caller, which keeps the number forms alike in the parts that share them.
 */
#include "output/tolerance_results.h"

#include <cmath>

#include "base/messages.h"
#include "base/number_format.h"
#include "output/text_results.h"

namespace zel {

namespace {

// |TF| in dB as the transfer-function results give it.
long double Level(double magnitude) {
  // A magnitude of 1 gives 0 dB, 0.1 gives -20 dB.
  return 20.0L * std::log(static_cast<long double>(magnitude)) / std::log(10.0L);
}

// A negative index stands for no element and gives NONE without brackets. Any other index must lie
// within results.elements: with R1 as the first element, 0 gives "[R1]".
std::string ElementName(const ToleranceResults& results, int index) {
  return index < 0 ? std::string("NONE") : "[" + results.elements[static_cast<std::size_t>(index)].name + "]";
}

// Serves both dB and degrees. The standard deviation is in E form because a small one would vanish
// at five decimals: 0.000002 would read 0.00000.
void AppendStatistics(std::string& line, const SampleStatistics& s) {
  line += " MEAN=";
  AppendF16(line, s.mean, 5);
  line += "  SD=";
  AppendE(line, s.sd, 7);
  line += "  Q1%=";
  AppendF16(line, s.low, 5);
  line += "  Q99%=";
  AppendF16(line, s.high, 5);
}

// `label`, a level or phase in F16.5, " +-" and its deviation in E16.
void AppendDeviation(std::string& line, const char* label, long double value, double deviation) {
  line += label;
  AppendF16(line, value, 5);
  line += " +-";
  AppendE(line, deviation, 7);
}

void WriteWorstCase(MainOutput& out, const Task& task, const std::vector<ValuePair>& polar,
                    const ToleranceResults& results) {
  out.WriteLine("WORST CASE (FIRST ORDER):");
  std::string line;
  // Ends with the shorter list, so points without a worst case get no lines.
  for (std::size_t i = 0; i < task.frequencies.size() && i < results.worstCase.size(); ++i) {
    const ValuePair p = i < polar.size() ? polar[i] : ValuePair{};
    const WorstCasePoint& w = results.worstCase[i];
    line.assign("F=");
    AppendE(line, task.frequencies[i], 7);
    // The deviation is already in dB and is printed as it stands; only the nominal magnitude is
    // converted. |TF|=0.5 gives a level of -6.02060.
    AppendDeviation(line, "     dB=", Level(p.first), w.db);
    AppendDeviation(line, "     deg=", p.second, w.deg);
    out.WriteLine(line);
    // Level and phase each name their own element, since the one that moves the level most need
    // not move the phase most.
    out.WriteLine("     MOST IN dB:" + ElementName(results, w.mostDb) + "  MOST IN deg:" +
                  ElementName(results, w.mostDeg));
  }
}

void WriteMonteCarlo(MainOutput& out, const Task& task, const ToleranceResults& results) {
  // Every distribution other than kGauss is reported as UNIFORM.
  out.WriteLine("MONTE CARLO: " + FormatInt(static_cast<long long>(results.sets)) + " SETS, " +
                (results.distribution == ToleranceDistribution::kGauss ? "GAUSS" : "UNIFORM") + ", SEED " +
                std::to_string(results.seed));
  std::string line;
  for (std::size_t i = 0; i < task.frequencies.size() && i < results.monteCarlo.size(); ++i) {
    out.WriteLine("F=" + FormatE16(task.frequencies[i]));
    // The blank after "dB:" makes this label as wide as "deg:", so the statistics of both lines
    // start in the same column.
    line.assign("     dB: ");
    AppendStatistics(line, results.monteCarlo[i].db);
    out.WriteLine(line);
    line.assign("     deg:");
    AppendStatistics(line, results.monteCarlo[i].deg);
    out.WriteLine(line);
  }
}

// Per measurement: its value and worst case, then its Monte Carlo statistics.
void WriteMeasureTolerances(MainOutput& out, const ToleranceResults& results,
                            const std::vector<MeasureTolerance>& measurements) {
  out.WriteLine("MEASUREMENTS:");
  std::string line;
  for (const MeasureTolerance& m : measurements) {
    line.assign("[" + m.label + "]=");
    AppendE(line, m.value, 7);
    // Without a worst case a note takes the place of the deviation and the element; the value
    // itself is printed either way.
    if (m.hasWorstCase) {
      line += " +-";
      AppendE(line, m.worstCase, 7);
      line += "  MOST:" + ElementName(results, m.most);
    } else {
      line += "  (NO SENSITIVITIES)";
    }
    out.WriteLine(line);
    // Without Monte Carlo sets a measurement ends after its first line.
    if (results.sets == 0) continue;
    line.assign("     MC: MEAN=");
    // All four statistics are in E form here, unlike those of the points, as a measurement's size
    // is not bound to the range of a level or phase.
    AppendE(line, m.statistics.mean, 7);
    line += "  SD=";
    AppendE(line, m.statistics.sd, 7);
    line += "  Q1%=";
    AppendE(line, m.statistics.low, 7);
    line += "  Q99%=";
    AppendE(line, m.statistics.high, 7);
    line += "  IN " + FormatInt(static_cast<long long>(m.found)) + " OF " +
            FormatInt(static_cast<long long>(results.sets)) + " SETS";
    out.WriteLine(line);
  }
}

}  // namespace

void WriteToleranceResults(MainOutput& out, Logs& logs, const Task& task, const std::vector<ValuePair>& polar,
                           const ToleranceResults& results, const std::vector<MeasureTolerance>& measurements) {
  logs.PostInfo("WRITING TOLERANCES");
  out.WriteLine(ResultBanner());
  out.WriteLine("TOLERANCES OF TASK:" + TaskHeading(task));
  // Elements without a positive tolerance are not listed, but they keep their places in
  // results.elements, which the indices given to ElementName count on.
  for (const ElementTolerance& e : results.elements)
    if (e.tolerance > 0.0) out.WriteLine("TOL OF [" + e.name + "]=" + FormatE16(e.tolerance));
  WriteWorstCase(out, task, polar, results);
  if (results.sets > 0) WriteMonteCarlo(out, task, results);
  if (!measurements.empty()) WriteMeasureTolerances(out, results, measurements);
  out.WriteLine(ResultBanner());
}

}  // namespace zel
