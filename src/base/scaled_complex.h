// A complex number with an exponent range beyond the double's: the value is
// (re + j im) * 2^scale.
//
// The determinant of a network of a hundred or more nodes easily leaves the
// double range (an RC ladder of 150 sections at kilohm levels has a
// determinant near 1e-443), while the ratios the analysis takes of such
// values are ordinary numbers. Values are kept canonical: whenever the value
// is a normal double (its larger part at least DBL_MIN, both parts finite),
// scale is 0 and re, im are exactly that double; only values outside the
// double range carry a scale, with a mantissa whose larger part lies in
// [1, 2). Multiplying by a power of two is exact only while neither part
// falls below the normal range (1e-180 + j 1e150 times 2^-512 loses its
// real part), so a value that is a normal double is taken from the plain
// computation, never brought back from scaled parts (pivot_product.h).
#pragma once

#include <cfloat>
#include <cmath>

namespace zel {

struct ScaledComplex {
  double re = 0.0;
  double im = 0.0;
  int scale = 0;  // binary exponent of the value

  friend bool operator==(const ScaledComplex&, const ScaledComplex&) = default;
};

// The larger magnitude of the two parts.
inline double LargerPart(double re, double im) { return std::fmax(std::fabs(re), std::fabs(im)); }

// The canonical form of (re + j im) * 2^scale.
inline ScaledComplex CanonicalScaled(double re, double im, long scale) {
  const double m = LargerPart(re, im);
  if (scale == 0 && (m >= DBL_MIN || m == 0.0)) return {re, im, 0};
  if (m == 0.0 || !std::isfinite(re) || !std::isfinite(im)) return {re, im, 0};
  const int t = std::ilogb(m);
  scale += t;
  re = std::ldexp(re, -t);
  im = std::ldexp(im, -t);
  if (scale >= DBL_MIN_EXP - 1 && scale < DBL_MAX_EXP)  // a normal double
    return {std::ldexp(re, static_cast<int>(scale)), std::ldexp(im, static_cast<int>(scale)), 0};
  // Beyond any use: the long double range ends near 2^16384.
  if (scale > 30000) scale = 30000;
  if (scale < -30000) scale = -30000;
  return {re, im, static_cast<int>(scale)};
}

// The same value with the larger part of its mantissa in [1, 2) (zero and
// non-finite values unchanged). Unlike the canonical form, this is also the
// form of values inside the double range.
inline ScaledComplex Normalized(const ScaledComplex& v) {
  const double m = LargerPart(v.re, v.im);
  if (m == 0.0 || !std::isfinite(v.re) || !std::isfinite(v.im)) return v;
  const int t = std::ilogb(m);
  return {std::ldexp(v.re, -t), std::ldexp(v.im, -t), v.scale + t};
}

// True when the value is an unscaled double whose parts can be squared and
// multiplied by a few more such values without leaving the double range:
// the computations on it then run on the plain parts, as they always did.
inline bool WithinPlainRange(const ScaledComplex& v, int bits) {
  if (v.scale != 0) return false;
  const double m = LargerPart(v.re, v.im);
  return m == 0.0 || !std::isfinite(m) || (std::ilogb(m) >= -bits && std::ilogb(m) <= bits);
}

// The exact value as long double (whose range covers every scale that
// matters; beyond it the value goes to 0 or infinity).
inline long double ExtendedRe(const ScaledComplex& v) { return std::ldexp(static_cast<long double>(v.re), v.scale); }
inline long double ExtendedIm(const ScaledComplex& v) { return std::ldexp(static_cast<long double>(v.im), v.scale); }

// The nearest double of a part (0 or infinity outside the double range).
inline double PlainRe(const ScaledComplex& v) { return std::ldexp(v.re, v.scale); }
inline double PlainIm(const ScaledComplex& v) { return std::ldexp(v.im, v.scale); }

}  // namespace zel
