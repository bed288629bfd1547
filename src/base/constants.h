// The constants of every angular frequency and angle: 2 pi and pi in
// extended precision. omega = 2 pi f is formed in extended precision; the
// matrix and the models store it as a double, the writers print it as formed.
#pragma once

namespace zel {

inline constexpr long double kTwoPi = 6.283185307179586477L;
inline constexpr long double kPi = 3.1415926535897932385L;

inline long double ExtendedOmega(double f) { return f * kTwoPi; }
inline double AngularFrequency(double f) { return static_cast<double>(ExtendedOmega(f)); }

}  // namespace zel
