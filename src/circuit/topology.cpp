#include "circuit/topology.h"

#include <algorithm>

#include "input/scanner.h"
#include "base/main_output.h"
#include "base/messages.h"

namespace zel {

namespace {

// Calls visit(node, element) for every terminal, in the fixed walk order
// Y, Z, R, C, L, G, A, B, T, V, I, P (the element: its name and line).
template <typename Visit>
void ForEachTerminal(const Circuit& c, Visit visit) {
  const auto two = [&visit](const auto& e) { visit(e.node1, e), visit(e.node2, e); };
  const auto four = [&visit](const auto& e) {
    visit(e.node1, e), visit(e.node2, e), visit(e.node3, e), visit(e.node4, e);
  };
  for (const auto& e : c.yList) two(e);
  for (const auto& e : c.zList) two(e);
  for (const auto& e : c.rList) two(e);
  for (const auto& e : c.cList) two(e);
  for (const auto& e : c.lList) two(e);
  for (const auto& e : c.gList) four(e);
  for (const auto& e : c.aList) four(e);
  for (const auto& e : c.bList)
    for (int i = 0; i < e.nodeCount; ++i) visit(e.nodes[i], e);
  for (const auto& e : c.tList) two(e), visit(e.node3, e);
  for (const auto& e : c.vList) two(e);
  for (const auto& e : c.iList) two(e);
  for (const auto& e : c.pList) {
    two(e);
    if (e.probeKind >= ProbeKind::kVoltageTransfer) visit(e.node3, e), visit(e.node4, e);
  }
}

// The element line that best shows why node n has no terminal: for node 0,
// the element with the lowest node (the circuit has no path to ground);
// above it, the element with the highest node, which makes the circuit that
// large. The user's own elements come first (E, F, H and N lines included;
// generated and library copies carry a "." in their names). Empty when
// there is no element.
std::string LineForMissingNode(const Circuit& circuit, int n, std::string& name, int& node) {
  std::string line;
  for (const bool own : {true, false}) {
    node = n == 0 ? kMaxNode + 1 : -1;
    const auto visit = [&](int terminal, const auto& e) {
      if (own && e.name.find('.') != std::string::npos) return;
      if (n == 0 ? terminal < node : terminal > node) node = terminal, line = e.line, name = e.name;
    };
    ForEachTerminal(circuit, visit);
    for (const auto* list : {&circuit.eList, &circuit.fList, &circuit.hList, &circuit.nList})
      for (const auto& e : *list) visit(e.node1, e), visit(e.node2, e), visit(e.node3, e), visit(e.node4, e);
    if (n == 0 ? node != kMaxNode + 1 : node > n) return line;
  }
  return line;
}

// Error 30 for node n, placed at the line LineForMissingNode finds.
[[noreturn]] void RefuseMissingNode(const Circuit& circuit, int n) {
  FatalErrorException error(30, "NO CONNECTION IN NODE: " + std::to_string(n) + " ");
  std::string name;
  int node = 0;
  const std::string line = LineForMissingNode(circuit, n, name, node);
  if (n == 0) {
    error.WithReason("no element is connected to node 0, the reference node (ground): give the circuit a path to "
                     "node 0");
  } else {
    const std::string above = node > n ? name + " names node " + std::to_string(node)
                                       : "the circuit's nodes go up to " + std::to_string(circuit.highestNode);
    error.WithReason("no element is connected to node " + std::to_string(n) + ", though " + above +
                     ": number the nodes from 0 up without gaps");
  }
  if (!line.empty()) error.WithPlaceLine(line);
  throw error;
}

}  // namespace

void CheckNodeNumber(int node, const std::string& elementName) {
  if (node < 0 || node > kMaxNode)
    FatalErrorAtLine(29, "!ERROR - WRONG NODE NUMBER: " + std::to_string(node) + " IN COMPONENT " + elementName + " ");
}

void ComputeHighestNode(Circuit& c) {
  int h = 0;
  auto raise = [&h](int n) { h = std::max(h, n); };
  for (const auto& e : c.yList) raise(e.node1), raise(e.node2);
  for (const auto& e : c.zList) raise(e.node1), raise(e.node2);
  for (const auto& e : c.rList) raise(e.node1), raise(e.node2);
  for (const auto& e : c.cList) raise(e.node1), raise(e.node2);
  for (const auto& e : c.lList) raise(e.node1), raise(e.node2);
  for (const auto& e : c.gList) raise(e.node1), raise(e.node2), raise(e.node3), raise(e.node4);
  for (const auto& e : c.aList) raise(e.node1), raise(e.node2), raise(e.node3), raise(e.node4);
  for (const auto* list : {&c.eList, &c.fList, &c.hList, &c.nList})
    for (const auto& e : *list) raise(e.node1), raise(e.node2), raise(e.node3), raise(e.node4);
  for (const auto& e : c.bList)
    for (int i = 0; i < e.nodeCount; ++i) raise(e.nodes[i]);
  for (const auto& e : c.tList) raise(e.node1), raise(e.node2), raise(e.node3);
  for (const auto& e : c.vList) raise(e.node1), raise(e.node2);
  for (const auto& e : c.iList) raise(e.node1), raise(e.node2);
  for (const auto& e : c.pList) {
    raise(e.node1), raise(e.node2);
    if (e.probeKind >= ProbeKind::kVoltageTransfer) raise(e.node3), raise(e.node4);
  }
  c.highestNode = h;
}

void RaiseHighestNodeForCalls(Circuit& c, const std::vector<std::string>& callLines) {
  Scanner sc;
  for (const std::string& text : callLines) {
    sc.SetLine(text);
    sc.error = false;
    sc.start = sc.SkipTo(kLetterLo, kVisibleHi, 1);
    sc.end = sc.SkipTo(kBlank, kBlank, sc.start);
    const std::string name = CutName(sc.Text(sc.start, sc.end));
    for (;;) {
      sc.ReadInt();
      if (sc.error) break;
      try {
        CheckNodeNumber(sc.integer, name);
      } catch (FatalErrorException& error) {  // placed at the call line
        throw error.WithPlaceLine(text).WithReason("node " + std::to_string(sc.integer) + " of the call " + name +
                                                   " is outside the node numbers 0 to 200");
      }
      c.highestNode = std::max(c.highestNode, static_cast<int>(sc.integer));
    }
  }
}

std::array<int, kMaxNode + 1> CountConnections(const Circuit& circuit) {
  std::array<int, kMaxNode + 1> count{};
  ForEachTerminal(circuit, [&count](int n, const auto& e) {
    try {
      CheckNodeNumber(n, e.name);
    } catch (FatalErrorException& error) {  // placed at the element's line
      throw error.WithPlaceLine(e.line).WithReason("node " + std::to_string(n) + " of " + e.name +
                                                   " is outside the node numbers 0 to 200");
    }
    ++count[n];
  });
  return count;
}

void CheckTopology(const Circuit& circuit, Logs& logs, MainOutput& output) {
  const auto count = CountConnections(circuit);
  // Numbers above 200 have no terminals: a highest node above 200 stops at 201.
  const auto connections = [&count](int n) { return n <= kMaxNode ? count[n] : 0; };
  for (int n = 0; n <= circuit.highestNode; ++n) {
    if (connections(n) == 0) RefuseMissingNode(circuit, n);
    if (connections(n) == 1) {
      logs.PostInfo("ONE CONNECTION IN NODE: " + std::to_string(n) + " ");
      output.WriteLine("! WARNING - 1 CONNECTIONS IN NODE " + std::to_string(n));
    }
  }
  for (int n = circuit.highestNode + 1; n <= kMaxNode; ++n) {
    if (count[n] != 0)
      FatalErrorAtLine(31, "INTERNAL ERROR NODE NUMBER: " + std::to_string(n) + " IS GREATER THEN nn ???" + " ");
  }
}

}  // namespace zel
