// The S-parameter block record: one per $MAT declaration of a task.
//
//   $MAT type name file      type S1P..S9P (a Touchstone file of 1 to 9
//                            ports) or YRI (admittances, real and imaginary)
//
// The file's matrices are kept as read (raw), in complex form (converted) and
// as admittance matrices (Y) at the file's frequencies; the task points are
// the Y matrices at the current task's frequency points, and the declarations
// the "$VAR GMATij.name  CLIST" lines generated from them for that task.
#pragma once

#include <list>
#include <string>
#include <vector>

#include "base/matrix_series.h"
#include "input/touchstone.h"

namespace zel {

// A block: what the reader took from its file, and the matrices derived from it.
struct MatRecType : MatFileData {
  MatrixSeries convertedPoints;                    // the raw points in complex form
  MatrixSeries yPoints;                            // admittance matrices at the file's frequencies
  MatrixSeries taskPoints;                         // admittance matrices at the task's points
  std::list<std::string> declarations;             // generated CLIST declarations for the task
};

// The blocks in the order of their $MAT lines (task by task, line by line).
using MatBlockList = std::vector<MatRecType>;

}  // namespace zel
