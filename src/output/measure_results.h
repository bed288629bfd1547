// The measurement section of a task: what MeasureTf found for its transfer
// function, after the task's results (engine/measurements.h).
//
//   MEASUREMENTS OF TASK:1.0.0 NO_NAME
//   LEVEL=        -3.01030 dB  HALF POWER, 1/SQRT(2) OF THE MAXIMUM
//   TOLERANCE= 1.0E-0009 RELATIVE, OF EVERY REFINED FREQUENCY
//   MAXIMUM         F= 1.00000000000000E+0001  |TF|= 1.0000000E+0000  deg(TF)=        -3.59924  AT THE END OF THE BAND
//   CROSSING 1      F= 1.59154943091895E+0002  |TF|= ...  FALLING  ACC= 3.1E-0013
//   ...
//   GROUP DELAY
//   F= 1.0000000E+0001     TAU= 1.5899798E-0004
//   MEASUREMENT SENSITIVITIES
//   S OF [CROSSING 1] TO [R1]= -1.0000000E+0000
//
// Measured values in E23, magnitudes, delays and sensitivities in E16,
// phases and levels in F16.5, accuracies in E10.
#pragma once

#include <string>
#include <vector>

#include "base/main_output.h"
#include "base/messages.h"
#include "engine/measurements.h"
#include "tasks/measure_request.h"
#include "tasks/task.h"

namespace zel {

// The lines of the section, without the banners: `parListing` after the
// heading when the task varies parameters, `tfName` when the transfer
// function has one, `elements` the names the sensitivities belong to.
std::vector<std::string> MeasurementLines(const Task& task, const std::string& tfName,
                                          const std::vector<std::string>& parListing, const MeasureRequest& request,
                                          const MeasureResults& results, const std::vector<double>& frequencies,
                                          const std::vector<std::string>& elements);

// "WRITING MEASUREMENTS": the banner, the lines, the banner.
void WriteMeasurements(MainOutput& out, Logs& logs, const std::vector<std::string>& lines);

}  // namespace zel
