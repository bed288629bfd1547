// Generative converters: oscillators whose frequency a sensor sets.
//
// The active part of the circuit is one or two GEN elements (R, Y or G),
// kept out of the matrix, so that the determinant is a polynomial in their
// admittances; the circuit oscillates where the determinant with them
// included is zero. Two analyses:
//
//   $GR x y            RCONV: at every point the real admittances x and y
//                      that make D + x DX + y DY + x y DYX zero, from a
//                      quadratic equation (PrepareRconv, cofactors point by
//                      point, then SolveRconv);
//   $GS trim y eps M   SCONV: at every point a Newton iteration moves the
//                      trim parameter until T = DY/D is real, then
//                      y = -1/Re T (PrepareSconv, then RunNewton in place of
//                      the cofactor drivers).
//
// The trim parameter that the Newton driver moves, and that the SCONV
// writers report, is the first TRIM list of the task; only the TUN elements
// tuned by it take part in the derivative. With $SENS a follow-up task that
// computes T = DY/D with the solved values fixed, and its sensitivities, is
// inserted after the converter task (PrepareConverterSensitivity); the converter
// sensitivities are then each element's sensitivity divided by that of the
// reference element (RCONV) or of the trim parameter (SCONV).
//
// Divisions follow IEEE arithmetic as everywhere in the engine: a zero
// divisor gives an infinity or a NaN, which the writers print as such.
#pragma once

#include <list>
#include <cstdint>
#include <string>
#include <vector>

#include "circuit/elements.h"
#include "engine/admittance_matrix.h"
#include "engine/transfer_function.h"
#include "tasks/cofactor_def.h"
#include "tasks/converter_tasks.h"
#include "tasks/run_switches.h"
#include "tasks/task.h"

namespace zel {

class Logs;

// One GEN element named by a converter command.
struct GeneratorElement {
  std::string name;                // the name as written in the command (SolvedName1/2)
  char letter = 'R';               // its list: 'R', 'G' or 'Y'
  std::size_t index = 0;           // its place in the list of its letter
  int node1 = 0, node2 = 0;        // its first two nodes
  std::string groups;              // "(a+b)(a+b)", for G "(a+b)(c+d)"
  bool reciprocal = false;         // the name begins with R: shown as a resistance
};

// One Newton iteration, kept for the trace.
struct NewtonStep {
  bool firstOfPoint = false;  // the point's frequency line comes first
  double frequency = 0.0;     // hertz
  int iteration = 1;          // from 1
  bool passed = false;        // the point is done
  double tau = 0.0;           // the trim value evaluated
  double tauNew = 0.0;        // the next trim value
  double re = 0.0, im = 0.0;  // T at tau
};

// The converter analysis of the current task, replaced by each preparation.
struct ConverterState {
  std::string command;              // the $GR or $GS line
  GeneratorElement x;               // RCONV: the first GEN element
  GeneratorElement y;               // the second GEN element (the only one of SCONV)
  std::string trimName;             // SCONV: the trim parameter named in the command
  double tolerance = 0.0;           // SCONV: epsilon
  int iterationLimit = 0;           // SCONV: M
  bool solutionProbable = true;     // SolutionProbable
  std::vector<ValuePair> rconvResults;  // RconvResultList: x, y in siemens
  std::vector<ValuePair> sconvResults;  // SconvResultList: trim value, y = -1/Re T
  std::vector<ValuePair> sconvTf;       // SconvTfList: Re T, Im T at the accepted trim value
  std::vector<NewtonStep> newtonTrace;  // the iterations, kept when the task traces
  int followUps = 0;                    // follow-up tasks inserted after the converter task
  std::size_t evaluationsLeft = SIZE_MAX;  // SCONV evaluations the run may still make (error 3 beyond)

  // Converter sensitivities (the follow-up task).
  std::string sensHeading;                  // SolvedName1 (RCONV) or the trim parameter's name (SCONV)
  std::vector<ValuePair> referenceSens;     // ReferenceSensList
  std::vector<ValuePair> trimSens;          // TrimSensList
  std::vector<SensBlock> sensBlocks;        // the listed elements' sensitivities
  bool trimSensitivity = false;             // the blocks are divided by trimSens (else referenceSens)
};

// The text of the unsolvable quadratic.
inline constexpr const char* kRconvDeltaMessage = "PARABOLIC EQUATION FOR $GR CANNOT BE SOLVED - DELTA<0";

// "PREPARING GENERATIVE CONVERTER ANALYSIS ": reads $GR (errors 3, 15) and
// replaces the task's cofactor definitions by D, DX, DY, DYX.
void PrepareRconv(Task& task, ConverterState& conv, int& lastSequence, Circuit& circuit, Logs& logs);

// What the tasks that follow the converter task take from it: its command,
// its generators and (RCONV) the solved x at every point.
ConverterFollowUp FollowUpOf(const ConverterState& conv, bool sconv);

// The rounding error bound of the RCONV discriminant U² - 4·O·V: O, U and V
// are sums of products of the cofactor parts, each product rounded once and
// each sum adding at most one rounding per term, so the computed U² - 4·O·V
// differs from the exact value by less than about 8 units of the last place
// (2^-53) of Ū² + 4·Ō·V̄, where Ō, Ū, V̄ sum the magnitudes of the products.
// A negative discriminant no larger than kDiscriminantUlps times that is 0
// within rounding, a double root, and solved as one.
inline constexpr double kDiscriminantUlps = 16.0;
double DiscriminantRounding(const CofactorValue& a, const CofactorValue& b, const CofactorValue& c,
                            const CofactorValue& e);

// Solves the quadratic at every point into conv.rconvResults. False when
// the discriminant is negative at a point (nothing more is solved).
bool SolveRconv(const Task& task, ConverterState& conv);

// "PREPARING SCONV - CONVERTER WITH SENSORS ANALYSIS": reads $GS (errors
// 3, 15, 16; error 3 also for an iteration limit above `maxIterations`,
// which keeps a search that never meets its tolerance finite), replaces the definitions by DL = DY and DM = D (their groups
// into `tf`) and adds a derivative pair per TUN element.
void PrepareSconv(Task& task, ConverterState& conv, TfCommand& tf, int& lastSequence, Circuit& circuit,
                  int maxIterations, Logs& logs);

// The Newton search of every point: fills conv.sconvResults and
// conv.sconvTf, writes the accepted trim values into the first TRIM list
// (and its TUN lists), posts "GS-FREQ#:..." after every iteration and keeps
// the iterations in conv.newtonTrace when `trace` is set.
void RunNewton(Task& task, Circuit& circuit, AdmittanceMatrix& matrix, ConverterState& conv, TfState& tfState,
               bool trace, Logs& logs);

// "PREPARING RCONV/SCONV CONVERTER SENSITIVITY ANALYSIS": inserts the
// follow-up task after `current` (and after the follow-ups it already has,
// so that they keep the order of the parameter sets; InsertSensitivityTask,
// converter_tasks.h). A task that varies parameters gives its follow-up the
// values of the set now loaded, as PAR lists of one entry.
// RCONV: the first GEN element is fixed at the solved x in the follow-up
// (a VAR list named after it, at the head of the follow-up's VAR lists).
void PrepareConverterSensitivity(TaskList& tasks, Task& current, ConverterState& conv, const RunSwitches& switches,
                           bool sconv, Logs& logs);

// The GR sensitivities of the follow-up task: conv.referenceSens from the
// VAR element named after the first GEN element (error 3 when its first
// letter is none of R, G, Y or no such element is found), and a block per
// other element.
void ComputeGrSensitivities(const Task& task, const Circuit& circuit, ConverterState& conv, TfState& tfState);

// The GS sensitivities of the follow-up task: conv.trimSens summed over the
// TUN elements of the first TRIM list, and a block per element.
void ComputeGsSensitivities(const Task& task, const Circuit& circuit, ConverterState& conv, TfState& tfState);

}  // namespace zel
