// Transfer functions and their sensitivities.
//
// The transfer function is the ratio of the task's first two cofactor
// definitions (numerator, denominator), times the admittance of the Y0
// element in the Y form. The sensitivity preparation adds, for every element
// (ElementWalk order Y, G, Z, R, C, L; GEN elements passed over), the
// numerator and the denominator with the element's rows and columns merged:
// their ratios to the transfer function's cofactors give the relative
// sensitivity (x/T) dT/dx.
#pragma once

#include <string>
#include <type_traits>
#include <vector>

#include "circuit/elements.h"
#include "tasks/cofactor_def.h"
#include "tasks/task.h"

namespace zel {

class CofactorWorkers;

class Logs;

// Two doubles of a result list: magnitude and phase, or real and imaginary part.
struct ValuePair {
  double first = 0.0;
  double second = 0.0;
};

// The relative sensitivities of the transfer function to one element.
struct SensBlock {
  std::string name;              // the element's name
  char letter = 'R';             // its list: 'Y', 'G', 'Z', 'R', 'C' or 'L'
  std::vector<ValuePair> values; // real, imaginary part at every point
};

// The transfer-function results of the current task.
struct TfState {
  const YRec* y0 = nullptr;             // Y0Element: the Y element of the Y form
  std::vector<ValuePair> polar;         // TfPolarList: magnitude, phase in degrees
  std::vector<ValuePair> rect;          // TfRectList: real, imaginary part
  std::vector<ValuePair> sens;          // SensList: real, imaginary part
  std::vector<ValuePair> elementTerm;   // ElementTerm: x dy/dx of one element
  std::vector<SensBlock> sensBlocks;    // one block per element, in ElementWalk order
};

// arg(x + jy) in (-pi, pi]. The parts of a scaled value give its argument.
double Arg(double x, double y);

// |a| / |b| of two cofactor values: sqrt(re^2 + im^2) of each, divided,
// whatever their exponent ranges (values a double can square are taken as
// they are).
double MagnitudeRatio(const CofactorValue& a, const CofactorValue& b);

// "PREPARING TRANSFER FUNCTION ANALYSIS", the $TF command, the Y0 element.
void PrepareTransferFunction(Task& task, TfCommand& tf, TfState& state, int& lastSequence, const Circuit& circuit,
                             Logs& logs);

// "PREPARING SENSITIVITY ANALYSIS OF TRANSFER FUNCTION" and a pair of
// derivative definitions per element, right after the transfer function's.
void PrepareSensitivities(Task& task, const TfCommand& tf, int& lastSequence, const Circuit& circuit, Logs& logs);

// The transfer function at every point: numerator `num`, denominator `den`.
void ComputeTransferFunction(const std::vector<double>& frequencies, const CofactorDef& num, const CofactorDef& den,
                             const YRec* y0, TfState& state);

// The transfer function at one point from the numerator and denominator
// values n, d and the multiplier m (1 + 0j without a Y0 element): `rect`
// gets the real and imaginary part, `polar` the magnitude and the phase in
// degrees.
void TfAtPoint(const CofactorValue& n, const CofactorValue& d, const ComplexItem& m, ValuePair& rect,
               ValuePair& polar);

// The transfer function of the task (its first two definitions) at every
// point, into state.polar and state.rect.
void ComputeTfResults(const Task& task, TfState& state);

// The sensitivities of the task's transfer function to every element in
// ElementWalk order (GEN elements passed over), into state.sensBlocks. Each
// element takes the next pair of derivative definitions after the transfer
// function's; the walk stops where the definitions run out. The blocks are
// shared among the `workers` (none: the calling thread alone).
void ComputeTfSensitivities(const Task& task, const Circuit& circuit, TfState& state,
                            CofactorWorkers* workers = nullptr);

// x dy/dx of an element at every point, into state.elementTerm (which must
// hold one entry per point). The element's VAR or TUN values are read from
// entry `firstPoint` on (a search that works on one point of a task).
void ElementTerm(const YRec& e, const std::vector<double>& frequencies, TfState& state, std::size_t firstPoint = 0);
void ElementTerm(const GRec& e, const std::vector<double>& frequencies, TfState& state, std::size_t firstPoint = 0);
void ElementTerm(const ZRec& e, const std::vector<double>& frequencies, TfState& state, std::size_t firstPoint = 0);
void ElementTerm(const RcRec& e, char letter, const std::vector<double>& frequencies, TfState& state,
                 std::size_t firstPoint = 0);
void ElementTerm(const LRec& e, const std::vector<double>& frequencies, TfState& state, std::size_t firstPoint = 0);

// The element term of an element of any list; `letter` tells a resistor
// from a capacitor (both are RcRec records).
template <typename Rec>
void ElementTermOf(char letter, const Rec& e, const std::vector<double>& frequencies, TfState& state,
                   std::size_t firstPoint = 0) {
  if constexpr (std::is_same_v<Rec, RcRec>) {
    ElementTerm(e, letter, frequencies, state, firstPoint);
  } else {
    ElementTerm(e, frequencies, state, firstPoint);
  }
}

// True when `e` is the Y0 element, whose sensitivity gets the unit term.
template <typename Rec>
bool IsY0Element(const Rec& e, const YRec* y0) {
  if constexpr (std::is_same_v<Rec, YRec>) return &e == y0;
  return false;
}

// The relative sensitivity at every point from the element's derivative
// definitions p (numerator) and q (denominator) and the transfer function's
// n and d; `unit` adds 1 to the real part (the element is the Y0 element).
void ComputeSensitivity(const std::vector<double>& frequencies, bool unit, const CofactorDef& p,
                        const CofactorDef& q, const CofactorDef& n, const CofactorDef& d, TfState& state);

// The relative sensitivity at one point from the values p, q of an
// element's derivative definitions, n, d of the transfer function's and the
// element term t; `unit` adds 1 to the real part.
ValuePair SensitivityAtPoint(const CofactorValue& p, const CofactorValue& q, const CofactorValue& n,
                             const CofactorValue& d, const ValuePair& t, bool unit);

// Trim accumulation: adds a tuned element's share slope t S / (slope t +
// offset) of its sensitivity `sens` (t the trim value of the point) into
// `destination`, point by point.
void AccumulateTrimSensitivity(std::vector<ValuePair>& destination, const std::vector<ValuePair>& sens,
                               const ValueList& trimValues, const TunDecl& tun);

}  // namespace zel
