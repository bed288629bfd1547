#include "output/number_format.h"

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

}  // namespace

std::string FormatE(long double value, int digits) {
  const std::size_t width = static_cast<std::size_t>(digits) + 9;
  if (!std::isfinite(value)) return NonFinite(value, width);
  char buffer[64];
  char* e = nullptr;
  if (ExactDouble(value)) {
    const std::to_chars_result r = std::to_chars(buffer, buffer + sizeof buffer - 1,
                                                 std::fabs(static_cast<double>(value)), std::chars_format::scientific,
                                                 digits);
    *r.ptr = '\0';
    e = std::strchr(buffer, 'e');
  } else {
    std::snprintf(buffer, sizeof buffer, "%.*LE", digits, std::fabs(value));
    e = std::strchr(buffer, 'E');
  }
  const int exponent = std::atoi(e + 1);
  *e = '\0';
  // The exponent as "E%c%04d" would print it, digit by digit.
  char tail[16];
  char* end = tail + sizeof tail;
  char* t = end;
  int magnitude = std::abs(exponent);
  for (int places = 0; places < 4 || magnitude > 0; ++places, magnitude /= 10) *--t = static_cast<char>('0' + magnitude % 10);
  *--t = exponent < 0 ? '-' : '+';
  *--t = 'E';
  std::string text;
  text.reserve(width + 8);
  text += std::signbit(value) ? '-' : ' ';
  text += buffer;
  text.append(t, end);
  return text;
}

std::string FormatF16(long double value, int decimals) {
  if (!std::isfinite(value)) return NonFinite(value, 16);
  if (std::fabs(value) >= 1e36L) return FormatE16(value);
  if (value == 0.0L) value = 0.0L;  // no sign for a negative zero
  char buffer[80];
  if (ExactDouble(value)) {
    const std::to_chars_result r = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value),
                                                 std::chars_format::fixed, decimals);
    const std::size_t length = static_cast<std::size_t>(r.ptr - buffer);
    std::string text;
    if (length < 16) text.assign(16 - length, ' ');
    text.append(buffer, length);
    return text;
  }
  std::snprintf(buffer, sizeof buffer, "%16.*Lf", decimals, value);
  return buffer;
}

}  // namespace zel
