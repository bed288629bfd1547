// The results of a converter distortion analysis: the traces of its three
// passes, the section of the AH coefficients, and their Mathcad table.
//
// The coefficient section reads
//   GENERATIVE CONVERTER DISTORTION ANALYSIS RESULTS
//   dYx/Yx=SUM(AH*hu^2)                        (SCONV: de/e=SUM(AH*hu^2))
//   FREQUENCY= 1.0000000E+0003   Yx= 8.1150000E-0002   (SCONV: the trim name)
//   h= 2         AH=-1.2345678E-0001             one line per harmonic 2..N
// between two result banners, in the E16 form (number_format.h).
#pragma once

#include <string>

#include "base/main_output.h"
#include "engine/distortion.h"
#include "engine/transfer_function.h"
#include "output/mathcad_files.h"
#include "tasks/run_switches.h"

namespace zel {

class Logs;

// The trace of pass 1, 2 or 3 ("RESULTS OF DISTO ANALYSIS - FIRST PASS",
// ...): the transfer function at the pass's points (`tf` holds the one the
// pass computed, `tfName` its name), and after the first pass the
// sensitivity s.
void WriteDistortionTrace(MainOutput& out, Logs& logs, const RunSwitches& switches, int pass,
                          const std::string& tfName, const DistortionResults& results, const TfState& tf);

// The coefficient section: per fundamental the frequency and the converter's
// solved value (Yx as stored, or the trim parameter's value), then one AH
// line per harmonic 2..N.
void WriteDistortionResults(MainOutput& out, const DistortionResults& results);

// The Mathcad table of the coefficients, one row f, AH per fundamental and
// harmonic 2..N ("OPENING MCAD GR DISTO:" or "OPENING MCAD SCONV DISTO:",
// DATANAME ah(name), no EOF).
void WriteMcadDistortion(McadFiles& files, Logs& logs, const DistortionResults& results);

}  // namespace zel
