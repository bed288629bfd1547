// The text results of the generative converter analyses: the solved values
// at every point (RCONV, SCONV), the Newton trace, and the converter
// sensitivities of the follow-up task (GR, GS).
//
// Number forms: E16, and E23 in the Newton trace (number_format.h). Each
// result writer posts one info line first. The converter sensitivity blocks
// show, per point, s = -Im(S) / Im(D): the element's sensitivity S divided
// by the reference element's (GR) or the trim parameter's (GS) sensitivity D.
#pragma once

#include <string>
#include <vector>

#include "base/main_output.h"
#include "engine/converter.h"
#include "tasks/task.h"

namespace zel {

class Logs;

// A solved value as the results show it (text and tables alike): a value
// named after a resistor as a resistance, 1 / the stored conductance.
inline double ShownSolvedValue(double stored, bool reciprocal) { return reciprocal ? 1 / stored : stored; }

// A converter sensitivity at one point, as the blocks and tables show it:
// -Im(S) / Im(D), S the element's sensitivity, D the divisor's.
inline double ConverterSensValue(const ValuePair& sens, const ValuePair& divisor) {
  return -sens.second / divisor.second;
}

// "WRITING RESULTS OF RCONV ANALYSIS": the heading, whether the solution is
// probable, then per point the frequency and the two solved values (a value
// named after a resistor shown as a resistance).
void WriteRconvResults(MainOutput& out, Logs& logs, const Task& task, const ConverterState& conv);

// "WRITING RESULTS OF SCONV ANALYSIS": as the RCONV results with the trim
// parameter `trimName` and its accepted value in place of the first value.
void WriteSconvResults(MainOutput& out, Logs& logs, const Task& task, const std::string& trimName,
                       const ConverterState& conv);

// The unsolvable quadratic: the message on the status log and, after an
// empty line, in the output.
void WriteRconvFailure(MainOutput& out, Logs& logs);

// The Newton iterations of a traced SCONV task.
void WriteNewtonTrace(MainOutput& out, const std::vector<NewtonStep>& steps);

// One converter sensitivity block: "heading SENS OF [name]", then per point
// the frequency and -Im(S)/Im(D).
void WriteConverterSensBlock(MainOutput& out, const std::string& heading, const std::string& name,
                             const std::vector<double>& points, const std::vector<ValuePair>& sens,
                             const std::vector<ValuePair>& divisor);

// "WRITING GENERATOR GR SENSITIVITIES": a block per element, divided by the
// reference element's sensitivity.
void WriteGrSensitivities(MainOutput& out, Logs& logs, const Task& task, const ConverterState& conv);

// "WRITING GENERATOR GS SENSITIVITIES": a block per element, divided by the
// trim parameter's sensitivity.
void WriteGsSensitivities(MainOutput& out, Logs& logs, const Task& task, const ConverterState& conv);

}  // namespace zel
