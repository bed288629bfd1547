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

#include "engine/complex_matrix.h"

namespace zel {

// Frequency unit codes of a Touchstone option line.
enum MatUnit : int { kUnitGhz = 0, kUnitMhz = 1, kUnitKhz = 2, kUnitHz = 3 };
// Number formats of a Touchstone option line.
enum MatFormat : int { kFormatDb = 0, kFormatMa = 1, kFormatRi = 2 };

struct MatRecType {
  std::string name;                                // block name (at most 32); B elements refer to it
  std::string type;                                // as written: S1P..S9P or YRI (at most 32)
  std::string file;                                // the data file's name
  int ports = 0;                                   // 1..9 from S1P..S9P; 0 for YRI
  int unit = kUnitGhz;                             // frequency unit of the file (MatUnit)
  int kind = 0;                                    // parameter kind; always 0 (S)
  int format = kFormatMa;                          // number format of the file (MatFormat)
  double reference = 0.0;                          // reference resistance R, ohms
  std::vector<double> references;                  // one per port ([Reference] of a 2.0 file); else empty
  int version = 1;                                 // Touchstone version: 1 (1.x) or 2 (2.0)
  bool matrixOrder = false;                        // rows stored in matrix order: no 2-port transposition
  int size = 0;                                    // matrix order read from a YRI file
  int rowsRead = 0;                                // frequency rows read
  std::vector<int> rowLines;                       // the file line (1-based) of each row's frequency
  std::vector<ComplexMatrix> rawPoints;            // as read, frequencies scaled to Hz
  std::vector<ComplexMatrix> convertedPoints;      // the same in complex form
  std::vector<ComplexMatrix> yPoints;              // admittance matrices at the file's frequencies
  std::vector<ComplexMatrix> taskPoints;           // admittance matrices at the task's points
  std::list<std::string> declarations;             // generated CLIST declarations for the task
  const std::string* statement = nullptr;          // the $MAT line (in its task's declarations)
};

// The blocks in the order of their $MAT lines (task by task, line by line).
using MatBlockList = std::vector<MatRecType>;

}  // namespace zel
