#include "output/number_format.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace zel {

namespace {

// "INF" behind the sign place, or " NAN" (a not-a-number has no meaningful
// sign), padded to `width`.
std::string NonFinite(long double value, std::size_t width) {
  std::string text(1, std::signbit(value) && !std::isnan(value) ? '-' : ' ');
  text += std::isnan(value) ? "NAN" : "INF";
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

// Whether the value is exactly a double: every result computed in doubles
// is, and std::to_chars then gives printf's correctly rounded digits
// (ties to even, as printf rounds in the default rounding mode) without
// printf's multi-precision arithmetic.
bool ExactDouble(long double value) {
  return static_cast<long double>(static_cast<double>(value)) == value;
}

// The digits of a long double that is not exactly a double, as printf
// rounds them (the exact binary value rounded to nearest, ties to even),
// without printf's multi-precision arithmetic where that is safe: when
// |value| = m 10^e with 10^e and the scale 10^(digits - e) exact long
// doubles, y = |value| 10^(digits - e) takes one rounding, a relative error
// below 2^-64, and unless y lies within far more than that of a half the
// nearest integer to y is the nearest to the exact value. `mantissa` gets
// the digits + 1 digits, `exponent` the decimal exponent. False: take
// printf.
bool ExtendedDigits(long double magnitude, int digits, char* mantissa, int& exponent) {
  static constexpr int kExact = 27;  // 10^27 < 2^64: powers up to it are exact long doubles
  static const auto powers = [] {
    std::array<long double, kExact + 1> p{};
    p[0] = 1.0L;
    for (int k = 1; k <= kExact; ++k) p[k] = p[k - 1] * 10.0L;
    return p;
  }();
  if (digits < 0 || digits > 16 || !(magnitude > 0.0L)) return false;
  // The decade: 10^e <= magnitude < 10^(e+1), from exact comparisons.
  int e = 0;
  if (magnitude >= 1.0L) {
    while (e < kExact && magnitude >= powers[e + 1]) ++e;
    if (e >= kExact) return false;
  } else {
    while (e > -kExact && magnitude < 1.0L / powers[-e]) --e;
    // 1 / 10^k is not exact: recheck the decade by scaling up instead.
    if (e <= -kExact) return false;
    if (magnitude * powers[-e] < 1.0L) --e;
    else if (e < 0 && magnitude * powers[-e - 1] >= 1.0L) ++e;
    if (e <= -kExact) return false;
  }
  const int shift = digits - e;
  if (shift > kExact || -shift > kExact) return false;
  const long double y = shift >= 0 ? magnitude * powers[shift] : magnitude / powers[-shift];
  const long double whole = std::floor(y);
  const long double fraction = y - whole;  // exact: y and whole share their exponent range
  const long double margin = y * 0x1p-60L;  // far above the error of y
  if (std::fabs(fraction - 0.5L) <= margin) return false;
  unsigned long long n = static_cast<unsigned long long>(whole) + (fraction > 0.5L ? 1 : 0);
  unsigned long long top = 1;
  for (int k = 0; k < digits; ++k) top *= 10;
  if (n < top || n > 10 * top) return false;  // the decade was misjudged
  if (n == 10 * top) n = top, ++e;             // rounded up into the next decade
  for (int k = digits; k >= 0; --k, n /= 10) mantissa[k] = static_cast<char>('0' + n % 10);
  exponent = e;
  return true;
}

}  // namespace

void AppendE(std::string& out, long double value, int digits) {
  const std::size_t width = static_cast<std::size_t>(digits) + 9;
  if (!std::isfinite(value)) {
    out += NonFinite(value, width);
    return;
  }
  out += std::signbit(value) ? '-' : ' ';
  char buffer[64];
  int exponent = 0;
  char mantissa[24];
  if (ExactDouble(value)) {
    const std::to_chars_result r = std::to_chars(buffer, buffer + sizeof buffer - 1,
                                                 std::fabs(static_cast<double>(value)), std::chars_format::scientific,
                                                 digits);
    *r.ptr = '\0';
    char* e = std::strchr(buffer, 'e');
    exponent = std::atoi(e + 1);
    out.append(buffer, e);
  } else if (ExtendedDigits(std::fabs(value), digits, mantissa, exponent)) {
    out += mantissa[0];
    if (digits > 0) {
      out += '.';
      out.append(mantissa + 1, static_cast<std::size_t>(digits));
    }
  } else {
    std::snprintf(buffer, sizeof buffer, "%.*LE", digits, std::fabs(value));
    char* e = std::strchr(buffer, 'E');
    exponent = std::atoi(e + 1);
    out.append(buffer, e);
  }
  // The exponent as "E%c%04d" would print it, digit by digit.
  char tail[16];
  char* end = tail + sizeof tail;
  char* t = end;
  int magnitude = std::abs(exponent);
  for (int places = 0; places < 4 || magnitude > 0; ++places, magnitude /= 10) *--t = static_cast<char>('0' + magnitude % 10);
  *--t = exponent < 0 ? '-' : '+';
  *--t = 'E';
  out.append(t, end);
}

std::string FormatE(long double value, int digits) {
  std::string text;
  text.reserve(static_cast<std::size_t>(digits) + 16);
  AppendE(text, value, digits);
  return text;
}

void AppendF16(std::string& out, long double value, int decimals) {
  if (!std::isfinite(value)) {
    out += NonFinite(value, 16);
    return;
  }
  if (std::fabs(value) >= 1e36L) {
    AppendE(out, value, 7);
    return;
  }
  if (value == 0.0L) value = 0.0L;  // no sign for a negative zero
  char buffer[80];
  std::size_t length = 0;
  if (ExactDouble(value)) {
    const std::to_chars_result r = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value),
                                                 std::chars_format::fixed, decimals);
    length = static_cast<std::size_t>(r.ptr - buffer);
  } else {
    length = static_cast<std::size_t>(std::snprintf(buffer, sizeof buffer, "%.*Lf", decimals, value));
  }
  if (length < 16) out.append(16 - length, ' ');
  out.append(buffer, length);
}

std::string FormatF16(long double value, int decimals) {
  std::string text;
  text.reserve(24);
  AppendF16(text, value, decimals);
  return text;
}

}  // namespace zel
