// The task record and the task list.
//
// A task is the group of "$" statements after the end statement that a run
// statement closes. Its lines are kept as text, sorted into declarations
// (what it is computed from) and commands (what is to be done); later steps
// parse them into the lists below.
#pragma once

#include <cstddef>
#include <list>
#include <string>
#include <vector>

#include "tasks/cofactor_def.h"
#include "tasks/declarations.h"

namespace zel {

// A GEN element that a converter's follow-up task computes at its solved
// values: in that task only it is a VAR element whose list bears its name.
struct FixedGenerator {
  char letter = 0;        // its list: 'R', 'G' or 'Y'; 0 when the task fixes none
  std::size_t index = 0;  // its place in that list
  std::string name;       // its name, which is also the name of the VAR list
};

struct Task {
  std::list<std::string> declarations;  // declaration lines, in input order
  std::list<std::string> commands;      // command lines, the run statement last
  CofactorList cofactorDefs;            // cofactor definitions, once the task is prepared
  std::vector<double> frequencies;      // frequency points in hertz
  std::list<VarModel> varModels;        // $VAR lists
  std::list<TunDecl> tunings;           // $TUN declarations
  std::list<TrimParameter> trims;       // $TRIM lists
  std::list<ParList> parLists;          // $PAR lists
  std::list<LetEntry> lets;             // $LET entries
  int number = 0;                       // 1 for the first task
  int parSetNumber = 0;                 // 0 without PAR lists, else the set now loaded
  int copyNumber = 0;                   // 0, or the probe copy's number
  std::string name = "NO_NAME";         // set by the task-name command
  FixedGenerator fixedGenerator;        // a converter follow-up: the GEN element it fixes
  bool converterSensitivities = false;  // a converter's sensitivity follow-up
  std::size_t firstStored = 0;          // its lines' positions in the line store, from here
  std::size_t endStored = 0;            // up to here (for the places of warnings and errors)
  std::string opening;                  // the line that opened it
};

// The tasks in input order. A list, so that tasks inserted after the
// current one keep every reference valid.
using TaskList = std::list<Task>;

}  // namespace zel
