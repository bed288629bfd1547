// The measurement command of a task: what $MEAS asks for.
//
//   $MEAS                 every measurement, crossings at the half-power
//                         level (1/sqrt(2) of the maximum, -3.0103 dB)
//   $MEAS -6              crossings 6 dB below the maximum (a level in dB
//                         relative to the maximum; REL -6 says the same)
//   $MEAS ABS -20         crossings at the absolute level -20 dB (|TF| = 0.1)
//   $MEAS TOL 1e-12       the relative tolerance of the refined frequencies
//                         (1e-9 by default, 1e-14 to 1e-3)
//   $MEAS NODELAY         no group-delay table
//   $MEAS AT 9.09k        in a converter task ($GR, $GS): the frequencies
//                         where the circuit oscillates with the first
//                         unknown at this value (the resistance or
//                         admittance of x for $GR, the trim value for $GS)
//
// Words combine in any order: $MEAS ABS 0 TOL 1e-12. A task reads its first
// $MEAS command; the measurements' sensitivities come with $SENS.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "base/messages.h"
#include "tasks/task.h"

namespace zel {

inline constexpr double kDefaultMeasureTolerance = 1e-9;
inline constexpr double kMinMeasureTolerance = 1e-14;
inline constexpr double kMaxMeasureTolerance = 1e-3;

struct MeasureRequest {
  bool relative = true;       // the level is relative to the maximum magnitude
  bool halfPower = true;      // the default level: 1/sqrt(2) of the maximum
  double levelDb = 0.0;       // the level in dB (relative or absolute), when not halfPower
  double tolerance = kDefaultMeasureTolerance;  // relative tolerance of refined frequencies
  bool groupDelay = true;     // the group delay at every point
  std::optional<double> at;   // AT: the fixed value of a converter's first unknown
  std::string line;           // the command as written
};

// True when the line is a $MEAS command ("$" then M, E).
bool IsMeasureLine(const std::string& line);

// Parses one $MEAS line. Error 3, after a located error at `place` naming
// the word and what was expected, for an unknown word, a level that is not
// a number of dB, a tolerance out of range.
MeasureRequest ParseMeasureCommand(const std::string& line, Logs& logs, const SourcePlace& place = {});

// The place of a command line of the task in its input.
using PlaceOfLine = std::function<SourcePlace(const std::string& line)>;

// The task's first $MEAS command, if any (a warning at each further one).
std::optional<MeasureRequest> ReadMeasureCommand(const Task& task, Logs& logs, const PlaceOfLine& placeOf);

}  // namespace zel
