// Cofactor definitions and the transfer-function command.
//
// A cofactor is written as the letter D, a name and groups (i+j)(k+l),
// several groups joined by ",":   $DN(2+0)(1+0),(5+4)(6+4)
// The group (i+j)(k+l) adds row i into row j and column k into column l, then
// drops row i and column k (0 as second node: dropped only). The transfer
// function command names a numerator and a denominator cofactor:
//   $TF Dnum.../Dden...          unnamed
//   $TF name=Dnum.../Dden...     named
//   $TF Yname*Dnum.../Dden...    multiplied by the admittance of Y element Yname
#pragma once

#include <array>
#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "base/pair_reduction.h"
#include "base/scaled_complex.h"

namespace zel {

struct Task;
struct Circuit;
class Logs;

// One complex cofactor value per frequency point, its exponent range
// extended: (re + j im) 2^scale, scale 0 for every value a double holds.
using CofactorValue = ScaledComplex;

// Index maps, rows and columns merged and dropped for one regime: node
// number 0..200 -> matrix index 1..n, or 0 when dropped.
// (The pair lists they come from live only while the maps are built: a
// task with sensitivities holds two definitions per element.)
struct RegimeMaps {
  int count = 0;                                // pairs left after reduction
  int signCount = 0;                            // sign exponent of the cofactor
  bool valid = false;                           // the reduction succeeded
  std::array<std::uint8_t, kMapSize> rowMap{};    // node -> row
  std::array<std::uint8_t, kMapSize> columnMap{}; // node -> column
};

// The element a derivative definition belongs to: the letter of its list
// and its place there (letter 0: the definition is no derivative).
struct ElementTag {
  char letter = 0;
  std::size_t index = 0;
};

struct CofactorDef {
  std::vector<CofactorValue> results;  // one value per frequency point
  std::size_t readPosition = 0;        // the consumers' reading position in `results`
  int sequence = 0;                    // 1 for the first definition of a list
  std::string name;                    // from the D up to the first "("
  std::string line;                    // the line it was read from, shown with its errors
  int groupCount = 0;                  // number of groups, 1 or more
  std::array<std::uint8_t, kMaxGroups + 1> rowFrom{};  // i of groups 1..groupCount
  std::array<std::uint8_t, kMaxGroups + 1> rowTo{};    // j
  std::array<std::uint8_t, kMaxGroups + 1> colFrom{};  // k
  std::array<std::uint8_t, kMaxGroups + 1> colTo{};    // l
  RegimeMaps zeroFrequency;            // maps used at f = 0 (inductors shorted)
  RegimeMaps nonZeroFrequency;         // maps used at every other frequency
  ElementTag element;                  // a derivative definition: the element it belongs to
};

using CofactorList = std::list<CofactorDef>;

// The derivative definitions of a list, found by their element: the DL
// (numerator) and DM (denominator) definition that a sensitivity takes.
class DerivativePairs {
 public:
  struct Pair {
    const CofactorDef* numerator = nullptr;
    const CofactorDef* denominator = nullptr;
    bool Complete() const { return numerator != nullptr && denominator != nullptr; }
  };

  // The first two definitions tagged with an element are its DL and DM.
  explicit DerivativePairs(const CofactorList& defs);

  // The pair of element `index` of the list `letter` (incomplete when the
  // list holds none).
  Pair Find(char letter, std::size_t index) const;

 private:
  std::map<std::pair<char, std::size_t>, Pair> pairs_;
};

// The texts of the transfer-function command read last.
struct TfCommand {
  std::string name;               // TfName: empty for the unnamed and Y forms
  std::string yElement;           // TfYElement: the Y element of the Y form
  bool yForm = false;             // TfYForm
  std::string numeratorText;      // from the numerator's D to its end
  std::string denominatorText;    // from the denominator's D to its end
  std::string numeratorGroups;    // the numerator's groups, from its first "("
  std::string denominatorGroups;  // the denominator's groups
};

// Parses the definition `text` and appends it to `list`. Its sequence is 1
// when `list` is empty, else one more than `lastSequence`, which is updated.
// Error 3 for a malformed definition, a node above 200 or more than 201
// groups; `shownLine` is the line shown with the error.
void ParseCofactor(const std::string& text, CofactorList& list, int& lastSequence, const std::string& shownLine);

// The text of an element's derivative definition: `prefix` ("DL." or "DM.")
// and the element's name (cut to 35 characters together), the groups of the
// cofactor derived, "," and the element's merge groups.
std::string DerivativeText(const std::string& prefix, const std::string& name, const std::string& groups,
                           const std::string& merge);

// Parses the DL and DM definitions of an element at the end of `list` and
// tags both with the element.
void AppendDerivativePair(CofactorList& list, const std::string& dl, const std::string& dm, ElementTag element,
                          int& lastSequence);
// Error 3, the definition's line shown, for a definition of the task that
// names a node above `highestNode`: the circuit has no such row or column.
void CheckCofactorNodes(const Task& task, int highestNode);

// Parses every $D declaration of the task into its cofactorDefs.
void ReadCofactorDeclarations(Task& task, int& lastSequence);

// Reads the task's first $TF command: sets `tf`, puts the numerator and the
// denominator at the head of the task's cofactorDefs (and their texts at the
// head of its declarations). Error 3 for a missing or malformed command and
// for a Y form whose element is not in the circuit.
void ReadTfCommand(Task& task, TfCommand& tf, int& lastSequence, const Circuit& circuit, Logs& logs);

}  // namespace zel
