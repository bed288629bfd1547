// Measures drawn from computed results for the pictures of a run (--plot).
//
//   GroupDelay     tau = -d(phi)/d(omega) of a transfer function, from its
//                  phase in degrees at ascending frequency points: the
//                  phase is unwrapped (each step between neighbours taken
//                  within -180..180 degrees), then differenced centrally
//                  (one-sided at both ends). It needs at least
//                  kGroupDelayMinPoints strictly ascending points above zero
//                  and finite phases; otherwise it gives nothing.
//   LargestRows    the rows of a table whose largest finite magnitude is the
//                  greatest, largest first (earlier rows first on a tie).
#pragma once

#include <cstddef>
#include <vector>

namespace zel {

inline constexpr std::size_t kGroupDelayMinPoints = 5;

// The group delay in seconds at every point, or an empty list when the
// points do not allow one.
std::vector<double> GroupDelay(const std::vector<double>& frequencies, const std::vector<double>& phaseDegrees);

// The indices of the (at most) `count` rows of `rows` with the greatest
// largest finite value.
std::vector<std::size_t> LargestRows(const std::vector<const std::vector<double>*>& rows, std::size_t count);

}  // namespace zel
