// Records built from a task's declarations: value lists, VAR models, TRIM
// parameters, TUN declarations, LET entries and PAR lists.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace zel {

// One entry of a value list; a real list keeps im = 0.
struct ComplexItem {
  double re = 0.0;
  double im = 0.0;
};

// A value list (frequency points, VAR, TRIM and PAR values), in generation order.
struct ValueList {
  bool isComplex = false;          // CLIST and CFILE lists
  std::vector<ComplexItem> items;  // the entries
};

// $VAR name FORM ...: a value per frequency point.
struct VarModel {
  std::string name;
  std::string line;         // the statement line
  bool isComplex = false;   // CLIST, CFILE
  ValueList values;
};

// $TRIM name FORM ...: the values of a trim parameter.
struct TrimParameter {
  std::string name;
  std::string line;
  ValueList values;
};

// $TUN name trimName LIN offset slope: value = offset + slope * trim value.
struct TunDecl {
  std::string name;
  std::string trimName;
  double offset = 0.0;
  double slope = 0.0;
  std::string line;
  ValueList values;         // computed from the trim parameter
};

// $LET name re [im].
struct LetEntry {
  std::string name;
  double re = 0.0;
  double im = 0.0;
  std::string line;
  bool isComplex = false;   // a second number was given
};

// $PAR name FORM ...: one value per parameter set.
struct ParList {
  std::string name;
  std::string line;
  bool isComplex = false;
  ValueList values;
  std::size_t current = 0;  // the entry of the set now loaded
};

}  // namespace zel
