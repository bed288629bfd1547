/*
 * Rewrites couplings, controlled sources and transmission lines as text lines of simpler elements
 * and gives that text to the element parser. The work takes two passes, because a coupling yields
 * an H element that has to be in the circuit's H list before the controlled sources are expanded.
 * Inner nodes are taken from Circuit::highestNode, which is raised as they are handed out, so the
 * order of expansion fixes their numbers. Line elements refer to value lists by name, and
 * WriteLineModels writes those lists for a given set of frequencies. A generated line that fails
 * to parse is traced back through its name.
 */
#include "circuit/expansions.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <iterator>

#include "base/constants.h"
#include "base/messages.h"
#include "base/number_format.h"
#include "circuit/element_parser.h"

namespace zel {

namespace {

// A number as a message shows it: "1e+09", "1500".
std::string ShortNumber(double value) {
  // Nine significant digits with sign, point and a three-digit exponent take 16 characters, so the
  // buffer holds any double.
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", value);
  return text;
}

// The node numbers, separated by single blanks.
std::string Nodes(std::initializer_list<int> nodes) {
  std::string text;
  for (int n : nodes) {
    if (!text.empty()) text += ' ';
    text += std::to_string(n);
  }
  return text;
}

// name, four blanks, the nodes, four blanks, the value.
std::string ValueLine(const std::string& name, std::initializer_list<int> nodes, double value) {
  return name + "    " + Nodes(nodes) + "    " + FormatE23(value) + " ";
}

// A nullor: output port, then input port; no value.
std::string NullorLine(const std::string& name, std::initializer_list<int> nodes) {
  return name + "    " + Nodes(nodes) + " ";
}

// Compares names exactly and takes the first match when a name occurs twice. The pointer is not
// const because SenseCurrent changes the record in place.
LRec* FindInductor(Circuit& circuit, const std::string& name) {
  for (LRec& l : circuit.lList)
    if (l.name == name) return &l;
  return nullptr;
}

// Gives an inductor its current-sensing H element once: node1 moves to a
// new node a, and the new node b carries the inductor's current.
void SenseCurrent(Circuit& circuit, LRec& l, std::vector<std::string>& out) {
  // A nonzero couplingNode marks an inductor that is already sensed. One that appears in several K
  // elements thus keeps a single H element, and its node1 is moved only once.
  if (l.couplingNode != 0) return;
  const int a = circuit.highestNode + 1, b = circuit.highestNode + 2;
  circuit.highestNode += 2;
  // The old node has to be saved before node1 is overwritten, as the H element goes between the
  // two. With highestNode 7 and L1 from 3 to 0, the inductor becomes 8 to 0 and the line reads
  // HIL.L1 with nodes 9 0 3 8: the voltage at node 9 then equals the current from 3 to 8.
  const int old = l.node1;
  l.node1 = a;
  l.couplingNode = b;
  out.push_back("HIL." + l.name + "    " + std::to_string(b) + "  0  " + std::to_string(old) + "  " +
                std::to_string(a) + "  1.0 ");
}

// The G element that adds to `own`'s branch the current of `other`, times `value`.
std::string CouplingLine(const LRec& own, const LRec& other, double value) {
  // The G element lies across the inductor itself, behind the sensing element, so the sensed
  // current is the sum of both. Its output nodes are written node2 first, which gives the coupled
  // current the sign of a positive mutual inductance when both currents enter at node1.
  return "GK." + own.name + "|" + other.name + "    " + std::to_string(own.node2) + " " + std::to_string(own.node1) +
         "  " + std::to_string(other.couplingNode) + " 0 " + FormatE23(value) + " ";
}

// Returns the number just taken: with highestNode 7 the result is 8, and highestNode is 8
// afterwards.
int NewNode(Circuit& circuit) { return ++circuit.highestNode; }

// The nullator of A holds m1 at the potential of node2 without drawing current, so what gE takes
// from m1 must arrive from node1 through gi. The output voltage is therefore the value times the
// controlling voltage, and the auxiliary conductance cancels. With value 10 and 1 V at the
// controlling port, gE carries 0.01 A, which needs 10 V across the 0.001 S of gi.
void ExpandE(Circuit& circuit, const CsRec& e, std::vector<std::string>& out) {
  const int m1 = NewNode(circuit);
  out.push_back(ValueLine("gE." + e.name, {m1, e.node2, e.node3, e.node4}, e.value * kAuxiliaryConductance));
  out.push_back(ValueLine("gi." + e.name, {e.node1, m1, e.node1, m1}, kAuxiliaryConductance));
  out.push_back(NullorLine("A." + e.name, {e.node1, e.node2, e.node2, m1}));
}

void ExpandF(Circuit& circuit, const CsRec& e, std::vector<std::string>& out) {
  const int m1 = NewNode(circuit);
  out.push_back(ValueLine("gF." + e.name, {e.node2, e.node1, m1, e.node4}, e.value * kAuxiliaryConductance));
  out.push_back(ValueLine("gi." + e.name, {m1, e.node3, m1, e.node3}, kAuxiliaryConductance));
  out.push_back(NullorLine("A." + e.name, {m1, e.node4, e.node4, e.node3}));
}

// R and A1 turn the controlling current into a voltage between node4 and m1 while holding node3 at
// node4; gi1, gi2 and A2 repeat that voltage at the output port as in ExpandE. With value 50, 10
// mA into node3 gives 0.5 V across R and 0.5 V between node1 and node2. The value goes into R
// unscaled, since gi1 and gi2 are equal and cancel.
void ExpandH(Circuit& circuit, const CsRec& e, std::vector<std::string>& out) {
  const int m1 = NewNode(circuit), m2 = NewNode(circuit);
  out.push_back("R." + e.name + "    " + Nodes({e.node3, m1}) + std::string(16, ' ') + FormatE23(e.value) + " ");
  out.push_back(ValueLine("gi1." + e.name, {m2, e.node2, e.node4, m1}, kAuxiliaryConductance));
  out.push_back(ValueLine("gi2." + e.name, {e.node1, m2, e.node1, m2}, kAuxiliaryConductance));
  out.push_back(NullorLine("A1." + e.name, {m1, e.node4, e.node4, e.node3}));
  out.push_back(NullorLine("A2." + e.name, {e.node1, e.node2, e.node2, m2}));
}

// A2 holds m2 at node1 and A1 holds m1 at node2, so gi1 sees the output voltage and must carry the
// current of gN2. The current entering node1 can only pass through gi2, whose voltage controls
// gN1. With value 2, 1 V at the controlling port gives 2 V at the output, and 1 A into node1 sends
// 2 A out of node3, so the power balances.
void ExpandN(Circuit& circuit, const CsRec& e, std::vector<std::string>& out) {
  const int m1 = NewNode(circuit), m2 = NewNode(circuit), m3 = NewNode(circuit);
  const double g = e.value * kAuxiliaryConductance;
  out.push_back(ValueLine("gN1." + e.name, {e.node3, e.node4, m3, m2}, g));
  out.push_back(ValueLine("gN2." + e.name, {m1, e.node2, e.node3, e.node4}, g));
  out.push_back(ValueLine("gi1." + e.name, {m2, m1, m2, m1}, kAuxiliaryConductance));
  out.push_back(ValueLine("gi2." + e.name, {m3, e.node1, m3, e.node1}, kAuxiliaryConductance));
  out.push_back(NullorLine("A1." + e.name, {m2, e.node2, e.node2, m1}));
  out.push_back(NullorLine("A2." + e.name, {m3, m2, m2, e.node1}));
}

std::string VarLine(const std::string& name, std::initializer_list<int> nodes, const std::string& model) {
  return name + "    " + Nodes(nodes) + "    VAR " + model + " ";
}

}  // namespace

void ExpandCouplings(Circuit& circuit, std::vector<std::string>& firstPass) {
  for (const KRec& k : circuit.kList) {
    LRec* l1 = FindInductor(circuit, k.inductor1);
    LRec* l2 = FindInductor(circuit, k.inductor2);
    if (l1 == nullptr || l2 == nullptr) FatalErrorAtLine(28, k.line);
    // Both inductors are sensed before either G line is written, because CouplingLine reads the
    // moved node1 and the couplingNode set here.
    SenseCurrent(circuit, *l1, firstPass);
    SenseCurrent(circuit, *l2, firstPass);
    // Each factor is M divided by the inductor's own value. For 1 uH and 4 uH with k = 0.5, M is 1
    // uH; the factors are 0.5 * 2 = 1 and 0.5 * 0.5 = 0.25, and 1 uH * 1 equals 4 uH * 0.25.
    firstPass.push_back(CouplingLine(*l1, *l2, k.coupling * std::sqrt(l2->value / l1->value)));
    firstPass.push_back(CouplingLine(*l2, *l1, k.coupling * std::sqrt(l1->value / l2->value)));
  }
}

void ExpandControlledSources(Circuit& circuit, std::vector<std::string>& secondPass) {
  for (const CsRec& e : circuit.eList) ExpandE(circuit, e, secondPass);
  for (const CsRec& e : circuit.fList) ExpandF(circuit, e, secondPass);
  for (const CsRec& e : circuit.hList) ExpandH(circuit, e, secondPass);
  for (const CsRec& e : circuit.nList) ExpandN(circuit, e, secondPass);
}

void ExpandTransmissionLines(const Circuit& circuit, std::vector<std::string>& secondPass) {
  for (const TRec& t : circuit.tList) {
    // The two names must match the $VAR headers that WriteLineModels writes. Two lists serve four
    // elements because the line looks the same from both ends.
    const std::string diagonal = "GTdiag." + t.name, offDiagonal = "GTadiag." + t.name;
    secondPass.push_back(VarLine("GT11." + t.name, {t.node1, t.node3, t.node1, t.node3}, diagonal));
    secondPass.push_back(VarLine("GT22." + t.name, {t.node2, t.node3, t.node2, t.node3}, diagonal));
    secondPass.push_back(VarLine("GT12." + t.name, {t.node1, t.node3, t.node2, t.node3}, offDiagonal));
    secondPass.push_back(VarLine("GT21." + t.name, {t.node2, t.node3, t.node1, t.node3}, offDiagonal));
  }
}

namespace {

// The user's line a generated line comes from: its name is a prefix, ".",
// and the name of the E, F, H, N, T or coupled L element; null when none.
const std::string* GeneratedFrom(const Circuit& circuit, const std::string& generated) {
  const std::size_t first = generated.find_first_not_of(' ');
  if (first == std::string::npos) return nullptr;
  const std::string word = generated.substr(first, generated.find(' ', first) - first);
  // The cut is at the first dot, so a name with dots of its own survives: "GT11.T1.X1" gives
  // "T1.X1".
  const std::size_t dot = word.find('.');
  if (dot == std::string::npos) return nullptr;
  const std::string name = word.substr(dot + 1);
  for (const auto* list : {&circuit.eList, &circuit.fList, &circuit.hList, &circuit.nList})
    for (const CsRec& e : *list)
      if (e.name == name) return &e.line;
  for (const TRec& t : circuit.tList)
    if (t.name == name) return &t.line;
  for (const LRec& l : circuit.lList)
    if (l.name == name) return &l.line;
  return nullptr;
}

// Parses generated lines; one that does not read is placed at the user's
// line it comes from, with the likely cause: the element's name holds a
// keyword that the whole generated line is searched for.
void ParseGeneratedLines(Circuit& circuit, Scanner& scan, const std::vector<std::string>& lines) {
  try {
    ParseLineList(circuit, scan, lines);
  } catch (FatalErrorException& error) {
    const std::string* origin = error.line() ? GeneratedFrom(circuit, *error.line()) : nullptr;
    // Without a known origin the error goes on unchanged; otherwise the same exception object is
    // amended and rethrown.
    if (origin == nullptr) throw;
    std::string keyword;
    // The name is taken from the user's line and the search ignores case: an element written
    // "Evar1" is reported as holding VAR. The first keyword of the list that fits is the one
    // named.
    const std::string name = origin->substr(0, origin->find(' ', origin->find_first_not_of(' ')));
    std::string upper = name;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    for (const char* k : {"VAR", "TUN", "GEN", "MOD", "PAR", "LOG", "LIN"})
      if (upper.find(k) != std::string::npos) {
        keyword = k;
        break;
      }
    error.WithPlaceLine(*origin);
    error.WithReason(keyword.empty()
                         ? "the line generated from this element does not read: " + error.reason()
                         : "the name " + name + " holds " + keyword +
                               ", which the line generated from it reads as a keyword (keywords are found anywhere "
                               "in a line): name the element otherwise");
    throw;
  }
}

}  // namespace

// The first parse has to come before ExpandControlledSources, which would otherwise miss the HIL
// elements and leave them without their G and nullor lines.
void ExpandElements(Circuit& circuit, Scanner& scan, std::vector<std::string>& firstPass,
                    std::vector<std::string>& secondPass) {
  ExpandCouplings(circuit, firstPass);
  ParseGeneratedLines(circuit, scan, firstPass);
  ExpandControlledSources(circuit, secondPass);
  ExpandTransmissionLines(circuit, secondPass);
  ParseGeneratedLines(circuit, scan, secondPass);
}

bool SwampingSine(const TRec& line, double f) {
  // At 500 MHz and a delay of 1 ns theta is pi, its computed sine is about 1e-16, and the result
  // is true; at 250 MHz the sine is 1 and the result is false.
  const double theta = static_cast<double>(kTwoPi * f * line.delay);
  return std::abs(std::sin(theta)) < kSwampingSine * std::max(1.0, std::abs(theta));
}

LineAdmittance LineAdmittanceAt(const TRec& line, double f) {
  const double theta = static_cast<double>(kTwoPi * f * line.delay);
  double s = std::sin(theta);
  // At f = 0 the sine is exactly 0; the limit turns a division by zero into about 2e16 for 50
  // ohms. The sign is kept, so the admittances do not flip next to the limit.
  if (s >= 0.0 && s < 1e-18) s = 1e-18;
  if (s < 0.0 && s > -1e-18) s = -1e-18;
  return {-std::cos(theta) / (line.z0 * s), 1.0 / (line.z0 * s)};
}

void WriteLineModels(const std::vector<double>& frequencies, std::list<std::string>& declarations,
                     const Circuit& circuit) {
  // The count is a local that is dropped afterwards, so this form sets no practical limit.
  std::size_t unbounded = SIZE_MAX;
  WriteLineModels(frequencies, declarations, circuit, unbounded);
}

void WriteLineModels(const std::vector<double>& frequencies, std::list<std::string>& declarations,
                     const Circuit& circuit, std::size_t& linesLeft) {
  if (frequencies.empty() || circuit.tList.empty()) return;
  // Two lists of one header and one line per point for every line, counted
  // before any is written.
  const std::size_t perLine = 2 + 2 * frequencies.size();
  // Dividing avoids an overflow of the product and is just as exact: 3 lines at 100 points need
  // 606 declarations, and with 600 left 600 / 202 is 2, which is less than 3.
  if (circuit.tList.size() > linesLeft / perLine)
    FatalErrorAtLine(3, circuit.tList.front().line,
                     "the models of " + std::to_string(circuit.tList.size()) + " transmission lines at " +
                         std::to_string(frequencies.size()) + " points need " +
                         std::to_string(circuit.tList.size() * perLine) +
                         " generated declaration lines, more than the run has left (" + std::to_string(linesLeft) +
                         ")");
  linesLeft -= circuit.tList.size() * perLine;
  for (const TRec& t : circuit.tList) {
    std::list<std::string> block;
    block.push_back("$VAR GTdiag." + t.name + " CLIST");
    // The second list is held back so that both admittances come from one evaluation per point
    // while each list stays contiguous under its header.
    std::vector<double> offDiagonal;
    offDiagonal.reserve(frequencies.size());
    for (double f : frequencies) {
      const LineAdmittance y = LineAdmittanceAt(t, f);
      if (!std::isfinite(y.diagonal) || !std::isfinite(y.offDiagonal))
        FatalErrorAtLine(3, t.line,
                         t.name + ": the line's admittances at " + ShortNumber(f) +
                             " Hz are no finite numbers: check its impedance and delay");
      block.push_back(FormatE23(0.0) + "  " + FormatE23(y.diagonal));
      offDiagonal.push_back(y.offDiagonal);
    }
    block.push_back("$VAR GTadiag." + t.name + " CLIST");
    for (double y : offDiagonal) block.push_back(FormatE23(0.0) + "  " + FormatE23(y));
    // Splicing moves the finished block without copying it. As each block goes to the head, the
    // last T record's lists end up first.
    declarations.splice(declarations.begin(), block);
  }
}

}  // namespace zel
