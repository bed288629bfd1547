// The oscillation section of a converter task with $MEAS AT value: the
// frequencies where the circuit oscillates with its first unknown fixed
// (engine/oscillation.h), after the converter's own results.
//
//   MEASUREMENTS OF TASK:1.0.0 Wien bridge
//   OSCILLATION WITH RX= 9.0909000E+0003 OHM: WHERE T=(DY+X*DYX)/(D+X*DX) IS REAL, GY=-1/RE(T)
//   TOLERANCE= 1.0E-0009  RELATIVE, OF EVERY REFINED FREQUENCY
//   OSCILLATION 1   F= 1.59154943091895E+0003  GY= 1.1000000E+0001  deg(T)=       180.00000  ACC= 2.1E-0013
//   LOOP FUNCTIONS COMPUTED=9
//
// Frequencies in E23, values in E16, angles in F16.5, accuracies in E10.
#pragma once

#include <string>
#include <vector>

#include "engine/converter.h"
#include "engine/oscillation.h"
#include "tasks/task.h"

namespace zel {

// The lines of the section, without the banners (written by WriteMeasurements).
std::vector<std::string> OscillationLines(const Task& task, const std::vector<std::string>& parListing,
                                          const ConverterState& conv, const OscillationResults& results);

}  // namespace zel
