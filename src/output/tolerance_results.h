// The tolerance section of a transfer-function task ($TOL): the tolerances
// given, the first-order worst case at every point and, with MC, the Monte
// Carlo statistics. Levels and phases in F16.5, deviations in E16.
#pragma once

#include <string>
#include <vector>

#include "base/main_output.h"
#include "engine/measure_tolerances.h"
#include "engine/tolerance_analysis.h"
#include "engine/transfer_function.h"
#include "tasks/task.h"

namespace zel {

class Logs;

// "WRITING TOLERANCES": the section, after the task's other results;
// `polar` is the nominal transfer function, `measurements` the tolerances
// of the $MEAS measurements (none without $MEAS).
void WriteToleranceResults(MainOutput& out, Logs& logs, const Task& task, const std::vector<ValuePair>& polar,
                           const ToleranceResults& results, const std::vector<MeasureTolerance>& measurements);

}  // namespace zel
