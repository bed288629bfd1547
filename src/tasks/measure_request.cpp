/*
 * Turns a task's $MEAS command line into a MeasureRequest. ReadMeasureCommand picks the command
 * out of the task's lines and hands it to ParseMeasureCommand, which splits it into words and
 * walks them once from left to right, each keyword taking its value from the word after it.
 * Settings that no word mentions keep the defaults of MeasureRequest. A word that cannot be used
 * ends in Refuse, so a request is returned only when the whole line was understood.
 */
#include "tasks/measure_request.h"

#include <cmath>
#include <vector>

#include "base/number_format.h"
#include "input/scanner.h"
#include "input/statement.h"

namespace zel {

namespace {

// Logs the reason first, because the fatal error that follows carries just the number 3 and the
// line. Callers rely on it not returning: they use the converted value right after their check.
[[noreturn]] void Refuse(Logs& logs, const SourcePlace& place, const std::string& line, const std::string& why) {
  logs.LocatedError(place, "$MEAS: " + why);
  FatalErrorAtLine(3, line);
}

// The words after the statement word, up to a "!" comment.
std::vector<std::string> ArgumentWords(const std::string& line) {
  std::vector<std::string> words;
  const int p = FirstPrintable(line, kVisibleHi);
  std::size_t i = static_cast<std::size_t>(p);  // just after the "$"
  while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    // A "!" starts a comment only at the beginning of a word: `-6 !x` gives one word `-6`, while
    // `-6!x` stays a single word.
    if (i >= line.size() || line[i] == '!') break;
    std::size_t j = i;
    while (j < line.size() && line[j] != ' ' && line[j] != '\t') ++j;
    // A word is never empty, as line[i] is not blank here; ParseMeasureCommand needs this to read
    // word[0].
    words.push_back(line.substr(i, j - i));
    i = j;
  }
  return words;
}

// A level in dB: a finite number.
bool ReadLevel(const std::string& word, double& db) {
  // The limit is inclusive on both sides: 1000 and -1000 pass, 1001 does not.
  return ConvertReal(word, db) && std::isfinite(db) && std::fabs(db) <= 1000.0;
}

}  // namespace

bool IsMeasureLine(const std::string& line) { return StatementLetters(line, 2) == "ME"; }

MeasureRequest ParseMeasureCommand(const std::string& line, Logs& logs, const SourcePlace& place) {
  MeasureRequest request;
  request.line = line;
  const std::vector<std::string> words = ArgumentWords(line);
  // The number after a keyword, or the located error naming what was expected.
  auto numberAfter = [&](std::size_t& i, const char* expected) {
    if (i + 1 >= words.size()) Refuse(logs, place, line, "`" + words[i] + "` needs " + expected + " after it");
    // `i` is the caller's loop index, so the value is consumed here and not read again as a word
    // of its own.
    ++i;
    return words[i];
  };
  auto setLevel = [&](bool relative, const std::string& word) {
    double db = 0.0;
    if (!ReadLevel(word, db))
      Refuse(logs, place, line, "`" + word + "` is no level: write a number of dB, as in `$MEAS -6` or `$MEAS ABS 0`");
    // A later level replaces an earlier one: `ABS 0 -6` ends as relative, -6 dB.
    request.relative = relative;
    request.halfPower = false;
    request.levelDb = db;
  };
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string word = UpperCase(words[i]);
    if (word == "ABS" || word == "REL") {
      const std::string value = numberAfter(i, "a level in dB");
      setLevel(word == "REL", value);
    } else if (word == "TOL") {
      const std::string value = numberAfter(i, "a relative tolerance");
      double tol = 0.0;
      // Written as a negated range so that a NaN, which fails every comparison, is refused too.
      if (!ConvertReal(value, tol) || !(tol >= kMinMeasureTolerance && tol <= kMaxMeasureTolerance))
        Refuse(logs, place, line,
               "`" + value + "` is no tolerance: write a relative tolerance from 1e-14 to 1e-3, as in `TOL 1e-12`");
      request.tolerance = tol;
    } else if (word == "NODELAY") {
      request.groupDelay = false;
    } else if (word == "AT") {
      const std::string value = numberAfter(i, "a value");
      Scanner scan;
      scan.SetLine(value);
      scan.ReadReal();
      // The number must fill the whole word, counted from 1: for the five characters of `9.09k`
      // the scan has to start at 1 and end at 6 or beyond.
      if (scan.error || scan.start != 1 || scan.end <= static_cast<int>(value.size()) || !std::isfinite(scan.real))
        Refuse(logs, place, line,
               "`" + value + "` is no value for AT: write the resistance, admittance or trim value with which the "
               "converter is to oscillate, as in `AT 9.09k`");
      request.at = scan.real;
    } else if (IsNumberStart(word[0])) {
      // A bare number means the same as REL with that number.
      setLevel(true, words[i]);
    } else {
      Refuse(logs, place, line,
             "`" + words[i] +
                 "` is not understood: expected a level in dB, ABS level, REL level, TOL tolerance, NODELAY or AT value");
    }
  }
  return request;
}

std::optional<MeasureRequest> ReadMeasureCommand(const Task& task, Logs& logs, const PlaceOfLine& placeOf) {
  std::optional<MeasureRequest> request;
  for (const std::string& line : task.commands) {
    if (!IsMeasureLine(line)) continue;
    const SourcePlace place = placeOf ? placeOf(line) : SourcePlace{};
    if (request) {
      // The extra command is skipped before parsing, so even a malformed one gives just this
      // warning.
      logs.Warning(place, "a second $MEAS command in task " + std::to_string(task.number) +
                              " is not read: a task measures with its first");
      continue;
    }
    request = ParseMeasureCommand(line, logs, place);
  }
  return request;
}

}  // namespace zel
