// S-parameter blocks: B elements and their $MAT data files.
//
// A B element "Bname n1 n2 ... nk block" (k = 2..10, nk the common
// reference) places the multiport of the block declared by a task's
// "$MAT type block file" into the circuit. Once per run:
//   1. SetUpBlockElements: each B element becomes (k-1)^2 G elements
//      GMATij.Bname from port j's voltage to port i's current, each of
//      variant VAR with the value list GMATij.block;
//   2. SetUpMatBlocks: every $MAT line of every task becomes a block; its
//      file is read (touchstone.h), converted to admittance matrices at the
//      file's frequencies, and the frequencies of all blocks are merged.
// Then for each task (after its frequency points are settled):
//   3. InterpolateBlocks: each block's Y matrices at the task's points
//      (copies at file frequencies, linear between and beyond them);
//   4. BuildBlockDeclarations: "$VAR GMATij.block  CLIST" lines of them;
//   5. InsertBlockDeclarations: those lines go right after the task's own
//      $MAT lines, where the VAR declarations are read like any other.
#pragma once

#include <list>
#include <string>
#include <vector>

#include "circuit/elements.h"
#include "circuit/mat_block.h"
#include "input/deck_limits.h"
#include "input/scanner.h"
#include "tasks/task.h"

namespace zel {

class Logs;
struct InputLines;

// The G element lines of one B element, in port order (i outer, j inner).
std::vector<std::string> BlockElementLinesOf(const BRec& b);

// Generates the G lines of every B element into `lines` and parses them.
void SetUpBlockElements(Circuit& circuit, Scanner& scan, std::vector<std::string>& lines);

// Type, name and file of a "$MAT type name file" line; error 3 (the line
// shown) when the name or the file is missing.
void ParseMatStatement(const std::string& line, MatRecType& block);

// Scales a Touchstone block's raw frequencies to hertz and fills its
// converted and Y lists (a YRI block's Y list is its raw list). Errors 37
// (unit or format code), 20 (port count), 40 and 41 (the conversion); with
// `logs`, a located error before 40 and 41 and a warning for every point
// whose I + S has a condition number beyond 1e10.
void ConvertBlock(MatRecType& block, Logs* logs = nullptr);

// Inserts the block's file frequencies into the ascending list `combined`,
// skipping those already present.
void MergeFrequencies(const MatRecType& block, std::vector<double>& combined);

// Builds `blocks` from the $MAT lines of all tasks, reads and converts every
// block's file and merges their frequencies into `combined`.
void SetUpMatBlocks(TaskList& tasks, MatBlockList& blocks, std::vector<double>& combined, InputLines& input,
                    Logs& logs);

// The Y matrix of a block at frequency x (`points` ascending, not empty).
void InterpolateAt(const MatrixSeries& points, double x, ComplexMatrix& result);

// Before a task's blocks are interpolated: the task's points (when they are
// the blocks' merged frequencies) within limits.listEntries, and the values
// its declared blocks generate (points x n x n each) within
// limits.blockValues; error 3 after a located error otherwise.
void CheckBlockLimits(const Task& task, const MatBlockList& blocks, const DeckLimits& limits, Logs& logs);

// Every block's task points at the task's frequency points.
void InterpolateBlocks(const Task& task, MatBlockList& blocks);

// The CLIST declarations of the blocks declared in `task`, from their task
// points (the other blocks are not inserted anywhere and get none).
void BuildBlockDeclarations(const Task& task, MatBlockList& blocks);

// Moves each block's declarations right after its $MAT line in the task;
// error 23 (the line shown) for a $MAT line that belongs to no block.
void InsertBlockDeclarations(Task& task, MatBlockList& blocks);

}  // namespace zel
