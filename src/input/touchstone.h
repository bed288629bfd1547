// Readers of the data files of S-parameter blocks.
//
// Touchstone (S1P .. S9P): lines before the option line are ignored; the
// option line is the first line beginning with "#":
//   # [unit] [S] [format] R resistance      unit GHZ MHZ KHZ HZ (default GHz),
//                                           format MA DB RI (default MA)
// Every later line that begins with a number starts a frequency row: the
// frequency, then the entries as pairs of numbers. A row of 3 or more ports
// goes on over further number lines (a fixed count per port number, each
// matrix row written with at most four entries a line). "!" starts a comment
// that runs to the end of its line, on the option line too. The rows of a
// 2-port file list N11, N21, N12, N22 (the reader keeps that order; the block transposes). A 2-port row
// whose frequency is not above the one before and that holds five numbers
// begins the noise parameters, which end the S-parameter data.
//
// YRI: every line that begins with a number is one row: the frequency in
// hertz, then real and imaginary parts of the admittance entries, row by row.
//
// Touchstone 2.0 (a file whose first keyword is "[Version] 2.0"): the option
// line, then keywords: [Number of Ports] (must equal the $MAT type's),
// [Two-Port Data Order] 12_21 or 21_12 (required for a full 2-port),
// [Number of Frequencies], [Number of Noise Frequencies] (both checked
// against the data), [Reference] (one real resistance per port, on the
// keyword's line and following lines; it replaces the option line's R),
// [Matrix Format] Full, Lower or Upper (a symmetric matrix given by one
// half), [Network Data] (the numbers as one stream, a point every 1 + 2 x
// entries values, whatever the line layout), [Noise Data] (skipped) and
// [End]. [Mixed-Mode Order], complex references and parameters other than
// S are refused. A 12_21 or triangular file is stored in matrix order
// (block.matrixOrder); a 21_12 file like a 1.x file.
//
// Both readers append the rows to block.rawPoints (Touchstone frequencies in
// the file's unit), the file line of each row to block.rowLines, and stop
// the run with: 20 a type that is no S1P..S9P,
// 36 no option line, 37 an option line of another kind than S or without a
// readable reference resistance, 21 a row whose values make no whole pairs
// or whose pairs make no square matrix (or not of the port count), too few
// continuation lines, YRI rows of different orders or a file without rows,
// 3 a value that cannot be read, a row's first line without a pair,
// frequencies that do not ascend or that overflow once scaled to hertz.
// With `logs`, every refusal first posts "FILE:LINE: error: CAUSE: FIX".
#pragma once

#include <string>
#include <vector>

#include "circuit/mat_block.h"

namespace zel {

class Logs;

void ReadTouchstone(MatRecType& block, const std::vector<std::string>& lines, Logs* logs = nullptr);
void ReadYri(MatRecType& block, const std::vector<std::string>& lines, Logs* logs = nullptr);

// A number in at most ten significant digits, for messages.
std::string FormatShort(double value);

// The number of lines after the first that one Touchstone row of `ports`
// ports occupies (0 for 1 and 2 ports, 26 for 9).
int ContinuationLines(int ports);

}  // namespace zel
