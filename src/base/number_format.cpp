#include "base/number_format.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace zel {

namespace {

// "INF" behind the sign place, or " NAN" (a not-a-number has no meaningful
// sign), padded to `width`, into `out`; the end of the field.
char* NonFinite(char* out, long double value, std::size_t width) {
  char* p = out;
  *p++ = std::signbit(value) && !std::isnan(value) ? '-' : ' ';
  std::memcpy(p, std::isnan(value) ? "NAN" : "INF", 3);
  p += 3;
  while (static_cast<std::size_t>(p - out) < width) *p++ = ' ';
  return p;
}

// Whether the value is exactly a double: every result computed in doubles
// is, and where the scaled digits below cannot decide, std::to_chars then
// gives printf's correctly rounded digits (ties to even, as printf rounds
// in the default rounding mode) without printf's multi-precision
// arithmetic.
bool ExactDouble(long double value) {
  return static_cast<long double>(static_cast<double>(value)) == value;
}

constexpr int kExact = 27;  // 10^27 < 2^64: powers of ten up to it are exact long doubles

constexpr std::array<long double, kExact + 1> kPowersOfTen = [] {
  std::array<long double, kExact + 1> p{};
  p[0] = 1.0L;
  for (int k = 1; k <= kExact; ++k) p[k] = p[k - 1] * 10.0L;
  return p;
}();

#if (defined(__x86_64__) || defined(__i386__)) && defined(__LDBL_MANT_DIG__) && __LDBL_MANT_DIG__ == 64
// The x87 extended format, little-endian: a 64-bit significand with its
// leading bit, then the sign and a 15-bit biased exponent.
constexpr bool kX87 = true;
#else
constexpr bool kX87 = false;
#endif

// The binary exponent b of a positive finite magnitude (2^b <= magnitude <
// 2^(b+1)), read from its bits where the format is known (ilogbl's value,
// without the call).
int BinaryExponent(long double magnitude) {
  if constexpr (kX87) {
    unsigned char bytes[sizeof(long double)];
    std::memcpy(bytes, &magnitude, sizeof bytes);
    const int biased = (bytes[8] | bytes[9] << 8) & 0x7fff;
    if (biased != 0) return biased - 16383;
  }
  return std::ilogb(magnitude);
}

// The integer nearest to 0 <= y < 2^62 (ties to even, the default rounding
// mode). On x87, y + 2^63 has a unit of exactly 1 in the last place: the one
// rounding of that sum is the rounding to an integer, and the integer is
// its significand less the leading bit (no switch of the rounding mode, as a
// conversion to an integer type takes).
unsigned long long NearestInteger(long double y) {
  if constexpr (kX87) {
    const long double sum = y + 0x1p63L;
    unsigned long long significand = 0;
    std::memcpy(&significand, &sum, sizeof significand);
    return significand - (1ull << 63);
  }
  return static_cast<unsigned long long>(std::nearbyint(y));
}

// The integer nearest to magnitude 10^shift, as printf rounds the exact
// value (to nearest, ties to even), without printf's multi-precision
// arithmetic where that is safe: with 10^|shift| an exact long double,
// y = magnitude 10^shift takes one rounding, a relative error below 2^-64,
// and unless y lies within far more than that of a half the nearest integer
// to y is the nearest to the exact value. False: take printf (or
// std::to_chars) instead.
bool NearestScaled(long double magnitude, int shift, unsigned long long& n) {
  if (shift > kExact || -shift > kExact) return false;
  const long double y = shift >= 0 ? magnitude * kPowersOfTen[shift] : magnitude / kPowersOfTen[-shift];
  if (!(y < 0x1p62L)) return false;
  const unsigned long long nearest = NearestInteger(y);
  const long double away = y - static_cast<long double>(nearest);  // exact, at most 1/2
  const long double margin = y * 0x1p-60L;  // far above the error of y
  if (0.5L - std::fabs(away) <= margin) return false;
  n = nearest;
  return true;
}

// The same by truncation and the fraction left (the F forms, where this
// takes less time than the rounding sum above).
bool NearestScaledByTruncation(long double magnitude, int shift, unsigned long long& n) {
  if (shift > kExact || -shift > kExact) return false;
  const long double y = shift >= 0 ? magnitude * kPowersOfTen[shift] : magnitude / kPowersOfTen[-shift];
  if (!(y < 0x1p63L)) return false;
  const unsigned long long whole = static_cast<unsigned long long>(y);  // y >= 0: its integer part
  const long double fraction = y - static_cast<long double>(whole);  // exact: both share y's exponent range
  const long double margin = y * 0x1p-60L;  // far above the error of y
  if (std::fabs(fraction - 0.5L) <= margin) return false;
  n = whole + (fraction > 0.5L ? 1 : 0);
  return true;
}

// The digits of a finite value m 10^e in the E form, printf's (see
// NearestScaled). `mantissa` gets the digits + 1 digits, `exponent` the
// decimal exponent. False: take printf.
bool ExtendedDigits(long double magnitude, int digits, char* mantissa, int& exponent) {
  if (digits < 0 || digits > 16 || !(magnitude > 0.0L) || !std::isfinite(magnitude)) return false;
  // The decade from the binary exponent b (2^b <= magnitude < 2^(b+1)):
  // floor(b log10 2) or one more, made exact below by the range of the
  // rounded digits.
  const int binary = BinaryExponent(magnitude);
  int e = binary >= 0 ? binary * 78913 / 262144 : -((-binary * 78913 + 262143) / 262144);  // 78913 / 2^18 ~ log10 2
  if (e >= kExact || e <= -kExact) return false;
  if (e >= 0 ? magnitude >= kPowersOfTen[e + 1] : magnitude * kPowersOfTen[-e - 1] >= 1.0L) ++e;
  unsigned long long top = 1;
  for (int k = 0; k < digits; ++k) top *= 10;
  unsigned long long n = 0;
  if (!NearestScaled(magnitude, digits - e, n)) return false;
  if (n < top || n > 10 * top) return false;  // the decade was misjudged
  if (n == 10 * top) n = top, ++e;             // rounded up into the next decade
  for (int k = digits; k >= 0; --k, n /= 10) mantissa[k] = static_cast<char>('0' + n % 10);
  exponent = e;
  return true;
}

// The F form with `decimals` places of a finite value (printf's "%.*f",
// see NearestScaled) into `buffer`; its length, or 0: take printf.
std::size_t FixedDigits(long double value, int decimals, char* buffer) {
  if (decimals < 1 || decimals > 17) return 0;
  unsigned long long n = 0;
  if (!NearestScaledByTruncation(std::fabs(value), decimals, n)) return 0;
  unsigned long long unit = 1;
  for (int k = 0; k < decimals; ++k) unit *= 10;
  char* p = buffer;
  if (std::signbit(value)) *p++ = '-';
  unsigned long long whole = n / unit, fraction = n % unit;
  char digits[24];
  int count = 0;
  do digits[count++] = static_cast<char>('0' + whole % 10), whole /= 10;
  while (whole > 0);
  while (count > 0) *p++ = digits[--count];
  *p++ = '.';
  for (int k = decimals - 1; k >= 0; --k, fraction /= 10) p[k] = static_cast<char>('0' + fraction % 10);
  p += decimals;
  return static_cast<std::size_t>(p - buffer);
}

}  // namespace

char* WriteE(char* out, long double value, int digits) {
  const std::size_t width = static_cast<std::size_t>(digits) + 9;
  if (!std::isfinite(value)) return NonFinite(out, value, width);
  char* p = out;
  *p++ = std::signbit(value) ? '-' : ' ';
  int exponent = 0;
  char mantissa[24];
  if (ExtendedDigits(std::fabs(value), digits, mantissa, exponent)) {
    *p++ = mantissa[0];
    if (digits > 0) {
      *p++ = '.';
      std::memcpy(p, mantissa + 1, static_cast<std::size_t>(digits));
      p += digits;
    }
  } else {
    char buffer[64];
    if (ExactDouble(value)) {
      const std::to_chars_result r = std::to_chars(buffer, buffer + sizeof buffer - 1,
                                                   std::fabs(static_cast<double>(value)),
                                                   std::chars_format::scientific, digits);
      *r.ptr = '\0';
    } else {
      std::snprintf(buffer, sizeof buffer, "%.*LE", digits, std::fabs(value));
    }
    const char* e = std::strpbrk(buffer, "eE");
    exponent = std::atoi(e + 1);
    std::memcpy(p, buffer, static_cast<std::size_t>(e - buffer));
    p += e - buffer;
  }
  // The exponent as "E%c%04d" would print it, digit by digit.
  *p++ = 'E';
  *p++ = exponent < 0 ? '-' : '+';
  const int magnitude = std::abs(exponent);
  if (magnitude >= 10000) *p++ = static_cast<char>('0' + magnitude / 10000);
  *p++ = static_cast<char>('0' + magnitude / 1000 % 10);
  *p++ = static_cast<char>('0' + magnitude / 100 % 10);
  *p++ = static_cast<char>('0' + magnitude / 10 % 10);
  *p++ = static_cast<char>('0' + magnitude % 10);
  return p;
}

void AppendE(std::string& out, long double value, int digits) {
  char field[kMaxFormWidth];
  out.append(field, WriteE(field, value, digits));
}

std::string FormatE(long double value, int digits) {
  char field[kMaxFormWidth];
  return std::string(field, WriteE(field, value, digits));
}

namespace {
// The F field without its padding into `buffer` (80 characters); its length.
std::size_t FixedField(long double value, int decimals, char* buffer) {
  if (!std::isfinite(value)) return static_cast<std::size_t>(NonFinite(buffer, value, 16) - buffer);
  if (std::fabs(value) >= 1e36L) return static_cast<std::size_t>(WriteE(buffer, value, 7) - buffer);
  if (value == 0.0L) value = 0.0L;  // no sign for a negative zero
  std::size_t length = FixedDigits(value, decimals, buffer);
  if (length == 0 && ExactDouble(value)) {
    const std::to_chars_result r = std::to_chars(buffer, buffer + 80, static_cast<double>(value),
                                                 std::chars_format::fixed, decimals);
    length = static_cast<std::size_t>(r.ptr - buffer);
  } else if (length == 0) {
    length = static_cast<std::size_t>(std::snprintf(buffer, 80, "%.*Lf", decimals, value));
  }
  return length;
}
}  // namespace

char* WriteF16(char* out, long double value, int decimals) {
  char buffer[80];
  const std::size_t length = FixedField(value, decimals, buffer);
  char* p = out;
  for (std::size_t k = length; k < 16; ++k) *p++ = ' ';
  std::memcpy(p, buffer, length);
  return p + length;
}

void AppendF16(std::string& out, long double value, int decimals) {
  char buffer[80];
  const std::size_t length = FixedField(value, decimals, buffer);
  if (length < 16) out.append(16 - length, ' ');
  out.append(buffer, length);
}

std::string FormatF16(long double value, int decimals) {
  char field[kMaxFormWidth];
  return std::string(field, WriteF16(field, value, decimals));
}

}  // namespace zel
