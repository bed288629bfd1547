// Which elimination a determinant takes: one table of the paths, each with
// the conditions it needs, the argument that makes its result the
// reference's bit for bit, and where it falls back when the values break
// a condition that only the elimination itself can see.
//
// The reference (lu_determinant.h) is the plain statement of the
// arithmetic; every other path is tested bit for bit against it
// (tests/engine/profile_lu_test.cpp). The table is read from the top; the
// first row whose conditions hold is taken. It is consulted as the facts
// become known: for a single point before its elimination, for a group of
// points before the lanes are loaded and again with their loaded profile,
// and by the lane elimination once it knows the band.
#pragma once

#include "engine/matrix_order.h"

namespace zel {

enum class EliminationPath {
  kReference,  // lu_determinant.h: every term, dense loops
  kWindow,     // lane_lu.h, NarrowBandWindow: a few entries around the diagonal
  kLanes,      // lane_lu.h, LaneLuDeterminant: four points, the union profile
  kProfile,    // profile_lu.h: one point, its profile
};

// What is known about the matrix (or the group of matrices) when a choice
// is made.
struct PathFacts {
  bool referenceOnly = false;  // asked for (the tests' comparisons)
  bool unknownProfile = false; // the working parts were written directly
  int points = 1;              // frequency points eliminated at once: 1 or kGroupPoints
  bool moreThanHalf = false;   // more than half of the n x n block may be non-zero
  bool bandKnown = false;      // below, above hold the band of every non-zero entry
  int below = 0, above = 0;    // columns left and right of the diagonal
  int n = 0;                   // the order
};

struct PathRow {
  EliminationPath path;
  bool (*needs)(const PathFacts&);
  const char* conditions;
  const char* exactBecause;
  const char* otherwise;  // when the values break a condition during the elimination
};

inline constexpr PathRow kPathTable[] = {
    {EliminationPath::kReference,
     [](const PathFacts& f) { return f.referenceOnly || f.unknownProfile; },
     "asked for, or the profile of the stored entries is unknown", "it is the reference", "-"},
    {EliminationPath::kReference, [](const PathFacts& f) { return f.moreThanHalf; },
     "more than half of the block may be non-zero (its dense loops are then the faster way)",
     "it is the reference", "-"},
    {EliminationPath::kWindow,
     [](const PathFacts& f) {
       return f.points == kGroupPoints && f.bandKnown && f.n >= 2 && f.below <= 1 && f.above <= 2;
     },
     "a group of points; every non-zero entry at most one column left and two right of the diagonal",
     "with no exchange the steps reduce to the entries of the band, taken in the reference's order; "
     "the left-out terms have a factor +0 (x - (+-0) = x, and no accumulator is -0)",
     "the lanes' general elimination, at the first exchange, zero pivot or value that is not finite"},
    {EliminationPath::kLanes, [](const PathFacts& f) { return f.points == kGroupPoints; },
     "a group of points of one definition (same maps); every entry finite and not -0",
     "each lane is the profile elimination in IEEE operations lane by lane; terms computed for the union "
     "profile are computed by the reference too",
     "the points one by one, when the lanes part ways (a zero pivot column in some lanes) or an entry is "
     "not finite or -0"},
    {EliminationPath::kProfile, [](const PathFacts&) { return true; },
     "one point; every entry finite and not -0",
     "it leaves out only terms a[i][q] a[q][j] with a factor exactly +0, which change no sum",
     "the reference, on the matrix assembled again"},
};

// The first row of the table whose conditions hold.
inline EliminationPath ChoosePath(const PathFacts& facts) {
  for (const PathRow& row : kPathTable)
    if (row.needs(facts)) return row.path;
  return EliminationPath::kReference;
}

// More than half of the n x n block lies within the rows' column ranges
// lo[r] .. hi[r] (1-based; lo > hi: an empty row).
inline bool MoreThanHalfFilled(const int* lo, const int* hi, int n) {
  long area = 0;
  for (int r = 1; r <= n && r <= kMatrixOrder; ++r)
    if (lo[r] <= hi[r]) area += hi[r] - lo[r] + 1;
  return 2 * area > static_cast<long>(n) * n;
}

}  // namespace zel
