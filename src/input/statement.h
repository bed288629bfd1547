// Small helpers for reading "$" statements with the scanner's rules.
#pragma once

#include <string>

#include "input/scanner.h"

namespace zel {

// Position of the first character of `text` whose code lies in "!"..`hi`,
// or 0 when there is none.
int FirstPrintable(const std::string& text, int hi = kPrintableHi);

// The upper-cased character at 1-based position p, '\0' outside the text.
char UpperAt(const std::string& text, int p);

// The `count` letters after the "$" of a statement line, upper-cased; empty
// when the line's first printable character is no "$".
std::string StatementLetters(const std::string& line, int count);

// Puts the scanner's cursors around the `count`-th word after the statement
// word (the statement word itself for 0) and returns the position after it.
int PastWords(Scanner& sc, int count);

// The `n`-th word after the statement word (from 1); empty when missing.
std::string WordAfterStatement(const std::string& line, int n);

}  // namespace zel
