#include "input/line_store.h"

#include <filesystem>
#include <fstream>
#include <istream>

#include "input/scanner.h"
#include "input/statement.h"
#include "base/messages.h"

namespace zel {

std::vector<std::string> ReadTextLines(std::istream& in) {
  std::vector<std::string> result;
  std::string text;
  while (std::getline(in, text)) {
    if (!text.empty() && text.back() == '\r') text.pop_back();
    result.push_back(text + "  ");
  }
  return result;
}

void ReadInputLines(InputLines& lines, std::istream& in, const std::string& inputName) {
  lines.files.push_back(SourceFile{inputName, -1});
  for (std::string& text : ReadTextLines(in)) lines.lineStore.push_back(StoredLine{std::move(text), 0});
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
  auto it = lines.lineStore.begin();
  while (it != lines.lineStore.end()) {
    if (!IsIncludeStatement(it->text)) {
      ++it;
      continue;
    }
    const std::string name = IncludeFileName(it->text);
    if (name == "NULL") FatalErrorAtLine(3, it->text);
    logs.PostInfo("READING DATA :" + name);
    std::ifstream file(name, std::ios::binary);
    if (!file.is_open()) FatalError(2);
    if (IncludedAlready(lines, it->origin, name)) FatalErrorAtLine(3, it->text);
    std::vector<std::string> included = ReadTextLines(file);
    logs.PostInfo("CLOSING:" + name);
    file.clear();
    file.close();
    if (file.fail()) FatalError(5);

    const int origin = static_cast<int>(lines.files.size());
    lines.files.push_back(SourceFile{name, it->origin});
    const auto after = lines.lineStore.erase(it);
    auto first = after;
    for (auto text = included.rbegin(); text != included.rend(); ++text)
      first = lines.lineStore.insert(first, StoredLine{std::move(*text), origin});
    it = first;  // included files may include further files
  }
}

void ExpandSeparatedCommands(InputLines& lines, Logs& logs) {
  logs.PostInfo("EXPAND_SEPARATED_COMMANDS");
  auto it = lines.lineStore.begin();
  while (it != lines.lineStore.end()) {
    const int dollar = FirstPrintable(it->text);
    const auto semi = it->text.find(';', dollar > 0 ? dollar - 1 : 0);
    if (dollar == 0 || it->text[dollar - 1] != '$' || semi == std::string::npos) {
      ++it;
      continue;
    }
    const auto successor = std::next(it);
    auto current = it;
    int s = dollar;
    int e = static_cast<int>(semi) + 1;
    for (;;) {
      Scanner cut;
      cut.SetLine(current->text);
      current->text = cut.Text(s, e);
      const int p = cut.SkipTo(kPrintableLo, kPrintableHi, e + 1);
      const std::string remainder = p < cut.Length() ? cut.Rest(p) : std::string(" ");
      const auto piece = lines.lineStore.insert(successor, StoredLine{remainder, current->origin});
      const auto nextDollar = remainder.find('$');
      if (nextDollar == std::string::npos) break;
      const auto nextSemi = remainder.find(';', nextDollar);
      if (nextSemi == std::string::npos) break;
      s = static_cast<int>(nextDollar) + 1;
      e = static_cast<int>(nextSemi) + 1;
      current = piece;
    }
    it = successor;
  }
}

void CollectLists(InputLines& lines) {
  for (const StoredLine& line : lines.lineStore) {
    const int p = FirstPrintable(line.text);
    if (p != 0 && IsElementLetter(line.text[p - 1])) lines.elementLines.push_back(line.text);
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
  std::ifstream file(name, std::ios::binary);
  if (!file.is_open()) {
    lines.dataFileName = "NUL";
    FatalError(2);
  }
  std::vector<std::string> result = ReadTextLines(file);
  logs.PostInfo("CLOSING:" + name);
  file.clear();
  file.close();
  if (file.fail()) FatalError(5);
  lines.dataFileName = "NUL";
  return result;
}

}  // namespace zel
