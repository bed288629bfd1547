/*
 * Leads from the text of a deck line back to its file and line, and posts warnings and errors with
 * that place. FindPlace does the lookup through an index of the line store, then through the
 * places noted by RegisterGenerated; both use the text without trailing blanks as key. The index,
 * the scope and the warnings already posted live in InputLines. A place with an empty file name
 * means that none is known.
 */
#include "input/places.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace zel {

namespace {

// The text without its trailing blanks: a separated command keeps the two
// blanks only on its last piece, a copy may have lost them.
std::string Key(const std::string& text) {
  std::size_t n = text.size();
  while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == '\r' || text[n - 1] == '\t')) --n;
  return text.substr(0, n);
}

}  // namespace

SourcePlace PlaceOf(const InputLines& lines, const StoredLine& line) {
  if (line.origin < 0 || static_cast<std::size_t>(line.origin) >= lines.files.size()) return {};
  const SourceFile& file = lines.files[static_cast<std::size_t>(line.origin)];
  // An included file goes by the name its $INC line used, not the one it was located under; the
  // input file has no such name and shows its own.
  return SourcePlace{file.shown.empty() ? file.name : file.shown, line.line};
}

SourcePlace FindPlace(InputLines& lines, const std::string& text) {
  if (!lines.placeIndexBuilt) {
    // The index is built once and not refreshed here, so the store must have its final lines
    // before the first lookup. Positions count from 0 over the whole store, and the scope uses the
    // same count.
    lines.placeIndexBuilt = true;
    std::size_t position = 0;
    for (const StoredLine& line : lines.lineStore)
      lines.placeIndex[Key(line.text)].emplace_back(position++, PlaceOf(lines, line));
  }
  const std::string key = Key(text);
  if (const auto it = lines.placeIndex.find(key); it != lines.placeIndex.end()) {
    // The entries ascend by position: the first inside the scope, if any.
    const auto& entries = it->second;
    // With entries at 4, 20 and 37 and a scope of 15 to 30, this finds 20. With a scope of 21 to
    // 30 it finds 37, which lies past the end, so the first entry, 4, is taken.
    const auto in = std::lower_bound(entries.begin(), entries.end(), lines.scopeBegin,
                                     [](const auto& entry, std::size_t begin) { return entry.first < begin; });
    if (in != entries.end() && in->first < lines.scopeEnd) return in->second;
    return entries.front().second;
  }
  // Generated lines come second: a text that also stands in the store gets its place there.
  if (const auto it = lines.generatedPlaces.find(key); it != lines.generatedPlaces.end()) return it->second;
  return {};
}

void SetPlaceScope(InputLines& lines, std::size_t begin, std::size_t end) {
  // The end is exclusive. The initial scope of 0 to 0 holds no line, so lookups then give the
  // first occurrence.
  lines.scopeBegin = begin;
  lines.scopeEnd = end;
}

void RegisterGenerated(InputLines& lines, const std::string& text, const SourcePlace& place) {
  // emplace keeps the first place when the same text is generated again. An empty place is not
  // stored, as it would block a known one registered later.
  if (!place.file.empty()) lines.generatedPlaces.emplace(Key(text), place);
}

void WarnOnce(InputLines& lines, Logs& logs, const SourcePlace& place, const std::string& text) {
  // The place is part of the key, so the same warning at another line is still posted.
  if (!lines.warned.insert(PlaceText(place) + "\n" + text).second) return;
  logs.Warning(place, text);
}

void WarnAtLine(InputLines& lines, Logs& logs, const std::string& lineText, const std::string& text) {
  WarnOnce(lines, logs, FindPlace(lines, lineText), text);
}

std::string TrimmedLine(const std::string& text) {
  const std::string key = Key(text);
  const std::size_t first = key.find_first_not_of(" \t");
  return first == std::string::npos ? std::string() : key.substr(first);
}

std::string FileOpenReason(const std::string& name) {
  std::error_code ec;
  const std::filesystem::file_status status = std::filesystem::status(name, ec);
  if (status.type() == std::filesystem::file_type::not_found) return "no such file";
  if (status.type() == std::filesystem::file_type::directory) return "it is a directory";
  std::ifstream probe(name, std::ios::binary);
  // errno is copied at once, before a later call can change it.
  const int error = errno;
  // The file opens now, so the cause lay in something other than opening it.
  if (probe.is_open()) return "it cannot be read";
  if (error == EACCES) return "permission denied";
  return error != 0 ? std::string(std::strerror(error)) : std::string("it cannot be opened");
}

std::string FileCreateReason(const std::string& name) {
  std::error_code ec;
  const std::filesystem::path path(name);
  if (std::filesystem::is_directory(path, ec)) return "it is a directory";
  // A bare name such as out.txt has no parent path; its folder is the working directory.
  const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
  if (!std::filesystem::exists(folder, ec)) return "its folder " + folder.string() + " does not exist";
  // Append mode keeps what an existing file holds; plain output mode would empty it.
  std::ofstream probe(name, std::ios::app);
  const int error = errno;
  if (probe.is_open()) return "it cannot be written";
  if (error == EACCES) return "permission denied";
  return error != 0 ? std::string(std::strerror(error)) : std::string("it cannot be created");
}

namespace {

// The cause a numbered error gives when its rule names none.
std::string DefaultReason(int number) {
  switch (number) {
    case 3: return "this line does not read as its statement or element requires";
    case 7: return "no library definition of the subcircuit this line calls (or it calls itself)";
    case 8: return "a node of this call or of its subcircuit is neither a number nor a port of the subcircuit";
    case 11: return "no $TRIM parameter of the task has the name this $TUN declaration names";
    case 12: return "no $VAR list of the task has the name this element refers to";
    case 14: return "no $TUN declaration of the task has the name this element refers to";
    case 15: return "no GEN element has the name this converter command names";
    case 16: return "no $TRIM parameter of the task has the name this $GS command names";
    case 17: return "the letters after P name no probe (PU, PV, PI, PJ, PZ, PTU, PTV, PTI, PTJ, PTN, PTM)";
    case 20: return "unknown $MAT type";
    case 21: return "the size of this $MAT block does not match its B element or its data";
    case 23: return "no B element refers to this $MAT block";
    case 25: return "$FORMAT names none of DB, MP, RI";
    case 26: return "no $MOD model of the first task has the name this element refers to";
    case 27: return "a $MOD FQ model needs a frequency and a quality factor other than 0";
    case 28: return "no L element has the name this K line couples";
    case 29: return "a node number outside 0 to 200";
    case 32: return "this $MOD model is not a model this program knows";
    case 33: return "the $PAR lists of the task have different lengths";
    case 34: return "no $PAR list of the task has the name this element refers to";
    case 43: return "no element has the name this $LET statement names";
    case 44: return "no $MOD element has the name this $LET statement names";
    // An empty reason makes PostLocatedError post nothing.
    default: return "";
  }
}

}  // namespace

void PostLocatedError(InputLines& lines, const std::string& inputName, Logs& logs, const FatalErrorException& error) {
  // A rule that posted its own located line right before the error says it all.
  const std::vector<std::string> posted = logs.StatusLines();
  if (!posted.empty()) {
    const std::string& last = posted.back();
    const std::size_t at = last.find(": error: ");
    // The first blank must come after the colon that starts ": error: ", so the text before it has
    // none. "amp.in:12: error: x" passes, with the colon at 9 and the blank at 10; "run 1: error:
    // x" does not.
    if (at != std::string::npos && last.find(' ') > at) return;
  }
  SourcePlace place;
  if (error.place()) {
    place = *error.place();
  } else if (error.placeLine()) {
    // Only the line's text is known here, so the result may be empty, or another line with the
    // same text.
    place = FindPlace(lines, *error.placeLine());
  } else if (error.line()) {
    place = FindPlace(lines, *error.line());
  }
  std::string reason = error.reason().empty() ? DefaultReason(error.number()) : error.reason();
  if (reason.empty()) return;
  if (place.file.empty()) {
    if (!error.line() && !error.placeLine() && error.reason().empty()) return;
    place = SourcePlace{inputName, 0};
  }
  logs.LocatedError(place, reason);
}

}  // namespace zel
