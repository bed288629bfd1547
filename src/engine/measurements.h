// Measurements of a transfer function over a task's frequency band.
//
// From the values at the task's points each measurement is bracketed: a
// crossing of a level between two neighbouring points whose magnitudes lie
// on either side of it, an extremum around the greatest (smallest) point.
// It is then refined by computing the transfer function at new frequencies
// until the frequency is known to the relative tolerance of the request:
// crossings as zeros of ln|T| - ln(level) in ln f (Brent's method), extrema
// as zeros of the slope d ln|T| / d ln f (a central difference, after a
// golden-section search). Without an evaluator (element values given per
// point) the measurements are read between the points instead and marked
// as not refined.
//
// What is measured (labels in the order of MeasureResults::items):
//   MAXIMUM, MINIMUM        |T| and the frequency where it is greatest, least
//   CROSSING k              each frequency where |T| crosses the level
//   LOWER EDGE, UPPER EDGE  the crossings either side of an inner maximum
//   BANDWIDTH, CENTRE, Q    upper - lower edge, sqrt(lower * upper), centre / bandwidth
//   UNITY GAIN k            each frequency where |T| crosses 1 (0 dB)
//   PHASE MARGIN k          180 degrees + the phase of T there, in (-180, 180]
//
// Sensitivities: the relative sensitivity of a measured frequency f to an
// element x follows from the sensitivities S = (x/T) dT/dx of the transfer
// function at f by the implicit-function rule: at a crossing of a fixed level
//   S_f = -Re S / (d ln|T| / d ln f),
// of a level relative to the maximum S_f = -(Re S - Re S(f_max)) / (d ln|T| / d ln f),
// at an extremum S_f = -(d Re S / d ln f) / (d^2 ln|T| / d ln f^2); the
// bandwidth, centre and Q follow from their edges.
//
// Use:
//   1. an evaluator of T at any frequency (TaskTfEvaluator for a task, or any callable);
//   2. MeasureResults r = MeasureTf(request, frequencies, samples, at);
//   3. with sensitivities: MeasureSensitivities(r, sensAt, elementCount).
#pragma once

#include <complex>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "circuit/elements.h"
#include "engine/admittance_matrix.h"
#include "tasks/measure_request.h"
#include "tasks/task.h"

namespace zel {

using Complex = std::complex<double>;

// T at a frequency in hertz.
using TfAtFrequency = std::function<Complex(double frequency)>;
// The relative sensitivities (x/T) dT/dx of T to every element at a
// frequency, in one fixed element order (ElementWalk, GEN elements passed over).
using TfSensAtFrequency = std::function<std::vector<Complex>(double frequency)>;

enum class MeasureKind {
  kMaximum,      // frequency of the greatest |T|
  kMinimum,      // frequency of the least |T|
  kCrossing,     // frequency where |T| crosses the level
  kLowerEdge,    // the crossing below an inner maximum
  kUpperEdge,    // the crossing above it
  kBandwidth,    // upper - lower edge, Hz
  kCentre,       // sqrt(lower * upper), Hz
  kQ,            // centre / bandwidth
  kUnityGain,    // frequency where |T| crosses 1
  kPhaseMargin,  // degrees, at the unity-gain frequency of the same number
};

struct Measurement {
  MeasureKind kind = MeasureKind::kCrossing;
  std::string label;         // "MAXIMUM", "CROSSING 2", "Q", ...: the same for the same shape
  double value = 0.0;        // Hz for frequencies and the bandwidth; Q; degrees for a phase margin
  double magnitude = 0.0;    // |T| at the frequency (frequencies only)
  double phaseDeg = 0.0;     // the phase of T there, degrees
  bool rising = false;       // a crossing: |T| grows through the level
  bool refined = false;      // computed at new frequencies (false: read between the points)
  bool atEnd = false;        // an extremum at the first or last point of the band (not refined)
  double accuracy = 0.0;     // relative accuracy of the frequency reached (0: exact at a point)
  bool flat = false;         // an extremum flat within rounding: known to `accuracy` only, no sensitivities
  double slope = 0.0;        // d ln|T| / d ln f there (a crossing), d^2 ln|T| / d ln f^2 (an extremum)
  std::vector<double> sens;  // relative sensitivities d ln(value) / d ln x per element (empty: none)
};

struct MeasureResults {
  double level = 0.0;                // |T| of the crossing level
  double levelDb = 0.0;              // the same in dB
  double tolerance = 0.0;            // the relative tolerance asked for
  bool relative = false;             // the level follows the maximum (its sensitivities enter the crossings')
  bool refined = false;              // an evaluator refined the measurements
  std::vector<Measurement> items;    // in the order of the labels above
  std::vector<std::string> missing;  // measurements not found, one line each
  std::vector<double> groupDelay;    // seconds at every point (empty: not asked or not possible)
  std::size_t evaluations = 0;       // transfer functions computed for the refinement
};

// The measurements of T from its values `samples` at the ascending
// `frequencies` (the task's points), refined with `at` when it is set.
MeasureResults MeasureTf(const MeasureRequest& request, const std::vector<double>& frequencies,
                         const std::vector<Complex>& samples, const TfAtFrequency& at);

// Fills the sensitivities of every measured frequency and of Q to the
// `elementCount` elements, computing T's sensitivities with `sensAt` at the
// measured frequencies (not for measurements read between the points).
void MeasureSensitivities(MeasureResults& results, const TfSensAtFrequency& sensAt, std::size_t elementCount);

// The task's transfer function (its first two cofactor definitions, times
// the Y0 element's admittance) at any frequency, computed as at its points:
// the same cofactor maps, matrix assembly and elimination.
class TaskTfEvaluator {
 public:
  TaskTfEvaluator(const Task& task, const Circuit& circuit, const YRec* y0, AdmittanceMatrix& matrix);

  // False when element values are given per point (VAR or TUN lists, a
  // Y0 element of such a kind): T exists only at the points.
  bool CanRefine() const { return canRefine_; }
  // T at frequency f.
  Complex operator()(double f);
  // The sensitivities of T to every element at f (the task's derivative
  // definitions, made by $SENS; empty without them).
  std::vector<Complex> Sensitivities(double f);
  // The number of elements that Sensitivities reports, and their names.
  std::size_t ElementCount() const;
  std::vector<std::string> ElementNames() const;

 private:
  const Task& task_;
  const Circuit& circuit_;
  const YRec* y0_;
  AdmittanceMatrix& matrix_;
  bool canRefine_ = false;
};

}  // namespace zel
