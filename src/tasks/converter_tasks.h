// The converter statements and the tasks a converter analysis inserts.
//
//   $GR x y             RCONV with the GEN elements x and y
//   $GS trim y eps M    SCONV: trim parameter, GEN element, tolerance and
//                       iteration limit of the Newton search
//   $HA N u+ u-         distortion: harmonics 1..N of the voltage u+ - u-
//
// A converter task is followed by tasks that the run computes next: a
// sensitivity follow-up ($SENS) and three distortion passes ($HA). They are
// ordinary tasks made of generated commands, plus one piece of explicit
// data: the GEN element an RCONV follow-up fixes (Task::fixedGenerator),
// which ApplyFixedGenerators turns into a VAR element for that task only.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "circuit/elements.h"
#include "tasks/run_switches.h"
#include "tasks/task.h"

namespace zel {

// "$GR x y": the two GEN element names as written.
struct RconvCommand {
  std::string line;    // the command line
  std::string first;   // x
  std::string second;  // y
};

// "$GS trim y eps M".
struct SconvCommand {
  std::string line;          // the command line
  std::string trimName;      // the trim parameter (at most 32 characters)
  std::string generator;     // y, the GEN element's name as written
  double tolerance = 0.0;    // eps
  int iterationLimit = 0;    // M
};

// "$HA N u+ u-".
struct HarmonicCommand {
  std::string line;       // the command line
  int harmonicCount = 0;  // N, the highest harmonic number
  int plusNode = 0;       // u+
  int minusNode = 0;      // u-
};

// The task's first $GR command; error 3 when there is none or it names
// fewer than two elements.
RconvCommand ReadRconvCommand(const Task& task);

// The task's first $GS command: error 3 when there is none or a field cannot
// be read or the iteration limit is above `maxIterations` (which keeps a
// search that never meets its tolerance finite), error 16 when the trim
// parameter is none of the task's.
SconvCommand ReadSconvCommand(const Task& task, int maxIterations);

// The task's first "$HA" command: error 3 (the "$H" line shown) when there
// is none or its three integers cannot be read.
HarmonicCommand ReadHarmonicCommand(const Task& task);

// What a converter hands to the tasks it inserts.
struct ConverterFollowUp {
  std::string command;          // the $GR or $GS line
  bool sconv = false;           // of the SCONV kind
  std::string yGroups;          // merge groups of the generator y, "(a+b)(c+d)"
  int yNode1 = 0, yNode2 = 0;   // y's first two nodes
  FixedGenerator x;             // RCONV: the first GEN element, fixed in every follow-up
  std::string xGroups;          // RCONV: its merge groups
  std::vector<double> xValues;  // RCONV: its solved admittances (a resistor: resistances)
};

// The values of the parameter set now loaded, as "$PAR" lines of one entry
// each: a follow-up task computes the circuit of that set.
std::list<std::string> ParSetDeclarations(const Task& task);

// The sensitivity follow-up, inserted after `current` and the `earlier`
// tasks that follow it (the follow-ups of its earlier parameter sets). Null
// when `current` is not in `tasks`.
Task* InsertSensitivityTask(TaskList& tasks, const Task& current, int earlier, const ConverterFollowUp& f,
                            const RunSwitches& switches);

// The harmonic point list: for every fundamental f, the points 1f .. Nf
// (none when N <= 0).
std::vector<double> HarmonicPoints(const std::vector<double>& fundamentals, int harmonicCount);

// Every entry of `values` repeated N times in place.
ValueList RepeatedValues(const ValueList& values, int harmonicCount);

// The three distortion pass tasks, inserted after `current` and the
// `earlier` tasks that follow it, with `perFundamental` points per
// fundamental in the passes 2 and 3. The first pass adds a derivative pair
// per TUN element (SCONV) or of the fixed element (RCONV). All null when
// `current` is not in `tasks`.
std::array<Task*, 3> InsertDistortionPasses(TaskList& tasks, const Task& current, int earlier,
                                            const ConverterFollowUp& f, const HarmonicCommand& ha,
                                            int perFundamental, const Circuit& circuit,
                                            const RunSwitches& switches);

// Before each task: every GEN element that some follow-up fixes is a GEN
// element again, then the one `task` fixes becomes a VAR element whose list
// bears its name.
void ApplyFixedGenerators(const TaskList& tasks, const Task& task, Circuit& circuit);

}  // namespace zel
