#include "engine/structural_zero.h"

#include <bit>

#include "engine/assembly.h"

namespace zel {

namespace {

// Where the contributions of the elements go, as a pattern; the values do
// not matter (an element of value 0 still marks its entries, which can only
// make a structural zero look like none).
struct PatternPart {
  EntryPattern* pattern;
};

template <typename V>
inline void Add(PatternPart& part, int r, int c, const V&) {
  if (r == 0 || c == 0) return;
  part.pattern->Set(r, c);
}

using Words = std::array<std::uint64_t, EntryPattern::kWords>;

// Kuhn's augmenting paths, the columns of a row tried as a set of words
// against the columns this search has visited.
class Matching {
 public:
  Matching(const EntryPattern& pattern, int n) : pattern_(pattern), n_(n) {
    rowOfColumn_.fill(0);
    columnOfRow_.fill(0);
  }

  bool Perfect() {
    // A first pass takes any free column of each row; the paths then place
    // the rows left over.
    for (int r = 1; r <= n_; ++r) {
      const Words& row = pattern_.Row(r);
      for (int w = 0; w < EntryPattern::kWords && columnOfRow_[Index(r)] == 0; ++w) {
        std::uint64_t free = row[Index(w)] & ~taken_[Index(w)] & Within(w);
        if (free != 0) Take(r, w * 64 + std::countr_zero(free) + 1);
      }
    }
    for (int r = 1; r <= n_; ++r) {
      if (columnOfRow_[Index(r)] != 0) continue;
      visited_.fill(0);
      if (!Augment(r)) return false;  // this row can be placed in no matching with the others
    }
    return true;
  }

 private:
  static std::size_t Index(int i) { return static_cast<std::size_t>(i); }

  // The bits of word w that stand for columns 1..n.
  std::uint64_t Within(int w) const {
    const int first = w * 64;
    if (n_ >= first + 64) return ~std::uint64_t{0};
    if (n_ <= first) return 0;
    return (std::uint64_t{1} << (n_ - first)) - 1;
  }

  void Take(int r, int c) {
    columnOfRow_[Index(r)] = c;
    rowOfColumn_[Index(c)] = r;
    taken_[Index((c - 1) / 64)] |= std::uint64_t{1} << ((c - 1) % 64);
  }

  // Finds a column for row r, moving the rows matched on the way (depth at
  // most n, once per column).
  bool Augment(int r) {
    const Words& row = pattern_.Row(r);
    for (int w = 0; w < EntryPattern::kWords; ++w) {
      std::uint64_t open = row[Index(w)] & ~visited_[Index(w)] & Within(w);
      while (open != 0) {
        const int bit = std::countr_zero(open);
        open &= open - 1;
        const int c = w * 64 + bit + 1;
        visited_[Index(w)] |= std::uint64_t{1} << bit;
        const int holder = rowOfColumn_[Index(c)];
        if (holder == 0 || Augment(holder)) {
          Take(r, c);
          return true;
        }
        open &= ~visited_[Index(w)];  // the search below may have visited more of this word
      }
    }
    return false;
  }

  const EntryPattern& pattern_;
  int n_;
  std::array<int, kMatrixOrder + 1> rowOfColumn_;
  std::array<int, kMatrixOrder + 1> columnOfRow_;
  Words taken_{};
  Words visited_{};
};

}  // namespace

bool HasPerfectMatching(const EntryPattern& pattern, int n) {
  if (n <= 0) return true;
  Matching matching(pattern, n);
  return matching.Perfect();
}

void FillEntryPattern(const Circuit& circuit, const NodeMap& rows, const NodeMap& cols, EntryPattern& pattern) {
  // The entries of BuildConstantPart and of AddImaginaryParts at a frequency
  // above 0, in any order.
  PatternPart part{&pattern};
  const int value = 0;
  for (const YRec& y : circuit.yList)
    if (y.kind != VariantKind::kGen) TwoTerminal(part, rows, cols, y.node1, y.node2, value);
  for (const GRec& g : circuit.gList)
    if (g.kind != VariantKind::kGen) FourTerminal(part, rows, cols, g.node1, g.node2, g.node3, g.node4, value);
  for (const ZRec& z : circuit.zList) TwoTerminal(part, rows, cols, z.node1, z.node2, value);
  for (const RcRec& r : circuit.rList)
    if (r.kind != VariantKind::kGen) TwoTerminal(part, rows, cols, r.node1, r.node2, value);
  AddImaginaryParts(part, circuit, rows, cols, 1.0, true);
}

bool StructurallyZero(const Circuit& circuit, const NodeMap& rows, const NodeMap& columns, int n) {
  if (n <= 0) return false;
  EntryPattern pattern;
  FillEntryPattern(circuit, rows, columns, pattern);
  return !HasPerfectMatching(pattern, n);
}

}  // namespace zel
