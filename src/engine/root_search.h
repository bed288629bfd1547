// Brent's method for a zero of a function of one variable, shared by the
// measurements that refine a frequency between two points of a band.
#pragma once

#include <cmath>
#include <limits>

namespace zel {

// Steps of one search: far more than any search takes.
inline constexpr int kRootSearchSteps = 200;

// Brent's zero of fn between a and b (fa, fb of opposite signs or zero);
// the search ends when the root is known within tol. `width` gets the
// width of the last bracket.
template <typename Fn>
double BrentZero(Fn&& fn, double a, double b, double fa, double fb, double tol, double& width) {
  double c = a, fc = fa, d = b - a, e = d;
  bool fresh = true;
  for (int step = 0; step < kRootSearchSteps; ++step) {
    if (fresh) {
      c = a, fc = fa, d = b - a, e = d;
      fresh = false;
    }
    if (std::fabs(fc) < std::fabs(fb)) {
      a = b, b = c, c = a;
      fa = fb, fb = fc, fc = fa;
    }
    const double tol1 = 2.0 * std::numeric_limits<double>::epsilon() * std::fabs(b) + 0.5 * tol;
    const double xm = 0.5 * (c - b);
    if (std::fabs(xm) <= tol1 || fb == 0.0) break;
    if (std::fabs(e) >= tol1 && std::fabs(fa) > std::fabs(fb)) {
      double p, q;
      const double s = fb / fa;
      if (a == c) {
        p = 2.0 * xm * s;
        q = 1.0 - s;
      } else {
        const double qq = fa / fc, r = fb / fc;
        p = s * (2.0 * xm * qq * (qq - r) - (b - a) * (r - 1.0));
        q = (qq - 1.0) * (r - 1.0) * (s - 1.0);
      }
      if (p > 0.0) q = -q;
      p = std::fabs(p);
      if (2.0 * p < 3.0 * xm * q - std::fabs(tol1 * q) && p < std::fabs(0.5 * e * q)) {
        e = d;
        d = p / q;
      } else {
        d = xm, e = d;
      }
    } else {
      d = xm, e = d;
    }
    a = b, fa = fb;
    b += std::fabs(d) > tol1 ? d : std::copysign(tol1, xm);
    fb = fn(b);
    if ((fb > 0.0) == (fc > 0.0) && fb != 0.0) fresh = true;
  }
  width = fb == 0.0 ? 0.0 : std::fabs(c - b);
  return b;
}

}  // namespace zel
