// PivotProduct (base/pivot_product.h) of four lanes at once: each lane is
// the scalar product's sequence of IEEE operations on that lane's pivots
// (the plain product and the scaled one beside it), with the same
// rescaling steps taken under a lane mask, so each lane ends with the
// scalar product's bits and scale. The lane eliminations take it
// when some lane's plain product leaves the band (a determinant beyond the
// range of doubles), instead of forming the lanes one at a time.
//
// The scalar product's larger part is fmax(|re|, |im|); here it is the
// lane-wise selection that gives the same value, NaN included (fmax takes
// the other operand). tests/engine/lane_pivot_product_test.cpp holds it to
// PivotProduct bit for bit.
#pragma once

#include <cmath>

#include "base/pivot_product.h"
#include "base/scaled_complex.h"

namespace zel {

template <typename Vector, typename Bits, int Lanes>
class LanePivotProduct {
 public:
  // The sign of (-1)^w[l] in each lane.
  explicit LanePivotProduct(const int* w) {
    for (int l = 0; l < Lanes; ++l) {
      re_[l] = w[l] % 2 != 0 ? -1.0 : 1.0;
      im_[l] = 0.0;
      scale_[l] = 0;
    }
    plainRe_ = re_;
    plainIm_ = im_;
  }

  [[gnu::always_inline]] void Multiply(const Vector& dr, const Vector& di) {
    const Vector pr = plainRe_ * dr - plainIm_ * di;
    const Vector pi = plainRe_ * di + plainIm_ * dr;
    plainRe_ = pr;
    plainIm_ = pi;
    const Vector nr = re_ * dr - im_ * di;
    const Vector ni = re_ * di + im_ * dr;
    re_ = nr;
    im_ = ni;
    Vector m;
    Larger(m);
    Vector high, low, infinite, zero;
    Fill(high, PivotProduct::kHigh);
    Fill(low, PivotProduct::kLow);
    Fill(infinite, HUGE_VAL);
    Fill(zero, 0.0);
    const Bits down = (m > high) & (m != infinite);
    Bits up = ~down & (m < low) & (m > zero);
    if (Any(down)) Rescale(down, kDown, kStep);
    while (Any(up)) {
      Rescale(up, kUp, -kStep);
      Larger(m);
      up = up & (m < low);
    }
  }

  // Everything the product carries from one factor to the next.
  struct State {
    Vector re, im, plainRe, plainIm;
    long scale[Lanes];
  };
  void Save(State& state) const {
    state.re = re_, state.im = im_, state.plainRe = plainRe_, state.plainIm = plainIm_;
    for (int l = 0; l < Lanes; ++l) state.scale[l] = scale_[l];
  }
  void Restore(const State& state) {
    re_ = state.re, im_ = state.im, plainRe_ = state.plainRe, plainIm_ = state.plainIm;
    for (int l = 0; l < Lanes; ++l) scale_[l] = state.scale[l];
  }

  // PivotProduct::Value: the plain product where it is a normal double.
  ScaledComplex Value(int l) const {
    if (PivotProduct::IsPlain(plainRe_[l], plainIm_[l])) return {plainRe_[l], plainIm_[l], 0};
    return CanonicalScaled(re_[l], im_[l], scale_[l]);
  }

 private:
  // PivotProduct's steps: an exact factor 2^-512 or 2^512.
  static constexpr double kDown = 0x1p-512;
  static constexpr double kUp = 0x1p512;
  static constexpr int kStep = 512;

  [[gnu::always_inline]] static void Fill(Vector& out, double v) {
    for (int l = 0; l < Lanes; ++l) out[l] = v;
  }
  [[gnu::always_inline]] static bool Any(const Bits& mask) {
    bool any = false;
    for (int l = 0; l < Lanes; ++l) any = any || mask[l] != 0;
    return any;
  }
  // fmax(|re|, |im|) lane by lane.
  [[gnu::always_inline]] void Larger(Vector& out) const {
    Vector ar, ai;
    for (int l = 0; l < Lanes; ++l) ar[l] = std::fabs(re_[l]), ai[l] = std::fabs(im_[l]);
    out = (ar > ai) | (ai != ai) ? ar : ai;
  }
  [[gnu::always_inline]] void Rescale(const Bits& mask, double factor, int step) {
    Vector f;
    Fill(f, factor);
    re_ = mask ? re_ * f : re_;
    im_ = mask ? im_ * f : im_;
    for (int l = 0; l < Lanes; ++l)
      if (mask[l] != 0) scale_[l] += step;
  }

  Vector re_, im_;  // the scaled product
  long scale_[Lanes];
  Vector plainRe_, plainIm_;  // the plain product
};

}  // namespace zel
