#include "circuit/topology.h"

#include <algorithm>

#include "input/scanner.h"
#include "base/main_output.h"
#include "base/messages.h"

namespace zel {

namespace {

// Calls visit(node, elementName) for every terminal, in the fixed walk order
// Y, Z, R, C, L, G, A, B, T, V, I, P.
template <typename Visit>
void ForEachTerminal(const Circuit& c, Visit visit) {
  for (const auto& e : c.yList) visit(e.node1, e.name), visit(e.node2, e.name);
  for (const auto& e : c.zList) visit(e.node1, e.name), visit(e.node2, e.name);
  for (const auto& e : c.rList) visit(e.node1, e.name), visit(e.node2, e.name);
  for (const auto& e : c.cList) visit(e.node1, e.name), visit(e.node2, e.name);
  for (const auto& e : c.lList) visit(e.node1, e.name), visit(e.node2, e.name);
  for (const auto& e : c.gList)
    visit(e.node1, e.name), visit(e.node2, e.name), visit(e.node3, e.name), visit(e.node4, e.name);
  for (const auto& e : c.aList)
    visit(e.node1, e.name), visit(e.node2, e.name), visit(e.node3, e.name), visit(e.node4, e.name);
  for (const auto& e : c.bList)
    for (int i = 0; i < e.nodeCount; ++i) visit(e.nodes[i], e.name);
  for (const auto& e : c.tList) visit(e.node1, e.name), visit(e.node2, e.name), visit(e.node3, e.name);
  for (const auto& e : c.vList) visit(e.node1, e.name), visit(e.node2, e.name);
  for (const auto& e : c.iList) visit(e.node1, e.name), visit(e.node2, e.name);
  for (const auto& e : c.pList) {
    visit(e.node1, e.name), visit(e.node2, e.name);
    if (e.probeKind >= ProbeKind::kVoltageTransfer) visit(e.node3, e.name), visit(e.node4, e.name);
  }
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
  ForEachTerminal(circuit, [&count](int n, const std::string& name) {
    CheckNodeNumber(n, name);
    ++count[n];
  });
  return count;
}

void CheckTopology(const Circuit& circuit, Logs& logs, MainOutput& output) {
  const auto count = CountConnections(circuit);
  // Numbers above 200 have no terminals: a highest node above 200 stops at 201.
  const auto connections = [&count](int n) { return n <= kMaxNode ? count[n] : 0; };
  for (int n = 0; n <= circuit.highestNode; ++n) {
    if (connections(n) == 0) FatalErrorAtLine(30, "NO CONNECTION IN NODE: " + std::to_string(n) + " ");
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
