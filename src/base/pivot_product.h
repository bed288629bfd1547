// The determinant's final product of the pivots, (-1)^w d11 d22 ... dnn,
// formed left to right as the elimination always formed it, with the
// exponent range extended.
//
// The running product is multiplied as plain complex doubles. Whenever its
// larger part leaves [2^-480, 2^480], it is brought back by an exact factor
// 2^-512 or 2^512 and the factor is counted in the scale. A product that
// never leaves that band is therefore bit for bit the plain product; one
// that does keeps every digit where the plain product would underflow to 0
// or overflow to infinity. Pivots are finite with |p|^2 > 0, so within
// [2^-538, 2^512]: the next product of a rescaled value never leaves the
// double range.
#pragma once

#include <cmath>

#include "base/scaled_complex.h"

namespace zel {

class PivotProduct {
 public:
  explicit PivotProduct(int w) : re_(w % 2 != 0 ? -1.0 : 1.0) {}

  void Multiply(double dr, double di) {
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

  ScaledComplex Value() const { return CanonicalScaled(re_, im_, scale_); }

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
};

}  // namespace zel
