// What makes a circuit's matrix singular, for the warnings that explain the
// 1e18 and NAN values of the results.
//
// A group of nodes that no element joins to node 0 leaves the matrix
// singular: every cofactor that keeps its rows is 0 and a transfer function
// over such a denominator prints 1e18. An element of zero resistance,
// inductance or impedance has an infinite admittance: the values it enters
// print NAN. Elements whose admittances at one node differ by more than
// the double's precision leave the matrix singular in rounding: the sum
// keeps nothing of the smaller one, and the elimination meets a pivot
// column that cancels to exactly 0 where the circuit has a finite answer.
#pragma once

#include <string>
#include <vector>

#include "circuit/elements.h"

namespace zel {

// A group of nodes with no path to node 0, and the line of the first
// element that touches it.
struct FloatingGroup {
  std::vector<int> nodes;  // ascending
  std::string line;        // an element line of the group
};

// The groups of nodes that no element joins to node 0 (probes and
// excitation ports join nothing), in the order of their lowest node.
std::vector<FloatingGroup> FloatingGroups(const Circuit& circuit);

// "3, 4 and 5": nodes as a message lists them.
std::string NodeListText(const std::vector<int>& nodes);

// The names of plain R, L and Z elements whose value is 0 (an infinite
// admittance), at most `most` of them.
std::vector<std::string> ZeroValuedElements(const Circuit& circuit, std::size_t most = 5);

// The likely cause of zero denominators and values that are not finite:
// the floating groups, or the zero-valued elements; empty when neither.
std::string SingularCause(const Circuit& circuit);

// An element whose admittance at frequency f is lost in rounding beside a
// larger one at a node they share (below 2^-53 of it: the matrix entry,
// their sum in doubles, keeps nothing of it), as "at node 3, R3 (5.4e-14 S)
// is lost beside R4 (2.8e+03 S)"; the first such node, or empty. Plain R,
// C, L, Y and Z elements only.
std::string SwampedCause(const Circuit& circuit, double f);

// An element line a user likely did not mean: a name an earlier element of
// the circuit has too (both are in the circuit), or an element that joins a
// node to itself (it adds nothing). `occurrence` counts the earlier element
// lines of the same text, so that a line written twice is told apart.
struct ElementRemark {
  std::string line;
  std::size_t occurrence = 0;
  std::string text;
};

// The remarks on the user's elements (not the generated ones nor the
// library copies, whose names hold a "."), in the order of the lists.
std::vector<ElementRemark> ElementRemarks(const Circuit& circuit);

}  // namespace zel
