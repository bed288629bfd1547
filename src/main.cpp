// zel: batch analyser of linear circuits in the frequency domain.
//
//   zel deck.in            results in deck.out (the OUT extension of zel.ini)
//   zel deck.in out.txt    results in out.txt
//   zel --plot deck.in     also pictures in deck.plots/ and the page deck.html
//
// The info log goes to standard output, the status log to standard error;
// the exit code is 0 after a complete run, else the number of the error.
#include <unistd.h>

#include <cstring>
#include <iostream>

#if __has_include(<malloc.h>)
#include <malloc.h>
#endif
#include <string>
#include <vector>

#include "run/console.h"
#include "run/shell.h"

namespace {

const char kUsage[] =
    "usage: zel [--workers N] [--strict] [--spice] [--plot[=svg|png]] INPUT [OUTPUT]\n"
    "  Analyses the circuit deck INPUT and writes the results to OUTPUT\n"
    "  (default: INPUT up to its first \".\" followed by the OUT extension, .out).\n"
    "  Info log on standard output, status log on standard error.\n"
    "  --workers N, -j N: threads computing the cofactors, 1 to 32 (default: one per core).\n"
    "  --strict: the first warning ends the run with error 46 (for scripts and CI).\n"
    "  --spice: INPUT is a SPICE AC netlist; its zel deck is written beside OUTPUT and run.\n"
    "  --plot[=svg|png]: pictures (gnuplot) in OUTPUT up to its first \".\" plus .plots/,\n"
    "    a report page in the same name plus .html.\n"
    "  Exit code: 0 after a complete run, else the error number (1 to 47).\n"
    "  Settings: zel.ini beside the zel program.\n";

}  // namespace

int main(int argc, char** argv) {
#ifdef M_ARENA_MAX
  // One allocation arena for every thread: the cofactor helpers allocate
  // little, and an arena of their own would cost each a 64 MiB reservation
  // and its trimming while the other threads run.
  mallopt(M_ARENA_MAX, 1);
#endif
  std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
    std::cout << kUsage;
    return 0;
  }
  if (!args.empty() && args[0] == "--version") {
    std::cout << "zel      ZEL 8_D     \n";
    return 0;
  }
  if (args.empty()) std::cerr << kUsage;
  const std::string configPath = zel::ProgramDirectory(argv[0]) + "/zel.ini";
  // Ctrl-C and SIGTERM end the run in order; before any thread starts.
  zel::StopSignals stopSignals;
  const zel::Console console{&stopSignals.signal(), isatty(STDERR_FILENO) == 1};
  return zel::RunProgram(args, configPath, std::cout, std::cerr, zel::DeckLimits{}, console);
}
