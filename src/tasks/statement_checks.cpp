#include "tasks/statement_checks.h"

#include <cctype>
#include <string_view>
#include <vector>

#include "input/places.h"
#include "input/statement.h"
#include "tasks/task_list.h"

namespace zel {

namespace {

// The spellings of the statements, by the letters the table reads. A word
// that begins with one of them, or with which one of them begins, is the
// statement's own; any other word with those letters is taken as it.
struct Spelling {
  const char* letters;    // the letters after "$" that the table reads
  const char* spellings;  // the statement's words, separated by "|"
};

constexpr Spelling kSpellings[] = {
    {"E", "END"},         {"I", "INC|INCLUDE"},   {"FO", "FORMAT"},  {"FR", "FREQ|FREQUENCY"},
    {"GR", "GR"},         {"GS", "GS"},           {"G", "GR|GS"},    {"HA", "HA"},
    {"H", "HA"},          {"LE", "LET"},          {"LI", "LIB"},     {"MA", "MAT"},
    {"MC", "MCAD"},       {"ME", "MEAS|MEASURE"}, {"MO", "MOD|MODEL"},    {"P", "PAR"},      {"RA", "RAW"},
    {"RU", "RUN"},        {"SEN", "SENS"},        {"TF", "TF"},      {"TN", "TN|TNAME"},
    {"TRA", "TRACE"},     {"TRI", "TRIM"},        {"TU", "TUN|TUNE"}, {"V", "VAR"},
    {"TO", "TOL|TOLERANCE"},
};

std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    std::size_t j = i;
    while (j < text.size() && text[j] != ' ' && text[j] != '\t') ++j;
    if (j > i) words.push_back(text.substr(i, j - i));
    i = j;
  }
  return words;
}

bool StartsWith(std::string_view text, std::string_view head) { return text.substr(0, head.size()) == head; }

// The statement's own spelling for the word, or "" when the word is one.
std::string TakenAs(const std::string& word) {
  for (const Spelling& s : kSpellings) {
    if (!StartsWith(word, s.letters)) continue;
    std::string_view rest = s.spellings;
    std::string first;
    while (!rest.empty()) {
      const std::size_t bar = rest.find('|');
      const std::string_view spelling = rest.substr(0, bar);
      if (first.empty()) first = std::string(spelling);
      if (StartsWith(word, spelling) || StartsWith(spelling, word)) return "";
      rest = bar == std::string_view::npos ? std::string_view() : rest.substr(bar + 1);
    }
    return first;
  }
  return "";
}

// The statement word: the letters after "$", upper-cased.
std::string StatementWord(const std::string& text, int dollar) {
  std::string word;
  for (int p = dollar + 1; p <= static_cast<int>(text.size()); ++p) {
    const char c = UpperAt(text, p);
    if (c < 'A' || c > 'Z') break;
    word += c;
  }
  return word;
}

bool IsWhole(const std::string& word) {
  return !word.empty() && word.find_first_not_of("0123456789") == std::string::npos;
}

// The words after those a LOG or LIN list reads; `first` is the index of
// the list's first number.
void WarnListTail(InputLines& lines, Logs& logs, const SourcePlace& place, const std::vector<std::string>& words,
                  const std::string& upper, std::size_t first) {
  std::size_t count = 0;
  const char* form = nullptr;
  if (upper.find("LOG") != std::string::npos) {
    count = 2, form = "LOG reads a start and a stop (nine points a decade)";
  } else if (upper.find("LIN") != std::string::npos) {
    count = 3, form = "LIN reads a start, a stop and a step";
  } else {
    return;
  }
  if (words.size() > first + count)
    WarnOnce(lines, logs, place, "'" + words[first + count] + "' is not read: " + form);
}

// $GS trim gen tolerance M and $HA N u+ u-: the counts are whole numbers.
void WarnCounts(InputLines& lines, Logs& logs, const SourcePlace& place, const std::vector<std::string>& words,
                std::size_t first, std::size_t count, const char* what) {
  for (std::size_t i = first; i < first + count && i < words.size(); ++i) {
    if (IsWhole(words[i])) continue;
    if (!words[i].empty() && std::isdigit(static_cast<unsigned char>(words[i][0]))) {
      std::size_t n = 0;
      while (n < words[i].size() && std::isdigit(static_cast<unsigned char>(words[i][n]))) ++n;
      WarnOnce(lines, logs, place,
               "'" + words[i] + "' is read as " + words[i].substr(0, n) + ": " + what + " are whole numbers");
    }
    return;
  }
  if (words.size() > first + count)
    WarnOnce(lines, logs, place, "'" + words[first + count] + "' is not read: the command ends before it");
}

}  // namespace

void WarnTaskStatements(InputLines& lines, Logs& logs) {
  auto line = lines.lineStore.cbegin();
  for (; line != lines.lineStore.cend(); ++line) {
    const int p = FirstPrintable(line->text);
    if (p != 0 && line->text[p - 1] == '$' && UpperAt(line->text, p + 1) == 'E') {
      ++line;
      break;
    }
  }
  const StoredLine* harmonic = nullptr;  // the task's $HA line
  bool converter = false;                // the task has $GR or $GS
  const StoredLine* tolerance = nullptr; // the task's first $TOL line
  bool tf = false;                       // the task has $TF
  auto closeTask = [&]() {
    if (harmonic != nullptr && !converter)
      WarnOnce(lines, logs, PlaceOf(lines, *harmonic),
               "$HA has no converter in its task ($GR or $GS): the distortion analysis is not made");
    if (tolerance != nullptr && (!tf || converter))
      WarnOnce(lines, logs, PlaceOf(lines, *tolerance),
               "$TOL needs a $TF in its task (and no converter): no tolerances are computed");
    harmonic = nullptr;
    converter = false;
    tolerance = nullptr;
    tf = false;
  };
  for (; line != lines.lineStore.cend(); ++line) {
    const std::string& text = line->text;
    const int p = FirstPrintable(text, kVisibleHi);
    if (p == 0 || text[p - 1] != '$') continue;
    const SourcePlace place = PlaceOf(lines, *line);
    const std::string word = StatementWord(text, p);
    const StatementClass kind = ClassifyStatement(text, p);
    if (kind == StatementClass::kIgnored) {
      WarnOnce(lines, logs, place, "'$" + word + "' is no statement: the line is skipped");
      continue;
    }
    if (word.rfind("D", 0) != 0) {
      const std::string taken = TakenAs(word);
      if (!taken.empty())
        WarnOnce(lines, logs, place, "'$" + word + "' is taken as $" + taken + " (by its first letters)");
    }
    const std::vector<std::string> words = Words(text);
    const std::string upper = UpperCase(text);
    const std::string letters = StatementLetters(text, 2);
    // A second command on the line without the ";" that would separate it.
    if (letters != "TN")
      for (std::size_t i = 1; i < words.size(); ++i)
        if (words[i].size() > 1 && words[i][0] == '$' && std::isalpha(static_cast<unsigned char>(words[i][1]))) {
          WarnOnce(lines, logs, place,
                   "'" + words[i] + "' is not read: commands on one line are separated by ';' (write '; " + words[i] +
                       "')");
          break;
        }
    if (letters == "FR") WarnListTail(lines, logs, place, words, upper, 2);
    if (letters[0] == 'V' || letters[0] == 'P') WarnListTail(lines, logs, place, words, upper, 3);
    if (letters == "GS") WarnCounts(lines, logs, place, words, 4, 1, "iteration limits");
    if (letters[0] == 'G') converter = true;
    if (letters == "TF" && tf)
      WarnOnce(lines, logs, place,
               "a second $TF in the task is not computed: a task computes its first $TF (write a task for each "
               "transfer function, or use probes)");
    if (letters == "TF") tf = true;
    if (letters == "TO" && tolerance == nullptr) tolerance = &*line;
    if (letters == "HA") {
      WarnCounts(lines, logs, place, words, 1, 3, "harmonic counts and node numbers");
      harmonic = &*line;
    }
    if (kind == StatementClass::kRun) closeTask();
  }
  closeTask();
}

}  // namespace zel
