// The run driver: the phase sequence of one run and the task loop.
//
// RunAnalysis reads and preprocesses the input, builds the circuit and the
// task list, checks the topology, then computes every task (every set of its
// varied parameters) and writes its results, and closes the output. A fatal
// condition in any phase leaves through FatalError (base/messages.h).
#pragma once

#include <string>

#include "run/run_context.h"

namespace zel {

// The whole run, from the opened input and the created output to the
// closing banner and the closed output.
void RunAnalysis(RunContext& ctx);

// Empties every list of the run and sets counters and switches to their
// start values.
void ResetRunState(RunContext& ctx);

// The three dispatchers of the task loop.
void PrepareAnalysis(RunContext& ctx, Task& task);
void ComputeTask(RunContext& ctx, Task& task);
void WriteTaskResults(RunContext& ctx, Task& task);

// The run banner: 30 stars, "     ZEL 8_D     ", 30 stars.
std::string RunBanner();

}  // namespace zel
