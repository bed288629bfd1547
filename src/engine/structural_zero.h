// Cofactors that are 0 at every frequency by the structure of the matrix.
//
// A determinant is a sum of products a(1, p1) a(2, p2) ... a(n, pn) over the
// permutations p; when every such product takes an entry that no element
// fills, it is exactly 0 whatever the element values and the frequency. That
// is the case exactly when the pattern of the entries that may be non-zero
// (rows and columns as bipartite nodes, entries as edges) has no perfect
// matching, its structural rank being below n. A sensitivity's derivative
// cofactors of a ladder are mostly of this kind: the node the element drops
// cuts the chain.
//
// A sweep asks this once per definition, and only after an elimination gave
// 0 + 0j: a structural 0 is kept as it is, any other 0 may be a value that
// left the double's range on the way and is taken again (cofactor.cpp).
#pragma once

#include <array>
#include <cstdint>

#include "base/pair_reduction.h"
#include "circuit/elements.h"
#include "engine/matrix_order.h"

namespace zel {

// Which entries of an n x n block may be non-zero: bit c - 1 of row r's words
// (1-based rows and columns, as the admittance matrix).
class EntryPattern {
 public:
  static constexpr int kWords = (kMatrixOrder + 63) / 64;

  EntryPattern() { Clear(); }
  void Clear() {
    for (auto& row : rows_) row.fill(0);
  }
  void Set(int r, int c) {
    rows_[static_cast<std::size_t>(r)][static_cast<std::size_t>((c - 1) / 64)] |= std::uint64_t{1} << ((c - 1) % 64);
  }
  bool At(int r, int c) const {
    return (rows_[static_cast<std::size_t>(r)][static_cast<std::size_t>((c - 1) / 64)] >> ((c - 1) % 64) & 1u) != 0;
  }
  const std::array<std::uint64_t, kWords>& Row(int r) const { return rows_[static_cast<std::size_t>(r)]; }

 private:
  std::array<std::array<std::uint64_t, kWords>, kMatrixOrder + 1> rows_;
};

// Whether the pattern's leading n x n block (n <= kMatrixOrder) has a perfect
// matching: true for n <= 0 (an empty determinant is 1).
bool HasPerfectMatching(const EntryPattern& pattern, int n);

// The entries that the elements of `circuit` fill, under these maps, in the
// constant and the frequency-dependent part (every frequency above 0).
void FillEntryPattern(const Circuit& circuit, const NodeMap& rows, const NodeMap& columns, EntryPattern& pattern);

// Whether the cofactor of these maps, of order n, is 0 at every frequency
// above 0 by its structure alone. Allocates nothing.
bool StructurallyZero(const Circuit& circuit, const NodeMap& rows, const NodeMap& columns, int n);

}  // namespace zel
