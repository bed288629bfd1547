// The structural test of a cofactor: a pattern of entries that may be
// non-zero has a perfect matching exactly when some product of the
// determinant's expansion can be non-zero.
#include "engine/structural_zero.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "support/elements.h"

namespace {

using zel::EntryPattern;

EntryPattern Pattern(const std::vector<std::string>& rows) {
  EntryPattern p;
  for (std::size_t r = 0; r < rows.size(); ++r)
    for (std::size_t c = 0; c < rows[r].size(); ++c)
      if (rows[r][c] == '1') p.Set(static_cast<int>(r + 1), static_cast<int>(c + 1));
  return p;
}

TEST(StructuralZeroTest, PerfectMatchingsOfSmallPatterns) {
  struct Case {
    const char* what;
    std::vector<std::string> rows;
    bool perfect;
  };
  const Case cases[] = {
      {"diagonal", {"100", "010", "001"}, true},
      {"anti-diagonal", {"001", "010", "100"}, true},
      {"tridiagonal", {"11000", "11100", "01110", "00111", "00011"}, true},
      // Row 1 takes column 1 first; row 2 has only that column and moves it.
      {"needs an augmenting path", {"110", "100", "011"}, true},
      {"two rows with one column", {"111", "100", "100"}, false},
      {"a row with no entry", {"11", "00"}, false},
      {"a column with no entry", {"10", "10"}, false},
      // Blocks of two rows that reach only one column between them.
      {"chain cut in two", {"1000", "1000", "0111", "0111"}, false},
      {"two full blocks", {"1100", "1100", "0011", "0011"}, true},
      {"order 0", {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(zel::HasPerfectMatching(Pattern(c.rows), static_cast<int>(c.rows.size())), c.perfect);
  }
}

// Row r holds columns r and r + 1, the last row column 1 only: the first
// pass places rows 1..n-1 on the diagonal, and the last row is placed by a
// path through every row, across the pattern's words.
TEST(StructuralZeroTest, LongAugmentingPathsAcrossWords) {
  for (int n : {2, 63, 64, 65, 130, zel::kMatrixOrder}) {
    SCOPED_TRACE(n);
    EntryPattern p;
    for (int r = 1; r < n; ++r) p.Set(r, r), p.Set(r, r + 1);
    p.Set(n, 1);
    EXPECT_TRUE(zel::HasPerfectMatching(p, n));
    EntryPattern cut;  // the same without column n: no room for row n
    for (int r = 1; r < n; ++r) cut.Set(r, r), cut.Set(r, std::min(r + 1, n - 1));
    cut.Set(n, 1);
    EXPECT_FALSE(zel::HasPerfectMatching(cut, n));
  }
}

// Maps of the cofactor (row+0)(column+0) of a circuit with `nodes` nodes:
// the node `row` has no row, the node `column` no column.
void Maps(int nodes, int row, int column, zel::NodeMap& rows, zel::NodeMap& columns) {
  rows.fill(0);
  columns.fill(0);
  for (int i = 1, r = 0, c = 0; i <= nodes; ++i) {
    if (i != row) rows[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(++r);
    if (i != column) columns[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(++c);
  }
}

TEST(StructuralZeroTest, CofactorsOfCircuits) {
  struct Case {
    const char* what;
    std::vector<std::string> elements;
    int nodes, row, column;
    bool zero;
  };
  const Case cases[] = {
      {"transfer of a ladder", {"R1 1 0 1", "R2 1 2 1", "C1 2 0 1", "L1 2 3 1", "R3 3 0 1"}, 3, 3, 1, false},
      // Node 3 reaches nodes 1 and 2 through no element.
      {"transfer across a cut", {"R1 1 0 1", "R2 1 2 1", "C1 2 0 1", "R3 3 0 1"}, 3, 3, 1, true},
      // A G element puts V(1) into the row of node 2 (entry (2, 1)) and
      // nothing into row 1: without row 1 and column 2 that entry is left,
      // without row 2 and column 1 nothing is.
      {"through a G element", {"R1 1 0 1", "G1 2 0 1 0 1", "R2 2 0 1"}, 2, 1, 2, false},
      {"against a G element", {"R1 1 0 1", "G1 2 0 1 0 1", "R2 2 0 1"}, 2, 2, 1, true},
      {"the whole matrix", {"R1 1 0 1", "C1 1 2 1"}, 2, 0, 0, false},
      {"the whole matrix with a node no element reaches", {"R1 1 0 1", "C1 1 2 1"}, 3, 0, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    zel::Circuit circuit;
    zeltest::ParseElements(circuit, c.elements);
    zel::NodeMap rows{}, columns{};
    Maps(c.nodes, c.row, c.column, rows, columns);
    const int n = c.nodes - (c.row != 0 ? 1 : 0);
    EXPECT_EQ(zel::StructurallyZero(circuit, rows, columns, n), c.zero);
  }
}

}  // namespace
