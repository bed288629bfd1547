// The scanner through which every statement and element parser reads a line.
//
// It holds one current line and works with 1-based character positions:
//   1. load a line with SetLine (or ResetLine for an empty one);
//   2. find characters by code ranges with SkipTo, keeping the positions you
//      need in `start` and `end` yourself;
//   3. read numbers with ReadReal / ReadInt, which continue at `end` and leave
//      `start`/`end` around the token they read, and copy names with TakeName.
// Every failure only sets the sticky `error` flag; the parser decides whether
// that is an input error or the normal end of a list. ReadReal and ReadInt do
// nothing while the flag is already set.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zel {

// Element letters: A B C E F G H I K L N P R T V Y Z, either case.
bool IsElementLetter(char c);
// "+", "-", "." or a digit.
bool IsNumberStart(char c);

// Converts a whole token as a decimal floating-point literal (sign, digits,
// optional point and fraction, optional exponent). False when it does not.
bool ConvertReal(std::string_view token, double& value);

// A literal whose characters after the scale letter look like another
// notation: digits, the letter standing for the decimal point (4k7, 1u5), or
// "eg" after m, mega in SPICE (1meg). True with the value ReadReal reads and
// the literal that would mean what the other notation means (4.7k, 1M).
bool LooksLikeOtherNotation(std::string_view token, double& value, std::string& meant);

struct Scanner {
  std::string line = " ";  // the current line
  int start = 1;           // start position of the current token
  int end = 1;             // position after the current token; searches resume here
  bool error = false;      // set by any failed operation; cleared only by callers
  double real = 0.0;       // the last real number read
  std::int32_t integer = 0;  // the last integer read
  std::string name;        // the last name taken (at most 32 characters)

  // The current line becomes a single blank, both cursors 1.
  void ResetLine();
  // Makes `text` the current line with both cursors at 1 (the flag is kept).
  void SetLine(const std::string& text);

  int Length() const { return static_cast<int>(line.size()); }
  // The character at 1-based position p, or '\0' outside the line.
  char At(int p) const { return (p >= 1 && p <= Length()) ? line[p - 1] : '\0'; }
  // Characters from position `first` up to, not including, `last`.
  std::string Text(int first, int last) const;
  // The same characters, without a copy (valid while the line is).
  std::string_view View(int first, int last) const;
  // Characters from position `first` to the end of the line.
  std::string Rest(int first) const;

  // First position at or after p whose character code lies in lo..hi
  // (unsigned). None: sets `error` and returns max(p, length + 1).
  int SkipTo(int lo, int hi, int p);
  // Reads a real with an optional scale letter (f p n u m k K M G T) at `end`;
  // a value beyond the range of a double (1e400, 1e300T) is no number.
  void ReadReal();
  // Reads an unsigned decimal integer at `end`.
  void ReadInt();
  // `name` becomes the characters first..last (at most 32), or eight blanks
  // while `error` is set.
  void TakeName(int first, int last);
};

// Character ranges the parsers pass to SkipTo.
inline constexpr int kPrintableLo = 33;   // "!"
inline constexpr int kPrintableHi = 122;  // "z"
inline constexpr int kVisibleHi = 126;    // "~"
inline constexpr int kLetterLo = 65;      // "A"
inline constexpr int kBlank = 32;

// Cuts a name to at most 32 characters.
std::string CutName(const std::string& text);

// The line with every letter upper-cased (keyword searches).
std::string UpperCase(const std::string& text);

}  // namespace zel
