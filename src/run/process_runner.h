// Starting the external viewers after a complete run.
//
// With RAW on, the nutmeg viewer (SPICE setting) is started on the output
// name up to its first "." plus the NUTMEG extension; with MCAD on, Mathcad
// (MCADEXE) on the same base plus the MCADEXT extension. A viewer is started
// only when that file exists, in the file's directory, and never waited for.
// The program and the file name are passed as an argument vector, without a
// shell, so that no character of a file name can change what is run; the
// "Command:" info line shows them joined by a blank.
#pragma once

#include <string>
#include <vector>

namespace zel {

class Logs;
struct Config;

// Starts `program` with the single argument `file` in `directory` (empty:
// the current one) and does not wait for it. False when it cannot be started.
bool StartDetached(const std::string& program, const std::string& file, const std::string& directory);

// What became of a program run to its end (RunAndWait).
struct RunOutcome {
  bool started = false;   // false: the program could not be started (not found)
  bool timedOut = false;  // it ran longer than allowed and was killed
  int exitCode = -1;      // its exit code; -1 when it ended by a signal
};

// Runs `argv` (argv[0] the program, looked up in PATH) in `directory`, with
// standard input from /dev/null and standard output and error appended to
// `logFile`, and waits for it at most `timeoutSeconds`. No shell is involved.
RunOutcome RunAndWait(const std::vector<std::string>& argv, const std::string& directory, const std::string& logFile,
                      int timeoutSeconds);

// Starts the nutmeg viewer and/or Mathcad for the output `outputName`, with
// their info lines; failures change nothing.
void StartViewers(const Config& config, const std::string& outputName, bool raw, bool mcad, Logs& logs);

}  // namespace zel
