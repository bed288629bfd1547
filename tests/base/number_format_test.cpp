#include "base/number_format.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace zel {
namespace {

struct FormatCase {
  const char* what;
  double value;
  std::string (*format)(long double);
  const char* expected;
};

TEST(NumberFormat, FormsAgainstTheirExamples) {
  const FormatCase cases[] = {
      {"E23 of 1000", 1000.0, FormatE23, " 1.00000000000000E+0003"},
      {"E16 of -0.25", -0.25, FormatE16, "-2.5000000E-0001"},
      {"F16.5 of -3.0103", -3.0103, FormatF16_5, "        -3.01030"},
      {"F16.8 of 0.70710678", 0.70710678, FormatF16_8, "      0.70710678"},
      {"E23 of zero", 0.0, FormatE23, " 0.00000000000000E+0000"},
      {"E23 of negative zero shows the sign bit", -0.0, FormatE23, "-0.00000000000000E+0000"},
      {"F16.5 of negative zero has no sign", -0.0, FormatF16_5, "         0.00000"},
      {"F16.5 of a tiny negative keeps its sign", -1e-9, FormatF16_5, "        -0.00000"},
      {"E16 rounds to the last digit", 1.23456785e-5, FormatE16, " 1.2345679E-0005"},
      {"E16 rounding carries into the exponent", 9.99999999e2, FormatE16, " 1.0000000E+0003"},
      {"E23 with a three-digit exponent", 1.5e-300, FormatE23, " 1.50000000000000E-0300"},
      {"E23 of the smallest subnormal", 4.9406564584124654e-324, FormatE23, " 4.94065645841247E-0324"},
      {"E10 for matrix listings", 50.0, FormatE10, " 5.0E+0001"},
      {"F16.5 of -20 dB", -20.0, FormatF16_5, "       -20.00000"},
      {"F16.8 of zero", 0.0, FormatF16_8, "      0.00000000"},
      {"F16.5 grows beyond 16 characters", 1.5e15, FormatF16_5, "1500000000000000.00000"},
      {"F16.5 switches to E16 at 1E+36", -1e36, FormatF16_5, "-1.0000000E+0036"},
      {"F16.8 rounds half away on exact binary halves", 0.5, FormatF16_8, "      0.50000000"},
      {"E23 of infinity keeps the width", std::numeric_limits<double>::infinity(), FormatE23,
       " INF                   "},
      {"E16 of not-a-number keeps the width", std::nan(""), FormatE16, " NAN            "},
      {"a not-a-number shows no sign", -std::nan(""), FormatE23, " NAN                   "},
      {"E16 of negative infinity", -std::numeric_limits<double>::infinity(), FormatE16, "-INF            "},
      {"F16.5 of infinity", std::numeric_limits<double>::infinity(), FormatF16_5, " INF            "},
  };
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.format(c.value), c.expected);
  }
}

TEST(NumberFormat, WidthsAreFixed) {
  for (double v : {1.0, -1.0, 1e-307, -9.99999999999999e99, 123456.789}) {
    EXPECT_EQ(FormatE23(v).size(), 23u);
    EXPECT_EQ(FormatE16(v).size(), 16u);
    EXPECT_EQ(FormatF16_5(v).size(), 16u);
  }
}

TEST(NumberFormat, ExtendedValuesAreRoundedOnce) {
  // 2 pi * 1e3 in extended precision; its double rounding would not change
  // these digits, but a value just below a decimal half-way point keeps them.
  EXPECT_EQ(FormatE23(6.283185307179586477L * 1000), " 6.28318530717959E+0003");
  EXPECT_EQ(FormatE16(0.123456785000000001L), " 1.2345679E-0001");
  EXPECT_EQ(FormatE16(0.1234567849999999999L), " 1.2345678E-0001");
}

// The caller's-buffer and appending forms give the bytes of the returned
// string, leave what `out` held before and write nothing past the field.
::testing::AssertionResult SameOnEveryEntry(long double x) {
  for (int digits : {1, 7, 14}) {
    const std::string text = FormatE(x, digits);
    char buffer[kMaxFormWidth + 1];
    std::memset(buffer, '#', sizeof buffer);
    char* end = WriteE(buffer, x, digits);
    if (std::string(buffer, end) != text || end[0] != '#')
      return ::testing::AssertionFailure() << "WriteE " << digits << ": " << std::string(buffer, end);
    std::string appended = "x";
    AppendE(appended, x, digits);
    if (appended != "x" + text) return ::testing::AssertionFailure() << "AppendE " << digits << ": " << appended;
  }
  for (int decimals : {5, 8}) {
    const std::string text = FormatF16(x, decimals);
    char buffer[kMaxFormWidth + 1];
    std::memset(buffer, '#', sizeof buffer);
    char* end = WriteF16(buffer, x, decimals);
    if (std::string(buffer, end) != text || end[0] != '#')
      return ::testing::AssertionFailure() << "WriteF16 " << decimals << ": " << std::string(buffer, end);
    std::string appended = "x";
    AppendF16(appended, x, decimals);
    if (appended != "x" + text) return ::testing::AssertionFailure() << "AppendF16 " << decimals << ": " << appended;
  }
  return ::testing::AssertionSuccess();
}

TEST(NumberFormat, EveryEntryGivesTheSameField) {
  const long double values[] = {0.0L, -0.0L, 1e-300L, -2.5L, 1e36L, -1e36L, 1e4000L, 6.283185307179586477L,
                                std::numeric_limits<long double>::infinity(),
                                -std::numeric_limits<long double>::infinity(),
                                std::numeric_limits<long double>::quiet_NaN(),
                                std::numeric_limits<long double>::denorm_min(),
                                std::numeric_limits<long double>::max(), 0x1p62L, 0x1p63L, 4.6116860184273879035e18L};
  for (long double x : values) EXPECT_TRUE(SameOnEveryEntry(x)) << static_cast<double>(x);
}

// The exponent field against printf's own "E%c%04d", for every decimal
// exponent a long double reaches and both signs of the value.
TEST(NumberFormat, ExponentFieldMatchesPrintf) {
  for (int exponent = -4950; exponent <= 4932; ++exponent) {
    for (long double mantissa : {1.0L, 9.87654321L}) {
      const long double value = mantissa * std::pow(10.0L, static_cast<long double>(exponent));
      if (!std::isfinite(value) || value == 0.0L) continue;
      for (long double signedValue : {value, -value}) {
        char digits[64];
        std::snprintf(digits, sizeof digits, "%.14LE", std::fabs(signedValue));
        const char* e = std::strchr(digits, 'E');
        const int printed = std::atoi(e + 1);
        char tail[16];
        std::snprintf(tail, sizeof tail, "E%c%04d", printed < 0 ? '-' : '+', std::abs(printed));
        const std::string text = FormatE23(signedValue);
        ASSERT_EQ(text.substr(text.size() - std::strlen(tail)), tail) << exponent;
        ASSERT_EQ(text.substr(1, static_cast<std::size_t>(e - digits)), std::string(digits, static_cast<std::size_t>(e - digits))) << exponent;
      }
    }
  }
}

// Doubles (printed through the shortcut) against printf's digits for the
// same value as long double: random bit patterns over the whole range,
// values of few significant bits (exact decimal ties such as 0.125 or
// 2.5), integers, and the F forms' magnitudes.
TEST(NumberFormat, DoublesGivePrintfDigits) {
  auto reference = [](const char* format, int digits, long double value) {
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, format, digits, value);
    return std::string(buffer);
  };
  auto check = [&](double v) {
    const long double x = v;
    for (int digits : {1, 7, 14}) {
      const std::string text = FormatE(x, digits);
      std::string want = reference("%.*LE", digits, std::fabs(x));
      const std::size_t e = want.find('E');
      char tail[16];
      std::snprintf(tail, sizeof tail, "E%c%04d", want[e + 1], std::atoi(want.c_str() + e + 2));
      want = (std::signbit(v) ? "-" : " ") + want.substr(0, e) + tail;
      ASSERT_EQ(text, want) << std::hexfloat << v;
    }
    if (std::fabs(v) < 1e36 && v != 0.0) {
      ASSERT_EQ(FormatF16_5(x), reference("%16.*Lf", 5, x)) << std::hexfloat << v;
      ASSERT_EQ(FormatF16_8(x), reference("%16.*Lf", 8, x)) << std::hexfloat << v;
    }
    ASSERT_TRUE(SameOnEveryEntry(x)) << std::hexfloat << v;
  };
  std::mt19937_64 g(3);
  for (int i = 0; i < 60000; ++i) {
    double v = std::bit_cast<double>(g());
    if (std::isfinite(v)) check(v);
    // Few significant bits: decimal ties are frequent.
    const int bits = static_cast<int>(g() % 12) + 1;
    const long long m = static_cast<long long>(g() % (1ull << bits));
    v = std::ldexp(static_cast<double>(m), static_cast<int>(g() % 80) - 40);
    check(g() % 2 ? v : -v);
    // Magnitudes of results: a decade either side of 1.
    check(std::uniform_real_distribution<double>(-1e3, 1e3)(g));
  }
  for (double v : {0.0, -0.0, 0.5, 2.5, 0.125, 1e23, 9.5, 0.05, 5e-324, 1.7976931348623157e308, 999999.95,
                   0.000005, 0.000015, 0.000000005})
    check(v);
}

// Extended values that are no doubles (omega, decibel levels) against
// printf's digits for the same long double: random 64-bit mantissas over
// the decades the shortcut takes and beyond, products 2 pi f as the
// results compute them, exact decimal half-way points (which must round to
// even), and values next to powers of ten and to half-way points.
TEST(NumberFormat, ExtendedValuesGivePrintfDigits) {
  auto check = [](long double x) {
    for (int digits : {1, 7, 14}) {
      char want[96];
      std::snprintf(want, sizeof want, "%.*LE", digits, std::fabs(x));
      const char* e = std::strchr(want, 'E');
      char tail[16];
      std::snprintf(tail, sizeof tail, "E%c%04d", e[1], std::atoi(e + 2));
      const std::string expected = (std::signbit(x) ? "-" : " ") + std::string(want, static_cast<std::size_t>(e - want)) + tail;
      ASSERT_EQ(FormatE(x, digits), expected) << std::hexfloat << x << " " << digits;
    }
    ASSERT_TRUE(SameOnEveryEntry(x)) << std::hexfloat << x;
  };
  std::mt19937_64 g(5);
  for (int i = 0; i < 60000; ++i) {
    const unsigned long long mantissa = g() | (1ull << 63);
    const int exponent = static_cast<int>(g() % 240) - 120;  // about 1e-36 .. 1e36
    const long double x = std::ldexp(static_cast<long double>(mantissa), exponent - 63);
    check(g() % 2 ? x : -x);
    check(static_cast<long double>(std::uniform_real_distribution<double>(1e-3, 1e9)(g)) * 6.283185307179586477L);
  }
  for (int k = -30; k <= 30; ++k) {
    const long double p = std::pow(10.0L, static_cast<long double>(k));
    check(p);
    check(std::nextafter(p, 0.0L));
    check(std::nextafter(p, 1e40L));
  }
  // Exact half-way points at 1, 7 and 14 digits: k + 0.5 units of the last
  // place, with k even and odd.
  for (long double x : {1.25L, 1.35L, 12345678.5L, 12345677.5L, 0.1234567850000000000L, 3.000000000000005L,
                        9.99999995L, 9999999.5L, 99999999.5L, 1.5L, 2.5L, 0.75L})
    for (long double y : {x, std::nextafter(x, 0.0L), std::nextafter(x, 1e40L)}) check(y);
}

TEST(NumberFormat, IntegersAndBooleans) {
  EXPECT_EQ(FormatInt(12), "12");
  EXPECT_EQ(FormatInt(-3), "-3");
  EXPECT_EQ(FormatBool(true), "TRUE");
  EXPECT_EQ(FormatBool(false), "FALSE");
}

}  // namespace
}  // namespace zel
