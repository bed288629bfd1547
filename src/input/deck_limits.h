// How much a deck may hold and expand to.
//
// Each limit lies far above any real deck; it keeps a few bytes of input
// (a list that would never end, an include tree that multiplies its lines, a
// file without line ends) from taking unbounded time, memory or output. A
// deck that goes beyond one stops with error 3, the offending line (or its
// first kShownCharacters characters) shown. The program runs with the
// defaults; a test or the fuzz target may set tighter ones.
#pragma once

#include <cstddef>

namespace zel {

struct DeckLimits {
  std::size_t lineLength = 100000;     // characters in one line of the deck, an included or a data file
  std::size_t lines = 1000000;         // lines of the deck with its includes and separated commands; of a data file
  std::size_t characters = 50000000;   // characters of the deck with its includes; of a data file
  std::size_t listEntries = 100000;    // entries of one value list; frequency points of one task
  std::size_t parameterSets = 10000;   // parameter sets of one task (the length of its PAR lists)
  std::size_t taskPoints = 1000000;    // frequency points times parameter sets of one task
  std::size_t runPoints = 10000000;    // the same summed over every task of the run, probe copies included
  int newtonIterations = 10000;        // the iteration limit M of a $GS command
  std::size_t newtonEvaluations = 2000000;  // SCONV evaluations (points times iterations) of the whole run
  std::size_t includes = 2000;         // include statements replaced in one run (nested ones included)
  std::size_t generatedLines = 2000000;  // declaration lines generated for one task (transmission-line models)
  std::size_t monteCarloSets = 1000000;    // Monte Carlo sets of one task ($TOL MC)
  std::size_t monteCarloValues = 10000000; // the same times the task's frequency points
  std::size_t blockValues = 2000000;   // values the $MAT blocks of one task generate (points x entries)
};

// How much of an over-long line the status log shows.
inline constexpr std::size_t kShownCharacters = 80;

}  // namespace zel
