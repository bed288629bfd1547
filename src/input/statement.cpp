/*
 * Finds the leading character, letters and words of a "$" statement by driving a Scanner over the
 * line, so positions are 1-based and 0 means not found.
 */
#include "input/statement.h"

#include <cctype>

namespace zel {

int FirstPrintable(const std::string& text, int hi) {
  Scanner sc;
  sc.SetLine(text);
  const int p = sc.SkipTo(kPrintableLo, hi, 1);
  return sc.error ? 0 : p;
}

char UpperAt(const std::string& text, int p) {
  if (p < 1 || p > static_cast<int>(text.size())) return '\0';
  return static_cast<char>(std::toupper(static_cast<unsigned char>(text[p - 1])));
}

std::string StatementLetters(const std::string& line, int count) {
  const int p = FirstPrintable(line);
  if (p == 0 || line[p - 1] != '$') return "";
  std::string letters;
  // Positions past the line add '\0', so "$L" with a count of 2 does not compare equal to "L".
  for (int i = 1; i <= count; ++i) letters += UpperAt(line, p + i);
  return letters;
}

int PastWords(Scanner& sc, int count) {
  // The search restarts at position 1 whatever the cursors held, and each pass of the loop moves
  // one word further.
  sc.start = sc.SkipTo(kPrintableLo, kPrintableHi, 1);
  sc.end = sc.SkipTo(kBlank, kBlank, sc.start);
  for (int i = 0; i < count; ++i) {
    sc.start = sc.SkipTo(kPrintableLo, kPrintableHi, sc.end);
    sc.end = sc.SkipTo(kBlank, kBlank, sc.start);
  }
  return sc.end;
}

std::string WordAfterStatement(const std::string& line, int n) {
  Scanner sc;
  sc.SetLine(line);
  PastWords(sc, n);
  return sc.error ? std::string() : sc.Text(sc.start, sc.end);
}

}  // namespace zel
