// The element walks: the one order in which every consumer visits the
// elements that carry values.
//
// ElementWalk visits the valued elements list by list in the fixed order
// Y, G, Z, R, C, L (the order of all sensitivity output), each list in the
// order of parsing; TunedElementWalk visits the TUN elements of the Y, G, R,
// C and L lists, in this order (Z has no TUN form). A visitor is called as
// visit(letter, index, element): the list's letter, the element's place in
// that list (which, with the letter, names it for good: records are never
// removed) and its record, const when the circuit is.
//
//   ElementWalk(circuit, [&](char letter, std::size_t i, const auto& e) { ... });
//   TunedElementWalk(circuit, [&](char letter, std::size_t i, const auto& e) { ... });
#pragma once

#include <cstddef>
#include <string>
#include <type_traits>
#include <unordered_set>

#include "circuit/elements.h"

namespace zel {

// Y, G and Z records hold a complex value (re, im); R, C and L records a
// real one (value).
template <typename Rec>
inline constexpr bool kComplexValued = std::is_same_v<std::remove_cv_t<Rec>, YRec> ||
                                       std::is_same_v<std::remove_cv_t<Rec>, GRec> ||
                                       std::is_same_v<std::remove_cv_t<Rec>, ZRec>;

// Visits the lists Y, G, Z, R, C, L.
template <typename C, typename Visit>
void ElementWalk(C& circuit, Visit&& visit) {
  auto walk = [&](char letter, auto& list) {
    for (std::size_t i = 0; i < list.size(); ++i) visit(letter, i, list[i]);
  };
  walk('Y', circuit.yList);
  walk('G', circuit.gList);
  walk('Z', circuit.zList);
  walk('R', circuit.rList);
  walk('C', circuit.cList);
  walk('L', circuit.lList);
}

// Visits the TUN elements of the lists Y, G, R, C, L.
template <typename C, typename Visit>
void TunedElementWalk(C& circuit, Visit&& visit) {
  auto walk = [&](char letter, auto& list) {
    for (std::size_t i = 0; i < list.size(); ++i)
      if (list[i].kind == VariantKind::kTun) visit(letter, i, list[i]);
  };
  walk('Y', circuit.yList);
  walk('G', circuit.gList);
  walk('R', circuit.rList);
  walk('C', circuit.cList);
  walk('L', circuit.lList);
}

// The merge groups of an element: "(n1+n2)(n3+n4)" for a G element (its
// output port into its controlling port), "(n1+n2)(n1+n2)" for the others.
template <typename Rec>
std::string MergeGroups(const Rec& e) {
  auto group = [](int a, int b) { return "(" + std::to_string(a) + "+" + std::to_string(b) + ")"; };
  if constexpr (std::is_same_v<Rec, GRec>) {
    return group(e.node1, e.node2) + group(e.node3, e.node4);
  } else {
    return group(e.node1, e.node2) + group(e.node1, e.node2);
  }
}

// The names of the lists that elements of `kind` (PAR or VAR) refer to.
inline std::unordered_set<std::string> ListsReferred(const Circuit& circuit, VariantKind kind) {
  std::unordered_set<std::string> referred;
  ElementWalk(circuit, [&](char, std::size_t, const auto& e) {
    if (e.kind == kind) referred.insert(e.ref);
  });
  return referred;
}

}  // namespace zel
