// Harmonic distortion of a generative converter.
//
// A converter task (RCONV or SCONV) with "$HA N u+ u-" asks how much each
// harmonic of the oscillation, measured as the voltage between the nodes
// u+ and u-, shifts the converter's solved quantity. The analysis runs as
// three transfer-function tasks that PrepareDistortion inserts right after
// the converter task, so that the run computes them next:
//
//   pass 1, at the fundamentals f (the converter's points): T1 = DY/D with
//           the solved values fixed, and its relative sensitivity s to the
//           solved quantity (the first GEN element x for RCONV, the trim
//           parameter, summed over its TUN elements, for SCONV);
//   pass 2, at f, 2f, ..., Nf of every fundamental: T2 = DY/D;
//   pass 3, at the same points: M3, the voltage between u+ and u- per unit
//           current injected by the generator.
//
// The per-point VAR and TRIM lists of the passes 2 and 3 hold every entry
// of the first pass N times, so that they stay aligned with the harmonics.
// With N = 0 the passes 2 and 3 run at the fundamentals, as with N = 1: a
// task without points would end the run, and neither gives coefficients.
// The run driver sets the passes left (3, 2, 1) before each pass task
// (DistortionPassesAt) and the pass steps count it down. After the third
// pass, ComputeHarmonicCoefficients gives per fundamental and k = 2..N
//
//   AH = -k (Im T2(k) / |M3(k)|^2) / ((Re T1 Im s) / |M3(1)|^2),
//
// so that dYx/Yx (RCONV) or de/e (SCONV) = SUM(AH hu^2), hu the k-th
// harmonic's amplitude relative to the fundamental at the measured voltage.
// Quotients are formed in long double and stored as doubles; a zero
// divisor gives an infinity or a NaN, as everywhere in the engine.
#pragma once

#include <array>
#include <cstddef>
#include <list>
#include <string>
#include <vector>

#include "circuit/elements.h"
#include "engine/converter.h"
#include "engine/transfer_function.h"
#include "tasks/converter_tasks.h"
#include "tasks/run_switches.h"
#include "tasks/task.h"

namespace zel {

class Logs;

// One distortion analysis: what its converter task left, and its passes.
struct DistortionAnalysis {
  bool sconv = false;                        // the converter is of the SCONV kind
  std::array<const Task*, 3> passes{};       // the first, second and third pass tasks
  int harmonicCount = 0;                     // HarmonicCount N
  std::string solvedName;                    // SolvedName1 (RCONV) or the trim parameter's name (SCONV)
  char referenceLetter = 'R';                // RCONV: the list of the first GEN element (R, G, Y)
  std::size_t referenceIndex = 0;            // RCONV: that element's place in its list
  std::vector<ValuePair> converterResults;   // RconvResultList or SconvResultList of the converter task
};

// The lists kept from pass to pass of the analysis now computed.
struct DistortionResults {
  const DistortionAnalysis* analysis = nullptr;  // the analysis whose passes run
  std::vector<double> pass1Points;       // DistoPass1Points: the fundamentals
  std::vector<ValuePair> pass1Rect;      // DistoPass1Rect: T1, real and imaginary part
  std::vector<ValuePair> pass1Polar;     // T1, magnitude and phase (the first pass's trace)
  std::string sensName;                  // the name the first pass's trace gives s
  std::vector<ValuePair> referenceSens;  // ReferenceSensList: s per fundamental
  std::vector<double> pass2Points;       // DistoPass2Points: the harmonics
  std::vector<ValuePair> pass2Rect;      // DistoPass2Rect: T2
  std::vector<ValuePair> pass3Polar;     // DistoPass3Polar: |M3| and phase
  std::vector<double> coefficients;      // HarmonicCoefficientList: AH, fundamental by fundamental, k = 2..N
};

// Every distortion analysis of the run and the results of the one computed.
struct DistortionState {
  std::list<DistortionAnalysis> analyses;  // in the order of preparation
  DistortionResults results;               // the passes of the current analysis
};

// "PREPARING RCONV- GENERATIVE CONVERTER DISTORTION ANALYSIS" or "PREPARING
// SCONV - GENERATIVE CONVERTER DISTORTION ANALYSIS": reads $HA and inserts
// the three pass tasks after the converter task `current` and the
// follow-ups of its earlier parameter sets, before the sensitivity
// follow-up of this set when `sensitivityInserted`. Error 3 (the $HA line
// shown) for a measured node outside the circuit or more harmonic points
// than a list may hold (`maxPoints`). RCONV: the first GEN element is fixed
// at the solved x in all three passes.
void PrepareDistortion(TaskList& tasks, Task& current, ConverterState& conv, DistortionState& disto,
                       const RunSwitches& switches, bool sconv, bool sensitivityInserted, const Circuit& circuit,
                       std::size_t maxPoints, Logs& logs);

// Before each task: selects the analysis whose pass `task` is and returns
// the passes left with it (3 for the first pass, 2, 1), or 0 for any other
// task.
int DistortionPassesAt(DistortionState& disto, const Task& task);

// "COMPUTING RESULTS OF RCONV DISTO - FIRST PASS": T1 at the fundamentals
// and the sensitivity s to the solved quantity.
void FirstDistortionPass(const Task& task, const Circuit& circuit, DistortionState& disto, TfState& tf, Logs& logs);

// "COMPUTING RESULTS OF RCONV DISTO - SECOND PASS": T2 at the harmonics.
void SecondDistortionPass(const Task& task, DistortionState& disto, TfState& tf, Logs& logs);

// "COMPUTING RESULTS OF RCONV DISTO - THIRD PASS": M3 at the harmonics.
void ThirdDistortionPass(const Task& task, DistortionState& disto, TfState& tf, Logs& logs);

// The AH coefficients of the passes' lists (none when N < 2).
void ComputeHarmonicCoefficients(DistortionResults& results, int harmonicCount);

}  // namespace zel
