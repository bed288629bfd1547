// Variant elements, self-resonance models and LET.
//
// An element line may name a declaration of its task instead of a value:
//   VAR ref  a value per frequency point from "$VAR ref FORM ..."
//   TUN ref  a value per frequency point from "$TUN ref trim LIN offset slope",
//            offset + slope * (each value of "$TRIM trim FORM ...")
//   MOD ref  its own value plus companions from "$MOD FQ ref F Q"
// ApplyDeclarations reads a task's VAR, TRIM and TUN statements (and its
// cofactor definitions) and links the elements to them; ExpandModels gives
// every MOD element its companion elements once per run; UpdateModels
// applies a later task's models; ApplyLets sets element values by name.
#pragma once

#include <string>
#include <vector>

#include "circuit/elements.h"
#include "base/messages.h"
#include "tasks/task.h"

namespace zel {

class Logs;
struct InputLines;

// Links element `e` (through its `link`) to the first declaration of
// `decls` whose name equals the element's ref; none ends the run with
// `error`, the element's line shown.
template <typename Rec, typename Decl>
void LinkByName(const Rec& e, Decl*& link, std::list<Decl>& decls, int error) {
  link = nullptr;
  for (Decl& decl : decls)
    if (decl.name == e.ref) {
      link = &decl;
      break;
    }
  if (link == nullptr) FatalErrorAtLine(error, e.line);
}

// Companion values of a MOD element of value `value` with model F, Q.
struct ModelCompanions {
  double l = 0.0;  // inductance of lp.name (R and C elements)
  double c = 0.0;  // capacitance of cp.name (R and L elements)
  double r = 0.0;  // resistance of rp.name (L and C elements)
};
ModelCompanions ComputeCompanions(char letter, double value, double f, double q);

// Reads the task's $D, $VAR, $TRIM and $TUN declarations, computes the TUN
// value lists and links TUN and VAR elements (errors 3, 11, 14, 12).
void ApplyDeclarations(Task& task, Circuit& circuit, InputLines& input, Logs& logs, int& lastCofactorSequence);

// Expands every MOD element (R, then L, then C list) with the root task's
// "$MOD FQ" models: new nodes above highestNode, companion lines appended to
// `generated` (errors 26, 27).
void ExpandModels(Circuit& circuit, const TaskList& tasks, std::vector<std::string>& generated);

// Applies the "$MOD FQ" models of a task after the first (errors 32, 31).
void UpdateModels(const Task& task, Circuit& circuit);

// Collects the task's $LET commands and applies them (errors 3, 43, 44).
void ApplyLets(Task& task, Circuit& circuit);

}  // namespace zel
