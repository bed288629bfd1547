// The state of one run, passed by reference to every phase.
//
// One RunContext per program start. Each subsystem reads and writes its own
// group of fields; a test simply declares a context of its own with string
// streams for the logs.
#pragma once

#include <fstream>
#include <optional>
#include <iosfwd>
#include <string>
#include <vector>

#include "circuit/elements.h"
#include "circuit/library.h"
#include "circuit/mat_block.h"
#include "engine/admittance_matrix.h"
#include "engine/cofactor.h"
#include "engine/converter.h"
#include "engine/distortion.h"
#include "engine/measurements.h"
#include "engine/network_parameters.h"
#include "engine/oscillation.h"
#include "engine/tolerance_analysis.h"
#include "engine/transfer_function.h"
#include "input/line_store.h"
#include "input/scanner.h"
#include "output/mathcad_files.h"
#include "output/plot_book.h"
#include "output/raw_files.h"
#include "run/config.h"
#include "base/main_output.h"
#include "base/messages.h"
#include "base/run_files.h"
#include "tasks/run_switches.h"
#include "tasks/task.h"

namespace zel {

struct RunContext {
  RunContext(std::ostream& info, std::ostream& status) : logs(info, status) {}

  // Run control
  Config config;                 // settings from zel.ini
  std::string inputName;         // the input file (at most 250 characters)
  std::ifstream inputFile;       // the input, opened at start-up
  Logs logs;                     // info and status logs
  MainOutput output;             // the main output file
  RunFiles files;                // every file the run reads and writes; the written ones staged
  int errorNumber = 0;           // 0, or the fatal error that ended the run
  RunSwitches switches;          // task command switches
  int distortionPassesLeft = 0;  // converter distortion passes still to write
  bool converterSensitivityPending = false;  // converter sensitivities to write next
  bool probesPresent = false;    // the circuit has P elements

  // Input
  Scanner scan;                  // the scanner every parser works through
  InputLines input;              // line store and collected lists

  // Circuit
  Circuit circuit;               // element lists and the highest node
  LibraryList libraries;         // subcircuit definitions and their placed copies

  std::vector<std::string> firstPassLines;   // generated lines: models, couplings
  std::vector<std::string> secondPassLines;  // generated lines: controlled sources, lines

  // S-parameter blocks
  std::vector<std::string> blockElementLines;  // G lines generated for the B elements
  MatBlockList matBlockList;                   // one block per $MAT declaration
  std::vector<double> combinedFrequencies;     // every block's frequencies, ascending, once each

  // Tasks
  TaskList tasks;                // the tasks in list order
  int lastCofactorSequence = 0;  // sequence of the cofactor definition created last
  TfCommand tf;                  // the transfer-function command read last
  std::vector<std::string> probeDefinitions;  // generated $TF lines, one per probe and port

  // Engine
  AdmittanceMatrix matrix;       // working storage of every cofactor sweep (the first worker's)
  CofactorWorkers workers;       // threads of the cofactor sweeps (--workers)
  TfState tfState;               // Y0 element and transfer-function result lists
  ConverterState converter;      // the converter analysis: command, solutions, sensitivities
  DistortionState distortion;    // converter distortion analyses and the lists of their passes
  std::optional<NetworkPortsCommand> networkPorts;  // the task's $NPORT command, if any
  NetworkResults network;        // its Z, Y and S at the task's points
  std::optional<MeasureRequest> measure;  // the task's $MEAS command, if any
  MeasureResults measurements;   // what it measured in the parameter set computed last
  OscillationResults oscillations;  // a converter task's oscillation frequencies ($MEAS AT), the same
  ToleranceCommand toleranceCommand;  // the task's $TOL lines, read when it is prepared
  ToleranceResults tolerances;   // worst case and Monte Carlo of the current parameter set

  // Results output
  McadFiles mcad;                // Mathcad data and value files: names, sequence numbers
  RawFiles raw;                  // raw-file descriptors, written at the end of the run
  PlotBook plots;                // --plot: the pictures collected from the results
};

}  // namespace zel
