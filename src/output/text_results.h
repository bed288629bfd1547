// The text results of a task in the main output: general results (every
// cofactor at every point), transfer-function results and sensitivities.
//
// Number forms: E23 for the general results, E16, F16.5 and F16.8 for the
// transfer function (number_format.h). Each writer posts one info line first.
#pragma once

#include <string>
#include <vector>

#include "engine/transfer_function.h"
#include "base/main_output.h"
#include "tasks/run_switches.h"
#include "tasks/task.h"

namespace zel {

class CofactorWorkers;

// 30 stars, "     ZEL 8_D     ", 30 stars.
std::string ResultBanner();

// number.parSetNumber.copyNumber, a blank, the task's name.
std::string TaskHeading(const Task& task);

// "WRITING RESULTS": every cofactor definition's validity, then per point
// the frequency and every cofactor value.
void WriteGeneralResults(MainOutput& out, Logs& logs, const Task& task);

// "WRITING TRANSFER FUNCTION RESULTS": the heading (with the PAR listing
// `parListing` when the task varies parameters), then the transfer function
// `state` at every point, named `tfName` when the command named it.
void WriteTfResults(MainOutput& out, Logs& logs, const RunSwitches& switches, const Task& task,
                    const std::string& tfName, const std::vector<std::string>& parListing, const TfState& state);

// "WRITING TRANSFER FUNCTION SENSITIVITIES": one block per element in
// ElementWalk order. The blocks' text is formed by the `workers` (none: the
// calling thread alone) and written in order.
void WriteTfSensitivities(MainOutput& out, Logs& logs, const Task& task, const std::vector<SensBlock>& blocks,
                          CofactorWorkers* workers = nullptr);

// The per-point lines of a transfer function (point line, then the dB, MP
// and RI lines that the format switches ask for).
void WriteTfPoints(MainOutput& out, const RunSwitches& switches, const std::string& tfName,
                   const std::vector<double>& points, const std::vector<ValuePair>& polar,
                   const std::vector<ValuePair>& rect);

// One sensitivity block: "TF SENS OF [name]", then a line per point.
void WriteSensBlock(MainOutput& out, const std::vector<double>& points, const std::string& name,
                    const std::vector<ValuePair>& sens);

}  // namespace zel
