// The oscillation frequencies of a converter task ($MEAS AT value in a
// task with $GR or $GS).
//
// A converter solves, at every point of its band, the generator values with
// which the circuit oscillates there. The converse question — at which
// frequency does the circuit oscillate when the sensor has a given value —
// is a measurement: with the first unknown fixed at the value of AT, the
// circuit oscillates where its loop function T is real, and the remaining
// generator then has to supply y = -1/Re T:
//
//   $GR x y   T = (DY + X DYX) / (D + X DX), X the admittance of x (1/AT
//             for a resistor), the four cofactors of the RCONV task;
//   $GS t y   T = DY / D with the TUN elements of the trim parameter t set
//             from t = AT (offset + slope AT).
//
// Sign changes of Im T / |T| (the sine of T's angle, bounded where T is
// not) between two points of the band bracket each such frequency, which
// is then refined with Brent's method on the engine's cofactors at new
// frequencies until it is known to the request's relative tolerance. The
// angle passes through 0 (y < 0 for a positive Re T) or through 180 degrees;
// both are reported with their y. In a lossless circuit T may also pass
// through a pole (the circuit oscillates with y = 0 there) or a zero (no
// finite y): the angle jumps, and the frequency is found all the same, with
// its y near 0 or very large.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "circuit/elements.h"
#include "engine/admittance_matrix.h"
#include "engine/converter.h"
#include "tasks/measure_request.h"
#include "tasks/task.h"

namespace zel {

struct Oscillation {
  double frequency = 0.0;  // Hz
  double y = 0.0;          // the admittance the remaining generator supplies, -1/Re T
  double re = 0.0;         // Re T at the frequency
  double im = 0.0;         // Im T there (near 0)
  bool refined = false;    // computed at new frequencies (false: read between points)
  double accuracy = 0.0;   // relative accuracy of the frequency reached
};

struct OscillationResults {
  bool sconv = false;                 // $GS (else $GR)
  double at = 0.0;                    // the value of AT as given
  double fixed = 0.0;                 // X (RCONV, siemens) or the trim value (SCONV)
  double tolerance = 0.0;             // the relative tolerance asked for
  bool refined = false;               // the engine refined the frequencies
  std::vector<Oscillation> items;     // ascending in frequency
  std::size_t evaluations = 0;        // loop functions computed for the refinement
};

// The oscillation frequencies of an RCONV task whose four cofactors (D, DX,
// DY, DYX) hold their values at the task's points.
OscillationResults MeasureRconvOscillation(const MeasureRequest& request, const Task& task, const Circuit& circuit,
                                           AdmittanceMatrix& matrix, const ConverterState& conv);

// The oscillation frequencies of an SCONV task (its cofactors DY, D and the
// trim parameter's TUN elements); the TUN value lists and the element values
// loaded into the circuit are as before when it returns.
OscillationResults MeasureSconvOscillation(const MeasureRequest& request, Task& task, Circuit& circuit,
                                           AdmittanceMatrix& matrix);

}  // namespace zel
