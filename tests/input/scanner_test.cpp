#include "input/scanner.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

namespace zel {
namespace {

struct RealCase {
  const char* line;  // the scanner's line; reading starts at position 1
  bool error;        // ScanError afterwards
  double value;      // ScanReal when no error
};

TEST(ScannerReadReal, LiteralsAndScaleLetters) {
  const RealCase cases[] = {
      {"4.7k  ", false, 4.7e3},
      {"4.7K  ", false, 4.7e3},
      {"4.7M  ", false, 4.7e6},
      {"4.7m  ", false, 4.7e-3},
      {"10p  ", false, 10 * 1e-12},
      {"1f  ", false, 1e-15},
      {"2n  ", false, 2e-9},
      {"3u  ", false, 3e-6},
      {"1G  ", false, 1e9},
      {"1T  ", false, 1e12},
      {"1E3  ", false, 1000.0},     // an exponent, no scale
      {"1e-3  ", false, 1e-3},
      {"-2.5  ", false, -2.5},
      {"+.5  ", false, 0.5},
      {"7.  ", false, 7.0},
      {"10kOhm  ", false, 1e4},     // characters after the scale letter are ignored
      {"1meg  ", false, 1e-3},      // m is milli
      {"1MEG  ", false, 1e6},       // M is mega
      {"   42  ", false, 42.0},     // leading blanks are skipped
      {"R1 1 2 5  ", false, 1.0},   // the first number of the line: the 1 of "R1"
      {"10 k  ", false, 10.0},      // the letter is a word of its own
      {"2.5e-3u  ", true, 0},       // exponent and scale cannot combine
      {"1e3k  ", true, 0},          // the letter search stops at the e
      {"5x  ", true, 0},            // no scale letter
      {",5  ", true, 0},            // found by the number search, does not convert
      {"/5  ", true, 0},
      {"abc  ", true, 0},           // no number at all
      {"", true, 0},
      {"1.2.3  ", true, 0},
      {"- 5  ", true, 0},           // a sign alone
      {"1e400  ", true, 0},         // beyond the range of a double
      {"1e-400  ", false, 0.0},     // underflows to zero
      {"1e300T  ", true, 0},        // scaled beyond the range of a double
      {"-1e300T  ", true, 0},
      {"1e-320f  ", true, 0},       // (an exponent and a scale letter never combine)
      {"0.0001f  ", false, 1e-19},
  };
  for (const RealCase& c : cases) {
    SCOPED_TRACE(c.line);
    Scanner sc;
    sc.SetLine(c.line);
    sc.ReadReal();
    EXPECT_EQ(sc.error, c.error);
    if (!c.error) {
      EXPECT_DOUBLE_EQ(sc.real, c.value);
    }
  }
}

TEST(ScannerReadReal, CursorsAroundTheToken) {
  Scanner sc;
  sc.SetLine("C1 3 0 100n  ");
  sc.end = 7;
  sc.ReadReal();
  EXPECT_FALSE(sc.error);
  EXPECT_EQ(sc.start, 8);
  EXPECT_EQ(sc.end, 12);
  EXPECT_DOUBLE_EQ(sc.real, 100e-9);
}

TEST(ScannerReadReal, StickyErrorReadsNothing) {
  Scanner sc;
  sc.SetLine("5  ");
  sc.real = 3.0;
  sc.error = true;
  sc.ReadReal();
  EXPECT_TRUE(sc.error);
  EXPECT_EQ(sc.real, 3.0);
}

TEST(ScannerReadReal, UnknownScaleLetterKeepsTheUnscaledValue) {
  Scanner sc;
  sc.SetLine("5x  ");
  sc.ReadReal();
  EXPECT_TRUE(sc.error);
  EXPECT_EQ(sc.real, 5.0);
}

TEST(ScannerReadInt, EndsAtPunctuation) {
  Scanner sc;
  sc.SetLine("(12)(3+0)");
  sc.end = 2;
  sc.ReadInt();
  EXPECT_FALSE(sc.error);
  EXPECT_EQ(sc.integer, 12);
  EXPECT_EQ(sc.At(sc.end), ')');
}

TEST(ScannerReadInt, Failures) {
  struct {
    const char* line;
    const char* why;
  } cases[] = {
      {"-5  ", "a sign is no digit"},
      {"x5  ", "a letter is no digit"},
      {"12abc  ", "letters inside the token"},
      {"99999999999  ", "beyond 32 bits"},
      {"12", "no end character after the digits"},
      {"   ", "nothing printable"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    Scanner sc;
    sc.SetLine(c.line);
    sc.ReadInt();
    EXPECT_TRUE(sc.error);
  }
}

TEST(ScannerReadInt, ReadsSuccessiveNumbers) {
  Scanner sc;
  sc.SetLine("R1 10 0 1k  ");
  sc.end = 3;
  sc.ReadInt();
  EXPECT_EQ(sc.integer, 10);
  sc.ReadInt();
  EXPECT_EQ(sc.integer, 0);
  sc.ReadInt();  // "1k" is no integer
  EXPECT_TRUE(sc.error);
  EXPECT_EQ(sc.integer, 0);
}

TEST(ScannerSkipTo, FindsByCodeRange) {
  Scanner sc;
  sc.SetLine("  $TF DL(1+0)  ");
  EXPECT_EQ(sc.SkipTo(33, 122, 1), 3);
  EXPECT_EQ(sc.SkipTo(48, 57, 1), 10);
  EXPECT_FALSE(sc.error);
  EXPECT_EQ(sc.SkipTo('~', '~', 1), sc.Length() + 1);
  EXPECT_TRUE(sc.error);
}

TEST(ScannerSkipTo, BeyondTheEndReturnsThePosition) {
  Scanner sc;
  sc.SetLine("ab");
  EXPECT_EQ(sc.SkipTo(33, 122, 10), 10);
  EXPECT_TRUE(sc.error);
}

TEST(ScannerSkipTo, CodesAreUnsigned) {
  Scanner sc;
  sc.SetLine("a\xE9z");
  EXPECT_EQ(sc.SkipTo(128, 255, 1), 2);
  EXPECT_EQ(sc.SkipTo(33, 122, 2), 3);  // 0xE9 is above "z", not below "!"
}

TEST(ScannerTakeName, CutsAndReportsErrors) {
  Scanner sc;
  sc.SetLine(std::string(40, 'N') + "  ");
  sc.TakeName(1, 40);
  EXPECT_EQ(sc.name, std::string(32, 'N'));
  sc.error = true;
  sc.TakeName(1, 3);
  EXPECT_EQ(sc.name, "        ");
}

TEST(Scanner, CharacterClasses) {
  for (char c : std::string("ABCEFGHIKLNPRTVYZabcefghiklnprtvyz")) EXPECT_TRUE(IsElementLetter(c)) << c;
  for (char c : std::string("DJMOQSUWXdjmoqsuwx$*1")) EXPECT_FALSE(IsElementLetter(c)) << c;
  for (char c : std::string("+-.0123456789")) EXPECT_TRUE(IsNumberStart(c)) << c;
  for (char c : std::string(",/eE a")) EXPECT_FALSE(IsNumberStart(c)) << c;
}

}  // namespace
}  // namespace zel

namespace zel {
namespace {

// Literals convert to the correctly rounded double, as strtod gives it:
// random doubles in every printed form, subnormals, signs, and magnitudes
// beyond the range (too small reads as 0, too large is no number).
TEST(ConvertReal, AgreesWithStrtod) {
  std::mt19937_64 g(11);
  auto check = [](const std::string& literal) {
    double value = -1.0;
    ASSERT_TRUE(ConvertReal(literal, value)) << literal;
    const double want = std::strtod(literal.c_str(), nullptr);
    ASSERT_EQ(std::bit_cast<std::uint64_t>(value), std::bit_cast<std::uint64_t>(want)) << literal;
  };
  char text[64];
  for (int i = 0; i < 20000; ++i) {
    const double v = std::bit_cast<double>(g() & ~(1ull << 63));
    if (!std::isfinite(v)) continue;
    for (const char* form : {"%.17g", "%.3e", "%.25e", "+%.9g", "-%.17g"}) {
      std::snprintf(text, sizeof text, form, v);
      check(text);
    }
  }
  for (const char* literal : {"0", "+0", "-0", ".5", "5.", "+.5e-3", "1e-400", "-1e-400", "4.9e-324", "2.4e-324",
                              "2.5e-324", "1.7976931348623157e308", "0000123.4500", "1E0", "123456789012345678901234"})
    check(literal);
  double value = 0.0;
  EXPECT_FALSE(ConvertReal("1e400", value));
  EXPECT_FALSE(ConvertReal("-1.8e308", value));
  EXPECT_FALSE(ConvertReal("", value));
  EXPECT_FALSE(ConvertReal("+", value));
  EXPECT_FALSE(ConvertReal("0x10", value));
  EXPECT_FALSE(ConvertReal("inf", value));
}

TEST(ScannerLiterals, OtherNotationsAfterTheScaleLetter) {
  // What ReadReal reads stays as it was; these literals only get a warning.
  struct Case {
    const char* token;
    bool other;          // looks like another notation
    double value;        // what ReadReal reads
    const char* meant;   // the literal that means what the other notation means
  };
  const Case cases[] = {
      {"1meg", true, 1e-3, "1M"},     {"2.2MEGohm", false, 0, ""},  {"1MEG", false, 0, ""},
      {"1Meg", false, 0, ""},         {"4k7", true, 4e3, "4.7k"},   {"1u5", true, 1e-6, "1.5u"},
      {"2n2", true, 2e-9, "2.2n"},    {"10kOhm", false, 0, ""},     {"4.7k", false, 0, ""},
      {"1e3", false, 0, ""},          {"1.5k7", false, 0, ""},      {"R4k7", false, 0, ""},
      {"1M5", true, 1e6, "1.5M"},     {"3.3meg", true, 3.3e-3, "3.3M"}, {"1x5", false, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.token);
    double value = 0.0;
    std::string meant;
    ASSERT_EQ(LooksLikeOtherNotation(c.token, value, meant), c.other);
    if (!c.other) continue;
    EXPECT_EQ(meant, c.meant);
    Scanner sc;
    sc.SetLine(std::string(c.token) + "  ");
    sc.ReadReal();
    EXPECT_FALSE(sc.error);
    EXPECT_EQ(value, sc.real);
    EXPECT_DOUBLE_EQ(value, c.value);
  }
}

}  // namespace
}  // namespace zel
