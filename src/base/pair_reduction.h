// Pair reduction: the row or column pairs (i+j) of a cofactor put in an
// order in which they can be applied one after another, and the index map
// they give.
//
// A pair (i+j) adds row (column) i into row j and drops i; (i+0) only drops
// i. PairReduction orders a list of pairs so that no node is dropped before
// a later pair still needs it, counting the sign changes of every exchange;
// MapBuild then numbers the surviving nodes. The cofactors of the admittance
// matrix and those of the small complex-matrix toolbox both use it.
#pragma once

#include <array>
#include <cstdint>

namespace zel {

inline constexpr int kMaxGroups = 201;  // pairs of one list (groups of one definition)
inline constexpr int kMapSize = 201;    // node numbers 0..200

// The row or column pairs of one regime, 1-based (entries past the count are 0).
struct PairList {
  std::array<int, kMaxGroups + 1> first{};
  std::array<int, kMaxGroups + 1> second{};
};

// Node number 0..200 -> matrix index 1..n, or 0 when dropped.
using NodeMap = std::array<std::uint8_t, kMapSize>;

// Orders one pair list of `m` pairs; `s` counts the sign, `e` is set when
// the pairs cannot be ordered. The result is the reduced count.
void PairReduction(PairList& list, int& m, int& s, bool& e);

// The map of a reduced pair list: merged nodes share an index, dropped nodes
// get 0, the rest are numbered 1, 2, ... in increasing order.
NodeMap MapBuild(const PairList& list, int m);

}  // namespace zel
