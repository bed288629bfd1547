#include "tasks/cofactor_def.h"

#include <cctype>

#include "circuit/elements.h"
#include "input/places.h"
#include "input/scanner.h"
#include "input/statement.h"
#include "base/messages.h"
#include "tasks/task.h"

namespace zel {

namespace {

// Skips to `c`, then to the next digit, and reads an integer there.
int ReadGroupNode(Scanner& sc, char c) {
  sc.end = sc.SkipTo(c, c, sc.end);
  sc.end = sc.SkipTo('0', '9', sc.end);
  sc.ReadInt();
  return sc.integer;
}

}  // namespace

// What the located errors of cofactors and $TF say they read.
constexpr char kCofactorForm[] = "a cofactor is written D<name>(i+j)(k+l), groups joined by ','";
constexpr char kTfForm[] =
    "$TF reads [name=][Y<name>*]D<num>(i+j)(k+l)/D<den>(i+j)(k+l), as in $TF DL(2+0)(1+0)/DM(1+0)(1+0)";

void ParseCofactor(const std::string& text, CofactorList& list, int& lastSequence, const std::string& shownLine) {
  CofactorDef& def = list.emplace_back();
  def.line = shownLine;
  def.sequence = list.size() == 1 ? 1 : lastSequence + 1;
  lastSequence = def.sequence;

  Scanner sc;
  sc.SetLine(text);
  sc.start = sc.SkipTo('D', 'D', 1);
  if (sc.error) FatalErrorAtLine(3, shownLine, kCofactorForm);
  const int paren = sc.SkipTo('(', '(', sc.start);
  def.name = CutName(sc.Text(sc.start, paren));
  sc.error = false;
  sc.end = sc.start;
  def.groupCount = 0;
  for (;;) {
    ++def.groupCount;
    if (def.groupCount > kMaxGroups)
      FatalErrorAtLine(3, shownLine, "cofactor " + TrimmedLine(def.name) + " has more than " + std::to_string(kMaxGroups) + " groups");
    const int i = ReadGroupNode(sc, '(');
    const int j = ReadGroupNode(sc, '+');
    const int k = ReadGroupNode(sc, '(');
    const int l = ReadGroupNode(sc, '+');
    sc.end = sc.SkipTo(')', ')', sc.end);
    for (int node : {i, j, k, l})
      if (node > 200)
        FatalErrorAtLine(3, shownLine, "cofactor " + TrimmedLine(def.name) + " names node " + std::to_string(node) +
                                           ", outside the node numbers 0 to 200");
    const int t = def.groupCount;
    def.rowFrom[t] = static_cast<std::uint8_t>(i);
    def.rowTo[t] = static_cast<std::uint8_t>(j);
    def.colFrom[t] = static_cast<std::uint8_t>(k);
    def.colTo[t] = static_cast<std::uint8_t>(l);
    if (sc.error || sc.At(sc.end + 1) != ',') break;
    sc.end += 1;
  }
  if (sc.error) FatalErrorAtLine(3, shownLine, "cofactor " + TrimmedLine(def.name) + ": " + kCofactorForm);
}

void CheckCofactorNodes(const Task& task, int highestNode) {
  for (const CofactorDef& def : task.cofactorDefs) {
    for (int t = 1; t <= def.groupCount && t <= kMaxGroups; ++t) {
      for (const int node : {def.rowFrom[t], def.rowTo[t], def.colFrom[t], def.colTo[t]}) {
        if (node <= highestNode) continue;
        FatalErrorAtLine(3, def.line,
                         "cofactor " + def.name + " names node " + std::to_string(node) +
                             ", but the highest node of the circuit is " + std::to_string(highestNode));
      }
    }
  }
}

void ReadCofactorDeclarations(Task& task, int& lastSequence) {
  for (const std::string& line : task.declarations)
    if (StatementLetters(line, 1) == "D") ParseCofactor(line, task.cofactorDefs, lastSequence, line);
}

void ReadTfCommand(Task& task, TfCommand& tf, int& lastSequence, const Circuit& circuit, Logs& logs) {
  Scanner sc;
  const std::string* command = nullptr;
  int dollar = 0;
  for (const std::string& line : task.commands) {
    if (StatementLetters(line, 2) == "TF") {
      command = &line;
      dollar = FirstPrintable(line);
      break;
    }
  }
  if (command == nullptr) FatalError(3);
  const std::string line = *command;
  sc.SetLine(line);
  sc.error = false;

  tf = TfCommand{};
  int cursor = sc.SkipTo(kBlank, kBlank, dollar + 2);
  cursor = sc.SkipTo(kLetterLo, kPrintableHi, cursor);
  const char first = sc.At(cursor);
  if (first == 'Y' || first == 'y') {
    tf.yForm = true;
    const int star = sc.SkipTo('*', '*', cursor);
    if (sc.error) FatalErrorAtLine(3, line, kTfForm);
    tf.yElement = CutName(sc.Text(cursor, star));
    cursor = sc.SkipTo(kLetterLo, kPrintableHi, star + 1);
  } else if (first != 'D') {
    const int equals = sc.SkipTo('=', '=', 1);
    if (sc.error)
      FatalErrorAtLine(3, line,
                       first == 'd' ? std::string("a cofactor's name begins with an upper-case D: ") + kTfForm
                                    : std::string(kTfForm));
    tf.name = sc.Text(cursor, equals);
    cursor = sc.SkipTo(kLetterLo, kPrintableHi, equals + 1);
  }
  if (sc.error || sc.At(cursor) != 'D')
    FatalErrorAtLine(3, line,
                     sc.At(cursor) == 'd' ? std::string("a cofactor's name begins with an upper-case D: ") + kTfForm
                                          : std::string(kTfForm));
  const int slash = sc.SkipTo('/', '/', cursor);
  if (sc.error) FatalErrorAtLine(3, line, std::string("no '/' between the two cofactors: ") + kTfForm);
  tf.numeratorText = sc.Text(cursor, slash);
  const int denominator = sc.SkipTo('D', 'D', slash);
  const int end = sc.SkipTo(13, kBlank, denominator);
  if (sc.error) {
    // A $TF cut from its line at ";" has no blank at its end.
    std::string why = "no denominator cofactor after '/'";
    if (line.find('D', static_cast<std::size_t>(slash)) != std::string::npos && !line.empty() && line.back() != ' ')
      why = "the $TF has no blank at its end: it ends at a blank, so write a blank before the ';' that follows it";
    else if (line.find('d', static_cast<std::size_t>(slash)) != std::string::npos)
      why += " (a cofactor's name begins with an upper-case D)";
    FatalErrorAtLine(3, line, why + ": " + kTfForm);
  }
  tf.denominatorText = sc.Text(denominator, end);
  auto groups = [](const std::string& text) {
    const auto paren = text.find('(');
    return paren == std::string::npos ? std::string() : text.substr(paren);
  };
  tf.numeratorGroups = groups(tf.numeratorText);
  tf.denominatorGroups = groups(tf.denominatorText);

  CofactorList fresh;
  ParseCofactor(tf.numeratorText, fresh, lastSequence, line);
  ParseCofactor(tf.denominatorText, fresh, lastSequence, line);
  task.cofactorDefs.splice(task.cofactorDefs.begin(), fresh);
  task.declarations.push_front(tf.denominatorText);
  task.declarations.push_front(tf.numeratorText);

  if (tf.yForm) {
    bool found = false;
    for (const YRec& y : circuit.yList) found = found || y.name == tf.yElement;
    if (!found) {
      logs.PostStatus("Y0 NOT FOUND EITHER IN REGULAR OR VAR COMPONENTS");
      FatalErrorAtLine(3, line, "no Y element has the name " + tf.yElement + " that the Y form of $TF names");
    }
  }
}

std::string DerivativeText(const std::string& prefix, const std::string& name, const std::string& groups,
                           const std::string& merge) {
  return (prefix + name).substr(0, 35) + groups + "," + merge;
}

void AppendDerivativePair(CofactorList& list, const std::string& dl, const std::string& dm, ElementTag element,
                          int& lastSequence) {
  for (const std::string* text : {&dl, &dm}) {
    ParseCofactor(*text, list, lastSequence, *text);
    list.back().element = element;
  }
}

DerivativePairs::DerivativePairs(const CofactorList& defs) {
  for (const CofactorDef& def : defs) {
    if (def.element.letter == 0) continue;
    Pair& pair = pairs_[{def.element.letter, def.element.index}];
    if (pair.numerator == nullptr) {
      pair.numerator = &def;
    } else if (pair.denominator == nullptr) {
      pair.denominator = &def;
    }
  }
}

DerivativePairs::Pair DerivativePairs::Find(char letter, std::size_t index) const {
  const auto found = pairs_.find({letter, index});
  return found == pairs_.end() ? Pair{} : found->second;
}

}  // namespace zel
