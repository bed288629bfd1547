// Reading a task's command switches.
//
// Each command line is keyed by the letter after its "$" (either case);
// the rows of one table say which further letter a command needs and which
// switch it sets:
//   $FORMAT DB MP RI   the transfer-function lines     $MCAD [VAL]  Mathcad files
//   $GR, $GS           a converter and its kind        $RAW         raw files
//   $H...              converter distortion            $SENS        sensitivities
//   $TF, $TRACE        transfer functions, traces      $TN name     the task's name
//   $TOL ...           tolerances, Monte Carlo
#pragma once

#include "tasks/run_switches.h"
#include "tasks/task.h"

namespace zel {

// TF, SENS, TOL, CONV and H off (the per-run switches keep their values).
void ResetTaskSwitches(RunSwitches& switches);

// Reads the task's commands in order, setting switches and the task's name
// (error 25, the line shown, for a $FORMAT that names no line).
void ReadTaskSwitches(RunSwitches& switches, Task& task);

}  // namespace zel
