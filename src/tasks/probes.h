// Probes: the transfer functions that P elements ask for, and the copies of
// the tasks made for them.
//
// Every combination of a probe and an excitation port (the V elements, then
// the I elements; an impedance probe needs none) becomes one named "$TF"
// command line whose cofactors express the response:
//
//   $TF K_Vout_V1=DL(1+0)(3+0)/DM(1+0)(1+0)
//
// The name starts with K_, M_, N_ or Z_ (by probe kind and port kind), then
// the probe's name and, but for Z_, "_" and the port's name. Inactive V ports
// are shorted, inactive I ports open; the current-measuring ports of the
// other probes are shorted. A short between nodes a and b is the group
// (a+b)(a+b). Every task is then computed once per generated line.
#pragma once

#include <string>
#include <vector>

#include "circuit/elements.h"
#include "input/deck_limits.h"
#include "tasks/task.h"

namespace zel {

// The probe definitions, in the order: probes in P list order; for each, the
// V ports, then the I ports. Each line ends with one blank.
std::vector<std::string> GenerateProbeDefinitions(const Circuit& circuit);

// Replaces every task by one copy per probe definition (copyNumber 1, 2, ...):
// the task's declarations, its commands behind the definition line, its
// number, parameter-set number and name; every other list empty. With no
// definitions the task list becomes empty. The copies together hold at most
// limits.characters characters: error 3 beyond, the definition of the copy
// that goes beyond shown.
void CopyTaskForProbes(TaskList& tasks, const std::vector<std::string>& definitions,
                       const DeckLimits& limits = DeckLimits{});

}  // namespace zel
