// The S-parameters of a $NPORT command as a Touchstone file.
//
// One file per task and parameter set, beside the main output, named after
// it: the output's file part up to its first "." (as the Mathcad files),
// the task number, the parameter-set number, the probe copy's number when
// it has one, and ".sNp":
//   /w/filter.out, task 2, no PAR lists, 2 ports  ->  /w/filter.2.0.s2p
//   task 1, parameter set 3                        ->  /w/filter.1.3.s2p
// so that the files list right beside the output they belong to.
//
// Version 1.1 (the default): comment lines naming the task and the ports,
// the option line "# HZ S RI R <R>", then one row per point: the frequency
// in hertz and the entries as real and imaginary parts, a 2-port in the
// order S11 S21 S12 S22, 3 ports and more row by row with at most four
// entries a line. Version 2.0 ($NPORT ... V2) adds [Version] 2.0,
// [Number of Ports], [Two-Port Data Order] 21_12 (2 ports),
// [Number of Frequencies], [Reference], [Network Data] and [End] around
// the same rows. Numbers have 15 significant digits.
#pragma once

#include <iosfwd>
#include <string>

#include "engine/network_parameters.h"
#include "tasks/network_ports.h"
#include "tasks/task.h"

namespace zel {

// The file's name for the main output `outputName`.
std::string NetworkFileName(const std::string& outputName, const Task& task, int ports);

// Writes the whole file to `out`.
void WriteTouchstoneFile(std::ostream& out, const Task& task, const NetworkPortsCommand& command,
                         const NetworkResults& results);

}  // namespace zel
