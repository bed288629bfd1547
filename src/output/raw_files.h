// SPICE3 ASCII raw files, the format that nutmeg and ngspice read.
//
// While the run goes on, the results of every pair (task number, parameter
// set) are collected in one descriptor: the frequency vector, then the
// transfer function, its sensitivities or the cofactors, each a complex
// vector with one value per point. The probe copies of a task share the
// pair and therefore the descriptor. At the end of a complete run each
// descriptor is written to its own file, base + "r" + k in the RAWDIR
// directory (data_file_names.h), k = 1, 2, ... in order of creation:
//
//   Title: Zel AC analysis results for Tasks = (1.0.* ):NO_NAME 
//   Date:2024-05-01 at 12:00:00
//   Plotname: AC Analysis
//   Flags: complex
//   Option: sckt_naming=from_bottom_to_top
//   No. Variables: 2
//   No. Points: 2
//   Variables:
//   <tab>0<tab>frequency<tab>frequency
//   <tab>1<tab>H<tab>notype
//   Values:
//   0<tab> 1.00000000000000E+0001, 0.00000000000000E+0000
//   <tab> 9.00000000000000E-0001,-1.00000000000000E-0001
//   1<tab> ...
//
// A parameter set adds its PAR values to the title ("@PAR: R1 =
// (1.0000000E+0003) "). Three things differ from the classic layout so that
// ngspice loads every file: the subcircuit naming is given as ngspice's own
// "Option:" header line (ngspice rejects a "Sckt. naming:" line and loads
// nothing), a variable without a name (an unnamed transfer function) is
// written as TF (ngspice misreads a variable line without a name), and
// INF and NAN are written without the blank padding of their E23 field
// (ngspice needs the "," right after the number).
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "circuit/elements.h"
#include "engine/transfer_function.h"
#include "tasks/cofactor_def.h"
#include "tasks/task.h"

namespace zel {

class Logs;
class RunFiles;
class TextFile;

// The results of one task number and parameter set.
struct RawFile {
  int pointCount = 0;                                // points of every vector
  std::vector<std::string> variables;                // the vector names, "frequency" first
  std::vector<std::vector<CofactorValue>> columns;   // one per variable, at most one value per point
  int taskNumber = 0;                                // the task's number
  int parSetNumber = 0;                              // its parameter set
  std::string taskName;                              // its name
  std::string parameterText;                         // "" or the PAR values ("@PAR: ...")
};

// The descriptors of one run.
class RawFiles {
 public:
  // Starts a run: no descriptors.
  void Reset();

  // The transfer function of the task, as the vector `tfName`. The first
  // result of a pair creates its descriptor with the frequency vector; a
  // later task of the same pair with another number of points is error 42.
  void AddTf(const Task& task, const Circuit& circuit, const std::string& tfName,
             const std::vector<ValuePair>& rect);

  // One more vector of the descriptor that AddTf found or created last.
  void AddToCurrent(const std::string& name, const std::vector<ValuePair>& values);

  // Every cofactor definition of the task, as vectors named like them.
  void AddCofactors(Task& task, const Circuit& circuit);

  // Writes every descriptor to its file ("OPENING:" and "CLOSING:" with the
  // name on the info log; the directory created when missing; error 4 when
  // a file cannot be created, 6 when it cannot be written or closed). With
  // `files`, every file is staged there (base/run_files.h).
  void WriteAll(const std::string& outputName, const std::string& dir, const std::string& date,
                const std::string& time, Logs& logs, RunFiles* files = nullptr) const;

  const std::deque<RawFile>& files() const { return files_; }

 private:
  RawFile* Find(const Task& task);
  RawFile& Create(const Task& task, const Circuit& circuit);

  std::deque<RawFile> files_;     // in order of creation
  RawFile* current_ = nullptr;    // the descriptor found or created last
};

// The sensitivities of the transfer function `tfName` as the vectors
// S_<tfName>_<element> of the current descriptor, in the order of the
// sensitivity walk.
void AddRawSens(RawFiles& raw, const std::vector<SensBlock>& blocks, const std::string& tfName);

// "@PAR: " and, for every PAR element (lists Y, G, Z, R, C, L), its name,
// " = (", the value, ") " (complex: the real part, " + i(", the imaginary
// part, ")) "); numbers with 8 significant digits, no sign when positive.
// At most 250 characters.
std::string RawParameterText(const Circuit& circuit);

// Writes one descriptor in the raw-file layout.
void WriteRawFile(TextFile& file, const RawFile& raw, const std::string& date, const std::string& time);

}  // namespace zel
