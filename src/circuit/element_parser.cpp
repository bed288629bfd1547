#include "circuit/element_parser.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/messages.h"
#include "circuit/topology.h"
#include "input/places.h"

namespace zel {

namespace {

struct Keyword {
  const char* text;
  VariantKind kind;
};

// The first keyword found anywhere in the upper-cased line selects the
// variant (the element's own name and any later word included).
VariantKind FindVariant(const std::string& upper, std::span<const Keyword> order) {
  for (const Keyword& k : order)
    if (upper.find(k.text) != std::string::npos) return k.kind;
  return VariantKind::kPlain;
}

// The name: from `start` up to the first blank.
std::string ReadName(Scanner& sc) {
  sc.end = sc.SkipTo(kBlank, kBlank, sc.start);
  sc.TakeName(sc.start, sc.end - 1);
  return sc.name;
}

int ReadNode(Scanner& sc) {
  sc.ReadInt();
  return sc.integer;
}

double ReadValue(Scanner& sc) {
  sc.ReadReal();
  return sc.real;
}

// An optional real: 0 when it cannot be read; the error flag is kept.
double ReadOptionalValue(Scanner& sc) {
  const bool saved = sc.error;
  sc.error = false;
  sc.ReadReal();
  const double value = sc.error ? 0.0 : sc.real;
  sc.error = saved;
  return value;
}

// The reference after a keyword: skip to the first character between the
// keyword's upper- and lower-case first letter, past that word, then take
// the next word starting in "A".."z".
std::string ReadRef(Scanner& sc, char keywordLetter) {
  sc.start = sc.SkipTo(keywordLetter, keywordLetter + 32, sc.end);
  sc.end = sc.SkipTo(kBlank, kBlank, sc.start);
  sc.start = sc.SkipTo(kLetterLo, kPrintableHi, sc.end);
  sc.end = sc.SkipTo(13, kBlank, sc.start);
  sc.TakeName(sc.start, sc.end - 1);
  return sc.name;
}

void SkipGenKeyword(Scanner& sc) {
  sc.start = sc.SkipTo('G', 'g', sc.end);
  sc.end = sc.SkipTo(13, kBlank, sc.start);
}

char KeywordLetter(VariantKind kind) {
  switch (kind) {
    case VariantKind::kVar: return 'V';
    case VariantKind::kTun: return 'T';
    case VariantKind::kPar: return 'P';
    case VariantKind::kMod: return 'M';
    default: return 'G';
  }
}

// The part of a R, C, L, Y, G or Z line after its nodes: a plain value, or
// the reference of a VAR, TUN, PAR or MOD form, or the GEN keyword.
void ReadVariantTail(Scanner& sc, VariantKind kind, std::string& ref) {
  switch (kind) {
    case VariantKind::kVar:
    case VariantKind::kTun:
    case VariantKind::kPar:
      ref = ReadRef(sc, KeywordLetter(kind));
      break;
    case VariantKind::kMod:
      ref = ReadRef(sc, 'M');
      break;
    case VariantKind::kGen:
      SkipGenKeyword(sc);
      break;
    case VariantKind::kPlain:
      break;
  }
}

constexpr Keyword kRKeywords[] = {{"VAR", VariantKind::kVar}, {"TUN", VariantKind::kTun},
                                  {"GEN", VariantKind::kGen}, {"MOD", VariantKind::kMod},
                                  {"PAR", VariantKind::kPar}};
constexpr Keyword kCLKeywords[] = {{"VAR", VariantKind::kVar}, {"TUN", VariantKind::kTun},
                                   {"MOD", VariantKind::kMod}, {"PAR", VariantKind::kPar}};
constexpr Keyword kGYKeywords[] = {{"VAR", VariantKind::kVar}, {"TUN", VariantKind::kTun},
                                   {"GEN", VariantKind::kGen}, {"PAR", VariantKind::kPar}};
constexpr Keyword kZKeywords[] = {{"VAR", VariantKind::kVar}, {"PAR", VariantKind::kPar}};

template <typename Rec>
void ParseTwoTerminalValue(Scanner& sc, Rec& rec, VariantKind kind) {
  rec.kind = kind;
  rec.name = ReadName(sc);
  rec.node1 = ReadNode(sc);
  rec.node2 = ReadNode(sc);
  if (kind == VariantKind::kPlain || kind == VariantKind::kMod) rec.value = ReadValue(sc);
  ReadVariantTail(sc, kind, rec.ref);
}

// Y and Z: value re [im].
template <typename Rec>
void ParseTwoTerminalComplex(Scanner& sc, Rec& rec, VariantKind kind) {
  rec.kind = kind;
  rec.name = ReadName(sc);
  rec.node1 = ReadNode(sc);
  rec.node2 = ReadNode(sc);
  if (kind == VariantKind::kPlain) {
    rec.re = ReadValue(sc);
    rec.im = ReadOptionalValue(sc);
  }
  ReadVariantTail(sc, kind, rec.ref);
}

void ParseG(Scanner& sc, GRec& rec, VariantKind kind) {
  rec.kind = kind;
  rec.name = ReadName(sc);
  rec.node1 = ReadNode(sc);
  rec.node2 = ReadNode(sc);
  rec.node3 = ReadNode(sc);
  rec.node4 = ReadNode(sc);
  if (kind == VariantKind::kPlain) {
    rec.re = ReadValue(sc);
    rec.im = ReadOptionalValue(sc);
  }
  ReadVariantTail(sc, kind, rec.ref);
}

void ParseA(Scanner& sc, ARec& rec) {
  rec.name = ReadName(sc);
  const int a = ReadNode(sc);
  const int b = ReadNode(sc);
  const int c = ReadNode(sc);
  const bool saved = sc.error;
  sc.error = false;
  sc.ReadInt();
  if (!sc.error) {
    rec.node1 = a, rec.node2 = b, rec.node3 = c, rec.node4 = sc.integer;
  } else {  // three-number form: output port to ground
    rec.node1 = a, rec.node2 = 0, rec.node3 = b, rec.node4 = c;
  }
  sc.error = saved;
}

void ParseCs(Scanner& sc, CsRec& rec) {
  rec.name = ReadName(sc);
  rec.node1 = ReadNode(sc);
  rec.node2 = ReadNode(sc);
  rec.node3 = ReadNode(sc);
  rec.node4 = ReadNode(sc);
  rec.value = ReadValue(sc);
}

void ParseSrc(Scanner& sc, SrcRec& rec) {
  rec.name = ReadName(sc);
  rec.node1 = ReadNode(sc);
  rec.node2 = ReadNode(sc);
}

void ParseP(Scanner& sc, PRec& rec) {
  sc.end = sc.SkipTo(kBlank, kBlank, sc.start);
  const char first = static_cast<char>(std::toupper(static_cast<unsigned char>(sc.At(sc.start + 1))));
  const char second = static_cast<char>(std::toupper(static_cast<unsigned char>(sc.At(sc.start + 2))));
  bool transfer = false;
  switch (first) {
    case 'U': case 'V': rec.probeKind = ProbeKind::kVoltage; break;
    case 'I': case 'J': rec.probeKind = ProbeKind::kCurrent; break;
    case 'Z': rec.probeKind = ProbeKind::kImpedance; break;
    case 'T':
      transfer = true;
      switch (second) {
        case 'U': case 'V': rec.probeKind = ProbeKind::kVoltageTransfer; break;
        case 'I': case 'J': rec.probeKind = ProbeKind::kCurrentTransfer; break;
        case 'N': rec.probeKind = ProbeKind::kTransferN; break;
        case 'M': rec.probeKind = ProbeKind::kTransferM; break;
        default: FatalErrorAtLine(17, sc.line);
      }
      break;
    default: FatalErrorAtLine(17, sc.line);
  }
  sc.TakeName(sc.start + (transfer ? 2 : 1), sc.end - 1);
  rec.name = sc.name;
  rec.node1 = ReadNode(sc);
  rec.node2 = ReadNode(sc);
  if (transfer) {
    rec.node3 = ReadNode(sc);
    rec.node4 = ReadNode(sc);
  }
}

// The next word starting with a character in "L".."l".
std::string ReadInductorName(Scanner& sc) {
  sc.start = sc.SkipTo('L', 'l', sc.end);
  sc.end = sc.SkipTo(kBlank, kBlank, sc.start);
  sc.TakeName(sc.start, sc.end - 1);
  return sc.name;
}

void ParseK(Scanner& sc, KRec& rec) {
  rec.name = ReadName(sc);
  rec.inductor1 = ReadInductorName(sc);
  rec.inductor2 = ReadInductorName(sc);
  rec.coupling = ReadValue(sc);
}

void ParseT(Scanner& sc, TRec& rec) {
  rec.name = ReadName(sc);
  rec.node1 = ReadNode(sc);
  rec.node2 = ReadNode(sc);
  rec.node3 = ReadNode(sc);
  rec.z0 = ReadValue(sc);
  rec.delay = ReadValue(sc);
}

void ParseB(Scanner& sc, BRec& rec) {
  rec.name = ReadName(sc);
  rec.nodeCount = 2;
  rec.nodes[0] = ReadNode(sc);
  rec.nodes[1] = ReadNode(sc);
  const bool saved = sc.error;
  int lastEnd = sc.end;
  for (;;) {
    sc.ReadInt();
    if (sc.error || rec.nodeCount >= 10) break;  // an eleventh number is discarded
    rec.nodes[rec.nodeCount++] = sc.integer;
    lastEnd = sc.end;
  }
  sc.error = false;
  sc.end = lastEnd;
  sc.start = sc.SkipTo(kLetterLo, kPrintableHi, sc.end);
  sc.end = sc.SkipTo(13, kBlank, sc.start);
  sc.TakeName(sc.start, sc.end - 1);
  rec.blockName = sc.name;
  sc.error = saved;
}

// Range-checks every node number a record carries (error 29), so that no
// number outside 0..200 reaches the highest node or the matrix.
template <typename Rec>
void CheckNodes(const Rec& rec) {
  const auto check = [&rec](int node) {
    try {
      CheckNodeNumber(node, rec.name);
    } catch (FatalErrorException& error) {  // placed at the element's line
      throw error.WithPlaceLine(rec.line).WithReason("node " + std::to_string(node) + " of " + rec.name +
                                                     " is outside the node numbers 0 to 200");
    }
  };
  if constexpr (requires { rec.nodes; }) {
    for (int i = 0; i < rec.nodeCount; ++i) check(rec.nodes[i]);
  } else if constexpr (requires { rec.node1; }) {
    check(rec.node1);
    check(rec.node2);
    if constexpr (requires { rec.node3; }) check(rec.node3);
    if constexpr (requires { rec.node4; }) check(rec.node4);
  }
}

// What a line of each letter reads, for the cause of a line that does not.
const char* LineForm(char letter) {
  switch (letter) {
    case 'R': return "R<name> node1 node2 value (or VAR ref, TUN ref, PAR ref, value MOD ref, GEN)";
    case 'C': case 'L': return "<name> node1 node2 value (or VAR ref, TUN ref, PAR ref, value MOD ref)";
    case 'Y': return "Y<name> node1 node2 re [im] (or VAR ref, TUN ref, PAR ref, GEN)";
    case 'Z': return "Z<name> node1 node2 re [im] (or VAR ref, PAR ref)";
    case 'G': return "G<name> node1 node2 node3 node4 re [im] (or VAR ref, TUN ref, PAR ref, GEN)";
    case 'A': return "A<name> node1 node2 node3 node4, or A<name> node1 node3 node4";
    case 'E': case 'F': case 'H': case 'N': return "<name> node1 node2 node3 node4 value";
    case 'V': case 'I': return "<name> node1 node2";
    case 'P': return "P<kind><name> node1 node2 (PT kinds: node1 node2 node3 node4)";
    case 'K': return "K<name> L<first> L<second> coupling";
    case 'T': return "T<name> node1 node2 node3 z0 delay";
    case 'B': return "B<name> node1 node2 [node3 ... node10] blockname";
    default: return "";
  }
}

// The cause of a line the field parser could not read: the word at the
// scanner's start (or the end of the line) and the form of the letter.
std::string UnreadableCause(const Scanner& sc, char letter) {
  const std::string form = "; " + std::string(1, letter) + " lines read " + LineForm(letter);
  // The name ends at the first blank: a tab does not separate it from the nodes.
  const std::size_t nameStart = sc.line.find_first_not_of(' ');
  const std::string name = nameStart == std::string::npos
                               ? std::string()
                               : sc.line.substr(nameStart, sc.line.find(' ', nameStart) - nameStart);
  const bool tab = name.find('\t') != std::string::npos;
  // A node field that is no number (a SPICE node name) fails first, whatever
  // the readers after it left the cursor on.
  std::vector<std::string> words;
  for (std::size_t i = 0; i < sc.line.size();) {
    const std::size_t a = sc.line.find_first_not_of(" \t", i);
    if (a == std::string::npos) break;
    const std::size_t b = std::min(sc.line.find_first_of(" \t", a), sc.line.size());
    words.push_back(sc.line.substr(a, b - a));
    i = b;
  }
  std::size_t fields = 0;
  switch (letter) {
    case 'R': case 'C': case 'L': case 'Y': case 'Z': case 'V': case 'I': fields = 2; break;
    case 'T': fields = 3; break;
    case 'G': case 'E': case 'F': case 'H': case 'N': fields = 4; break;
    default: break;
  }
  for (std::size_t i = 1; !tab && i <= fields && i < words.size(); ++i) {
    if (std::isdigit(static_cast<unsigned char>(words[i][0]))) continue;
    const std::string hint = std::isalpha(static_cast<unsigned char>(words[i][0]))
                                 ? " (nodes are numbers from 0, the ground, up: number the named nodes, or use zel "
                                   "--spice on a SPICE netlist)"
                                 : " (a node is a number from 0, the ground, up)";
    return "cannot read '" + words[i] + "'" + hint + form;
  }
  const bool inLine = sc.start >= 1 && sc.start <= sc.Length() && sc.At(sc.start) != ' ';
  std::string word;
  if (inLine) {
    int q = sc.start;
    while (q <= sc.Length() && sc.At(q) != ' ' && sc.At(q) != '\t') ++q;
    word = sc.Text(sc.start, q);
  }
  std::string what = inLine ? "cannot read '" + word + "'" : "the line ends before its last field";
  if (tab) {
    what += " (a tab does not end the element's name: separate the name from the nodes by a blank)";
  } else if (inLine &&
             (std::isdigit(static_cast<unsigned char>(word[0])) || word[0] == '.' || word[0] == '-' || word[0] == '+')) {
    // A value that is no number: what a number may be.
    what += " (a number, then at most one scale letter f p n u m k K M G T, case sensitive; no exponent with a "
            "scale letter; units are not read: 1F is no number, 1 is one farad)";
  }
  return what + form;
}

// Appends a record to the list `List` of the circuit, parses the line into
// it with `Parse` (given the variant when the letter has variants) and
// range-checks its nodes; a line it cannot read is error 3 with its cause.
template <auto List, auto Parse>
void ParseInto(Circuit& circuit, Scanner& sc, VariantKind kind, char letter) {
  auto& rec = (circuit.*List).emplace_back();
  rec.line = sc.line;
  if constexpr (std::is_invocable_v<decltype(Parse), Scanner&, decltype(rec), VariantKind>) {
    Parse(sc, rec, kind);
  } else {
    Parse(sc, rec);
  }
  if (sc.error) FatalErrorAtLine(3, sc.line, UnreadableCause(sc, letter));
  CheckNodes(rec);
}

// One element letter: the variant keywords searched for in its line, in
// this order (none: only the plain form), and where and how it is parsed.
struct ElementRow {
  char letter;
  std::span<const Keyword> keywords;
  void (*parse)(Circuit&, Scanner&, VariantKind, char);
  const char* what;
};

constexpr ElementRow kElementRows[] = {
    {'R', kRKeywords, ParseInto<&Circuit::rList, ParseTwoTerminalValue<RcRec>>, "resistor"},
    {'C', kCLKeywords, ParseInto<&Circuit::cList, ParseTwoTerminalValue<RcRec>>, "capacitor"},
    {'L', kCLKeywords, ParseInto<&Circuit::lList, ParseTwoTerminalValue<LRec>>, "inductor"},
    {'Y', kGYKeywords, ParseInto<&Circuit::yList, ParseTwoTerminalComplex<YRec>>, "admittance"},
    {'Z', kZKeywords, ParseInto<&Circuit::zList, ParseTwoTerminalComplex<ZRec>>, "impedance"},
    {'G', kGYKeywords, ParseInto<&Circuit::gList, ParseG>, "voltage-controlled current source"},
    {'A', {}, ParseInto<&Circuit::aList, ParseA>, "nullor"},
    {'E', {}, ParseInto<&Circuit::eList, ParseCs>, "voltage-controlled voltage source"},
    {'F', {}, ParseInto<&Circuit::fList, ParseCs>, "current-controlled current source"},
    {'H', {}, ParseInto<&Circuit::hList, ParseCs>, "current-controlled voltage source"},
    {'N', {}, ParseInto<&Circuit::nList, ParseCs>, "ideal transformer"},
    {'V', {}, ParseInto<&Circuit::vList, ParseSrc>, "voltage excitation port"},
    {'I', {}, ParseInto<&Circuit::iList, ParseSrc>, "current excitation port"},
    {'P', {}, ParseInto<&Circuit::pList, ParseP>, "probe"},
    {'K', {}, ParseInto<&Circuit::kList, ParseK>, "magnetic coupling"},
    {'T', {}, ParseInto<&Circuit::tList, ParseT>, "lossless transmission line"},
    {'B', {}, ParseInto<&Circuit::bList, ParseB>, "S-parameter block"},
};

const ElementRow* FindElementRow(char letter) {
  for (const ElementRow& row : kElementRows)
    if (row.letter == letter) return &row;
  return nullptr;
}

}  // namespace

bool HasElementParser(char letter) { return FindElementRow(letter) != nullptr; }

void ParseElementLine(Circuit& circuit, Scanner& sc) {
  const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(sc.At(sc.start))));
  const ElementRow* row = FindElementRow(letter);
  if (row == nullptr) {
    sc.error = false;
    return;
  }
  const VariantKind kind = row->keywords.empty() ? VariantKind::kPlain : FindVariant(UpperCase(sc.line), row->keywords);
  row->parse(circuit, sc, kind, letter);
}

void ParseLineList(Circuit& circuit, Scanner& sc, const std::vector<std::string>& lines) {
  for (const std::string& text : lines) {
    sc.error = false;
    sc.SetLine(text);
    sc.start = sc.SkipTo(kLetterLo, kPrintableHi, 1);
    ParseElementLine(circuit, sc);
  }
}

}  // namespace zel

namespace zel {

void ParseUserLines(Circuit& circuit, Scanner& sc, const std::vector<std::string>& lines,
                    const std::vector<SourcePlace>& places, Logs& logs) {
  std::set<std::string> warned;  // a library line copied by several calls is warned of once
  for (std::size_t i = 0; i < lines.size(); ++i) {
    sc.error = false;
    sc.SetLine(lines[i]);
    sc.start = sc.SkipTo(kLetterLo, kPrintableHi, 1);
    const bool element = IsElementLetter(sc.At(sc.start));
    ParseElementLine(circuit, sc);
    if (!element || i >= places.size()) continue;
    // The words after the last field the form reads are ignored.
    const int from = std::max(sc.end, sc.start + 1);
    sc.error = false;
    const int q = sc.SkipTo(kPrintableLo, kVisibleHi, from);
    if (sc.error) continue;
    int e = q;
    while (e <= sc.Length() && sc.At(e) != ' ' && sc.At(e) != '\t') ++e;
    const std::string word = sc.Text(q, e);
    const std::string rest = sc.Text(q, sc.Length() + 1);
    std::string text = "'" + TrimmedLine(rest) + "' is not read: the line's fields end before it";
    if (word.size() == 1 && std::string("fpnumkKMGT").find(word[0]) != std::string::npos) {
      // The number before it, as written.
      int b = q - 1;
      while (b >= 1 && (sc.At(b) == ' ' || sc.At(b) == '\t')) --b;
      int a = b;
      while (a >= 1 && sc.At(a) != ' ' && sc.At(a) != '\t') --a;
      const std::string number = sc.Text(a + 1, b + 1);
      text += " (a scale letter follows its number without a blank: write " + number + word + ", not " + number + " " +
              word + ")";
    }
    if (warned.insert(PlaceText(places[i]) + "\n" + text).second) logs.Warning(places[i], text);
  }
}

}  // namespace zel
