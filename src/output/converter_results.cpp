/*
 * Turns the state of a solved converter task into lines of the main output. The two solved-value
 * writers share one routine and differ in the name, the value list and the reciprocal flag of the
 * first value. The two sensitivity writers share one loop over the element blocks and differ in
 * the divisor list. Values are matched to frequencies by index, so the lists must follow the order
 * of the task's points.
 */
#include "output/converter_results.h"

#include "base/constants.h"
#include "base/messages.h"
#include "base/number_format.h"
#include "output/text_results.h"

namespace zel {

namespace {

// The heading and the per-point lines shared by both result writers.
void WriteSolvedValues(MainOutput& out, const Task& task, const ConverterState& conv, const std::string& firstName,
                       bool firstReciprocal, const std::vector<ValuePair>& results) {
  out.WriteLine(ResultBanner());
  out.WriteLine("TASK:" + TaskHeading(task));
  out.WriteLine("SOLUTION IS PROBABLE - " + FormatBool(conv.solutionProbable));
  for (std::size_t i = 0; i < task.frequencies.size(); ++i) {
    const double f = task.frequencies[i];
    // A result list shorter than the frequency list does not end the loop: the remaining points
    // are written with a default pair.
    const ValuePair v = i < results.size() ? results[i] : ValuePair{};
    // With the flag set, a stored 0.02 is shown as 50; without it the stored number goes out
    // unchanged.
    const double first = ShownSolvedValue(v.first, firstReciprocal);
    const double second = ShownSolvedValue(v.second, conv.y.reciprocal);
    out.WriteLine("FREQUENCY=" + FormatE16(f) + "     " + "OMEGA=" + FormatE16(ExtendedOmega(f)));
    out.WriteLine(firstName + "=" + FormatE16(first) + "     " + conv.y.name + "=" + FormatE16(second));
  }
}

void WriteConverterSensitivities(MainOutput& out, const Task& task, const ConverterState& conv,
                                 const std::vector<ValuePair>& divisor) {
  out.WriteLine(ResultBanner());
  // The points come from the task and the values from the converter state, so both must describe
  // the same frequencies.
  for (const SensBlock& block : conv.sensBlocks)
    WriteConverterSensBlock(out, conv.sensHeading, block.name, task.frequencies, block.values, divisor);
  out.WriteLine(ResultBanner());
}

}  // namespace

void WriteRconvResults(MainOutput& out, Logs& logs, const Task& task, const ConverterState& conv) {
  logs.PostInfo("WRITING RESULTS OF RCONV ANALYSIS");
  WriteSolvedValues(out, task, conv, conv.x.name, conv.x.reciprocal, conv.rconvResults);
}

void WriteSconvResults(MainOutput& out, Logs& logs, const Task& task, const std::string& trimName,
                       const ConverterState& conv) {
  logs.PostInfo("WRITING RESULTS OF SCONV ANALYSIS");
  // The fixed false shows the trim value as stored, whatever conv.x says; the second value still
  // follows the flag of conv.y.
  WriteSolvedValues(out, task, conv, trimName, false, conv.sconvResults);
}

void WriteRconvFailure(MainOutput& out, Logs& logs) {
  logs.PostStatus(kRconvDeltaMessage);
  out.WriteLine("");
  out.WriteLine(kRconvDeltaMessage);
}

void WriteNewtonTrace(MainOutput& out, const std::vector<NewtonStep>& steps) {
  out.WriteLine("******************************" + std::string(" NEWTONs ") + "******************************");
  for (const NewtonStep& step : steps) {
    // The frequency is written once, above the first step of its point, so the steps must arrive
    // grouped by point and in iteration order.
    if (step.firstOfPoint) out.WriteLine("FREQUENCY=" + FormatE23(step.frequency));
    out.WriteLine("#:" + FormatInt(step.iteration) + "PASSED:" + FormatBool(step.passed));
    out.WriteLine("    ei=" + FormatE23(step.tau) + "      ej=" + FormatE23(step.tauNew));
    out.WriteLine("Re(TF)=" + FormatE23(step.re) + "  Im(TF)=" + FormatE23(step.im));
  }
}

void WriteConverterSensBlock(MainOutput& out, const std::string& heading, const std::string& name,
                             const std::vector<double>& points, const std::vector<ValuePair>& sens,
                             const std::vector<ValuePair>& divisor) {
  out.WriteLine(heading + " SENS OF [" + name + "]");
  for (std::size_t i = 0; i < points.size(); ++i) {
    const ValuePair s = i < sens.size() ? sens[i] : ValuePair{};
    const ValuePair d = i < divisor.size() ? divisor[i] : ValuePair{};
    // Only the second members of the pairs count: S = (0.3, 2) and D = (1, 4) give -2 / 4 = -0.5.
    out.WriteLine("F=" + FormatE16(points[i]) + "     " + "S=" + FormatE16(ConverterSensValue(s, d)));
  }
}

void WriteGrSensitivities(MainOutput& out, Logs& logs, const Task& task, const ConverterState& conv) {
  logs.PostInfo("WRITING GENERATOR GR SENSITIVITIES");
  // An element whose values equal the divisor's shows -1 wherever their imaginary part is not
  // zero.
  WriteConverterSensitivities(out, task, conv, conv.referenceSens);
}

void WriteGsSensitivities(MainOutput& out, Logs& logs, const Task& task, const ConverterState& conv) {
  logs.PostInfo("WRITING GENERATOR GS SENSITIVITIES");
  WriteConverterSensitivities(out, task, conv, conv.trimSens);
}

}  // namespace zel
