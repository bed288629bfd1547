/*
 * WarnReadingRules goes through the stored lines in order and keeps one piece of state: whether
 * the first end statement has been met. Before it, a line that UntakenLine objects to gets that
 * single warning and skips the literal check. The other lines are split into words by
 * WarnLiterals, which asks LooksLikeOtherNotation about each word. WarnLiterals can also be called
 * directly for one line whose place is already known.
 */
#include "input/reading_warnings.h"

#include <cstdio>
#include <string_view>

#include "input/places.h"
#include "input/scanner.h"
#include "input/statement.h"

namespace zel {

namespace {

std::string ValueText(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.6g", value);
  return buffer;
}

// Lines whose words are names, not numbers: comments, include and library
// statements, the task name.
bool NamesOnly(const std::string& text) {
  const int p = FirstPrintable(text, kVisibleHi);
  if (p == 0 || text[p - 1] == '*') return true;
  if (text[p - 1] != '$') return false;
  // A "$" found first in the wider range is also first in the narrower range StatementLetters
  // searches, so both see the same statement.
  const std::string letters = StatementLetters(text, 2);
  return letters.rfind("I", 0) == 0 || letters == "LI" || letters == "TN";
}

void WarnLiteralsOfLine(InputLines& lines, Logs& logs, const StoredLine& line) {
  if (NamesOnly(line.text)) return;
  WarnLiterals(lines, logs, line.text, PlaceOf(lines, line));
}

}  // namespace

void WarnLiterals(InputLines& lines, Logs& logs, const std::string& text, const SourcePlace& place) {
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    std::size_t j = i;
    while (j < text.size() && text[j] != ' ' && text[j] != '\t') ++j;
    // Trailing blanks give an empty last token, which LooksLikeOtherNotation refuses before it
    // looks at a character.
    const std::string_view token = std::string_view(text).substr(i, j - i);
    double value = 0.0;
    std::string meant;
    if (LooksLikeOtherNotation(token, value, meant)) {
      // 1meg gives the meant text 1M and contains an m, so it gets the mega wording with the value
      // 0.001. 4M7 also ends in M once rewritten (4.7M) but has no m, so it gets the general
      // wording.
      const bool mega = meant.back() == 'M' && token.find('m') != std::string_view::npos;
      WarnOnce(lines, logs, place,
               "'" + std::string(token) + "' reads " + ValueText(value) +
                   (mega ? " (m is milli; what follows a scale letter is ignored); mega is M: write " + meant
                         : " (what follows the scale letter is ignored); write " + meant));
    }
    i = j;
  }
}

namespace {

// The end statement: "$" followed by E.
bool IsEndStatement(const std::string& text) {
  const int p = FirstPrintable(text);
  return p != 0 && text[p - 1] == '$' && UpperAt(text, p + 1) == 'E';
}

// A circuit-section line that no collector takes, or "" when one does.
std::string UntakenLine(const std::string& text) {
  const int p = FirstPrintable(text, kVisibleHi);
  if (p == 0) return "";
  const char first = text[p - 1];
  // X is missing from IsElementLetter's list, so it needs its own test to count as taken.
  if (first == '*' || IsElementLetter(first) || UpperAt(text, p) == 'X') return "";
  const std::string shown = "'" + TrimmedLine(text).substr(0, 40) + "'";
  if (first == '$') {
    const std::string letters = StatementLetters(text, 2);
    // INC may stand anywhere in the line: $INCLUDE passes, $IX is warned about.
    if (letters == "LI" || (letters.rfind("I", 0) == 0 && UpperCase(text).find("INC") != std::string::npos))
      return "";
    return shown + " before $END is skipped: task statements follow the end statement";
  }
  const char upper = UpperAt(text, p);
  if (upper == 'D' || upper == 'Q' || upper == 'J' || upper == 'M')
    return shown + " is skipped: no element has the letter " + std::string(1, upper) +
           " (diodes and transistors enter as their small-signal models of R, C and G elements)";
  return shown + " is skipped: no element has the letter '" + std::string(1, first) + "'";
}

}  // namespace

void WarnReadingRules(InputLines& lines, Logs& logs) {
  bool circuitSection = true;
  for (const StoredLine& line : lines.lineStore) {
    // Only the first end statement switches the section, and that line itself still goes to the
    // literal check.
    if (circuitSection && IsEndStatement(line.text)) {
      circuitSection = false;
    } else if (circuitSection) {
      // A skipped line's numbers are read by nothing: its own warning says all.
      const std::string untaken = UntakenLine(line.text);
      if (!untaken.empty()) {
        WarnOnce(lines, logs, PlaceOf(lines, line), untaken);
        continue;
      }
    }
    WarnLiteralsOfLine(lines, logs, line);
  }
}

}  // namespace zel
