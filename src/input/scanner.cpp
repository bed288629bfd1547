/*
 * Turns a line of text into tokens, numbers and names by moving two 1-based cursors over it.
 * SkipTo is the base of the reading methods: it searches by character code and raises the sticky
 * error flag when nothing matches. ReadReal and ReadInt resume at `end`, so successive calls walk
 * along the line, and a caller that wants to go on after a failure must clear the flag first.
 * ConvertReal decides what a literal is, both for ReadReal and for LooksLikeOtherNotation, which
 * share the scale letters too.
 */
#include "input/scanner.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace zel {

bool IsElementLetter(char c) {
  switch (std::toupper(static_cast<unsigned char>(c))) {
    case 'A': case 'B': case 'C': case 'E': case 'F': case 'G': case 'H': case 'I': case 'K':
    case 'L': case 'N': case 'P': case 'R': case 'T': case 'V': case 'Y': case 'Z':
      return true;
    default:
      return false;
  }
}

bool IsNumberStart(char c) {
  return c == '+' || c == '-' || c == '.' || (c >= '0' && c <= '9');
}

// `value` is written only on success, so a caller's default survives a refused token.
bool ConvertReal(std::string_view token, double& value) {
  // Validate the literal's shape first: strtod would also take hex, "inf",
  // "nan" and leading blanks, which are no literals of the input language.
  std::size_t i = 0;
  const std::size_t n = token.size();
  if (i < n && (token[i] == '+' || token[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < n && std::isdigit(static_cast<unsigned char>(token[i]))) ++i, ++digits;
  if (i < n && token[i] == '.') {
    ++i;
    while (i < n && std::isdigit(static_cast<unsigned char>(token[i]))) ++i, ++digits;
  }
  // A lone sign or point has no digit and is refused, while "5." and ".5" pass.
  if (digits == 0) return false;
  if (i < n && (token[i] == 'e' || token[i] == 'E')) {
    ++i;
    if (i < n && (token[i] == '+' || token[i] == '-')) ++i;
    std::size_t expDigits = 0;
    while (i < n && std::isdigit(static_cast<unsigned char>(token[i]))) ++i, ++expDigits;
    if (expDigits == 0) return false;
  }
  if (i != n) return false;
  // Correctly rounded either way; strtod for what from_chars leaves (a
  // leading "+", and magnitudes beyond the range, which strtod rounds to 0
  // or infinity).
  const std::size_t sign = token[0] == '+' ? 1 : 0;
  double converted = 0.0;
  const std::from_chars_result r = std::from_chars(token.data() + sign, token.data() + n, converted);
  // strtod needs a terminated string, which a view does not promise, hence the copy. 1e-400 is
  // accepted as 0, and 1e400 becomes infinity and is refused below.
  if (r.ec != std::errc() || r.ptr != token.data() + n) converted = std::strtod(std::string(token).c_str(), nullptr);
  if (std::isinf(converted)) return false;  // beyond the range of a double
  value = converted;
  return true;
}

void Scanner::ResetLine() {
  line = " ";
  start = 1;
  end = 1;
}

void Scanner::SetLine(const std::string& text) {
  line = text;
  start = 1;
  end = 1;
}

// Positions outside the line are clamped, and an empty or reversed range gives an empty view, so
// callers may pass the position SkipTo returns on failure.
std::string_view Scanner::View(int first, int last) const {
  first = std::max(first, 1);
  last = std::min(last, Length() + 1);
  if (last <= first) return std::string_view();
  return std::string_view(line).substr(static_cast<std::size_t>(first - 1), static_cast<std::size_t>(last - first));
}

std::string Scanner::Text(int first, int last) const {
  first = std::max(first, 1);
  last = std::min(last, Length() + 1);
  if (last <= first) return std::string();
  return line.substr(static_cast<std::size_t>(first - 1), static_cast<std::size_t>(last - first));
}

std::string Scanner::Rest(int first) const { return Text(first, Length() + 1); }

int Scanner::SkipTo(int lo, int hi, int p) {
  const int from = std::max(p, 1);
  for (int q = from; q <= Length(); ++q) {
    // Without the unsigned cast, bytes above 127 could turn negative instead of keeping their
    // code.
    const int c = static_cast<unsigned char>(line[q - 1]);
    if (c >= lo && c <= hi) return q;
  }
  error = true;
  // The returned position lies past the line, so a token cut up to it runs to the line's last
  // character.
  return std::max(p, Length() + 1);
}

namespace {

// Case matters: m is 1e-3 and M is 1e6; only k is taken in both cases.
bool ScaleFactor(char letter, double& factor) {
  switch (letter) {
    case 'f': factor = 1e-15; return true;
    case 'p': factor = 1e-12; return true;
    case 'n': factor = 1e-9; return true;
    case 'u': factor = 1e-6; return true;
    case 'm': factor = 1e-3; return true;
    case 'k': case 'K': factor = 1e3; return true;
    case 'M': factor = 1e6; return true;
    case 'G': factor = 1e9; return true;
    case 'T': factor = 1e12; return true;
    default: return false;
  }
}

}  // namespace

void Scanner::ReadReal() {
  start = SkipTo(43, 57, end);  // "+", ",", "-", ".", "/" or a digit
  if (error) return;
  end = SkipTo(9, 32, start);
  // Finding no blank only means that the token ends with the line, so this is no failure.
  error = false;
  double value = 0.0;
  if (ConvertReal(View(start, end), value)) {
    real = value;
    return;
  }
  // The letter may belong to a later word, but then the text before it contains a blank and
  // ConvertReal refuses it. For 4k7 the text is "4" and the result 4000; the 7 is ignored.
  const int k = SkipTo(65, 122, start);
  if (error || !ConvertReal(View(start, k), value)) {
    error = true;
    return;
  }
  double factor = 1.0;
  // An unknown letter is an error, yet `real` keeps the number before it: 5x leaves 5. The e of an
  // exponent ends up here as well, so 1e3k is an error that leaves 1.
  if (!ScaleFactor(At(k), factor)) {
    real = value;
    error = true;
    return;
  }
  // Like a literal beyond the range of a double, a scaled one is no number.
  if (!std::isfinite(value * factor)) {
    error = true;
    return;
  }
  real = value * factor;
}

bool LooksLikeOtherNotation(std::string_view token, double& value, std::string& meant) {
  if (token.empty() || !IsNumberStart(token[0])) return false;
  double whole = 0.0;
  if (ConvertReal(token, whole)) return false;
  std::size_t k = 0;
  while (k < token.size() && !(token[k] >= 65 && token[k] <= 122)) ++k;
  double number = 0.0, factor = 1.0;
  // The length test comes first because it guards token[k]. It also drops plain scaled literals
  // such as 4k, where nothing follows the letter.
  if (k + 1 >= token.size() || !ConvertReal(token.substr(0, k), number) || !ScaleFactor(token[k], factor))
    return false;
  const std::string_view head = token.substr(0, k);
  const std::string_view rest = token.substr(k + 1);
  const bool plainHead = head.find_first_of(".eE") == std::string_view::npos;
  const bool digits = rest.find_first_not_of("0123456789") == std::string_view::npos;
  // 4k7 becomes 4.7k, while `value` is still the 4000 that ReadReal gives. A head with a point of
  // its own, as in 4.7k5, cannot take a second one and is not reported.
  if (digits && plainHead) {
    meant = std::string(head) + "." + std::string(rest) + token[k];
  } else if (token[k] == 'm' && rest.size() >= 2 && (rest[0] == 'e' || rest[0] == 'E') &&
             (rest[1] == 'g' || rest[1] == 'G')) {
    // Only a small m gets here: 1MEG already reads as mega, so it needs no warning.
    meant = std::string(head) + "M";
  } else {
    return false;
  }
  value = number * factor;
  return std::isfinite(value);
}

void Scanner::ReadInt() {
  integer = 0;
  start = SkipTo(33, 122, end);
  if (error) return;
  const char first = At(start);
  if (first < '0' || first > '9') {
    error = true;
    return;
  }
  // Codes 13 to 47 include the comma, point and signs as well as the blank, so 12.5 gives the
  // integer 12 and leaves `end` at the point.
  end = SkipTo(13, 47, start);
  const std::string token = Text(start, end);
  long long value = 0;
  for (char c : token) {
    if (c < '0' || c > '9') {
      error = true;
      return;
    }
    value = value * 10 + (c - '0');
    // Testing after each digit keeps `value` small enough for the next multiplication however long
    // the token is. 2147483647 is the largest integer accepted.
    if (value > INT32_MAX) {
      error = true;
      return;
    }
  }
  integer = static_cast<std::int32_t>(value);
}

void Scanner::TakeName(int first, int last) {
  if (error) {
    name = "        ";
    return;
  }
  // `last` is the position of the name's final character, whereas Text stops before its second
  // argument.
  name = CutName(Text(first, last + 1));
}

std::string CutName(const std::string& text) { return text.substr(0, std::min<std::size_t>(text.size(), 32)); }

std::string UpperCase(const std::string& text) {
  std::string up = text;
  for (char& c : up) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return up;
}

}  // namespace zel
