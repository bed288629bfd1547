// Frequency lists and value lists.
//
// A list is written on a statement line in one of these forms:
//   LOG start stop        nine points a decade: start*m*10^d, m = 1..9, up to
//                         the first point >= stop (included)
//   LIN start stop step   start, start+step, ... up to the first point >= stop
//   LIST v1 v2 ...        numbers, continued on following lines that begin
//                         with a number
//   CLIST re1 im1 ...     the same, taken in pairs (complex entries)
//   FILE name, CFILE name the numbers of a data file, read as LIST or CLIST
// The form is the first keyword found anywhere in the upper-cased line, in the
// order of the statement (frequency: LOG LIN LIST FILE; VAR and PAR: LOG LIN
// CLIST LIST CFILE FILE); TRIM lists take it from the word after their name.
#pragma once

#include <list>
#include <string>

#include "tasks/declarations.h"
#include "tasks/task.h"

namespace zel {

class Logs;
struct InputLines;

enum class ListStatement {
  kFrequency,  // $FREQ form ...
  kVar,        // $VAR name form ...
  kPar,        // $PAR name form ...
  kTrim,       // $TRIM name form ...
};

using LineIter = std::list<std::string>::const_iterator;

// Reads the list of the statement `stmt`, one of the lines of `lines`, and
// appends its entries to `out` (setting out.isComplex for CLIST and CFILE).
// Returns the last line the list consumed: `stmt` itself, or the last
// continuation line. Malformed lists stop the run with error 3, the statement
// shown; so does a list longer than input.limits.listEntries, and a LOG or
// LIN list that would never reach its stop (a start of LOG not above 0, a
// LIN step of 0 or against the direction of the stop or too small to change
// the point, a start, stop, step or point that is no finite number). A data
// file that cannot be opened or read stops it with error 2.
LineIter ReadValueList(ListStatement kind, const std::list<std::string>& lines, LineIter stmt, ValueList& out,
                       InputLines& input, Logs& logs);

// The name of a VAR, PAR or TRIM statement: the first word after the
// statement word (at most 32 characters).
std::string StatementName(const std::string& line);

// The task's frequency points from its frequency statements, in order (at
// most input.limits.listEntries, else error 3 at the statement); a list
// the task had before follows them. Error 3 for a malformed list.
void BuildFrequencies(Task& task, InputLines& input, Logs& logs);

}  // namespace zel
