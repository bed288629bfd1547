// Numbers and brace expressions of SPICE netlists.
//
// A SPICE number is a decimal literal followed by an optional scale suffix
// and any letters after it (units), compared without regard to case:
//   f 1e-15  p 1e-12  n 1e-9  u 1e-6  m 1e-3  k 1e3  meg 1e6  g 1e9  t 1e12
//   mil 25.4e-6
// so 10nF is 1e-8, 1meg 1e6, 1Mohm 1e-3 (m is milli), and 2k2 reads 2e3 (the
// characters after the suffix are ignored, as ngspice reads them).
//
// Expressions (in .param lines and between braces or apostrophes) know
// + - * / ^ (also **), unary signs, parentheses, numbers as above, parameter
// names, the constant pi and the functions sqrt exp log ln log10 abs sin cos
// tan atan pow min max.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace zel::spice {

// The value of a whole word as a SPICE number; nothing when the word is not
// one (a name, an empty word, a number followed directly by other
// characters than letters).
std::optional<double> ParseSpiceNumber(std::string_view word);

// Looks a (lower-case) parameter name up; nothing when it is unknown.
using ParameterLookup = std::function<std::optional<double>(const std::string&)>;

// The value of `text` (lower case, without its braces); on failure nothing,
// and `why` tells the cause ("unknown parameter 'rx'", "division by zero").
std::optional<double> EvaluateExpression(std::string_view text, const ParameterLookup& lookup, std::string& why);

}  // namespace zel::spice
