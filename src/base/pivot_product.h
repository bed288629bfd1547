// The determinant's final product of the pivots, (-1)^w d11 d22 ... dnn,
// formed left to right as the elimination always formed it, with the
// exponent range extended.
//
// Two products run side by side. The plain one is the complex product in
// doubles and nothing else. The scaled one is multiplied the same way, but
// whenever its larger part leaves [2^-480, 2^480] it is brought back by an
// exact factor 2^-512 or 2^512 and the factor is counted in the scale; it
// keeps the digits of a product that the plain one would underflow to 0 or
// overflow to infinity. Such a factor may push the smaller part of the
// running value below the double range (1e-180 + j 1e150 times 2^-512 loses
// its real part), so the scaled product is taken only where the plain one
// is no normal double: a value whose plain product is a finite double with
// its larger part at least DBL_MIN is exactly that plain product, whatever
// the running value did on its way. Pivots are finite with |p|^2 > 0, so
// within [2^-538, 2^512]: the next product of a rescaled value never leaves
// the double range.
#pragma once

#include <cfloat>
#include <cmath>

#include "base/scaled_complex.h"

namespace zel {

class PivotProduct {
 public:
  explicit PivotProduct(int w) : re_(w % 2 != 0 ? -1.0 : 1.0), plainRe_(re_) {}

  void Multiply(double dr, double di) {
    const double pr = plainRe_ * dr - plainIm_ * di;
    const double pi = plainRe_ * di + plainIm_ * dr;
    plainRe_ = pr;
    plainIm_ = pi;
    const double nr = re_ * dr - im_ * di;
    const double ni = re_ * di + im_ * dr;
    re_ = nr;
    im_ = ni;
    const double m = LargerPart(re_, im_);
    if (m > kHigh && m != HUGE_VAL) {
      Rescale(kDown, kStep);
    } else if (m < kLow && m > 0.0) {
      while (LargerPart(re_, im_) < kLow) Rescale(kUp, -kStep);
    }
  }

  ScaledComplex Value() const {
    if (IsPlain(plainRe_, plainIm_)) return {plainRe_, plainIm_, 0};
    return CanonicalScaled(re_, im_, scale_);
  }

  // Whether a plain product is the value: finite, larger part a normal double.
  static bool IsPlain(double re, double im) {
    return std::isfinite(re) && std::isfinite(im) && LargerPart(re, im) >= DBL_MIN;
  }

  // The band the running product is kept in.
  static constexpr double kHigh = 0x1p480;
  static constexpr double kLow = 0x1p-480;

 private:
  static constexpr double kDown = 0x1p-512;
  static constexpr double kUp = 0x1p512;
  static constexpr int kStep = 512;

  void Rescale(double factor, int step) {
    re_ = re_ * factor;
    im_ = im_ * factor;
    scale_ += step;
  }

  double re_;
  double im_ = 0.0;
  long scale_ = 0;
  double plainRe_;
  double plainIm_ = 0.0;
};

}  // namespace zel
