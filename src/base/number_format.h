// The number forms of every text output.
//
//   E23   " 1.00000000000000E+0003"  sign place, 1 digit, ".", 14 digits, E, sign, 4 digits
//   E16   "-2.5000000E-0001"         the same with 7 digits after the point
//   E10   " 1.0E+0003"               the same with 1 digit after the point
//   F16.5 "        -3.01030"         fixed, right-aligned in 16 (the field grows when needed)
//   F16.8 "      0.70710678"
//   I     "12", B "TRUE" / "FALSE"
//
// The sign place of the E forms is "-" whenever the sign bit is set (so -0
// gives "-0.0..."); the F forms show "-" for values below zero. Digits are
// rounded to the last place shown. Infinities and not-a-numbers keep the
// width: the sign place, then "INF" or "NAN", blank-padded (" NAN" always
// with a blank sign place).
#pragma once

#include <cstddef>
#include <string>

namespace zel {

// Values computed in extended precision (omega, decibel levels) are
// formatted from their long double value; a double converts exactly.

// Room a caller's buffer needs for one field of WriteE (at most 40 digits)
// or WriteF16 (at most 17 decimals).
inline constexpr std::size_t kMaxFormWidth = 96;

// Scientific form with `digits` digits after the point and a four-digit exponent.
std::string FormatE(long double value, int digits);
// The same into a caller's buffer of kMaxFormWidth characters (nothing
// allocated, no terminating zero); the end of the field.
char* WriteE(char* out, long double value, int digits);
// The same, appended to `out` (no allocation once `out` has room).
void AppendE(std::string& out, long double value, int digits);
inline std::string FormatE23(long double value) { return FormatE(value, 14); }
inline std::string FormatE16(long double value) { return FormatE(value, 7); }
inline std::string FormatE10(long double value) { return FormatE(value, 1); }

// Fixed form with `decimals` places, right-aligned in 16 characters; a
// magnitude of 1E+36 or more is written in E16 instead.
std::string FormatF16(long double value, int decimals);
char* WriteF16(char* out, long double value, int decimals);
void AppendF16(std::string& out, long double value, int decimals);
inline std::string FormatF16_5(long double value) { return FormatF16(value, 5); }
inline std::string FormatF16_8(long double value) { return FormatF16(value, 8); }

inline std::string FormatInt(long long value) { return std::to_string(value); }
inline std::string FormatBool(bool value) { return value ? "TRUE" : "FALSE"; }

}  // namespace zel
