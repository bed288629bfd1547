// Node numbering and topology checks.
//
// The circuit keeps no node table: its size is the highest node number in
// use, Circuit::highestNode; expansions take fresh nodes above it. Nodes
// range over 0..200 (the matrix holds 200 rows and columns).
#pragma once

#include <array>
#include <string>
#include <vector>

#include "circuit/elements.h"

namespace zel {

class Logs;
class MainOutput;

inline constexpr int kMaxNode = 200;

// Error 29 unless 0 <= node <= kMaxNode, shown as "!ERROR - WRONG NODE
// NUMBER: " node " IN COMPONENT " name " ".
void CheckNodeNumber(int node, const std::string& elementName);

// The largest node number of the records in the circuit lists.
void ComputeHighestNode(Circuit& circuit);

// Raises highestNode over every node number written on a subcircuit call line
// (error 29 for a number above kMaxNode, the call named).
void RaiseHighestNodeForCalls(Circuit& circuit, const std::vector<std::string>& callLines);

// Terminal counts per node 0..200 (E, F, H, N and K records are not counted:
// their generated replacements are). Error 29 for a node outside 0..200.
std::array<int, kMaxNode + 1> CountConnections(const Circuit& circuit);

// Counts connections and checks them: error 29 for a node outside 0..200,
// error 30 for an unconnected node up to highestNode (a highest node above
// 200 has none at 201), error 31 for a connected node above it; a node with
// a single terminal is a warning on the info log and in the output file.
void CheckTopology(const Circuit& circuit, Logs& logs, MainOutput& output);

}  // namespace zel
