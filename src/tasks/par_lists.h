// Varied parameters: the PAR lists of a task, stepped together.
//
// "$PAR name FORM ..." declares a list; every element written "X n1 n2 PAR
// name" takes its k-th value in the k-th parameter set. All lists of a task
// must have the same length; the task is computed once per set.
#pragma once

#include <string>
#include <vector>

#include "circuit/elements.h"
#include "tasks/task.h"

namespace zel {

class Logs;
struct InputLines;

// Reads the task's PAR lists (error 3 for a list longer than
// input.limits.parameterSets), checks their lengths (error 33), links the
// PAR elements (error 34) and loads the first set (parSetNumber 1); a task
// without PAR lists keeps parSetNumber 0. Every set computes every frequency
// point: error 3 when the points times the sets exceed
// input.limits.taskPoints, or, added to the earlier tasks' in
// input.pointsComputed, input.limits.runPoints (the first PAR statement
// shown, without one the first frequency statement or the run statement).
void SetupParLists(Task& task, Circuit& circuit, InputLines& input, Logs& logs);

// Steps every list to its next entry; loads the set and returns true when
// one exists.
bool NextParSet(Task& task, Circuit& circuit);

// The lines listing the current PAR values, elements in the order Y, G, Z,
// R, C, L: the main-output form ("        name=" value) or the Mathcad form
// ("        name = " value, complex parts joined by " + %i*(").
std::vector<std::string> ParListingLines(const Circuit& circuit, bool mathcad);

}  // namespace zel
