// The console front end of a run: start-up, the run, and both exit paths.
//
// In place of the window, its timer states and the worker thread, the
// console front end runs the same sequence in one thread:
//   1. read zel.ini ("NO CONFIG FILE - USING DEFAULTS" when there is none);
//      equal IN and OUT extensions are start-up error 5;
//   2. settle the file names from the arguments and open the input (error 1
//      when it cannot be opened or read), create the output (error 4 when it
//      cannot be created, or when it is the input file itself);
//   3. "ZEL runs as ZelThread", RunAnalysis, then the viewers and
//      "*** THIS IS THE END ***" on both logs: exit code 0;
//   4. a start-up or fatal error ends through the error exit ("Error exit -
//      Clean up", the files closed, "ZelThread killed") with the error
//      number as exit code.
#pragma once

#include <atomic>
#include <iosfwd>
#include <string>
#include <vector>

#include "input/deck_limits.h"

namespace zel {

struct RunContext;

// What the console gives a run besides its arguments (run/console.h).
struct Console {
  const std::atomic<int>* stopSignal = nullptr;  // SIGINT or SIGTERM once the user stops the run
  bool statusTerminal = false;                   // the status log is a terminal: one progress line
};

// Runs zel with the given arguments (program name excluded) and the path of
// zel.ini; returns the exit code. `limits` bound what the deck may hold.
// "--workers N" (also "--workers=N", "-j N", "-jN") anywhere among the
// arguments sets the number of threads of the cofactor sweeps, 1 to 32
// (default: one per processor core); another count ends the start with
// exit code 1. A stop request through `console` ends the run like a fatal
// error: a mark at the end of the output, the files put in place, the exit
// code 128 + the signal.
int RunProgram(const std::vector<std::string>& args, const std::string& configPath,
               std::ostream& info, std::ostream& status, const DeckLimits& limits = DeckLimits{},
               const Console& console = Console{});

// The directory of the running program (where zel.ini lives).
std::string ProgramDirectory(const char* argv0);

}  // namespace zel
