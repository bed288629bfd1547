/*
 * Searches a circuit's element lists for reasons why its matrix is singular or loses digits, and
 * for elements that look mistaken, and puts the findings into words. Two templates walk the lists,
 * one handing over the nodes of each element, the other the admittance of each plain two-terminal
 * one. FloatingGroups joins the nodes into sets and collects those apart from node 0;
 * SingularCause combines its groups with the zero-valued elements in one sentence. SwampedCause
 * and ElementRemarks work on their own. The functions only read the circuit and keep nothing
 * between calls, so their order is free.
 */
#include "circuit/diagnosis.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <unordered_map>

#include "circuit/topology.h"

namespace zel {

namespace {

// Union-find over the node numbers 0..kMaxNode.
class NodeSets {
 public:
  NodeSets() { std::iota(parent_.begin(), parent_.end(), 0); }
  // Follows the parents to the root and shortens the path on the way. The number must be valid,
  // since it is used as an index unchecked; the loop ends because a parent is never larger than
  // its node.
  int Find(int n) {
    while (parent_[n] != n) n = parent_[n] = parent_[parent_[n]];
    return n;
  }
  void Join(int a, int b) {
    if (!Valid(a) || !Valid(b)) return;
    a = Find(a), b = Find(b);
    // The smaller root wins, so the set that holds node 0 has root 0. Join(5, 3) and then Join(3,
    // 0) make Find(5) return 0.
    if (a != b) parent_[std::max(a, b)] = std::min(a, b);
  }
  static bool Valid(int n) { return n >= 0 && n <= kMaxNode; }

 private:
  std::array<int, kMaxNode + 1> parent_{};
};

// Calls visit(nodes, line) for every element that enters the matrix.
template <typename Visit>
void ForEachMatrixElement(const Circuit& c, Visit visit) {
  for (const auto& e : c.yList) visit({e.node1, e.node2}, e.line);
  for (const auto& e : c.zList) visit({e.node1, e.node2}, e.line);
  for (const auto& e : c.rList) visit({e.node1, e.node2}, e.line);
  for (const auto& e : c.cList) visit({e.node1, e.node2}, e.line);
  for (const auto& e : c.lList) visit({e.node1, e.node2}, e.line);
  for (const auto& e : c.gList) visit({e.node1, e.node2, e.node3, e.node4}, e.line);
  for (const auto& e : c.aList) visit({e.node1, e.node2, e.node3, e.node4}, e.line);
  for (const auto& e : c.tList) visit({e.node1, e.node2, e.node3}, e.line);
  for (const auto& e : c.bList) {
    // The clamp keeps a negative or oversized count from giving a bad range. A count of 0 passes
    // an empty list to the visitor, which must allow for it.
    std::vector<int> nodes(e.nodes.begin(), e.nodes.begin() + std::clamp(e.nodeCount, 0, 10));
    visit(nodes, e.line);
  }
}

// Calls visit(node1, node2, name, |admittance| at f) for the plain
// two-terminal elements.
template <typename Visit>
void ForEachPlainAdmittance(const Circuit& c, double f, Visit visit) {
  const double omega = 6.283185307179586477 * f;
  auto plain = [](const ValuedElement& e) { return e.kind == VariantKind::kPlain; };
  for (const auto& e : c.yList)
    if (plain(e)) visit(e.node1, e.node2, e.name, std::hypot(e.re, e.im));
  for (const auto& e : c.zList)
    if (plain(e)) visit(e.node1, e.node2, e.name, 1.0 / std::hypot(e.re, e.im));
  for (const auto& e : c.rList)
    if (plain(e)) visit(e.node1, e.node2, e.name, 1.0 / std::fabs(e.value));
  // Without a positive frequency the capacitors and inductors are left out; at 0 the inductor
  // formula would divide by 0.
  if (omega <= 0.0) return;
  for (const auto& e : c.cList)
    if (plain(e)) visit(e.node1, e.node2, e.name, omega * std::fabs(e.value));
  for (const auto& e : c.lList)
    if (plain(e)) visit(e.node1, e.node2, e.name, 1.0 / (omega * std::fabs(e.value)));
}

// A value as a remark quotes it.
std::string ShortValue(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

std::string SiemensText(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2g S", v);
  return text;
}

}  // namespace

std::string SwampedCause(const Circuit& circuit, double f) {
  struct Extreme {
    double largest = 0.0, smallest = HUGE_VAL;
    std::string large, small;
  };
  std::vector<Extreme> at(kMaxNode + 1);
  ForEachPlainAdmittance(circuit, f, [&](int a, int b, const std::string& name, double y) {
    // An element of value 0 gives an infinite admittance here and would swamp everything at its
    // nodes; ZeroValuedElements names such elements instead.
    if (!std::isfinite(y) || y == 0.0) return;
    for (const int n : {a, b}) {
      if (n <= 0 || n > kMaxNode) continue;
      Extreme& e = at[static_cast<std::size_t>(n)];
      if (y > e.largest) e.largest = y, e.large = name;
      if (y < e.smallest) e.smallest = y, e.small = name;
    }
  });
  for (int n = 1; n <= kMaxNode; ++n) {
    const Extreme& e = at[static_cast<std::size_t>(n)];
    // A term below 2^-53 of another, about 1.1e-16, vanishes when added to it in doubles: 1e-16 S
    // beside 1 S is reported, 2e-16 S is not. The lowest such node is returned, and a node with a
    // single element cannot qualify because both extremes are equal.
    if (e.largest > 0.0 && e.smallest < e.largest * 0x1p-53)
      return "at node " + std::to_string(n) + ", " + e.small + " (" + SiemensText(e.smallest) + ") is lost beside " +
             e.large + " (" + SiemensText(e.largest) + ")";
  }
  return {};
}

// Works in three steps: join the nodes of each element, number the sets that do not hold node 0,
// then give each group the line of an element in it. With elements 1-0, 2-3 and 4-5 the groups are
// {2, 3} and {4, 5}.
std::vector<FloatingGroup> FloatingGroups(const Circuit& circuit) {
  NodeSets sets;
  std::array<bool, kMaxNode + 1> used{};
  ForEachMatrixElement(circuit, [&](const std::vector<int>& nodes, const std::string&) {
    for (const int n : nodes)
      if (NodeSets::Valid(n)) used[n] = true;
    for (std::size_t i = 1; i < nodes.size(); ++i) sets.Join(nodes[0], nodes[i]);
  });
  std::vector<FloatingGroup> groups;
  std::array<int, kMaxNode + 1> groupOf{};
  groupOf.fill(-1);
  // Going upwards puts the groups in order of their lowest node and sorts the nodes within each. A
  // number that no element uses is skipped rather than reported as floating.
  for (int n = 1; n <= std::min(circuit.highestNode, kMaxNode); ++n) {
    if (!used[n] || sets.Find(n) == sets.Find(0)) continue;
    const int root = sets.Find(n);
    if (groupOf[root] < 0) {
      groupOf[root] = static_cast<int>(groups.size());
      groups.emplace_back();
    }
    groups[static_cast<std::size_t>(groupOf[root])].nodes.push_back(n);
  }
  ForEachMatrixElement(circuit, [&](const std::vector<int>& nodes, const std::string& line) {
    if (nodes.empty() || !NodeSets::Valid(nodes[0])) return;
    const int g = groupOf[sets.Find(nodes[0])];
    // The first element met in the order of the lists supplies the line. Elements connected to
    // node 0 find -1 in groupOf and are passed over.
    if (g >= 0 && groups[static_cast<std::size_t>(g)].line.empty()) groups[static_cast<std::size_t>(g)].line = line;
  });
  return groups;
}

std::string NodeListText(const std::vector<int>& nodes) {
  std::string text;
  const std::size_t shown = std::min<std::size_t>(nodes.size(), 10);
  for (std::size_t i = 0; i < shown; ++i) {
    // The last separator is " and " only when the list is shown whole: three nodes give "4, 5 and
    // 6", while twelve give ten numbers parted by commas and then " and 2 more".
    if (i > 0) text += i + 1 == nodes.size() ? " and " : ", ";
    text += std::to_string(nodes[i]);
  }
  if (shown < nodes.size()) text += " and " + std::to_string(nodes.size() - shown) + " more";
  return text;
}

// Stops adding at `most` names, taking resistors first, then inductors, then impedances.
// Capacitors are not searched, as a capacitance of 0 gives a zero admittance, not an infinite one.
std::vector<std::string> ZeroValuedElements(const Circuit& circuit, std::size_t most) {
  std::vector<std::string> names;
  auto add = [&](const std::string& name) {
    if (names.size() < most) names.push_back(name);
  };
  for (const auto& e : circuit.rList)
    if (e.kind == VariantKind::kPlain && e.value == 0.0) add(e.name);
  for (const auto& e : circuit.lList)
    if (e.kind == VariantKind::kPlain && e.value == 0.0) add(e.name);
  for (const auto& e : circuit.zList)
    if (e.kind == VariantKind::kPlain && e.re == 0.0 && e.im == 0.0) add(e.name);
  return names;
}

// Floating groups come first, then the zero-valued elements, parted by "; ". The text is empty
// when neither is found.
std::string SingularCause(const Circuit& circuit) {
  std::string cause;
  for (const FloatingGroup& g : FloatingGroups(circuit)) {
    cause += cause.empty() ? "" : "; ";
    cause += (g.nodes.size() == 1 ? "node " : "nodes ") + NodeListText(g.nodes) +
             (g.nodes.size() == 1 ? " has" : " have") + " no path to node 0";
  }
  const std::vector<std::string> zero = ZeroValuedElements(circuit);
  if (!zero.empty()) {
    std::string names;
    for (const std::string& n : zero) names += (names.empty() ? "" : ", ") + n;
    cause += (cause.empty() ? "" : "; ") + names + (zero.size() == 1 ? " has" : " have") +
             " the value 0 (an infinite admittance)";
  }
  return cause;
}

std::vector<ElementRemark> ElementRemarks(const Circuit& circuit) {
  std::vector<ElementRemark> remarks;
  // The pointers refer to lines held by the circuit, which outlives this map.
  std::unordered_map<std::string, const std::string*> named;  // a name and its first line
  std::unordered_map<std::string, std::size_t> written;       // a line's text and how often it came
  auto note = [&](const std::string& name, const std::string& line, bool selfLoop, int node) {
    // Counted before the return below, so that elements without a remark count too. Of two
    // identical lines the first gets 0 and the second 1, which tells them apart.
    const std::size_t occurrence = written[line]++;
    if (name.find('.') != std::string::npos) return;
    auto quoted = [](const std::string& text) {
      const std::size_t first = text.find_first_not_of(' ');
      const std::size_t last = text.find_last_not_of(' ');
      return "'" + (first == std::string::npos ? std::string() : text.substr(first, last - first + 1)) + "'";
    };
    const auto [it, fresh] = named.emplace(name, &line);
    // emplace leaves an existing entry alone, so a third element of the same name is also compared
    // with the first one's line.
    if (!fresh)
      remarks.push_back({line, occurrence,
                         "'" + name + "' is the name of an earlier element too (" + quoted(*it->second) +
                             "): both are in the circuit; give each element its own name"});
    if (selfLoop)
      remarks.push_back({line, occurrence,
                         quoted(line) + " joins node " + std::to_string(node) +
                             " to itself: it adds nothing to the circuit"});
  };
  auto twoTerminal = [&](const auto& list) {
    for (const auto& e : list) note(e.name, e.line, e.node1 == e.node2, e.node1);
  };
  auto fourTerminal = [&](const auto& list) {
    for (const auto& e : list) note(e.name, e.line, false, 0);
  };
  twoTerminal(circuit.rList);
  twoTerminal(circuit.cList);
  twoTerminal(circuit.lList);
  twoTerminal(circuit.yList);
  twoTerminal(circuit.zList);
  fourTerminal(circuit.gList);
  fourTerminal(circuit.eList);
  fourTerminal(circuit.fList);
  fourTerminal(circuit.hList);
  fourTerminal(circuit.nList);
  fourTerminal(circuit.tList);
  // A coupling above 1 in magnitude (a percentage, k = 99) makes M larger
  // than sqrt(L1 L2): no pair of real coils does that.
  for (const KRec& k : circuit.kList)
    if (std::fabs(k.coupling) > 1.0)
      remarks.push_back({k.line, written[k.line]++,
                         "coupling " + ShortValue(k.coupling) + " of " + k.name +
                             " is above 1: M = k sqrt(L1 L2) is larger than any two coils give (k is a fraction, "
                             "not a percentage)"});
  return remarks;
}

}  // namespace zel
