#include "input/line_store.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <ios>
#include <istream>
#include <streambuf>

#include "input/places.h"
#include "input/scanner.h"
#include "input/statement.h"
#include "base/messages.h"

namespace zel {

namespace {

// The start of an offending line, as the status log shows it.
std::string ShownStart(const std::string& text) { return text.substr(0, kShownCharacters); }

// Reads one line of `buf` into `text`, without its LF; false at the end of
// the file. A line longer than limit + 1 characters (the CR of a CR LF line
// end fits in the one) is cut off there, the rest left unread.
bool ReadLine(std::streambuf& buf, std::string& text, std::size_t limit) {
  using Traits = std::char_traits<char>;
  text.clear();
  for (bool any = false;; any = true) {
    const Traits::int_type c = buf.sbumpc();
    if (Traits::eq_int_type(c, Traits::eof())) return any;
    if (Traits::to_char_type(c) == '\n') return true;
    text.push_back(Traits::to_char_type(c));
    if (text.size() > limit + 1) return true;
  }
}

}  // namespace

std::vector<std::string> ReadTextLines(std::istream& in, const DeckLimits& limits, TextBudget& budget,
                                       int readError, const std::string& name) {
  std::vector<std::string> result;
  std::streambuf* buf = in.rdbuf();
  std::string text;
  for (;;) {
    bool more = false;
    try {
      more = buf != nullptr && ReadLine(*buf, text, limits.lineLength);
    } catch (const std::ios_base::failure&) {  // the file cannot be read
      FatalError(readError);
    }
    if (!more) break;
    if (!text.empty() && text.back() == '\r') text.pop_back();
    const std::size_t stored = text.size() + 2;
    // At the file's line when the file is named, else at the line shown.
    const auto refuse = [&](const std::string& why) {
      if (!name.empty())
        FatalErrorAtPlace(3, SourcePlace{name, static_cast<int>(result.size()) + 1}, why, ShownStart(text));
      FatalErrorAtLine(3, ShownStart(text), why);
    };
    if (text.size() > limits.lineLength)
      refuse("a line longer than " + std::to_string(limits.lineLength) + " characters");
    if (budget.lines == 0 || stored > budget.characters)
      refuse("more than " + std::to_string(limits.lines) + " lines or " + std::to_string(limits.characters) +
             " characters in all");
    --budget.lines;
    budget.characters -= stored;
    result.push_back(text + "  ");
  }
  return result;
}

std::vector<std::string> ReadTextLines(std::istream& in, const DeckLimits& limits, const std::string& name) {
  TextBudget budget{limits.lines, limits.characters};
  return ReadTextLines(in, limits, budget, 2, name);
}

void ReadInputLines(InputLines& lines, std::istream& in, const std::string& inputName) {
  lines.files.push_back(SourceFile{inputName, -1, std::string()});
  TextBudget budget{lines.limits.lines, lines.limits.characters};
  int number = 0;
  for (std::string& text : ReadTextLines(in, lines.limits, budget, 1, inputName))
    lines.lineStore.push_back(StoredLine{std::move(text), 0, ++number});
}

namespace {

bool IsIncludeStatement(const std::string& text) {
  const int p = FirstPrintable(text, kVisibleHi);
  if (p == 0 || text[p - 1] != '$') return false;
  return UpperAt(text, p + 1) == 'I' && UpperCase(text).find("INC") != std::string::npos;
}

std::string IncludeFileName(const std::string& text) {
  Scanner sc;
  sc.SetLine(text);
  int p = sc.SkipTo('$', '$', 1);
  p = sc.SkipTo(kBlank, kBlank, p);
  p = sc.SkipTo(kPrintableLo, kVisibleHi, p);
  if (sc.error) return "NULL";
  const int q = sc.SkipTo(kBlank, kBlank, p);
  return sc.Text(p, q);
}

// True when `name` is the file of `origin` or of one of the files that
// included it.
bool IncludedAlready(const InputLines& lines, int origin, const std::string& name) {
  for (int f = origin; f >= 0; f = lines.files[f].parent) {
    std::error_code ec;
    if (std::filesystem::equivalent(lines.files[f].name, name, ec)) return true;
  }
  return false;
}

}  // namespace

void SpliceIncludes(InputLines& lines, Logs& logs) {
  // What the store holds; each included file may add what the limits leave.
  std::size_t storedLines = lines.lineStore.size(), storedCharacters = 0;
  for (const StoredLine& line : lines.lineStore) storedCharacters += line.text.size();
  auto it = lines.lineStore.begin();
  while (it != lines.lineStore.end()) {
    if (!IsIncludeStatement(it->text)) {
      ++it;
      continue;
    }
    const std::string name = IncludeFileName(it->text);
    const SourcePlace place = PlaceOf(lines, *it);
    if (name == "NULL") FatalErrorAtPlace(3, place, "an include statement needs a file name", it->text);
    // Every include statement replaced counts, so that a small tree of
    // files that include each other many times ends early.
    if (++lines.includesSpliced > lines.limits.includes)
      FatalErrorAtPlace(3, place, "more than " + std::to_string(lines.limits.includes) +
                                      " include statements to replace; an include tree this large is a mistake",
                        it->text);
    logs.PostInfo("READING DATA :" + name);
    const std::string located = LocateDeckFile(name, lines.lookup, logs);
    std::error_code ec;
    std::ifstream file;
    if (!std::filesystem::is_directory(located, ec)) file.open(located, std::ios::binary);
    if (!file.is_open()) FatalErrorAtPlace(2, place, "cannot open '" + name + "': " + FileOpenReason(located));
    if (IncludedAlready(lines, it->origin, located))
      FatalErrorAtPlace(3, place, "'" + name + "' includes itself (directly or through other files)", it->text);
    NoteFileRead(located, lines.lookup, logs);
    // The statement leaves the store, its file's lines come in.
    const std::size_t linesBefore = storedLines - 1, charactersBefore = storedCharacters - it->text.size();
    TextBudget budget{lines.limits.lines - std::min(linesBefore, lines.limits.lines),
                      lines.limits.characters - std::min(charactersBefore, lines.limits.characters)};
    const TextBudget full = budget;
    std::vector<std::string> included = ReadTextLines(file, lines.limits, budget, 2, name);
    storedLines = linesBefore + (full.lines - budget.lines);
    storedCharacters = charactersBefore + (full.characters - budget.characters);
    logs.PostInfo("CLOSING:" + name);
    file.clear();
    file.close();
    if (file.fail()) FatalError(5);

    const int origin = static_cast<int>(lines.files.size());
    lines.files.push_back(SourceFile{located, it->origin, name});
    const auto after = lines.lineStore.erase(it);
    auto first = after;
    int number = static_cast<int>(included.size());
    for (auto text = included.rbegin(); text != included.rend(); ++text)
      first = lines.lineStore.insert(first, StoredLine{std::move(*text), origin, number--});
    it = first;  // included files may include further files
  }
}

void ExpandSeparatedCommands(InputLines& lines, Logs& logs) {
  logs.PostInfo("EXPAND_SEPARATED_COMMANDS");
  auto it = lines.lineStore.begin();
  while (it != lines.lineStore.end()) {
    const int dollar = FirstPrintable(it->text);
    if (dollar == 0 || it->text[dollar - 1] != '$' || it->text.find(';', dollar - 1) == std::string::npos) {
      ++it;
      continue;
    }
    // Every piece is cut from the whole line at once, so that each holds its
    // own characters only: time and memory stay linear in the line.
    const std::string whole = std::move(it->text);
    const auto successor = std::next(it);
    auto current = it;
    std::size_t s = static_cast<std::size_t>(dollar - 1);  // the "$" of the current piece
    std::size_t e = whole.find(';', s);                    // its ";"
    for (;;) {
      current->text = whole.substr(s, e - s);
      // The remainder starts at the first character in "!".."z" after the
      // ";"; one at the very end of the line, or none, leaves a single blank.
      std::size_t p = e + 1;
      while (p < whole.size() && !(whole[p] >= kPrintableLo && whole[p] <= kPrintableHi)) ++p;
      if (lines.lineStore.size() >= lines.limits.lines)
        FatalErrorAtPlace(3, PlaceOf(lines, *current),
                          "the separated commands make more than " + std::to_string(lines.limits.lines) + " lines",
                          ShownStart(whole));
      const auto piece = lines.lineStore.insert(successor, StoredLine{std::string(), current->origin, current->line});
      const std::size_t nextDollar = p + 1 < whole.size() ? whole.find('$', p) : std::string::npos;
      const std::size_t nextSemi = nextDollar == std::string::npos ? nextDollar : whole.find(';', nextDollar);
      if (nextSemi == std::string::npos) {
        piece->text = p + 1 < whole.size() ? whole.substr(p) : std::string(" ");
        break;
      }
      s = nextDollar;
      e = nextSemi;
      current = piece;
    }
    it = successor;
  }
}

void CollectLists(InputLines& lines) {
  for (const StoredLine& line : lines.lineStore) {
    const int p = FirstPrintable(line.text);
    if (p != 0 && IsElementLetter(line.text[p - 1])) {
      lines.elementLines.push_back(line.text);
      lines.elementPlaces.push_back(PlaceOf(lines, line));
    }
  }
  for (const StoredLine& line : lines.lineStore)
    if (StatementLetters(line.text, 2) == "LI") lines.libraryStatements.push_back(line.text);
  for (const StoredLine& line : lines.lineStore) {
    const int p = FirstPrintable(line.text);
    if (p != 0 && UpperAt(line.text, p) == 'X') lines.callLines.push_back(line.text);
  }
}

std::string TakeDataFileName(const std::string& line, int from) {
  Scanner sc;
  sc.SetLine(line);
  const int p = sc.SkipTo(kPrintableLo, kVisibleHi, from);
  if (sc.error) return "NULL";
  const int q = sc.SkipTo(kBlank, kBlank, p);
  return sc.Text(p, q).substr(0, 250);
}

std::vector<std::string> ReadDataFile(InputLines& lines, Logs& logs, const std::string& name) {
  lines.dataFileName = name;
  logs.PostInfo("READING DATA :" + name);
  const std::string located = LocateDeckFile(name, lines.lookup, logs);
  std::error_code ec;
  std::ifstream file;
  if (!std::filesystem::is_directory(located, ec)) file.open(located, std::ios::binary);
  if (!file.is_open()) {
    lines.dataFileName = "NUL";
    FatalErrorAtPlace(2, SourcePlace{name, 0}, "cannot open the data file: " + FileOpenReason(located));
  }
  NoteFileRead(located, lines.lookup, logs);
  std::vector<std::string> result = ReadTextLines(file, lines.limits, name);
  logs.PostInfo("CLOSING:" + name);
  file.clear();
  file.close();
  if (file.fail()) FatalError(5);
  lines.dataFileName = "NUL";
  return result;
}

}  // namespace zel
