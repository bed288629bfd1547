/*
 * Reads subcircuit library files and replaces calls of them by flat element lines. LoadLibraries
 * fills the library list, ParseDefinitions takes name, ports and highest node from the stored
 * lines, and ExpandCalls then copies a definition for each call; they have to run in that order. A
 * copy gets fresh internal nodes above the running highest node, the caller's nodes in place of
 * port names, and element names extended by the instance name. Calls inside a copy are expanded
 * recursively at the place where they stand, so the output keeps the order of the text.
 */
#include "circuit/library.h"

#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>

#include "base/main_output.h"
#include "base/messages.h"
#include "input/line_store.h"
#include "input/places.h"
#include "input/scanner.h"
#include "input/statement.h"

namespace zel {

namespace {

// How deep calls may nest: a call inside this many calls being expanded is
// refused (each level is a frame of the expansion).
constexpr int kMaxCallNesting = 1000;

// A word of a line: characters [begin, end) (0-based), none of them a blank
// or a control character.
struct Word {
  std::size_t begin = 0;
  std::size_t end = 0;
};

// "R1  2 0" gives the ranges [0,2), [4,5) and [6,7). The casts to unsigned char keep bytes above
// 127 from comparing as negative and being taken for blanks.
std::vector<Word> SplitWords(const std::string& line) {
  std::vector<Word> words;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && static_cast<unsigned char>(line[i]) <= kBlank) ++i;
    // Only blanks were left; without this exit, trailing blanks would add an empty word.
    if (i == line.size()) break;
    Word w{i, i};
    while (w.end < line.size() && static_cast<unsigned char>(line[w.end]) > kBlank) ++w.end;
    words.push_back(w);
    i = w.end;
  }
  return words;
}

std::string WordText(const std::string& line, const Word& w) { return line.substr(w.begin, w.end - w.begin); }

// An unsigned decimal node number that fits 32 bits.
bool ReadNodeNumber(const std::string& text, std::int64_t& value) {
  if (text.empty()) return false;
  value = 0;
  for (char c : text) {
    // Signs and points are refused too, so "-3" is no node number, and the callers then treat it
    // as a possible port name.
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
    // Testing after each digit keeps the 64-bit value from overflowing however long the text is.
    // 2147483647 passes and 2147483648 does not.
    if (value > INT32_MAX) return false;
  }
  return true;
}

// The upper-cased first character of a line's first word, '\0' for a line
// without words.
char LineLetter(const std::string& line, const std::vector<Word>& words) {
  // Word offsets count from 0 while UpperAt takes a column counted from 1.
  return words.empty() ? '\0' : UpperAt(line, static_cast<int>(words.front().begin) + 1);
}

// How many words after the element name are node fields, by the line's letter.
std::size_t NodeFieldCount(char letter, std::size_t wordCount) {
  std::size_t fields = 0;
  switch (letter) {
    case 'A': case 'E': case 'F': case 'G': case 'H': case 'N': fields = 4; break;
    case 'C': case 'L': case 'R': case 'Y': case 'Z': fields = 2; break;
    case 'T': fields = 3; break;
    // These lines have a variable number of nodes between the element name and the closing block
    // or subcircuit name: "X1 5 6 amp" has four words and so two node fields.
    case 'B': case 'X': fields = wordCount >= 2 ? wordCount - 2 : 0; break;
    default: break;
  }
  // The cap keeps a line that is too short from having more fields than words, so callers may
  // index words 1 to the returned count without a further check.
  return std::min(fields, wordCount == 0 ? 0 : wordCount - 1);
}

// The line with some of its node fields rewritten: `rewrite` gets each
// field's text and returns its replacement. Everything else stays as it was.
template <typename Rewrite>
std::string RewriteNodeFields(const std::string& line, Rewrite rewrite) {
  const std::vector<Word> words = SplitWords(line);
  const std::size_t fields = NodeFieldCount(LineLetter(line, words), words.size());
  std::string result;
  // Everything before this offset has been copied or replaced. Copying the gaps verbatim keeps the
  // spacing: adding 10 to the nodes of "R1  2  3  50" gives "R1  12  13  50".
  std::size_t copied = 0;
  for (std::size_t i = 1; i <= fields; ++i) {
    result += line.substr(copied, words[i].begin - copied);
    result += rewrite(WordText(line, words[i]));
    copied = words[i].end;
  }
  result += line.substr(copied);
  return result;
}

// The range 'A' to 'z' also takes in the six characters between 'Z' and 'a', the underscore among
// them. An empty word counts as character 0 and fails for the ranges used here.
bool StartsWithLetterRange(const std::string& word, unsigned char lo, unsigned char hi) {
  const unsigned char c = word.empty() ? 0 : static_cast<unsigned char>(word[0]);
  return c >= lo && c <= hi;
}

// A header line: its first printable character is "#" followed by a blank.
bool IsHeaderLine(const std::string& line) {
  // FirstPrintable counts from 1 and gives 0 for none, so line[p - 1] is the character found and
  // line[p] the one after it.
  const int p = FirstPrintable(line);
  return p != 0 && line[p - 1] == '#' && p < static_cast<int>(line.size()) && line[p] == ' ';
}

// An end line: its first printable character is "#" followed by "#".
bool IsEndLine(const std::string& line) {
  const int p = FirstPrintable(line);
  return p != 0 && line[p - 1] == '#' && p < static_cast<int>(line.size()) && line[p] == '#';
}

// The name is the first word after "#" that starts in the range 'A' to 'z'. The word after it may
// be a port even if it starts with a digit, but later words need a letter: "# amp 1 in 2 out"
// gives the ports 1, in and out. Port nodes stay 0 until a call connects them. A further header
// replaces the name and adds its ports to those already held.
void ReadHeader(Device& definition, const std::string& line) {
  const int hash = FirstPrintable(line);
  const std::vector<Word> words = SplitWords(line.substr(static_cast<std::size_t>(hash)));
  const std::string rest = line.substr(static_cast<std::size_t>(hash));
  std::size_t i = 0;
  while (i < words.size() && !StartsWithLetterRange(WordText(rest, words[i]), 'A', 'z')) ++i;
  if (i == words.size()) return;  // no name: the header changes nothing
  definition.name = CutName(WordText(rest, words[i]));
  ++i;
  if (i < words.size() && StartsWithLetterRange(WordText(rest, words[i]), '!', 'z'))
    definition.ports.push_back(LibraryPort{CutName(WordText(rest, words[i++])), 0});
  for (; i < words.size(); ++i) {
    const std::string word = WordText(rest, words[i]);
    if (StartsWithLetterRange(word, 'A', 'z')) definition.ports.push_back(LibraryPort{CutName(word), 0});
  }
}

// The nodes of inner X lines count as well, because they belong to this definition's numbering.
// Port names do not read as numbers and are passed over. The result tells how many node numbers
// one copy uses up.
std::uint32_t HighestInternalNode(const std::vector<std::string>& lines) {
  std::int64_t highest = 0;
  for (const std::string& line : lines) {
    const std::vector<Word> words = SplitWords(line);
    const char letter = LineLetter(line, words);
    if (!IsElementLetter(letter) && letter != 'X') continue;
    const std::size_t fields = NodeFieldCount(letter, words.size());
    for (std::size_t i = 1; i <= fields; ++i) {
      std::int64_t node = 0;
      if (ReadNodeNumber(WordText(line, words[i]), node)) highest = std::max(highest, node);
    }
  }
  return static_cast<std::uint32_t>(highest);
}

// Opens a library file by its name, then under the library path.
void OpenLibraryFile(std::ifstream& file, std::string& name, const std::string& libPath, const FileLookup& lookup,
                     Logs& logs) {
  auto open = [&file](const std::string& n) {
    std::error_code ec;
    const std::string physical = PhysicalFileName(n);
    // Some platforms open a directory as if it were a file, so it is ruled out first; the error
    // code form keeps the test from throwing.
    if (std::filesystem::is_directory(physical, ec)) return false;
    file.open(physical, std::ios::binary);
    return file.is_open();
  };
  name = LocateDeckFile(name, lookup, logs);
  logs.PostInfo("OPENING:" + name);
  if (open(name)) return;
  logs.PostInfo("FAIL OPENING:" + name);
  if (libPath.empty()) {
    logs.PostInfo("NO LIBPATH:" + libPath);
    FatalErrorAtPlace(2, SourcePlace{name, 0}, "cannot open the library: " + FileOpenReason(name));
  }
  logs.PostInfo("TRYING PATH:" + libPath);
  // The path is put before the name as LocateDeckFile left it, and the caller's name becomes the
  // one really opened.
  name = (libPath + "/" + name).substr(0, 250);
  logs.PostInfo("OPENING:" + name);
  if (open(name)) return;
  logs.PostInfo("FAIL OPENING:" + name);
  FatalErrorAtPlace(2, SourcePlace{name, 0}, "cannot open the library: " + FileOpenReason(name));
}

// Holds the state of one whole expansion: the running highest node, the output lists and what is
// left of the limits. The libraries, the node and the lists belong to the caller and have to
// outlive the object. Definitions must not be added meanwhile, since active_ is sized once at
// construction.
class CallExpander {
 public:
  CallExpander(LibraryList& libraries, int& highestNode, std::vector<std::string>& expanded,
               const DeckLimits& limits, std::vector<SourcePlace>* places)
      : libraries_(libraries),
        highestNode_(highestNode),
        expanded_(expanded),
        places_(places),
        linesLeft_(limits.lines),
        charactersLeft_(limits.characters),
        active_(libraries.size(), false) {}

  void Expand(const std::string& call);

 private:
  std::size_t FindDefinition(const std::string& call, const std::vector<Word>& words) const;
  void ConnectPorts(Device& copy, const std::string& call, const Word& instance) const;
  void RenumberAndSubstitute(Device& copy, const std::string& call);

  LibraryList& libraries_;
  int& highestNode_;
  std::vector<std::string>& expanded_;
  std::vector<SourcePlace>* places_;  // the library lines the expanded lines come from, or none
  // Both remainders go down with each copy over the whole run, nested ones included, and count
  // comment lines as well as elements.
  std::size_t linesLeft_;       // lines the copies may still hold
  std::size_t charactersLeft_;  // characters the copies may still hold
  std::vector<bool> active_;  // definitions being expanded now
  int depth_ = 0;             // calls being expanded now
};

// The subcircuit name is the first word after the instance name that starts with a letter, cut
// before a dot: "amp.2" looks for "amp". In a nested call this works only because the port names
// before it have already become numbers. When two definitions share a name, the first one is
// taken.
std::size_t CallExpander::FindDefinition(const std::string& call, const std::vector<Word>& words) const {
  std::string name;
  for (std::size_t i = 1; i < words.size(); ++i) {
    const std::string word = WordText(call, words[i]);
    if (!StartsWithLetterRange(word, 'A', 'z')) continue;
    name = CutName(word.substr(0, word.find('.', 1)));
    break;
  }
  for (std::size_t d = 0; d < libraries_.size(); ++d) {
    if (libraries_[d].definition.name != name) continue;
    // This catches a loop through other subcircuits too: if A calls B and B calls A, A is still
    // marked when it is looked up again.
    if (active_[d]) FatalErrorAtLine(7, call);  // the subcircuit calls itself
    return d;
  }
  FatalErrorAtLine(7, call);
}

void CallExpander::ConnectPorts(Device& copy, const std::string& call, const Word& instance) const {
  Scanner sc;
  sc.SetLine(call);
  // Reading starts just behind the instance name, so that the digit of "X1" is not taken for a
  // node. Nodes go to the ports in header order, and a call with fewer nodes than ports ends in
  // error 8.
  sc.end = static_cast<int>(instance.end) + 1;
  for (LibraryPort& port : copy.ports) {
    sc.ReadInt();
    if (sc.error) FatalErrorAtLine(8, call);
    port.node = sc.integer;
  }
}

// Works in two passes over the lines, internal nodes first and port names second. In the reverse
// order the caller's nodes put in for the ports would be shifted as well. With highest node 10 and
// port "in" on node 5, "R1 in 2 50" becomes "R1 in 12 50" and then "R1 5 12 50".
void CallExpander::RenumberAndSubstitute(Device& copy, const std::string& call) {
  const std::int64_t offset = highestNode_;
  for (std::string& line : copy.lines) {
    const std::string written = line;
    line = RewriteNodeFields(line, [offset, &written, &call](const std::string& field) {
      std::int64_t node = 0;
      // Node 0 is common to all copies and is not shifted; a field that is no number waits for the
      // second pass.
      if (!ReadNodeNumber(field, node) || node == 0) return field;
      // A node that leaves the range of node numbers once renumbered is an
      // invalid node of the line the user wrote, not a port name.
      if (node + offset > INT32_MAX)
        throw FatalErrorException(29, written)
            .WithReason("node " + field + " of the subcircuit line '" + TrimmedLine(written) +
                        "' is outside the node numbers 0 to 200 (called by '" + TrimmedLine(call) + "')")
            .WithPlaceLine(call);
      return std::to_string(node + offset);
    });
  }
  // The next copy, nested or not, starts above this one, so internal nodes of two copies never
  // coincide. The shared counter is the caller's own variable.
  highestNode_ = static_cast<int>(std::min<std::int64_t>(offset + copy.highestNode, INT32_MAX));
  for (std::string& line : copy.lines) {
    const std::vector<Word> words = SplitWords(line);
    const char letter = LineLetter(line, words);
    // An inner call such as "X2 amp" connects nothing and is refused before its fields are
    // rewritten.
    if (letter == 'X' && NodeFieldCount(letter, words.size()) == 0) FatalErrorAtLine(8, line);
    line = RewriteNodeFields(line, [&copy, &line, &call](const std::string& field) {
      std::int64_t node = 0;
      if (ReadNodeNumber(field, node)) return field;
      const std::string name = CutName(field);
      for (const LibraryPort& port : copy.ports)
        if (port.name == name) return std::to_string(port.node);
      throw FatalErrorException(8, line)
          .WithReason("'" + field + "' in the subcircuit line '" + TrimmedLine(line) +
                      "' is neither a node number nor a port of the subcircuit (called by '" + TrimmedLine(call) +
                      "')")
          .WithPlaceLine(call);
    });
  }
}

void CallExpander::Expand(const std::string& call) {
  // The active_ marks stop loops; this limit stops long chains of distinct definitions before they
  // exhaust the stack.
  if (depth_ == kMaxCallNesting) FatalErrorAtLine(7, call);
  const std::vector<Word> words = SplitWords(call);
  const std::size_t d = FindDefinition(call, words);
  const std::string instance = CutName(WordText(call, words.front()));

  // Copies that multiply beyond any real deck end the run.
  const std::vector<std::string>& definitionLines = libraries_[d].definition.lines;
  std::size_t characters = 0;
  for (const std::string& line : definitionLines) characters += line.size();
  // The limits are tested before the copy is made, so definitions that call each other several
  // times per level are stopped before memory is used up.
  if (definitionLines.size() > linesLeft_ || characters > charactersLeft_)
    FatalErrorAtLine(3, call, "the copies of the subcircuits would hold more lines or characters than a deck may");
  linesLeft_ -= definitionLines.size();
  charactersLeft_ -= characters;

  Device copy = libraries_[d].definition;
  copy.name = instance;
  ConnectPorts(copy, call, words.front());
  // This has to come before the loop that expands inner calls, which need their port names
  // replaced and the highest node already raised.
  RenumberAndSubstitute(copy, call);

  // The suffix goes at the end of the first word and so leaves the letter in place. With instance
  // X1, R1 becomes R1.X1 and an inner X2 becomes X2.X1, whose own R1 is then R1.X2.X1; equal names
  // in different copies stay apart.
  const std::string suffix = CutName("." + instance);
  for (std::string& line : copy.lines) {
    const std::vector<Word> lineWords = SplitWords(line);
    const char letter = LineLetter(line, lineWords);
    if (!IsElementLetter(letter) && letter != 'X') continue;
    line.insert(lineWords.front().end, suffix);
  }
  libraries_[d].copies.push_back(copy);

  active_[d] = true;
  ++depth_;
  // The definition holds its file's lines from the first: line i is the file's line i + 1.
  for (std::size_t i = 0; i < copy.lines.size(); ++i) {
    const std::string& line = copy.lines[i];
    const char letter = LineLetter(line, SplitWords(line));
    if (IsElementLetter(letter)) {
      expanded_.push_back(line);
      // Exactly one place is added for each expanded line, so the two lists share their index.
      // Lines that are not output still count in i, which keeps the file's line numbers right.
      if (places_ != nullptr) places_->push_back(SourcePlace{libraries_[d].file, static_cast<int>(i + 1)});
    }
    // The reference passed on stays valid during the recursion, because it points into the copy
    // held by this call's own frame.
    if (letter == 'X') Expand(line);
  }
  --depth_;
  active_[d] = false;
}

}  // namespace

std::string LibraryFileName(const std::string& statement) {
  Scanner sc;
  sc.SetLine(statement);
  int p = sc.SkipTo('$', '$', 1);
  p = sc.SkipTo(kBlank, kBlank, p);
  p = sc.SkipTo(kPrintableLo, kVisibleHi, p);
  if (sc.error) return "NUL";
  // The rest of the statement is taken rather than one word, so a file name with blanks inside
  // stays whole; only the trailing blanks and tabs are removed.
  std::string name = sc.Rest(p);
  const auto last = name.find_last_not_of(" \t");
  name.erase(last == std::string::npos ? 0 : last + 1);
  return name.substr(0, 250);
}

void LoadLibraries(LibraryList& libraries, const std::vector<std::string>& statements, const std::string& libPath,
                   Logs& logs, const DeckLimits& limits, const FileLookup& lookup) {
  // One budget serves the whole loop, so the limits apply to the libraries together and not to
  // each file.
  TextBudget budget{limits.lines, limits.characters};
  for (const std::string& statement : statements) {
    std::string name = LibraryFileName(statement);
    const std::string shown = name;
    std::ifstream file;
    OpenLibraryFile(file, name, libPath, lookup, logs);
    NoteFileRead(name, lookup, logs);
    Library& library = libraries.emplace_back();
    // The name as written is stored here, while `name` may by now hold the path that was opened.
    // Places of expanded lines show the stored one.
    library.file = shown;
    library.definition.name = "NUL     ";
    library.definition.lines = ReadTextLines(file, limits, budget, 2, name);
    std::vector<std::string>& lines = library.definition.lines;
    const auto end = std::find_if(lines.begin(), lines.end(), IsEndLine);
    // The end line itself is kept and only what follows it is dropped, so line positions up to it
    // still match the file.
    if (end != lines.end()) lines.erase(std::next(end), lines.end());
    logs.PostInfo("CLOSING FILE:" + name);
    // Reading to the end leaves the stream's error flags set, and close() does not reset them.
    // Without this call the test below would report a failure for a file that was read completely.
    file.clear();
    file.close();
    if (file.fail()) FatalError(5);
  }
}

// Meant to run once after loading: a second run would append the ports of each header again, and a
// call would then need twice as many nodes.
void ParseDefinitions(LibraryList& libraries) {
  for (Library& library : libraries) {
    Device& definition = library.definition;
    for (const std::string& line : definition.lines)
      if (IsHeaderLine(line)) ReadHeader(definition, line);
    definition.highestNode = HighestInternalNode(definition.lines);
  }
}

void ExpandCalls(LibraryList& libraries, const std::vector<std::string>& callLines, int& highestNode,
                 std::vector<std::string>& expanded, const DeckLimits& limits, std::vector<SourcePlace>* places) {
  // One expander serves the whole list of calls, so the limits and node numbers run on from call
  // to call. On entry highestNode must be no lower than the largest node already used, or the
  // nodes of the copies would meet existing ones.
  CallExpander expander(libraries, highestNode, expanded, limits, places);
  for (const std::string& call : callLines) expander.Expand(call);
}

}  // namespace zel
