#include "spice/spice_values.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <vector>

namespace zel::spice {

namespace {

bool IsLetter(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }
bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// The scale suffixes, longest first where one begins another.
struct Suffix {
  const char* text;
  double factor;
};
constexpr Suffix kSuffixes[] = {
    {"meg", 1e6}, {"mil", 25.4e-6}, {"f", 1e-15}, {"p", 1e-12}, {"n", 1e-9}, {"u", 1e-6},
    {"m", 1e-3},  {"k", 1e3},       {"g", 1e9},   {"t", 1e12},
};

// Reads a number at `pos` (digits, point, exponent, then suffix and unit
// letters); advances `pos`. Nothing when no digit is there.
std::optional<double> ReadNumber(std::string_view s, std::size_t& pos) {
  std::size_t p = pos;
  if (p < s.size() && (s[p] == '+' || s[p] == '-')) ++p;
  bool digits = false;
  while (p < s.size() && IsDigit(s[p])) ++p, digits = true;
  if (p < s.size() && s[p] == '.') {
    ++p;
    while (p < s.size() && IsDigit(s[p])) ++p, digits = true;
  }
  if (!digits) return std::nullopt;
  // An exponent needs a digit after its sign; "1e" is no exponent.
  if (p < s.size() && (s[p] == 'e' || s[p] == 'E')) {
    std::size_t q = p + 1;
    if (q < s.size() && (s[q] == '+' || s[q] == '-')) ++q;
    if (q < s.size() && IsDigit(s[q])) {
      p = q;
      while (p < s.size() && IsDigit(s[p])) ++p;
    }
  }
  double value = 0;
  const char* first = s.data() + pos;
  if (*first == '+') ++first;
  const auto result = std::from_chars(first, s.data() + p, value);
  if (result.ec != std::errc() || result.ptr != s.data() + p) return std::nullopt;
  std::size_t end = p;
  while (end < s.size() && IsLetter(s[end])) ++end;
  std::string letters(s.substr(p, end - p));
  for (char& c : letters) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const Suffix& suffix : kSuffixes) {
    if (letters.rfind(suffix.text, 0) == 0) {
      value *= suffix.factor;
      break;
    }
  }
  pos = end;
  return value;
}

// Recursive descent over one expression.
class ExpressionParser {
 public:
  ExpressionParser(std::string_view text, const ParameterLookup& lookup, std::string& why)
      : s_(text), lookup_(lookup), why_(why) {}

  std::optional<double> Parse() {
    auto v = Sum();
    Skip();
    if (v && pos_ != s_.size()) return Fail("unexpected '" + std::string(1, s_[pos_]) + "'");
    return v;
  }

 private:
  std::optional<double> Fail(const std::string& why) {
    if (why_.empty()) why_ = why;
    return std::nullopt;
  }
  void Skip() {
    while (pos_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[pos_]))) ++pos_;
  }
  bool Take(char c) {
    Skip();
    if (pos_ < s_.size() && s_[pos_] == c) return ++pos_, true;
    return false;
  }

  std::optional<double> Sum() {
    auto v = Product();
    while (v) {
      if (Take('+')) {
        auto r = Product();
        if (!r) return r;
        *v += *r;
      } else if (Take('-')) {
        auto r = Product();
        if (!r) return r;
        *v -= *r;
      } else {
        break;
      }
    }
    return v;
  }

  std::optional<double> Product() {
    auto v = Power();
    while (v) {
      Skip();
      if (pos_ + 1 < s_.size() && s_[pos_] == '*' && s_[pos_ + 1] == '*') break;  // a power
      if (Take('*')) {
        auto r = Power();
        if (!r) return r;
        *v *= *r;
      } else if (Take('/')) {
        auto r = Power();
        if (!r) return r;
        if (*r == 0) return Fail("division by zero");
        *v /= *r;
      } else {
        break;
      }
    }
    return v;
  }

  std::optional<double> Power() {
    auto base = Unary();
    if (!base) return base;
    Skip();
    bool power = false;
    if (pos_ < s_.size() && s_[pos_] == '^') pos_ += 1, power = true;
    else if (pos_ + 1 < s_.size() && s_[pos_] == '*' && s_[pos_ + 1] == '*') pos_ += 2, power = true;
    if (!power) return base;
    auto exponent = Power();  // right-associative
    if (!exponent) return exponent;
    return std::pow(*base, *exponent);
  }

  // Nesting of parentheses, signs and powers, so that a hostile line
  // cannot exhaust the stack.
  static constexpr int kMaxDepth = 200;
  struct Nest {
    explicit Nest(int& depth) : depth_(depth) { ++depth_; }
    ~Nest() { --depth_; }
    int& depth_;
  };

  std::optional<double> Unary() {
    const Nest nest(depth_);
    if (depth_ > kMaxDepth) return Fail("expression nested too deeply");
    if (Take('-')) {
      auto v = Unary();
      if (v) *v = -*v;
      return v;
    }
    if (Take('+')) return Unary();
    return Primary();
  }

  std::optional<double> Primary() {
    Skip();
    if (pos_ >= s_.size()) return Fail("expression ends too early");
    if (Take('(')) {
      auto v = Sum();
      if (!v) return v;
      if (!Take(')')) return Fail("missing ')'");
      return v;
    }
    const char c = s_[pos_];
    if (IsDigit(c) || c == '.') {
      auto v = ReadNumber(s_, pos_);
      if (!v) return Fail("bad number");
      return v;
    }
    if (IsLetter(c) || c == '_') {
      std::size_t end = pos_;
      while (end < s_.size() && (IsLetter(s_[end]) || IsDigit(s_[end]) || s_[end] == '_' || s_[end] == '.')) ++end;
      const std::string name(s_.substr(pos_, end - pos_));
      pos_ = end;
      if (Take('(')) return Call(name);
      if (auto v = lookup_(name)) return v;
      if (name == "pi") return 3.14159265358979323846;
      return Fail("unknown parameter '" + name + "'");
    }
    return Fail("unexpected '" + std::string(1, c) + "'");
  }

  std::optional<double> Call(const std::string& name) {
    std::vector<double> args;
    if (!Take(')')) {
      do {
        auto v = Sum();
        if (!v) return v;
        args.push_back(*v);
      } while (Take(','));
      if (!Take(')')) return Fail("missing ')'");
    }
    struct Function {
      const char* name;
      std::size_t arity;
      double (*apply)(const std::vector<double>&);
    };
    static constexpr Function kFunctions[] = {
        {"sqrt", 1, [](const std::vector<double>& a) { return std::sqrt(a[0]); }},
        {"exp", 1, [](const std::vector<double>& a) { return std::exp(a[0]); }},
        {"log", 1, [](const std::vector<double>& a) { return std::log(a[0]); }},
        {"ln", 1, [](const std::vector<double>& a) { return std::log(a[0]); }},
        {"log10", 1, [](const std::vector<double>& a) { return std::log10(a[0]); }},
        {"abs", 1, [](const std::vector<double>& a) { return std::fabs(a[0]); }},
        {"sin", 1, [](const std::vector<double>& a) { return std::sin(a[0]); }},
        {"cos", 1, [](const std::vector<double>& a) { return std::cos(a[0]); }},
        {"tan", 1, [](const std::vector<double>& a) { return std::tan(a[0]); }},
        {"atan", 1, [](const std::vector<double>& a) { return std::atan(a[0]); }},
        {"pow", 2, [](const std::vector<double>& a) { return std::pow(a[0], a[1]); }},
        {"min", 2, [](const std::vector<double>& a) { return std::fmin(a[0], a[1]); }},
        {"max", 2, [](const std::vector<double>& a) { return std::fmax(a[0], a[1]); }},
    };
    for (const Function& f : kFunctions) {
      if (name != f.name) continue;
      if (args.size() != f.arity) return Fail("wrong number of arguments to " + name);
      return f.apply(args);
    }
    return Fail("unknown function '" + name + "'");
  }

  std::string_view s_;
  std::size_t pos_ = 0;
  int depth_ = 0;
  const ParameterLookup& lookup_;
  std::string& why_;
};

}  // namespace

std::optional<double> ParseSpiceNumber(std::string_view word) {
  std::size_t pos = 0;
  auto v = ReadNumber(word, pos);
  if (!v) return std::nullopt;
  // After a suffix or unit the rest of the word is ignored, as ngspice
  // does: 2k2 is 2k.
  if (pos != word.size() && !(pos > 0 && IsLetter(word[pos - 1]))) return std::nullopt;
  return v;
}

std::optional<double> EvaluateExpression(std::string_view text, const ParameterLookup& lookup, std::string& why) {
  why.clear();
  auto v = ExpressionParser(text, lookup, why).Parse();
  if (v && !std::isfinite(*v)) {
    why = "the value is no finite number";
    return std::nullopt;
  }
  return v;
}

}  // namespace zel::spice
