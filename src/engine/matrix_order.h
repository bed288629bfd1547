// The sizes the engine is built for.
#pragma once

namespace zel {

// The largest order of an admittance matrix (nodes 1..200).
inline constexpr int kMatrixOrder = 200;
// Frequency points a lane group eliminates at once.
inline constexpr int kGroupPoints = 4;

}  // namespace zel
