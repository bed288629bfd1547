// The four lanes of the lane eliminations: one double per frequency point,
// and the masks of their comparisons.
#pragma once

namespace zel {

inline constexpr int kLanes = 4;
typedef double LaneValue __attribute__((vector_size(kLanes * sizeof(double))));
typedef long long LaneBits __attribute__((vector_size(kLanes * sizeof(long long))));

}  // namespace zel
