// The $TOL command: relative tolerances of the elements and the Monte Carlo
// request of a transfer-function task.
//
//   $TOL R 1% C 5% L 2% R3 0.1%        tolerances by kind and by element name
//   $TOL MC 10000 SEED 7 GAUSS          Monte Carlo: sets, seed, distribution
//
// Words are read left to right, upper- or lower-case for the keywords:
//   Y G Z R C L      a kind: every element of that list (GEN elements aside)
//   name             one element, named exactly (it overrides its kind)
//   MC n             n random sets of element values (1 .. the deck limit)
//   SEED n           the seed of the random sets (0 .. 2^64 - 1; 1 by default)
//   UNIFORM, GAUSS   the distribution (uniform by default)
// A tolerance is a number with "%" (1%) or a plain fraction (0.01), at least
// 0 and below 1. Keywords come first: an element named GAUSS or MC cannot be
// given a tolerance of its own. Several $TOL lines of a task add up, a later
// word overriding an earlier one. A malformed word is error 3 at its line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "circuit/elements.h"
#include "input/deck_limits.h"
#include "tasks/task.h"

namespace zel {

// How the relative deviation of an element is drawn.
enum class ToleranceDistribution : std::uint8_t {
  kUniform = 0,  // uniform in [-tol, tol]
  kGauss = 1,    // Gaussian with sigma = tol / 3, drawn again beyond 3 sigma
};

// The tolerance an element gets by its name or its kind.
struct NamedTolerance {
  std::string name;  // the element's name, or its kind's letter
  double tolerance;  // relative, 0 <= tolerance < 1
  std::string line;  // the $TOL line that gave it
};

struct ToleranceCommand {
  std::string line;                      // the task's first $TOL line
  std::vector<NamedTolerance> kinds;     // by kind, in the order given
  std::vector<NamedTolerance> elements;  // by element name, in the order given
  std::size_t sets = 0;                  // Monte Carlo sets; 0: none
  std::string setsLine;                  // the line that asked for them
  std::uint64_t seed = 1;
  ToleranceDistribution distribution = ToleranceDistribution::kUniform;
  // Words that give nothing (a kind the circuit does not have, no tolerance
  // above 0 at all): the line and the warning's text, for the caller to place.
  std::vector<std::pair<std::string, std::string>> warnings;
};

// An element with a tolerance, in ElementWalk order.
struct ElementTolerance {
  char letter = 'R';        // its list
  std::size_t index = 0;    // its place in that list
  std::string name;
  double tolerance = 0.0;   // relative
};

// True for a $TOL line (a "$" followed by T and O).
bool IsToleranceLine(const std::string& line);

// Reads the task's $TOL lines. Error 3 at the offending line for a word that
// is neither a keyword, a kind nor an element's name, a missing or malformed
// number, and a Monte Carlo request beyond `limits` for the task's points.
ToleranceCommand ReadToleranceCommand(const Task& task, const Circuit& circuit, const DeckLimits& limits);

// Every element (GEN elements aside) in ElementWalk order with its
// tolerance: its own, else its kind's, else 0.
std::vector<ElementTolerance> ElementTolerances(const ToleranceCommand& command, const Circuit& circuit);

}  // namespace zel
