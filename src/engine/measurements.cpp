#include "engine/measurements.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <utility>

#include "base/constants.h"
#include "circuit/element_walk.h"
#include "engine/cofactor.h"
#include "engine/response_measures.h"
#include "engine/root_search.h"
#include "engine/transfer_function.h"

namespace zel {

namespace {

constexpr double kEps = std::numeric_limits<double>::epsilon();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr int kMaxSteps = 200;  // steps of one search, far more than it takes
constexpr double kDelayStep = 1e-5;  // the step in ln f of the group delay's difference
// An extremum this far below the maximum is a zero of T: ln|T| has a pole
// there, not a smooth minimum, and no sensitivity of its frequency follows.
constexpr double kTransmissionZero = 1e-9;
// Differences of ln|T| this small are taken for rounding, not for the
// response: a point this close to a level lies on it, an extremum must
// stand out by more, and a top (bottom) that stays this close to its
// extreme over a width is flat there, its frequency known to that width only.
constexpr double kRounding = 1e-12;
// The rounding of ln|T| as the engine computes it (a few units of the last
// place), which bounds the accuracy a refinement can state.
constexpr double kNoise = 8.0 * std::numeric_limits<double>::epsilon();

double LogMagnitude(Complex t) { return std::log(std::max(std::abs(t), std::numeric_limits<double>::denorm_min())); }

double PhaseDegrees(Complex t) { return static_cast<double>(Arg(t.real(), t.imag()) * 360.0L / kTwoPi); }

// The points of the band in ascending order of frequency, each frequency
// once, values that are no numbers left out.
struct Band {
  std::vector<double> f;
  std::vector<Complex> t;
  std::vector<double> g;  // ln|T|
};

Band SortedBand(const std::vector<double>& frequencies, const std::vector<Complex>& samples) {
  const std::size_t n = std::min(frequencies.size(), samples.size());
  std::vector<std::size_t> order(n);
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return frequencies[a] < frequencies[b]; });
  Band band;
  for (std::size_t i : order) {
    const double f = frequencies[i];
    const Complex t = samples[i];
    if (!(f >= 0.0) || !std::isfinite(f) || !std::isfinite(t.real()) || !std::isfinite(t.imag())) continue;
    if (!band.f.empty() && band.f.back() == f) continue;
    band.f.push_back(f);
    band.t.push_back(t);
    band.g.push_back(LogMagnitude(t));
  }
  return band;
}

// The band with a refined extremum added as a point of its own: crossings
// between the extremum and its neighbours are then bracketed too.
void AddPoint(Band& band, const Measurement& m) {
  if (!m.refined || m.atEnd) return;
  const auto it = std::lower_bound(band.f.begin(), band.f.end(), m.value);
  if (it != band.f.end() && *it == m.value) return;
  const auto i = it - band.f.begin();
  const Complex t = std::polar(m.magnitude, static_cast<double>(m.phaseDeg * kTwoPi / 360.0L));
  band.f.insert(it, m.value);
  band.t.insert(band.t.begin() + i, t);
  band.g.insert(band.g.begin() + i, LogMagnitude(t));
}

// Brent's minimum of fn in [a, b], starting at x (fx its value): golden
// sections and parabolic steps until the minimum is known within about tol.
template <typename Fn>
double BrentMin(Fn&& fn, double a, double b, double x, double fx, double tol) {
  const double golden = 0.5 * (3.0 - std::sqrt(5.0));
  double v = x, w = x, fv = fx, fw = fx, d = 0.0, e = 0.0;
  for (int step = 0; step < kMaxSteps; ++step) {
    const double xm = 0.5 * (a + b);
    const double tol1 = std::sqrt(kEps) * std::fabs(x) + tol / 3.0, tol2 = 2.0 * tol1;
    if (std::fabs(x - xm) <= tol2 - 0.5 * (b - a)) break;
    bool goldenStep = true;
    if (std::fabs(e) > tol1) {
      double r = (x - w) * (fx - fv), q = (x - v) * (fx - fw), p = (x - v) * q - (x - w) * r;
      q = 2.0 * (q - r);
      if (q > 0.0) p = -p;
      q = std::fabs(q);
      r = e, e = d;
      if (!(std::fabs(p) >= std::fabs(0.5 * q * r) || p <= q * (a - x) || p >= q * (b - x))) {
        d = p / q;
        const double u = x + d;
        if (u - a < tol2 || b - u < tol2) d = std::copysign(tol1, xm - x);
        goldenStep = false;
      }
    }
    if (goldenStep) {
      e = (x >= xm ? a : b) - x;
      d = golden * e;
    }
    const double u = x + (std::fabs(d) >= tol1 ? d : std::copysign(tol1, d));
    const double fu = fn(u);
    if (fu <= fx) {
      (u >= x ? a : b) = x;
      v = w, fv = fw, w = x, fw = fx, x = u, fx = fu;
    } else {
      (u < x ? a : b) = u;
      if (fu <= fw || w == x) {
        v = w, fv = fw, w = u, fw = fu;
      } else if (fu <= fv || v == x || v == w) {
        v = u, fv = fu;
      }
    }
  }
  return x;
}

// The searches of one transfer function: T at new frequencies, counted.
class Searcher {
 public:
  Searcher(const TfAtFrequency& at, std::size_t& evaluations) : at_(at), evaluations_(evaluations) {}

  Complex T(double f) {
    ++evaluations_;
    return at_(f);
  }
  // ln|T| at f = e^x.
  double G(double x) { return LogMagnitude(T(std::exp(x))); }
  // d ln|T| / d ln f at e^x: central differences of steps h and h/2,
  // extrapolated (Richardson).
  double Slope(double x, double h) {
    const double d1 = (G(x + h) - G(x - h)) / (2.0 * h);
    const double d2 = (G(x + h / 2) - G(x - h / 2)) / h;
    return (4.0 * d2 - d1) / 3.0;
  }
  // d^2 ln|T| / d ln f^2 at e^x, with step h.
  double Curvature(double x, double h) {
    const double g0 = G(x);
    const double c1 = (G(x + h) - 2.0 * g0 + G(x - h)) / (h * h);
    const double c2 = (G(x + h / 2) - 2.0 * g0 + G(x - h / 2)) / (h * h / 4);
    return (4.0 * c2 - c1) / 3.0;
  }

 private:
  const TfAtFrequency& at_;
  std::size_t& evaluations_;
};

// The width of a peak of ln|T| at x in ln f: 1 / sqrt|curvature|, with the
// second difference's step brought down to a tenth of the width.
double PeakWidth(Searcher& s, double x, double start) {
  double h = start, width = start;
  for (int step = 0; step < 40; ++step) {
    const double g0 = s.G(x);
    const double c = (s.G(x + h) - 2.0 * g0 + s.G(x - h)) / (h * h);
    width = c != 0.0 && std::isfinite(c) ? 1.0 / std::sqrt(std::fabs(c)) : start;
    if (h <= 0.2 * width || h < 1e-12) break;
    h = 0.1 * width;
  }
  return std::min(width, start);
}

// d ln|T| / d ln f at a crossing: a steep one (the edge of a narrow peak)
// changes over about 1/|slope|, which sets the step.
double CrossingSlope(Searcher& s, double x) {
  const double coarse = s.Slope(x, 1e-4);
  return std::fabs(coarse) > 1.0 ? s.Slope(x, 1e-4 / std::fabs(coarse)) : coarse;
}

struct Found {
  std::size_t bracket = 0;      // a crossing: the band's point below it
  std::size_t bracketHigh = 0;  // and the point above it
  double f = 0.0;
  double accuracy = 0.0;
  bool refined = false;
  double slope = 0.0;  // as Measurement::slope
  bool rising = false;  // a crossing: |T| grows through the level
  bool flat = false;    // an extremum flat within rounding over more than the tolerance
};

// A crossing of ln|T| = lnLevel between the points i and j > i (neighbours,
// or with points between them that lie on the level within rounding).
Found RefineCrossing(const Band& band, std::size_t i, std::size_t j, double lnLevel, double tol, Searcher* s) {
  const double fa = band.f[i], fb = band.f[j];
  const double ha = band.g[i] - lnLevel, hb = band.g[j] - lnLevel;
  Found found;
  found.bracket = i;
  found.bracketHigh = j;
  if (ha == 0.0 || hb == 0.0) {
    found.f = ha == 0.0 ? fa : fb;
    found.refined = s != nullptr;
  } else if (s == nullptr) {  // read between the points: ln|T| straight in ln f (in f from 0)
    const bool log = fa > 0.0;
    const double xa = log ? std::log(fa) : fa, xb = log ? std::log(fb) : fb;
    const double x = xa + (xb - xa) * ha / (ha - hb);
    found.f = log ? std::exp(x) : x;
    found.accuracy = (fb - fa) / found.f;
    return found;
  } else if (fa > 0.0) {
    double width = 0.0;
    const double x = BrentZero([&](double u) { return s->G(u) - lnLevel; }, std::log(fa), std::log(fb), ha, hb,
                               tol, width);
    found.f = std::exp(x);
    found.accuracy = width;
    found.refined = true;
  } else {
    double width = 0.0;
    found.f = BrentZero([&](double u) { return LogMagnitude(s->T(u)) - lnLevel; }, fa, fb, ha, hb, tol * fb, width);
    found.accuracy = width / found.f;
    found.refined = true;
  }
  if (s != nullptr && found.f > 0.0) {
    found.slope = CrossingSlope(*s, std::log(found.f));
    // The rounding of ln|T| moves the zero by kNoise / |slope|.
    if (found.accuracy > 0.0 && found.slope != 0.0)
      found.accuracy = std::max(found.accuracy, kNoise / std::fabs(found.slope));
  }
  return found;
}

// The extremum of ln|T| (sign +1 a maximum, -1 a minimum) at the inner
// point i: a golden-section search between its neighbours, then the zero
// of the slope.
Found RefineExtremum(const Band& band, std::size_t i, double sign, double tol, Searcher* s) {
  Found found;
  found.f = band.f[i];
  const double fa = band.f[i - 1], fb = band.f[i + 1];
  if (s == nullptr) {  // read between the points: the parabola through three in ln f
    if (fa <= 0.0) return found;
    const double x0 = std::log(fa), x1 = std::log(band.f[i]), x2 = std::log(fb);
    const double g0 = band.g[i - 1], g1 = band.g[i], g2 = band.g[i + 1];
    const double d = (x1 - x0) * (g1 - g2) - (x1 - x2) * (g1 - g0);
    if (d != 0.0) {
      const double x = x1 - 0.5 * ((x1 - x0) * (x1 - x0) * (g1 - g2) - (x1 - x2) * (x1 - x2) * (g1 - g0)) / d;
      if (x > x0 && x < x2) found.f = std::exp(x);
    }
    found.accuracy = (fb - fa) / found.f;
    return found;
  }
  found.refined = true;
  if (fa <= 0.0) {  // a band from 0: the search in f
    const double f = BrentMin([&](double u) { return -sign * LogMagnitude(s->T(u)); }, fa, fb, band.f[i],
                              -sign * band.g[i], tol * fb);
    found.f = f;
    found.accuracy = std::sqrt(kEps) + tol;
    return found;
  }
  const double xa = std::log(fa), xb = std::log(fb);
  // The search by values in ln f from the best point (so that its own
  // tolerance, relative to the abscissa, is relative to the peak).
  const double xi = std::log(band.f[i]);
  auto minus = [&](double u) { return -sign * s->G(xi + u); };
  const double searchTol = 1e-3 * tol + 1e-12;
  const double x1 = xi + BrentMin(minus, xa - xi, xb - xi, 0.0, -sign * band.g[i], searchTol);
  found.f = std::exp(x1);
  // The slope through zero: steps a thousandth of the peak's width, the
  // frequency taken well inside the tolerance (the sensitivities of a
  // relative level take T's sensitivities at the maximum).
  const double width = PeakWidth(*s, x1, 0.25 * (xb - xa));
  found.accuracy = std::max(searchTol, std::sqrt(kEps) * width);  // a search by values
  const double h = std::max(1e-3 * width, 1e-10);
  auto slope = [&](double x) { return sign * s->Slope(x, h); };
  double a = std::max(x1 - 0.05 * width, xa), b = std::min(x1 + 0.05 * width, xb);
  double sa = slope(a), sb = slope(b);
  for (int widen = 0; widen < 8 && !(sa > 0.0 && sb < 0.0); ++widen) {
    a = std::max(x1 - (x1 - a) * 4.0, xa), b = std::min(x1 + (b - x1) * 4.0, xb);
    sa = slope(a), sb = slope(b);
  }
  if (sa > 0.0 && sb < 0.0) {
    double w = 0.0;
    const double x = BrentZero(slope, a, b, sa, sb, std::max(1e-3 * tol, kMinMeasureTolerance), w);
    found.f = std::exp(x);
    found.accuracy = w;
  }
  const double hc = std::max(0.01 * width, 1e-8);
  found.slope = s->Curvature(std::log(found.f), hc);
  // A curvature that rounding could make (a maximally flat top, whose
  // ln|T| departs from its extreme only at a high power of the distance)
  // leaves the slope's zero to rounding: the frequency is then known only
  // within the width over which |T| stays within rounding of its extreme,
  // whose centre is taken, and nothing follows for its sensitivities.
  if (!(std::fabs(found.slope) * hc * hc > 320.0 * kRounding)) {
    const double x = std::log(found.f), g0 = s->G(x);
    auto within = [&](double u) { return sign * (g0 - s->G(u)) <= kRounding; };
    auto reach = [&](double dir, double limit) {
      double inside = 0.0, outside = std::min(hc, limit);
      while (outside < limit && within(x + dir * outside)) inside = outside, outside = std::min(2.0 * outside, limit);
      if (outside >= limit && within(x + dir * outside)) return limit;
      for (int step = 0; step < 30; ++step) {
        const double mid = 0.5 * (inside + outside);
        (within(x + dir * mid) ? inside : outside) = mid;
      }
      return outside;
    };
    const double up = reach(+1.0, xb - x), down = reach(-1.0, x - xa);
    found.f = std::exp(x + 0.5 * (up - down));
    found.accuracy = std::max(found.accuracy, 0.5 * (up + down));
    found.slope = 0.0;
    found.flat = true;
  } else {
    // The rounding of ln|T| makes the slope's differences uncertain by
    // about 3 kNoise / h, which moves their zero by that over the curvature.
    found.accuracy = std::max(found.accuracy, 3.0 * kNoise / (h * std::fabs(found.slope)));
  }
  return found;
}

Measurement MakeMeasurement(MeasureKind kind, std::string label, const Found& found, Complex t) {
  Measurement m;
  m.kind = kind;
  m.label = std::move(label);
  m.value = found.f;
  m.magnitude = std::abs(t);
  m.phaseDeg = PhaseDegrees(t);
  m.refined = found.refined;
  m.accuracy = found.accuracy;
  m.slope = found.slope;
  m.flat = found.flat;
  return m;
}

// T at a measured frequency: computed anew when refined, else the nearest point's value.
Complex ValueAt(const Band& band, const Found& found, Searcher* s) {
  if (s != nullptr && found.refined) return s->T(found.f);
  const auto it = std::lower_bound(band.f.begin(), band.f.end(), found.f);
  std::size_t i = static_cast<std::size_t>(it - band.f.begin());
  if (i == band.f.size()) --i;
  if (i > 0 && found.f - band.f[i - 1] < band.f[i] - found.f) --i;
  if (band.f[i] == found.f || s == nullptr) return band.t[i];
  return s->T(found.f);
}

// The greatest (sign +1) or least (-1) point, refined when it is inside the band.
Measurement Extremum(const Band& band, double sign, double tol, Searcher* s) {
  const std::size_t last = band.g.size() - 1;
  std::size_t best = 0;
  for (std::size_t i = 1; i <= last; ++i)
    if (sign * band.g[i] > sign * band.g[best]) best = i;
  // An inner extremum stands out from both ends by more than rounding;
  // otherwise the response is flat and the better end is taken.
  if (sign * (band.g[best] - band.g[0]) <= kRounding || sign * (band.g[best] - band.g[last]) <= kRounding)
    best = sign * band.g[last] > sign * band.g[0] ? last : 0;
  const bool inner = best > 0 && best < last;
  Found found;
  found.f = band.f[best];
  if (inner) found = RefineExtremum(band, best, sign, tol, s);
  Measurement m = MakeMeasurement(sign > 0 ? MeasureKind::kMaximum : MeasureKind::kMinimum,
                                  sign > 0 ? "MAXIMUM" : "MINIMUM", found, ValueAt(band, found, s));
  m.atEnd = !inner;
  // A refined extremum never falls below (above) the best point.
  if (sign * LogMagnitude(band.t[best]) > sign * std::log(std::max(m.magnitude, 1e-300)) + kRounding) {
    m.value = band.f[best], m.magnitude = std::abs(band.t[best]), m.phaseDeg = PhaseDegrees(band.t[best]);
  }
  return m;
}

// Every crossing of ln|T| = lnLevel, in ascending frequency: a change of
// side between two points off the level, neighbours or with points between
// them that lie on the level within rounding. The first of those is the
// crossing when it lies exactly on the level; otherwise the crossing is
// refined between the two. A touch, where |T| reaches the level and turns
// back, is none, and so is rounding: a response that stays within rounding
// of the level (an all-pass at 0 dB) crosses nothing.
std::vector<Found> Crossings(const Band& band, double lnLevel, double tol, Searcher* s) {
  std::vector<Found> found;
  std::size_t last = band.g.size();  // the last point off the level
  for (std::size_t i = 0; i < band.g.size(); ++i) {
    const double h = band.g[i] - lnLevel;
    if (std::fabs(h) <= kRounding) continue;
    if (last < band.g.size() && (band.g[last] - lnLevel > 0.0) != (h > 0.0)) {
      if (i > last + 1 && band.g[last + 1] == lnLevel)
        found.push_back(RefineCrossing(band, last + 1, last + 2, lnLevel, tol, s));
      else
        found.push_back(RefineCrossing(band, last, i, lnLevel, tol, s));
      found.back().rising = h > 0.0;
    }
    last = i;
  }
  return found;
}

std::string Numbered(const char* what, std::size_t k) { return std::string(what) + " " + std::to_string(k); }

std::string ShortE(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1E", v);
  return text;
}

std::string DbText(double db) {
  char text[32];
  std::snprintf(text, sizeof text, "%.5f", db);
  return text;
}

// The group delay at every point of `frequencies`: -d arg T / d omega from
// T at f e^(+-h), h = kDelayStep: two transfer functions a point, exact to
// about h^2 Q^2 near a resonance of quality Q (1e-6 at Q = 100).
std::vector<double> EngineGroupDelay(const std::vector<double>& frequencies, Searcher& s) {
  std::vector<double> delay;
  delay.reserve(frequencies.size());
  double lowest = 0.0;
  for (double f : frequencies)
    if (f > 0.0 && (lowest == 0.0 || f < lowest)) lowest = f;
  for (double f : frequencies) {
    if (!(f > 0.0)) {  // at 0: a one-sided step
      const double step = 1e-6 * (lowest > 0.0 ? lowest : 1.0);
      delay.push_back(-std::arg(s.T(step) / s.T(f)) / static_cast<double>(kTwoPi * step));
      continue;
    }
    const double slope = std::arg(s.T(f * std::exp(kDelayStep)) / s.T(f * std::exp(-kDelayStep))) / (2.0 * kDelayStep);
    delay.push_back(-slope / static_cast<double>(kTwoPi * f) + 0.0);  // no -0
  }
  return delay;
}

}  // namespace

MeasureResults MeasureTf(const MeasureRequest& request, const std::vector<double>& frequencies,
                         const std::vector<Complex>& samples, const TfAtFrequency& at) {
  MeasureResults r;
  r.tolerance = request.tolerance;
  r.relative = request.relative;
  r.refined = static_cast<bool>(at);
  Searcher searcher(at, r.evaluations);
  Searcher* s = r.refined ? &searcher : nullptr;
  Band band = SortedBand(frequencies, samples);
  if (band.f.size() < 2) {
    r.missing.push_back("NO MEASUREMENT: THE BAND HOLDS FEWER THAN TWO POINTS WITH VALUES");
    return r;
  }
  const double tol = request.tolerance;

  const Measurement maximum = Extremum(band, +1.0, tol, s);
  const Measurement minimum = Extremum(band, -1.0, tol, s);
  r.items.push_back(maximum);
  r.items.push_back(minimum);
  for (const Measurement& m : {maximum, minimum})
    if (m.flat && m.accuracy > tol)
      r.missing.push_back("NOT TO THE TOLERANCE: THE " + m.label + " IS FLAT WITHIN ROUNDING, ITS FREQUENCY KNOWN TO ACC=" +
                          ShortE(m.accuracy) + " ONLY");
  AddPoint(band, maximum);
  AddPoint(band, minimum);

  // The level: relative to the maximum found, or absolute.
  if (request.halfPower) {
    r.level = maximum.magnitude * std::sqrt(0.5);
    r.levelDb = 20.0 * std::log10(r.level);
  } else {
    r.levelDb = request.relative ? 20.0 * std::log10(maximum.magnitude) + request.levelDb : request.levelDb;
    r.level = std::pow(10.0, r.levelDb / 20.0);
  }
  const std::string levelText = DbText(r.levelDb) + " dB";
  std::vector<Found> crossings = Crossings(band, std::log(r.level), tol, s);
  if (crossings.empty()) r.missing.push_back("NO CROSSING OF " + levelText + " IN THE BAND");
  Found* lower = nullptr;
  Found* upper = nullptr;
  for (Found& c : crossings) {
    if (c.f < maximum.value) lower = &c;
    if (c.f > maximum.value && upper == nullptr) upper = &c;
  }
  const bool bandPass = !maximum.atEnd && lower != nullptr && upper != nullptr;
  if (bandPass) {
    // The bandwidth, a difference of the edges, is as accurate as asked
    // when each edge is known to tol * bandwidth / (2 (lower + upper)).
    const double edgeTol =
        std::max(0.5 * tol * (upper->f - lower->f) / (upper->f + lower->f), kMinMeasureTolerance * 0.01);
    for (Found* edge : {lower, upper})
      if (edge->refined && edge->accuracy > edgeTol) {
        const bool rising = edge->rising;
        *edge = RefineCrossing(band, edge->bracket, edge->bracketHigh, std::log(r.level), edgeTol, s);
        edge->rising = rising;
      }
  }
  std::size_t k = 0;
  for (const Found& c : crossings) {
    Measurement m = MakeMeasurement(MeasureKind::kCrossing, Numbered("CROSSING", ++k), c, ValueAt(band, c, s));
    m.rising = c.rising;
    r.items.push_back(m);
  }

  // A band-pass shape: an inner maximum with a crossing either side.
  if (bandPass) {
    const Measurement lo = MakeMeasurement(MeasureKind::kLowerEdge, "LOWER EDGE", *lower, ValueAt(band, *lower, s));
    const Measurement hi = MakeMeasurement(MeasureKind::kUpperEdge, "UPPER EDGE", *upper, ValueAt(band, *upper, s));
    r.items.push_back(lo);
    r.items.push_back(hi);
    Measurement bandwidth, centre, q;
    bandwidth.kind = MeasureKind::kBandwidth, bandwidth.label = "BANDWIDTH";
    bandwidth.value = hi.value - lo.value;
    centre.kind = MeasureKind::kCentre, centre.label = "CENTRE";
    centre.value = std::sqrt(lo.value * hi.value);
    q.kind = MeasureKind::kQ, q.label = "Q";
    q.value = centre.value / bandwidth.value;
    for (Measurement* m : {&bandwidth, &centre, &q}) {
      m->refined = lo.refined && hi.refined;
      m->accuracy = std::max(lo.accuracy, hi.accuracy);
    }
    bandwidth.accuracy = (hi.value * hi.accuracy + lo.value * lo.accuracy) / bandwidth.value;
    q.accuracy = centre.accuracy + bandwidth.accuracy;
    r.items.push_back(bandwidth);
    r.items.push_back(centre);
    r.items.push_back(q);
  } else if (!maximum.atEnd) {
    r.missing.push_back("NO BAND: THE INNER MAXIMUM HAS NO CROSSING OF " + levelText + " ON " +
                        (lower == nullptr ? "ITS LOWER SIDE" : "ITS UPPER SIDE"));
  }

  // Unity gain and phase margin.
  const std::vector<Found> unity = Crossings(band, 0.0, tol, s);
  if (unity.empty()) r.missing.push_back("NO UNITY GAIN: |TF| DOES NOT CROSS 1 (0 dB) IN THE BAND");
  k = 0;
  for (const Found& c : unity) {
    ++k;
    Measurement m = MakeMeasurement(MeasureKind::kUnityGain, Numbered("UNITY GAIN", k), c, ValueAt(band, c, s));
    m.rising = c.rising;
    Measurement pm;
    pm.kind = MeasureKind::kPhaseMargin;
    pm.label = Numbered("PHASE MARGIN", k);
    pm.value = 180.0 + m.phaseDeg;
    if (pm.value > 180.0) pm.value -= 360.0;
    pm.refined = m.refined;
    pm.accuracy = m.accuracy;
    r.items.push_back(m);
    r.items.push_back(pm);
  }

  if (request.groupDelay) {
    if (s != nullptr) {
      r.groupDelay = EngineGroupDelay(frequencies, searcher);
    } else {
      std::vector<double> phase;
      for (std::size_t i = 0; i < frequencies.size() && i < samples.size(); ++i) phase.push_back(PhaseDegrees(samples[i]));
      r.groupDelay = GroupDelay(frequencies, phase);
    }
  }
  return r;
}

void MeasureSensitivities(MeasureResults& results, const TfSensAtFrequency& sensAt, std::size_t elementCount) {
  if (!sensAt) return;
  // A level relative to the maximum moves with it: d ln|T_max| / d ln x is
  // Re S at the maximum (where the slope is zero, or at a fixed end point).
  std::vector<Complex> reference(elementCount);
  if (results.relative) {
    for (const Measurement& m : results.items)
      if (m.kind == MeasureKind::kMaximum && m.value > 0.0) reference = sensAt(m.value);
    if (reference.size() != elementCount) return;
  }
  double largest = 0.0;  // |T| at the maximum
  for (const Measurement& m : results.items)
    if (m.kind == MeasureKind::kMaximum) largest = m.magnitude;
  const Measurement* lo = nullptr;
  const Measurement* hi = nullptr;
  for (Measurement& m : results.items) {
    const bool crossing = m.kind == MeasureKind::kCrossing || m.kind == MeasureKind::kLowerEdge ||
                          m.kind == MeasureKind::kUpperEdge || m.kind == MeasureKind::kUnityGain;
    const bool extremum = (m.kind == MeasureKind::kMaximum || m.kind == MeasureKind::kMinimum) && !m.atEnd;
    if (extremum && m.refined && m.flat) {
      results.missing.push_back("NO SENSITIVITIES OF THE " + m.label + ": IT IS FLAT WITHIN ROUNDING");
      continue;
    }
    if (!m.refined || !(m.value > 0.0) || m.slope == 0.0 || !std::isfinite(m.slope)) continue;
    if (crossing) {
      // S_f = -(Re S - Re S_ref) / (d ln|T| / d ln f), S_ref 0 for a fixed level
      const std::vector<Complex> s = sensAt(m.value);
      if (s.size() != elementCount) continue;
      const bool moving = results.relative && m.kind != MeasureKind::kUnityGain;
      m.sens.resize(elementCount);
      for (std::size_t e = 0; e < elementCount; ++e)
        m.sens[e] = -(s[e].real() - (moving ? reference[e].real() : 0.0)) / m.slope;
    } else if (extremum && m.magnitude > kTransmissionZero * largest) {
      // S_f = -(d Re S / d ln f) / (d^2 ln|T| / d ln f^2), central
      // differences of steps h and h/2, extrapolated
      const double h = std::min(1e-3, 1e-2 / std::sqrt(std::fabs(m.slope)));
      std::vector<std::vector<Complex>> at;
      for (double step : {h, -h, h / 2, -h / 2}) at.push_back(sensAt(m.value * std::exp(step)));
      if (std::any_of(at.begin(), at.end(), [&](const auto& s) { return s.size() != elementCount; })) continue;
      m.sens.resize(elementCount);
      for (std::size_t e = 0; e < elementCount; ++e) {
        const double d1 = (at[0][e].real() - at[1][e].real()) / (2.0 * h);
        const double d2 = (at[2][e].real() - at[3][e].real()) / h;
        m.sens[e] = -(4.0 * d2 - d1) / 3.0 / m.slope;
      }
    } else if (extremum) {
      results.missing.push_back("NO SENSITIVITIES OF THE " + m.label + ": |TF| IS ZERO THERE (A TRANSMISSION ZERO)");
    }
    for (double& v : m.sens) v += 0.0;  // no -0
    if (m.kind == MeasureKind::kLowerEdge) lo = &m;
    if (m.kind == MeasureKind::kUpperEdge) hi = &m;
  }
  if (lo == nullptr || hi == nullptr || lo->sens.empty() || hi->sens.empty()) return;
  // The bandwidth, the centre and Q from their edges.
  const double fl = lo->value, fh = hi->value;
  for (Measurement& m : results.items) {
    if (m.kind != MeasureKind::kBandwidth && m.kind != MeasureKind::kCentre && m.kind != MeasureKind::kQ) continue;
    m.sens.resize(elementCount);
    for (std::size_t e = 0; e < elementCount; ++e) {
      const double bandwidth = (fh * hi->sens[e] - fl * lo->sens[e]) / (fh - fl);
      const double centre = 0.5 * (lo->sens[e] + hi->sens[e]);
      m.sens[e] = (m.kind == MeasureKind::kBandwidth ? bandwidth
                   : m.kind == MeasureKind::kCentre  ? centre
                                                     : centre - bandwidth) +
                  0.0;  // no -0
    }
  }
}

// --- The task's transfer function at any frequency -----------------------

TaskTfEvaluator::TaskTfEvaluator(const Task& task, const Circuit& circuit, const YRec* y0, AdmittanceMatrix& matrix)
    : task_(task), circuit_(circuit), y0_(y0), matrix_(matrix) {
  canRefine_ = task.cofactorDefs.size() >= 2 && task.varModels.empty() && task.tunings.empty() && task.trims.empty();
}

namespace {

CofactorValue ValueOf(const CofactorDef& def, double f, const Circuit& circuit, AdmittanceMatrix& matrix) {
  CofactorValue value;
  bool constantValid = false;
  SweepRange(def, &f, 1, &value, circuit, matrix, constantValid);
  return value;
}

}  // namespace

Complex TaskTfEvaluator::operator()(double f) {
  if (!canRefine_) return {kNaN, kNaN};
  const CofactorDef& num = task_.cofactorDefs.front();
  const CofactorDef& den = *std::next(task_.cofactorDefs.begin());
  const CofactorValue n = ValueOf(num, f, circuit_, matrix_);
  const CofactorValue d = ValueOf(den, f, circuit_, matrix_);
  const ComplexItem m = y0_ != nullptr ? ComplexItem{y0_->re, y0_->im} : ComplexItem{1.0, 0.0};
  ValuePair rect, polar;
  TfAtPoint(n, d, m, rect, polar);
  return {rect.first, rect.second};
}

std::vector<Complex> TaskTfEvaluator::Sensitivities(double f) {
  std::vector<Complex> sens;
  if (!canRefine_) return sens;
  const CofactorDef& num = task_.cofactorDefs.front();
  const CofactorDef& den = *std::next(task_.cofactorDefs.begin());
  const CofactorValue n = ValueOf(num, f, circuit_, matrix_);
  const CofactorValue d = ValueOf(den, f, circuit_, matrix_);
  const std::vector<double> point{f};
  TfState state;
  state.elementTerm.assign(1, ValuePair{});
  const DerivativePairs pairs(task_.cofactorDefs);
  ElementWalk(circuit_, [&](char letter, std::size_t index, const auto& e) {
    if (e.kind == VariantKind::kGen) return;
    const DerivativePairs::Pair pair = pairs.Find(letter, index);
    if (!pair.Complete()) return;
    ElementTermOf(letter, e, point, state);
    const bool unit = IsY0Element(e, y0_);
    const ValuePair s = SensitivityAtPoint(ValueOf(*pair.numerator, f, circuit_, matrix_),
                                           ValueOf(*pair.denominator, f, circuit_, matrix_), n, d,
                                           state.elementTerm[0], unit);
    sens.emplace_back(s.first, s.second);
  });
  return sens;
}

std::vector<std::string> TaskTfEvaluator::ElementNames() const {
  std::vector<std::string> names;
  const DerivativePairs pairs(task_.cofactorDefs);
  ElementWalk(circuit_, [&](char letter, std::size_t index, const auto& e) {
    if (e.kind == VariantKind::kGen) return;
    if (pairs.Find(letter, index).Complete()) names.push_back(e.name);
  });
  return names;
}

std::size_t TaskTfEvaluator::ElementCount() const { return ElementNames().size(); }

}  // namespace zel
