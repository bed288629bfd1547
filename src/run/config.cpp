/*
 * Reads settings from a text file and derives the output name from the input name. ApplyConfigLine
 * picks the setting by the first key found in the line and hands the line to a small reader for
 * that kind of value. A reader that finds no value leaves the setting alone, so what the Config
 * held before stays in force, and a later line overrides an earlier one.
 */
#include "run/config.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>


namespace zel {

namespace {

// Counts blanks and all control characters. The cast keeps bytes above 127 from being negative,
// and so trimmed, where char is signed.
bool IsTrimmed(char c) { return static_cast<unsigned char>(c) <= 32; }

std::string Trim(const std::string& text) {
  std::size_t first = 0, last = text.size();
  while (first < last && IsTrimmed(text[first])) ++first;
  while (last > first && IsTrimmed(text[last - 1])) --last;
  return text.substr(first, last - first);
}

// Takes four characters from the first dot, the dot included: "OUT .output" gives ".out". Without
// a dot the value stays.
void ReadExtension(const std::string& line, std::string& value) {
  const auto dot = line.find('.');
  if (dot != std::string::npos) value = line.substr(dot, 4);
}

void ReadQuoted(const std::string& line, std::string& value) {
  const auto quote = line.find('\'');
  if (quote == std::string::npos) return;
  // Everything from the first quote on, less its first and last character: "SPICE 'a b'" gives a
  // b. Blanks after the closing quote must go first, or one of them would count as the last
  // character. A lone quote gives an empty value.
  const std::string text = Trim(line.substr(quote));
  value = text.size() >= 2 ? text.substr(1, text.size() - 2) : std::string();
  if (value.size() > 250) value.resize(250);
}

// A value that is not a decimal integer keeps the setting as it was.
void ReadNumber(const std::string& line, int& value) {
  // The value starts at the first blank, so the key has to begin the line: " TICK 5" would yield
  // "TICK 5", which is no number.
  const auto blank = line.find(' ');
  if (blank == std::string::npos) return;
  const std::string text = Trim(line.substr(blank));
  if (text.empty()) return;
  char* end = nullptr;
  // strtol sets errno on overflow but never clears it, so an old error would otherwise reject a
  // good number.
  errno = 0;
  const long number = std::strtol(text.c_str(), &end, 10);
  // The test of *end rejects text such as "12x"; the int limits matter where long is wider than
  // int.
  if (errno != 0 || *end != '\0' || number < INT_MIN || number > INT_MAX) return;
  value = static_cast<int>(number);
}

// PLOT: after the first blank, 0 (off), 1 or SVG, PNG (either case).
void ReadPlotFormat(const std::string& line, PlotSetting& value) {
  const auto blank = line.find(' ');
  if (blank == std::string::npos) return;
  std::string text = Trim(line.substr(blank));
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (text == "0") value = PlotSetting::kOff;
  if (text == "1" || text == "SVG") value = PlotSetting::kSvg;
  if (text == "PNG") value = PlotSetting::kPng;
}

}  // namespace

void ApplyConfigLine(Config& config, const std::string& line) {
  // Keys are case-sensitive and match anywhere in the line, so the order of the tests decides: a
  // line holding both IN and OUT sets inExt. A new key that contains an earlier one has to be
  // tested before it.
  auto has = [&line](const char* key) { return line.find(key) != std::string::npos; };
  if (has("IN")) {
    ReadExtension(line, config.inExt);
  } else if (has("OUT")) {
    ReadExtension(line, config.outExt);
  } else if (has("LIBPATH")) {
    ReadQuoted(line, config.libPath);
  } else if (has("SPICE")) {
    ReadQuoted(line, config.spice);
  } else if (has("NUTMEG")) {
    ReadExtension(line, config.nutmegExt);
  } else if (has("MCADEXE")) {
    ReadQuoted(line, config.mcadExe);
  } else if (has("MCADEXT")) {
    ReadExtension(line, config.mcadExt);
  } else if (has("TICK")) {
    // A copy is read first, so that a number out of range is dropped and not clamped.
    int tick = config.tick;
    ReadNumber(line, tick);
    if (tick >= kMinTick && tick <= kMaxTick) config.tick = tick;
  } else if (has("GUI")) {
    // Any number other than 0 turns it on; unreadable text keeps the present state.
    int gui = config.gui ? 1 : 0;
    ReadNumber(line, gui);
    config.gui = gui != 0;
  } else if (has("MCADDIR")) {
    ReadQuoted(line, config.mcadDir);
  } else if (has("RAWDIR")) {
    ReadQuoted(line, config.rawDir);
  } else if (has("PLOT")) {
    ReadPlotFormat(line, config.plot);
  }
}

bool ReadConfigFile(Config& config, const std::string& path) {
  // Binary mode passes line ends through unchanged on every platform; the "\r" of a CRLF file is
  // removed below.
  std::ifstream file(path, std::ios::binary);
  if (!file.is_open()) return false;
  std::string line;
  while (std::getline(file, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    ApplyConfigLine(config, line);
  }
  return true;
}

std::string NameUpToFirstDot(const std::string& name) {
  // Leading "./" and "../" components name directories relative to the
  // current one; their dots are not the extension's.
  std::size_t from = 0;
  // Each step moves past a full match only, so `from` never exceeds the length, beyond which
  // compare would throw. For "../filter.v2.cir" it stops at 3, the dot found is the one after
  // "filter", and the result is "../filter".
  for (;;) {
    if (name.compare(from, 2, "./") == 0) {
      from += 2;
    } else if (name.compare(from, 3, "../") == 0) {
      from += 3;
    } else {
      break;
    }
  }
  const auto dot = name.find('.', from);
  return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string DeriveOutputName(const std::string& inputName, const std::string& outExt) {
  // The limit of 250 characters counts the extension too.
  return (NameUpToFirstDot(inputName) + outExt).substr(0, 250);
}

}  // namespace zel
