// The state of one run, passed by reference to every phase.
//
// One RunContext per program start. Each subsystem reads and writes its own
// group of fields; a test simply declares a context of its own with string
// streams for the logs.
#pragma once

#include <fstream>
#include <iosfwd>
#include <string>
#include <vector>

#include "circuit/elements.h"
#include "engine/admittance_matrix.h"
#include "engine/transfer_function.h"
#include "input/line_store.h"
#include "input/scanner.h"
#include "output/mathcad_files.h"
#include "output/raw_files.h"
#include "run/config.h"
#include "base/main_output.h"
#include "base/messages.h"
#include "tasks/task.h"

namespace zel {

// Switches that the task commands set and the analysis and writers read.
struct RunSwitches {
  bool tf = false;         // the task computes transfer functions ($TF); per task
  bool sens = false;       // sensitivities are wanted ($SENS); per task
  bool conv = false;       // the task analyses a generative converter ($G); per task
  bool gs = false;         // the converter is of the SCONV kind ($GS); per run
  bool h = false;          // converter distortion analysis ($H); per task
  bool mcad = false;       // Mathcad data files ($MCAD); per run
  bool val = false;        // the Mathcad parameter-value file ($MCAD ... VAL); per run
  bool raw = false;        // nutmeg raw file ($RAW); per run
  bool trace = false;      // trace listings and general results ($TRACE); per run
  bool formatDb = false;   // TF results carry a dB line ($FORMAT DB); per run
  bool formatMp = true;    // TF results carry a magnitude/phase line; per run
  bool formatRi = true;    // TF results carry a real/imaginary line; per run
};

struct RunContext {
  RunContext(std::ostream& info, std::ostream& status) : logs(info, status) {}

  // Run control
  Config config;                 // settings from zel.ini
  std::string inputName;         // the input file (at most 250 characters)
  std::ifstream inputFile;       // the input, opened at start-up
  Logs logs;                     // info and status logs
  MainOutput output;             // the main output file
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

  std::vector<std::string> firstPassLines;   // generated lines: models, couplings
  std::vector<std::string> secondPassLines;  // generated lines: controlled sources, lines

  // Tasks
  TaskList tasks;                // the tasks in list order
  int lastCofactorSequence = 0;  // sequence of the cofactor definition created last
  TfCommand tf;                  // the transfer-function command read last

  // Engine
  AdmittanceMatrix matrix;       // working storage of every cofactor sweep
  TfState tfState;               // Y0 element and transfer-function result lists

  // Results output
  McadFiles mcad;                // Mathcad data and value files: names, sequence numbers
  RawFiles raw;                  // raw-file descriptors, written at the end of the run
};

}  // namespace zel
