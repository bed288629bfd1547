/*
 * Turns a SPICE netlist into one flat list of elements plus the sweeps, responses and
 * sensitivities asked for. Text goes through FileReader (files spliced together), LogicalLines
 * (continuations joined) and Words (statements split), and Reader then works on the resulting
 * cards. Its steps must run in order: Collect sorts the cards and sets the global parameters,
 * Flatten expands the subcircuit calls, Outputs reads the saved output statements, and
 * ResolveReferences checks names against the finished element list. The steps share the Netlist
 * being built, the parameter scopes and the table of subcircuits. Input that is malformed or not
 * supported ends the run through Malformed or Refuse, so later steps can rely on what earlier ones
 * accepted.
 */
#include "spice/netlist.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>

#include "input/deck_limits.h"
#include "input/line_store.h"
#include "input/places.h"
#include "spice/spice_values.h"

namespace zel::spice {

namespace {

// Nesting limits: includes, and subcircuit instances inside each other.
constexpr int kMaxIncludeDepth = 20;
// Counts instances, not definitions. The message in Instance spells this number out, as the other
// limit messages do, so a change here needs the same change there.
constexpr int kMaxInstanceDepth = 50;
// Elements after flattening; far beyond what 200 nodes can connect.
constexpr std::size_t kMaxElements = 100000;
// The depth limit alone does not bound the work: two calls on each of 50 levels would make 2^50
// instances, so their total is counted as well.
constexpr std::size_t kMaxInstances = 100000;
// Points of one sweep (a task's frequency points).
constexpr std::size_t kMaxPoints = 100000;

// For input that may be valid SPICE but lies outside what zel handles, or exceeds a limit; exit
// code 47. Callers go on as if the refused case could not occur, so this must not return.
[[noreturn]] void Refuse(Logs& logs, const SourcePlace& place, const std::string& text) {
  logs.LocatedError(place, text);
  FatalError(47);
}

// For input that is wrong in itself, such as a missing value or an unknown name; exit code 3. It
// must not return either: Value dereferences its optional right after calling it.
[[noreturn]] void Malformed(Logs& logs, const SourcePlace& place, const std::string& text) {
  logs.LocatedError(place, text);
  FatalError(3);
}

// The cast to unsigned char is needed because std::tolower is undefined for negative values, which
// a plain char can hold for non-ASCII bytes.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The carriage return is in the set because files are opened in binary mode, where "\r\n" line
// ends are not translated. A text of blanks only gives an empty string.
std::string Trim(const std::string& s) {
  const auto first = s.find_first_not_of(" \t\r");
  if (first == std::string::npos) return "";
  return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

// One line of a netlist file, continuation lines joined to it.
struct Line {
  std::string text;
  SourcePlace place;
};

// One statement: its words (lower case) and where it stands.
struct Card {
  std::vector<std::string> words;
  SourcePlace place;
  // A word past the end reads as an empty string, so callers can test optional words without
  // checking the count first. The empty string is static, which keeps the returned reference
  // valid.
  const std::string& word(std::size_t i) const {
    static const std::string kNone;
    return i < words.size() ? words[i] : kNone;
  }
};

// ---------------------------------------------------------------- reading

class FileReader {
 public:
  // Holds a reference to the caller's list of files, so the files appear there in the order they
  // are opened, an including file before the ones it includes.
  FileReader(Logs& logs, std::vector<std::string>& filesRead) : logs_(logs), filesRead_(filesRead) {}

  // The lines of `path` as read, with .include and .lib files spliced in.
  // `section`: for a .lib file, only the lines of that section.
  void Read(const std::string& path, const SourcePlace& from, int depth, const std::string& section,
            std::vector<Line>& out) {
    // The top file is read at depth 0, so 20 nested levels pass and the 21st is refused. A file
    // that includes itself ends here too, unless a reading limit is hit first.
    if (depth > kMaxIncludeDepth) Refuse(logs_, from, "files included more than 20 deep (a file including itself?)");
    std::error_code ec;
    std::ifstream in;
    // On some platforms opening a directory as a stream succeeds, so a directory is ruled out
    // first and reported as a file that cannot be opened. The error code argument keeps the test
    // from throwing.
    if (!std::filesystem::is_directory(path, ec)) in.open(path, std::ios::binary);
    if (!in.is_open()) {
      logs_.LocatedError(from, "cannot open '" + path + "': " + FileOpenReason(path));
      FatalError(2);
    }
    logs_.PostInfo("READING DATA :" + path);
    filesRead_.push_back(path);
    std::vector<std::string> lines = ReadTextLines(in, limits_, budget_, 2, path);
    const std::string dir = std::filesystem::path(path).parent_path().string();
    // Without a section name the whole file counts as inside. With one, lines are skipped until
    // the matching ".lib name" and reading stops at the next ".endl".
    bool inSection = section.empty();
    for (std::size_t n = 0; n < lines.size(); ++n) {
      std::string text = lines[n];
      text.resize(text.size() >= 2 ? text.size() - 2 : 0);  // the two blanks the reader appends
      const SourcePlace place{path, static_cast<int>(n) + 1};
      // Only the first line of the top file is a title. It is passed on unread, even when it looks
      // like a statement, because LogicalLines takes the first line it gets as the title; an
      // included file's first line is ordinary input.
      if (depth == 0 && n == 0) {  // the title line
        out.push_back({text, place});
        continue;
      }
      const std::string trimmed = Trim(text);
      // Lower-case words serve only to recognise the statement and the section name. The text
      // pushed to the output keeps its own case and its comments.
      const std::vector<std::string> w = SplitBlank(Lower(StripComment(trimmed)));
      if (!section.empty()) {
        // Two words are a section heading here, because a section was asked for. The heading opens
        // the section if the names match and is itself skipped in either case, as is everything
        // before it.
        if (w.size() == 2 && w[0] == ".lib" && w[1] == section) inSection = true;
        else if (!w.empty() && w[0] == ".endl" && inSection) break;
        if (!inSection || (w.size() == 2 && w[0] == ".lib")) continue;
      }
      // A ".lib" with three or more words names a file and a section; with two words it is
      // ambiguous and is settled further down.
      if (!w.empty() && (w[0] == ".include" || w[0] == ".inc" || (w[0] == ".lib" && w.size() >= 3))) {
        // The line is split again without lower-casing, since file names can be case-sensitive.
        const std::vector<std::string> raw = SplitBlank(StripComment(trimmed));
        std::string name = raw.size() > 1 ? Unquote(raw[1]) : "";
        if (name.empty()) Malformed(logs_, place, "'" + w[0] + "' without a file name");
        // A relative name is taken from the directory of the file that holds the statement, not
        // from the working directory. With a file "lib/a.cir", the line ".include b.cir" reads
        // "lib/b.cir".
        if (!std::filesystem::path(name).is_absolute() && !dir.empty()) name = dir + "/" + name;
        // The included lines go straight into the same output at this point, so the statement
        // order is that of one long file. Each line keeps its own file and line number for
        // messages.
        Read(name, place, depth + 1, w[0] == ".lib" ? w[2] : "", out);
        continue;
      }
      if (!w.empty() && w[0] == ".lib" && w.size() == 2) {
        // ".lib file" reads a whole file; otherwise it heads a section of
        // a library file, which is read only when named.
        std::string name = Unquote(SplitBlank(StripComment(trimmed))[1]);
        if (!std::filesystem::path(name).is_absolute() && !dir.empty()) name = dir + "/" + name;
        // The file system decides between the two meanings: if a regular file of that name exists
        // it is read whole, otherwise the line is dropped as a section heading.
        if (std::filesystem::is_regular_file(name, ec)) Read(name, place, depth + 1, "", out);
        continue;
      }
      if (!w.empty() && w[0] == ".endl") continue;
      out.push_back({text, place});
    }
  }

  // A semicolon cuts anywhere, a dollar sign only after a blank or tab. So "r1 a b 1k $ load"
  // loses its end while a name like "a$b" stays whole, and a dollar sign in the first column is
  // kept.
  static std::string StripComment(const std::string& text) {
    std::string s = text;
    const auto semicolon = s.find(';');
    if (semicolon != std::string::npos) s.resize(semicolon);
    for (std::size_t i = 1; i < s.size(); ++i)
      if (s[i] == '$' && (s[i - 1] == ' ' || s[i - 1] == '\t')) {
        s.resize(i);
        break;
      }
    return s;
  }

  // Splits at blanks and tabs only, so unlike Words it leaves "=", commas and parentheses inside
  // the words, as a file name needs.
  static std::vector<std::string> SplitBlank(const std::string& s) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < s.size()) {
      while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
      std::size_t j = i;
      while (j < s.size() && s[j] != ' ' && s[j] != '\t') ++j;
      if (j > i) words.push_back(s.substr(i, j - i));
      i = j;
    }
    return words;
  }

  // Both ends must carry the same quote mark; otherwise the text comes back unchanged. The length
  // test keeps a lone quote from counting as both ends.
  static std::string Unquote(const std::string& s) {
    if (s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front())
      return s.substr(1, s.size() - 2);
    return s;
  }

 private:
  Logs& logs_;
  std::vector<std::string>& filesRead_;
  DeckLimits limits_;
  // One budget is handed to every file this reader opens, nested ones included, rather than a new
  // one for each file.
  TextBudget budget_{DeckLimits{}.lines, DeckLimits{}.characters};
};

// Joins continuation lines ("+" first) to the line before, drops comment
// lines ("*" first) and blank lines, and cuts ";" and " $" comments.
std::vector<Line> LogicalLines(const std::vector<Line>& lines, std::string& title) {
  std::vector<Line> out;
  for (std::size_t n = 0; n < lines.size(); ++n) {
    if (n == 0) {
      // The title is taken before comments are cut, so a ";" or a leading "*" in it survives.
      title = Trim(lines[0].text);
      continue;
    }
    const std::string text = Trim(FileReader::StripComment(lines[n].text));
    // Comment and blank lines are dropped before the "+" test, so a continuation still joins its
    // statement when such lines stand between them.
    if (text.empty() || text[0] == '*') continue;
    if (text[0] == '+') {
      if (!out.empty()) {
        // The "+" is replaced by a blank, so the last word before it and the first after it stay
        // apart. The joined statement keeps the place of its first line, which is where messages
        // will point.
        out.back().text += " " + text.substr(1);
        continue;
      }
    }
    out.push_back({text, lines[n].place});
  }
  return out;
}

// Splits a statement into lower-case words: blanks and commas separate them
// outside parentheses, braces and apostrophes; "=" is a word of its own;
// blanks inside parentheses and braces are dropped, so "v(a, b)" is one
// word "v(a,b)".
std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::string current;
  int depth = 0;
  bool quoted = false;
  const auto flush = [&] {
    if (!current.empty()) words.push_back(current);
    current.clear();
  };
  for (char raw : text) {
    const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(raw)));
    // Between apostrophes each character is kept, blanks and "=" too, so the expression stays one
    // word, with its apostrophes still on for IsExpressionWord.
    if (quoted) {
      current += c;
      if (c == '\'') quoted = false;
      continue;
    }
    if (c == '\'' && depth == 0) {
      quoted = true;
      current += c;
      continue;
    }
    if (c == '(' || c == '{') ++depth;
    // An unmatched closing mark leaves the depth at 0 instead of making it negative, which would
    // upset the grouping of all that follows.
    if ((c == ')' || c == '}') && depth > 0) --depth;
    // The closing mark is tested by itself because the depth has already gone back to 0 by then;
    // without that test it would fall to the separator rules below instead of being handled as
    // part of its group.
    if (depth > 0 || c == ')' || c == '}') {
      if (c != ' ' && c != '\t') current += c;
      continue;
    }
    if (c == ' ' || c == '\t' || c == ',') {
      flush();
    } else if (c == '=') {
      flush();
      words.push_back("=");
    } else {
      current += c;
    }
  }
  flush();
  return words;
}

// ---------------------------------------------------------------- parameters

// A chain of parameter scopes: an instance's own values, then the scope of
// the instance that placed it, up to the global .param values.
struct Scope {
  std::map<std::string, double> values;
  const Scope* outer = nullptr;
  // The innermost value wins. A name found nowhere gives nullopt, which is distinct from a
  // parameter whose value is 0.
  std::optional<double> Find(const std::string& name) const {
    for (const Scope* s = this; s; s = s->outer) {
      const auto it = s->values.find(name);
      if (it != s->values.end()) return it->second;
    }
    return std::nullopt;
  }
};

// The length test keeps a single apostrophe from passing as both the opening and the closing mark.
bool IsExpressionWord(const std::string& w) {
  return w.size() >= 2 && ((w.front() == '{' && w.back() == '}') || (w.front() == '\'' && w.back() == '\''));
}

// The value of a word: a SPICE number, or an expression in braces or
// apostrophes. `bare`: a plain expression is allowed too (.param values).
std::optional<double> TryValue(const std::string& w, const Scope& scope, std::string& why, bool bare = false) {
  why.clear();
  if (auto v = ParseSpiceNumber(w)) return v;
  const ParameterLookup lookup = [&scope](const std::string& name) { return scope.Find(name); };
  if (IsExpressionWord(w)) return EvaluateExpression(std::string_view(w).substr(1, w.size() - 2), lookup, why);
  if (bare) return EvaluateExpression(w, lookup, why);
  why = "'" + w + "' is no number";
  return std::nullopt;
}


// Judges by the first character only, which is enough to tell a value from a keyword or a name. A
// parameter name without braces does not pass, so in "r1 a b rload" the last word is not taken as
// the value.
bool LooksLikeValue(const std::string& w) {
  if (w.empty()) return false;
  const char c = w[0];
  return std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '+' || c == '{' || c == '\'';
}

// Reads "name = value" pairs from words[from..]; the values stay text.
// False when the words are not such pairs.
// A value may be a list ("tc=1m,2u"): its further items join it, after
// commas.
bool KeyValues(const std::vector<std::string>& words, std::size_t from,
               std::vector<std::pair<std::string, std::string>>& pairs) {
  for (std::size_t i = from; i < words.size();) {
    if (i + 2 >= words.size() || words[i + 1] != "=" || words[i] == "=" || words[i + 2] == "=") return false;
    pairs.emplace_back(words[i], words[i + 2]);
    for (i += 3; i < words.size() && words[i] != "=" && (i + 1 >= words.size() || words[i + 1] != "=") &&
                 LooksLikeValue(words[i]);
         ++i)
      pairs.back().second += "," + words[i];
  }
  return true;
}

// ---------------------------------------------------------------- subcircuits

struct Subcircuit {
  // Default values stay text because they are evaluated anew for each instance, where they may
  // depend on the values given in the call.
  std::string name;
  std::vector<std::string> ports;
  std::vector<std::pair<std::string, std::string>> defaults;  // parameter, value text
  std::vector<Card> body;
  SourcePlace place;
};

// What each dot statement is to the translation.
enum class DotKind { kKeep, kIgnore, kRefuse };
// Names are compared whole, so each spelling that is to be accepted needs an entry of its own.
struct DotStatement {
  const char* name;
  DotKind kind;
  const char* what;  // why it is ignored or refused
};
// A dot statement that is not listed is refused by Classify. A new kKeep entry also needs a branch
// in Statement, otherwise it goes to Outputs, which treats what it does not know as a kind of
// .print.
constexpr DotStatement kDotStatements[] = {
    {".param", DotKind::kKeep, ""},
    {".ac", DotKind::kKeep, ""},
    {".print", DotKind::kKeep, ""},
    {".plot", DotKind::kKeep, ""},
    {".save", DotKind::kKeep, ""},
    {".sens", DotKind::kKeep, ""},
    {".options", DotKind::kKeep, ""},
    {".option", DotKind::kKeep, ""},
    {".opt", DotKind::kKeep, ""},
    {".global", DotKind::kKeep, ""},
    {".title", DotKind::kKeep, ""},
    {".end", DotKind::kKeep, ""},
    {".model", DotKind::kIgnore, "models serve devices that are refused where they are used"},
    {".ic", DotKind::kIgnore, "initial conditions do not change an AC analysis"},
    {".nodeset", DotKind::kIgnore, "node sets do not change an AC analysis"},
    {".temp", DotKind::kIgnore, "the temperature does not change the linear elements read"},
    {".width", DotKind::kIgnore, "output width"},
    {".op", DotKind::kRefuse, "operating point analysis"},
    {".tran", DotKind::kRefuse, "transient analysis"},
    {".dc", DotKind::kRefuse, "DC sweep analysis"},
    {".noise", DotKind::kRefuse, "noise analysis"},
    {".disto", DotKind::kRefuse, "distortion analysis"},
    {".pz", DotKind::kRefuse, "pole-zero analysis"},
    {".tf", DotKind::kRefuse, "DC transfer function analysis"},
    {".four", DotKind::kRefuse, "Fourier analysis"},
    {".pss", DotKind::kRefuse, "periodic steady state analysis"},
    {".sp", DotKind::kRefuse, "S-parameter analysis"},
    {".meas", DotKind::kRefuse, "measurements"},
    {".measure", DotKind::kRefuse, "measurements"},
    {".func", DotKind::kRefuse, "user functions"},
    {".if", DotKind::kRefuse, "conditional netlists"},
    {".csparam", DotKind::kRefuse, "control-script parameters"},
};

// Element letters refused, with what they are.
struct RefusedLetter {
  char letter;
  const char* what;
};
// Checked before the list of accepted letters, so that the message can say what the device is
// rather than call its letter unknown.
constexpr RefusedLetter kRefusedLetters[] = {
    {'q', "bipolar transistors (Q)"},  {'d', "diodes (D)"},
    {'m', "MOS transistors (M)"},      {'j', "junction FETs (J)"},
    {'z', "MESFETs (Z)"},              {'b', "behavioural sources (B)"},
    {'o', "lossy transmission lines (O)"}, {'u', "uniform RC lines (U)"},
    {'y', "lossy transmission lines (Y)"}, {'p', "coupled multiconductor lines (P)"},
    {'s', "voltage-controlled switches (S)"}, {'w', "current-controlled switches (W)"},
    {'a', "XSPICE code models (A)"},   {'n', "numerical devices (N)"},
};

// Holds the state of one reading. The scopes, tables and counters build up as the steps run, so
// one Reader serves one netlist.
class Reader {
 public:
  Reader(const std::string& path, Logs& logs) : logs_(logs) { net_.file = path; }

  Netlist Run() {
    std::vector<Line> lines;
    FileReader(logs_, net_.filesRead).Read(net_.file, SourcePlace{net_.file, 0}, 0, "", lines);
    for (const Line& line : LogicalLines(lines, net_.title)) {
      Card card{Words(line.text), line.place};
      if (!card.words.empty()) cards_.push_back(std::move(card));
    }
    Collect();
    // The top level is flattened like a subcircuit body, with empty names around it, no ports and
    // the global scope. It comes after Collect, so elements may stand before the .param, .global
    // and .subckt lines they depend on.
    Flatten(top_, global_, "", "", {}, 0);
    // Must follow Flatten, since output statements inside a subcircuit body are added to outputs_
    // only when the body is expanded, and must precede ResolveReferences, which checks the
    // responses made here.
    Outputs();
    ResolveReferences();
    // The netlist is a member, which a return would copy, so it is moved out. The Reader is spent
    // afterwards.
    return std::move(net_);
  }

 private:
  // Sorts the statements: subcircuit definitions, global parameters and
  // options, top-level elements and output statements.
  void Collect() {
    Subcircuit* open = nullptr;
    bool control = false;  // inside .control ... .endc
    // Definitions may be nested. The top of the stack is the one that receives lines, and .ends
    // gives the lines back to the definition around it.
    std::vector<Subcircuit*> stack;
    std::vector<std::unique_ptr<Subcircuit>> defs;
    for (Card& card : cards_) {
      const std::string& w0 = card.words[0];
      // Nothing after .end is looked at. A subcircuit still open at this point is reported below
      // as lacking its .ends.
      if (w0 == ".end") break;
      if (w0 == ".subckt") {
        auto def = std::make_unique<Subcircuit>();
        def->place = card.place;
        def->name = card.word(1);
        if (def->name.empty()) Malformed(logs_, card.place, ".subckt without a name");
        std::size_t i = 2;
        for (; i < card.words.size(); ++i) {
          if (card.words[i] == "params:") {
            ++i;
            break;
          }
          // The first word followed by "=" is a parameter name, so the ports end before it. In
          // ".subckt amp in out g=2" the ports are "in" and "out".
          if (i + 1 < card.words.size() && card.words[i + 1] == "=") break;
          def->ports.push_back(card.words[i]);
        }
        if (!KeyValues(card.words, i, def->defaults))
          Malformed(logs_, card.place, "subcircuit parameters must be written name=value");
        stack.push_back(def.get());
        open = def.get();
        // Moving the owner into the vector does not move the definition itself, so the raw
        // pointers on the stack and in the table stay valid.
        defs.push_back(std::move(def));
        continue;
      }
      if (w0 == ".ends") {
        if (stack.empty()) Malformed(logs_, card.place, ".ends without .subckt");
        Subcircuit* def = stack.back();
        stack.pop_back();
        // A definition enters the table when it closes. Nested ones enter the same table, so they
        // can be called from anywhere and their names must be unique in the whole netlist.
        if (!subcircuits_.emplace(def->name, def).second)
          Malformed(logs_, card.place, "subcircuit '" + def->name + "' defined twice");
        open = stack.empty() ? nullptr : stack.back();
        continue;
      }
      if (w0 == ".control") {
        control = true;
        continue;
      }
      if (w0 == ".endc") {
        control = false;
        continue;
      }
      if (control) {
        ControlCommand(card);
        continue;
      }
      if (open) {
        // Body lines are stored unread. A statement that is not supported is therefore reported
        // only when the subcircuit is placed.
        open->body.push_back(card);
        continue;
      }
      if (w0[0] == '.') {
        Statement(card);
        continue;
      }
      top_.push_back(card);
    }
    if (!stack.empty()) Malformed(logs_, stack.back()->place, ".subckt '" + stack.back()->name + "' without .ends");
    // The table holds plain pointers, so the definitions have to live as long as the Reader;
    // Flatten still reads them after this method returns.
    owned_ = std::move(defs);
  }

  // A command of a .control block. The simple scripts that run one AC
  // analysis and print or plot its vectors are read as .ac and .print ac;
  // any other command is refused, since zel cannot follow a script.
  void ControlCommand(Card card) {
    const std::string command = card.words[0];
    static const char* const kHarmless[] = {"run", "quit", "exit", "set", "unset", "echo", "setplot", "display",
                                            "option", "options", "destroy", "rusage", "version", "listing"};
    if (std::find(std::begin(kHarmless), std::end(kHarmless), command) != std::end(kHarmless)) return;
    if (command == "ac") {
      card.words[0] = ".ac";
      outputs_.push_back(card);
    } else if (command == "print" || command == "plot" || command == "wrdata" || command == "write") {
      // "wrdata file vectors", "write file vectors": the vectors are computed,
      // the file is not written.
      if (command == "wrdata" || command == "write") {
        logs_.Warning(card.place, "'" + command + "' writes no file: the responses go to the output and the raw files");
        // The first word after the command is the file name. Left in place, Outputs would try to
        // read it as a response.
        if (card.words.size() > 1) card.words.erase(card.words.begin() + 1);
      }
      // The card becomes .save rather than .print because Outputs expects the word "ac" after
      // .print and .plot, which these commands do not carry.
      card.words[0] = ".save";
      outputs_.push_back(card);
    } else {
      Refuse(logs_, card.place, "'" + command + "' in a .control block is not supported: zel runs one AC analysis "
                                "and computes the responses printed or plotted");
    }
  }

  const DotStatement& Classify(const Card& card) {
    for (const DotStatement& s : kDotStatements)
      if (card.words[0] == s.name) return s;
    Refuse(logs_, card.place, "'" + card.words[0] + "' is not supported");
  }

  // Called from Collect for the top level and from Flatten for body lines, in the second case once
  // for each instance of the subcircuit.
  void Statement(const Card& card) {
    const DotStatement& s = Classify(card);
    if (s.kind == DotKind::kRefuse)
      Refuse(logs_, card.place, "'" + card.words[0] + "' (" + s.what + ") is not supported: zel computes AC responses only");
    if (s.kind == DotKind::kIgnore) {
      logs_.Warning(card.place, "'" + card.words[0] + "' ignored: " + s.what);
      return;
    }
    const std::string& w0 = card.words[0];
    if (w0 == ".param") {
      std::vector<std::pair<std::string, std::string>> pairs;
      if (!KeyValues(card.words, 1, pairs)) Malformed(logs_, card.place, ".param must be written name=value");
      // Evaluated at once and in order, so the scope holds only the parameters set so far. A name
      // set twice keeps the later value.
      for (const auto& [name, text] : pairs) global_.values[name] = Value(text, global_, card.place, true);
    } else if (w0 == ".options" || w0 == ".option" || w0 == ".opt") {
      // The test leaves room for "=" and a value after the name. Other options are passed over
      // silently.
      for (std::size_t i = 1; i + 2 < card.words.size(); ++i)
        if (card.words[i] == "reltol" && card.words[i + 1] == "=") reltol_ = Value(card.words[i + 2], global_, card.place);
    } else if (w0 == ".global") {
      for (std::size_t i = 1; i < card.words.size(); ++i) globals_.insert(card.words[i]);
    } else if (w0 == ".title") {
      // The title line stays the netlist's first line.
    } else {
      outputs_.push_back(card);  // .ac .print .plot .save .sens: after the parameters are known
    }
  }

  // The version of TryValue for values that must exist: a failure ends the run at the given place.
  double Value(const std::string& w, const Scope& scope, const SourcePlace& place, bool bare = false) {
    std::string why;
    const auto v = TryValue(w, scope, why, bare);
    if (!v) Malformed(logs_, place, why);
    return *v;
  }

  // ------------------------------------------------------------ flattening

  std::string Node(const std::string& name, const std::string& prefix,
                   const std::map<std::string, std::string>& ports) const {
    if (name == "0" || name == "gnd") return "0";
    if (globals_.count(name)) return name;
    const auto it = ports.find(name);
    if (it != ports.end()) return it->second;
    return prefix + name;
  }

  // `prefix` names the instance from the outside in ("x1.xa."), `suffix`
  // from the inside out (".xa.x1").
  void Flatten(const std::vector<Card>& cards, const Scope& scope, const std::string& prefix,
               const std::string& suffix, const std::map<std::string, std::string>& ports, int depth) {
    for (const Card& card : cards) {
      const char letter = card.words[0][0];
      if (letter == '.') {
        // Statements inside a subcircuit: parameters are local to it.
        if (card.words[0] == ".param" && depth > 0) continue;  // read with the instance
        Statement(card);
        continue;
      }
      if (letter == 'x') {
        Instance(card, scope, prefix, suffix, ports, depth);
        continue;
      }
      Element(card, scope, prefix, suffix, ports);
    }
  }

  // Expands one call: binds the ports, builds the parameter scope of the instance, then flattens
  // the body under the longer prefix. Flatten and this method call each other, bounded by the
  // depth and instance limits.
  void Instance(const Card& card, const Scope& scope, const std::string& prefix, const std::string& suffix,
                const std::map<std::string, std::string>& ports, int depth) {
    if (depth >= kMaxInstanceDepth)
      Refuse(logs_, card.place, "subcircuits nested more than 50 deep (a subcircuit placing itself?)");
    // x1 n1 n2 ... subname [params:] a=1 b=2
    std::size_t end = card.words.size();
    for (std::size_t i = 1; i < card.words.size(); ++i) {
      if (card.words[i] == "params:" || (i + 1 < card.words.size() && card.words[i + 1] == "=")) {
        end = i;
        break;
      }
    }
    if (end < 2) Malformed(logs_, card.place, "subcircuit call without a name");
    // Counted over the whole netlist, not per level, and before the body is expanded.
    if (++instances_ > kMaxInstances) Refuse(logs_, card.place, "more than 100000 subcircuit instances after flattening");
    const std::string& subName = card.words[end - 1];
    const auto it = subcircuits_.find(subName);
    if (it == subcircuits_.end()) Malformed(logs_, card.place, "no subcircuit '" + subName + "'");
    const Subcircuit& def = *it->second;
    if (end - 2 != def.ports.size())
      Malformed(logs_, card.place, "'" + subName + "' has " + std::to_string(def.ports.size()) + " nodes, the call gives " +
                                       std::to_string(end - 2));
    std::vector<std::pair<std::string, std::string>> given;
    const std::size_t from = end < card.words.size() && card.words[end] == "params:" ? end + 1 : end;
    if (!KeyValues(card.words, from, given)) Malformed(logs_, card.place, "call parameters must be written name=value");

    const std::string instance = prefix + card.words[0];
    std::map<std::string, std::string> inner;
    // The caller's node names are resolved here, in the caller's prefix and ports. Through several
    // levels a port thus maps straight to the final flat node name.
    for (std::size_t p = 0; p < def.ports.size(); ++p) inner[def.ports[p]] = Node(card.words[p + 1], prefix, ports);
    // The instance's parameters: given values (in the caller's scope), then
    // the defaults (in the instance's own scope, so one may use another).
    Scope own;
    // A body sees its own parameters and the global ones, not those of the instance that places
    // it; the caller's values get in only through the parameters given in the call.
    own.outer = &global_;
    for (const auto& [name, text] : given) {
      const std::string& givenName = name;  // a lambda may not capture a structured binding (clang)
      if (std::none_of(def.defaults.begin(), def.defaults.end(),
                       [&](const auto& d) { return d.first == givenName; }))
        Malformed(logs_, card.place, "'" + subName + "' has no parameter '" + name + "'");
      // Evaluated in the caller's scope, so "g={g}" passes the caller's g on instead of referring
      // to itself.
      own.values[name] = Value(text, scope, card.place, true);
    }
    for (const auto& [name, text] : def.defaults)
      if (!own.values.count(name)) own.values[name] = Value(text, own, def.place, true);
    // .param lines of the body: values of this instance, before its elements.
    for (const Card& line : def.body) {
      if (line.words[0] != ".param") continue;
      std::vector<std::pair<std::string, std::string>> pairs;
      if (!KeyValues(line.words, 1, pairs)) Malformed(logs_, line.place, ".param must be written name=value");
      // Comes after the given values and the defaults, so a .param line in the body replaces a
      // parameter of the same name.
      for (const auto& [name, text] : pairs) own.values[name] = Value(text, own, line.place, true);
    }
    // The scope `own` and the port map live in this call and are passed by reference, which holds
    // because the whole body is expanded before it returns.
    Flatten(def.body, own, instance + ".", "." + card.words[0] + suffix, inner, depth + 1);
  }

  void Element(const Card& card, const Scope& scope, const std::string& prefix, const std::string& suffix,
               const std::map<std::string, std::string>& ports) {
    const std::string& name = card.words[0];
    const char letter = name[0];
    for (const RefusedLetter& r : kRefusedLetters)
      if (letter == r.letter)
        Refuse(logs_, card.place, "'" + name + "': " + r.what + " are not supported: zel analyses linear circuits");
    if (std::string("rclgefhktvi").find(letter) == std::string::npos)
      Refuse(logs_, card.place, "'" + name + "': unknown element letter");
    // Checked before the element is added, so the list never grows past the limit.
    if (net_.elements.size() >= kMaxElements) Refuse(logs_, card.place, "more than 100000 elements after flattening");

    NetElement e;
    e.letter = letter;
    e.name = prefix + name;
    e.insideOut = name + suffix;
    e.place = card.place;
    // Appends the first `count` words after the name as nodes. An "=" or a braced expression among
    // them means that nodes are missing and a value has moved into their place.
    const auto nodes = [&](std::size_t count) {
      if (card.words.size() < count + 1) Malformed(logs_, card.place, "'" + name + "' needs " + std::to_string(count) + " nodes");
      for (std::size_t i = 1; i <= count; ++i) {
        if (card.words[i] == "=" || card.words[i][0] == '{')
          Malformed(logs_, card.place, "'" + name + "' needs " + std::to_string(count) + " nodes");
        e.nodes.push_back(Node(card.words[i], prefix, ports));
      }
    };
    const auto value = [&](std::size_t i) {
      if (i >= card.words.size()) Malformed(logs_, card.place, "'" + name + "' has no value");
      return Value(card.words[i], scope, card.place);
    };
    // `count` includes the element name, so 6 for G and E means the name, four nodes and the
    // value. Longer forms are refused instead of having their extra words ignored.
    const auto onlyWords = [&](std::size_t count, const char* form) {
      if (card.words.size() != count)
        Refuse(logs_, card.place, "'" + name + "': only the form '" + form + "' is supported");
    };
    switch (letter) {
      case 'r':
      case 'c':
      case 'l': Passive(card, e, scope, nodes); break;
      case 'g':
      case 'e':
        nodes(4);
        onlyWords(6, letter == 'g' ? "G n+ n- nc+ nc- transconductance" : "E n+ n- nc+ nc- gain");
        e.value = value(5);
        break;
      case 'f':
      case 'h':
        nodes(2);
        onlyWords(5, letter == 'f' ? "F n+ n- vname gain" : "H n+ n- vname transresistance");
        // The reference is stored as written. The source may come later in the netlist, so it is
        // looked up only in ResolveReferences.
        e.control = card.words[3];
        e.value = value(4);
        break;
      case 'k':
        onlyWords(4, "K l1 l2 coupling");
        e.control = card.words[1];
        e.control2 = card.words[2];
        e.value = value(3);
        break;
      case 't': TransmissionLine(card, e, scope, nodes); break;
      default: Source(card, e, scope, nodes); break;
    }
    // References to sources and inductors: the instance's own first.
    if (letter == 'f' || letter == 'h' || letter == 'k') {
      // One entry is added per element, in the same order as net_.elements, because
      // ResolveReferences uses one index for both. An element added without its entry would shift
      // all later lookups.
      localPrefix_.push_back(prefix);
    } else {
      localPrefix_.push_back("");
    }
    net_.elements.push_back(std::move(e));
  }

  template <typename Nodes>
  void Passive(const Card& card, NetElement& e, const Scope& scope, Nodes nodes) {
    nodes(2);
    std::optional<double> v, ac;
    double m = 1;
    std::size_t i = 3;
    // The value after the nodes is optional, since it may also come as "r=1k" or "value=1k". If
    // both are written, the later "name=value" form wins.
    if (i < card.words.size() && LooksLikeValue(card.words[i])) v = Value(card.words[i++], scope, card.place);
    std::vector<std::pair<std::string, std::string>> keys;
    if (!KeyValues(card.words, i, keys)) {
      Refuse(logs_, card.place, "'" + e.name + "': '" + card.word(i) +
                                    "' (a model or a form other than a value with parameters) is not supported");
    }
    for (const auto& [key, text] : keys) {
      // Skipped before the value is evaluated, so a list such as "1m,2u" for tc, which is no
      // single number, does not reach Value.
      if (key == "ic" || key == "tc" || key == "tc1" || key == "tc2" || key == "temp" || key == "dtemp" ||
          key == "noisy")
        continue;  // DC and temperature parameters: no effect on the AC analysis here
      const double x = Value(text, scope, card.place, true);
      if (key == std::string(1, e.letter) || key == "value" || (e.letter == 'r' && key == "resistance") ||
          (e.letter == 'c' && key == "capacitance") || (e.letter == 'l' && key == "inductance")) {
        v = x;
      } else if (key == "ac" && e.letter == 'r') {
        ac = x;
      } else if (key == "m") {
        m = x;
      } else {
        Refuse(logs_, card.place, "'" + e.name + "': the parameter '" + key + "' is not supported");
      }
    }
    if (!v) Malformed(logs_, card.place, "'" + e.name + "' has no value");
    // The analysis is an AC one, so for a resistor a separate AC resistance takes the place of the
    // plain value. That plain value must still be present.
    e.value = ac ? *ac : *v;
    if (m <= 0) Malformed(logs_, card.place, "'" + e.name + "': the multiplier m must be above 0");
    // m stands for parts in parallel: with m=2 a resistor of 1k becomes 500 and an inductor is
    // halved too, while a capacitor of 1n becomes 2n.
    e.value = e.letter == 'c' ? e.value * m : e.value / m;
    // A capacitor of 0 is an open circuit and may stay, while a resistor or inductor of 0 is a
    // short, which has no finite admittance.
    if (e.value == 0 && e.letter != 'c')
      Refuse(logs_, card.place, "'" + e.name + "' of value 0 is not supported: write the short circuit as a 0 V source");
  }

  template <typename Nodes>
  void TransmissionLine(const Card& card, NetElement& e, const Scope& scope, Nodes nodes) {
    nodes(4);
    std::vector<std::pair<std::string, std::string>> keys;
    if (!KeyValues(card.words, 5, keys))
      Refuse(logs_, card.place, "'" + e.name + "': only the form 'T n1 n2 n3 n4 z0=... td=...' (or f=... nl=...) is supported");
    std::optional<double> z0, td, f;
    // The line length in wavelengths at f, used when only f is given. With f=250meg the delay is
    // then 0.25 / 250e6 = 1 ns.
    double nl = 0.25;
    for (const auto& [key, text] : keys) {
      if (key == "ic") continue;  // initial conditions: no part of an AC analysis
      const double x = Value(text, scope, card.place, true);
      if (key == "z0" || key == "zo") z0 = x;
      else if (key == "td") td = x;
      else if (key == "f") f = x;
      else if (key == "nl") nl = x;
      else if (key == "rel" || key == "abs") continue;
      else Refuse(logs_, card.place, "'" + e.name + "': the parameter '" + key + "' (a lossy line?) is not supported");
    }
    if (!z0 || *z0 <= 0) Malformed(logs_, card.place, "'" + e.name + "' needs z0 above 0");
    if (td && *td <= 0) Malformed(logs_, card.place, "'" + e.name + "' needs td above 0");
    // td takes precedence, and f with nl is used only without it. A missing or non-positive f then
    // leaves no way to get the delay.
    if (td) e.delay = *td;
    else if (f && *f > 0) e.delay = nl / *f;
    else Malformed(logs_, card.place, "'" + e.name + "' needs td, or f (with nl)");
    e.z0 = *z0;
  }

  template <typename Nodes>
  void Source(const Card& card, NetElement& e, const Scope& scope, Nodes nodes) {
    nodes(2);
    static const char* const kWaves[] = {"sin", "pulse", "exp", "pwl", "sffm", "am", "trnoise", "trrandom"};
    // Walks the words after the two nodes; each branch moves i past the values that belong to its
    // keyword, so the next round starts at a keyword again.
    for (std::size_t i = 3; i < card.words.size(); ++i) {
      const std::string& w = card.words[i];
      const auto isValue = [&](std::size_t k) { return k < card.words.size() && LooksLikeValue(card.words[k]); };
      if (w == "dc") {
        // The DC value is skipped without being evaluated, since it plays no part in the AC
        // analysis.
        if (isValue(i + 1)) ++i;
      } else if (w == "ac") {
        e.ac = true;
        // "ac" alone means magnitude 1. One value after it sets the magnitude and a second the
        // phase, so "ac 2 90" gives 2 and 90.
        e.acMagnitude = 1;
        if (isValue(i + 1)) {
          e.acMagnitude = Value(card.words[++i], scope, card.place);
          if (isValue(i + 1)) e.acPhase = Value(card.words[++i], scope, card.place);
        }
      } else if (w == "distof1" || w == "distof2") {
        while (isValue(i + 1)) ++i;
      } else if (LooksLikeValue(w) && i == 3) {
        // Evaluated only so that a malformed value is reported; the result is dropped. A bare
        // value counts as the DC value only directly after the nodes.
        Value(w, scope, card.place);  // the DC value
      } else if (std::any_of(std::begin(kWaves), std::end(kWaves), [&](const char* k) { return w.rfind(k, 0) == 0; })) {
        if (w.find('(') == std::string::npos && i + 1 < card.words.size() && card.words[i + 1][0] == '(') ++i;
        // A transient waveform: no part of the AC analysis.
      } else {
        Refuse(logs_, card.place, "'" + e.name + "': '" + w + "' is not supported in a source");
      }
    }
    // A source of AC magnitude 0 drives nothing, so it is treated like one without an AC part.
    if (e.ac && e.acMagnitude == 0) e.ac = false;
  }

  // Finds the controlling sources of F and H and the inductors of K: the
  // name inside the element's own instance first, then at the top level.
  void ResolveReferences() {
    // Maps each flat name to its position and is built after flattening, so the order of elements
    // in the netlist does not matter for references.
    std::map<std::string, std::size_t> index;
    for (std::size_t i = 0; i < net_.elements.size(); ++i) index[net_.elements[i].name] = i;
    for (std::size_t i = 0; i < net_.elements.size(); ++i) {
      NetElement& e = net_.elements[i];
      // Replaces the short name by the full one. For f1 in x1 that names "vs", "x1.vs" is tried
      // first, then "vs". Instances in between are not searched, and an element of another kind
      // under that name does not match.
      const auto resolve = [&](std::string& ref, char wanted, const char* what) {
        for (const std::string& candidate : {localPrefix_[i] + ref, ref}) {
          const auto it = index.find(candidate);
          if (it != index.end() && net_.elements[it->second].letter == wanted) {
            ref = candidate;
            return;
          }
        }
        Malformed(logs_, e.place, "'" + e.name + "': no " + what + " '" + ref + "'");
      };
      if (e.letter == 'f' || e.letter == 'h') {
        if (e.control[0] != 'v')
          Refuse(logs_, e.place, "'" + e.name + "': the controlling current must be that of a V source");
        resolve(e.control, 'v', "voltage source");
      }
      if (e.letter == 'k') {
        resolve(e.control, 'l', "inductor");
        resolve(e.control2, 'l', "inductor");
        // Compared after both names are resolved, so it is the inductors themselves that must
        // differ and not just the words written.
        if (e.control == e.control2) Malformed(logs_, e.place, "'" + e.name + "' couples an inductor with itself");
      }
    }
    for (Response& r : net_.responses) CheckResponse(r, index);
    for (Sensitivity& s : net_.sensitivities) CheckResponse(s.output, index);
  }

  // A current must belong to a voltage source, given by its full flat name. Voltages pass without
  // a check of their nodes.
  void CheckResponse(const Response& r, const std::map<std::string, std::size_t>& index) {
    if (r.kind != 'i') return;
    const auto it = index.find(r.a);
    if (it == index.end() || net_.elements[it->second].letter != 'v')
      Malformed(logs_, r.place, "'" + r.text + "': no voltage source '" + r.a + "'");
  }

  // ------------------------------------------------------------ outputs

  void Outputs() {
    for (const Card& card : outputs_) {
      const std::string& w0 = card.words[0];
      if (w0 == ".ac") {
        // The netlist holds a single main sweep. An "ac" command in a .control block counts too,
        // since it was turned into an .ac card.
        if (net_.ac) Refuse(logs_, card.place, "a second '.ac' is not supported");
        net_.ac = ReadSweep(card, 1);
      } else if (w0 == ".sens") {
        // .sens OUTPUT ac dec n f1 f2
        if (card.word(2) != "ac")
          Refuse(logs_, card.place, "'.sens' without 'ac' (DC sensitivities) is not supported");
        auto output = ReadResponse(card.word(1), card.place);
        if (!output) Refuse(logs_, card.place, "'.sens' of '" + card.word(1) + "' is not supported: give v(...) or i(...)");
        // The sweep words start at index 3, after ".sens", the output and "ac". Each sensitivity
        // keeps its own sweep, apart from that of .ac.
        net_.sensitivities.push_back({*output, ReadSweep(card, 3)});
      } else {
        // .print ac ..., .plot ac ..., .save ...
        std::size_t from = 1;
        if (w0 != ".save") {
          if (card.word(1) != "ac") {
            logs_.Warning(card.place, "'" + w0 + " " + card.word(1) + "' ignored: only AC results are computed");
            continue;
          }
          from = 2;
        }
        for (std::size_t i = from; i < card.words.size(); ++i) {
          const std::string& w = card.words[i];
          // "all", bare numbers and a parenthesised pair of limits name no response and are passed
          // over without a warning.
          if (w == "all" || LooksLikeValue(w) || (w[0] == '(' && w.back() == ')')) continue;  // plot limits
          if (auto r = ReadResponse(w, card.place)) {
            AddResponse(*r);
          } else {
            // An output that cannot be read is only warned about, because the other responses can
            // still be computed; .sens refuses it, since nothing would be left of that statement.
            logs_.Warning(card.place, "'" + w + "' ignored: the responses computed are v(a), v(a,b), vm, vp, vdb, vr, vi and i(vx)");
          }
        }
      }
    }
  }

  // The text is the key, and it leaves out the form asked for. So "vm(a)", "vp(a)" and "v(a)"
  // share one response, and once any of them asks for decibels the response keeps that flag.
  void AddResponse(const Response& r) {
    for (Response& known : net_.responses)
      if (known.text == r.text) {
        known.decibels = known.decibels || r.decibels;
        return;
      }
    net_.responses.push_back(r);
  }

  // v(a) v(a,b) vm vp vdb vr vi (and the same of i for a V source), also
  // written db(v(a)), mag(...), ph(...), real(...), imag(...).
  std::optional<Response> ReadResponse(const std::string& w, const SourcePlace& place) {
    // The first "(" and the final ")" are the outermost pair, so in "db(v(a,b))" the function is
    // "db" and the inside "v(a,b)".
    const auto open = w.find('(');
    if (open == std::string::npos || w.back() != ')') return std::nullopt;
    const std::string function = w.substr(0, open);
    const std::string inside = w.substr(open + 1, w.size() - open - 2);
    static const char* const kWrappers[] = {"db", "mag", "ph", "phase", "real", "imag", "re", "im"};
    if (std::find(std::begin(kWrappers), std::end(kWrappers), function) != std::end(kWrappers)) {
      // A wrapper adds nothing to the response except the decibel flag, so the inner text is read
      // by the same method.
      auto r = ReadResponse(inside, place);
      if (r && function == "db") r->decibels = true;
      return r;
    }
    static const char* const kForms[] = {"", "m", "p", "db", "r", "i"};
    Response r;
    r.place = place;
    for (const char* form : kForms) {
      if (function == std::string("v") + form) r.kind = 'v';
      else if (function == std::string("i") + form) r.kind = 'i';
      else continue;
      r.decibels = std::string(form) == "db";
      const auto comma = inside.find(',');
      r.a = inside.substr(0, comma);
      if (comma != std::string::npos) r.b = inside.substr(comma + 1);
      if (r.a.empty() || (r.kind == 'i' && comma != std::string::npos)) return std::nullopt;
      // Responses are named from the top level, so neither a prefix nor ports apply. A node inside
      // an instance is written with its full name, as in "v(x1.a)".
      const auto node = [this](const std::string& n) { return Node(n, "", {}); };
      if (r.kind == 'v') {
        r.a = node(r.a);
        if (!r.b.empty()) r.b = node(r.b);
        // A voltage against ground is the plain node voltage. With "v(a,0)" shortened to "v(a)",
        // AddResponse sees the two as the same response.
        if (r.b == "0") r.b.clear();
        r.text = "v(" + r.a + (r.b.empty() ? "" : "," + r.b) + ")";
      } else {
        r.text = "i(" + r.a + ")";
      }
      return r;
    }
    return std::nullopt;
  }

  // `i` is the index of the sweep type, and exactly three words must follow it. The type is
  // checked first, so a wrong type gets its own message.
  Sweep ReadSweep(const Card& card, std::size_t i) {
    Sweep s;
    s.place = card.place;
    const std::string type = card.word(i);
    if (type != "dec" && type != "oct" && type != "lin")
      Refuse(logs_, card.place, "'" + card.words[0] + "': only the sweeps dec, oct and lin are supported");
    if (card.words.size() != i + 4) Malformed(logs_, card.place, "'" + card.words[0] + " " + type + "' needs n, f1 and f2");
    const double n = Value(card.words[i + 1], global_, card.place);
    const double f1 = Value(card.words[i + 2], global_, card.place);
    const double f2 = Value(card.words[i + 3], global_, card.place);
    if (n != std::floor(n) || n > 1e6) Malformed(logs_, card.place, "the number of points must be a whole number");
    // dec and oct work with the logarithm of a frequency ratio and multiply from f1 upwards, so
    // they cannot start at 0; lin can.
    if (f1 < 0 || f2 < 0 || (type != "lin" && f1 <= 0))
      Malformed(logs_, card.place, "frequencies must be above 0 (lin: not below 0)");
    s.text = type + " " + card.words[i + 1] + " " + card.words[i + 2] + " " + card.words[i + 3];
    // The points are counted before they are made.
    if (type != "lin" && f2 > f1 && std::log(f2 / f1) * std::max(n, 1.0) / std::log(type == "dec" ? 10.0 : 2.0) > kMaxPoints)
      Refuse(logs_, card.place, "more than 100000 frequency points");
    if (type == "lin" && n > kMaxPoints) Refuse(logs_, card.place, "more than 100000 frequency points");
    s.points = SweepPoints(type, static_cast<int>(n), f1, f2, reltol_);
    // A sweep that runs downwards, for example, yields no points, and is reported here rather than
    // passed on empty.
    if (s.points.empty())
      Malformed(logs_, card.place, "the sweep '" + s.text + "' has no frequency point (ngspice computes none)");
    return s;
  }

  Logs& logs_;
  Netlist net_;
  std::vector<Card> cards_;
  std::vector<Card> top_;
  std::vector<Card> outputs_;
  std::map<std::string, Subcircuit*> subcircuits_;
  std::vector<std::unique_ptr<Subcircuit>> owned_;
  Scope global_;
  std::set<std::string> globals_;
  // Runs parallel to net_.elements.
  std::vector<std::string> localPrefix_;  // per element: the instance prefix its references try first
  double reltol_ = 1e-3;
  std::size_t instances_ = 0;
};

}  // namespace

// Works out a step and a tolerance for the sweep type, then runs from f1 until f2 is passed. The
// tolerance admits a last point that rounding has pushed slightly above f2. An unknown type gives
// an empty list.
std::vector<double> SweepPoints(const std::string& type, int n, double f1, double f2, double reltol) {
  std::vector<double> points;
  if (n < 1) n = 1;
  double delta = 0, tolerance = 0;
  if (type == "dec") {
    // ngspice 39 fits a whole number of steps between f1 and f2.
    const double steps = std::floor(std::fabs(std::log10(f2 / f1)) * n);
    if (!(steps >= 1)) return points;  // ngspice computes none (or never ends)
    delta = std::exp(std::log(f2 / f1) / steps);
    tolerance = delta * f2 * reltol;
  } else if (type == "oct") {
    // The factor is 2^(1/n) and is not fitted to f2, so the last point can lie below it: from 1 to
    // 10 with n=1 the points are 1, 2, 4 and 8.
    delta = std::exp(std::log(2.0) / n);
    tolerance = delta * f2 * reltol;
  } else if (type == "lin") {
    // n counts the points and not the steps: n=5 from 0 to 100 gives a step of 25 and the points
    // 0, 25, 50, 75 and 100.
    delta = n - 1 > 1 ? (f2 - f1) / (n - 1) : 0;
    tolerance = delta * reltol;
  } else {
    return points;
  }
  // The size test is a second guard for direct callers, which do not pass through the count made
  // in ReadSweep.
  for (double f = f1; f <= f2 + tolerance && points.size() <= kMaxPoints;) {
    points.push_back(f);
    if (type == "lin") {
      f += delta;
      // A step of 0 would add the same frequency again and again until the size limit, so the
      // sweep ends after its first point.
      if (delta == 0) break;
    } else {
      f *= delta;
      if (delta == 1) break;
    }
  }
  return points;
}

Netlist ReadNetlist(const std::string& path, Logs& logs) { return Reader(path, logs).Run(); }

}  // namespace zel::spice
