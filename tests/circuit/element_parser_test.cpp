#include "circuit/element_parser.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "support/fatal.h"

namespace zel {
namespace {

using zeltest::ExpectFatal;

std::string Num(double v) {
  char b[40];
  std::snprintf(b, sizeof b, "%.17g", v);
  return b;
}

std::string Kind(VariantKind k) { return std::to_string(static_cast<int>(k)); }

// The one record a line produced, as text.
std::string Describe(const Circuit& c) {
  auto rc = [](const char* l, const RcRec& e) {
    return std::string(l) + " " + e.name + " " + std::to_string(e.node1) + "," + std::to_string(e.node2) +
           " v=" + Num(e.value) + " k=" + Kind(e.kind) + " ref=" + e.ref;
  };
  if (!c.rList.empty()) return rc("R", c.rList.back());
  if (!c.cList.empty()) return rc("C", c.cList.back());
  if (!c.lList.empty()) {
    const LRec& e = c.lList.back();
    return "L " + e.name + " " + std::to_string(e.node1) + "," + std::to_string(e.node2) + " v=" + Num(e.value) +
           " k=" + Kind(e.kind) + " ref=" + e.ref;
  }
  if (!c.yList.empty()) {
    const YRec& e = c.yList.back();
    return "Y " + e.name + " " + std::to_string(e.node1) + "," + std::to_string(e.node2) + " " + Num(e.re) + "," +
           Num(e.im) + " k=" + Kind(e.kind) + " ref=" + e.ref;
  }
  if (!c.zList.empty()) {
    const ZRec& e = c.zList.back();
    return "Z " + e.name + " " + std::to_string(e.node1) + "," + std::to_string(e.node2) + " " + Num(e.re) + "," +
           Num(e.im) + " k=" + Kind(e.kind) + " ref=" + e.ref;
  }
  if (!c.gList.empty()) {
    const GRec& e = c.gList.back();
    return "G " + e.name + " " + std::to_string(e.node1) + "," + std::to_string(e.node2) + "," +
           std::to_string(e.node3) + "," + std::to_string(e.node4) + " " + Num(e.re) + "," + Num(e.im) +
           " k=" + Kind(e.kind) + " ref=" + e.ref;
  }
  if (!c.aList.empty()) {
    const ARec& e = c.aList.back();
    return "A " + e.name + " " + std::to_string(e.node1) + "," + std::to_string(e.node2) + "," +
           std::to_string(e.node3) + "," + std::to_string(e.node4);
  }
  for (const auto* list : {&c.eList, &c.fList, &c.hList, &c.nList}) {
    if (list->empty()) continue;
    const CsRec& e = list->back();
    return "CS " + e.name + " " + std::to_string(e.node1) + "," + std::to_string(e.node2) + "," +
           std::to_string(e.node3) + "," + std::to_string(e.node4) + " v=" + Num(e.value);
  }
  for (const auto* list : {&c.vList, &c.iList}) {
    if (list->empty()) continue;
    const SrcRec& e = list->back();
    return "SRC " + e.name + " " + std::to_string(e.node1) + "," + std::to_string(e.node2);
  }
  if (!c.pList.empty()) {
    const PRec& e = c.pList.back();
    return "P " + e.name + " kind=" + std::to_string(static_cast<int>(e.probeKind)) + " " +
           std::to_string(e.node1) + "," + std::to_string(e.node2) + "," + std::to_string(e.node3) + "," +
           std::to_string(e.node4);
  }
  if (!c.kList.empty()) {
    const KRec& e = c.kList.back();
    return "K " + e.name + " " + e.inductor1 + "|" + e.inductor2 + " k=" + Num(e.coupling);
  }
  if (!c.tList.empty()) {
    const TRec& e = c.tList.back();
    return "T " + e.name + " " + std::to_string(e.node1) + "," + std::to_string(e.node2) + "," +
           std::to_string(e.node3) + " z0=" + Num(e.z0) + " d=" + Num(e.delay);
  }
  if (!c.bList.empty()) {
    const BRec& e = c.bList.back();
    std::string s = "B " + e.name + " n=" + std::to_string(e.nodeCount) + " [";
    for (int i = 0; i < e.nodeCount; ++i) s += (i ? "," : "") + std::to_string(e.nodes[i]);
    return s + "] block=" + e.blockName;
  }
  return "none";
}

std::string ParseOne(const std::string& text) {
  Circuit c;
  Scanner sc;
  ParseLineList(c, sc, {text + "  "});
  return Describe(c);
}

struct ParseCase {
  const char* line;
  const char* record;
};

TEST(ElementParser, LinesAndTheirRecords) {
  const ParseCase cases[] = {
      {"R1 1 2 1k", "R R1 1,2 v=1000 k=0 ref="},
      {"r1 1 2 1k", "R r1 1,2 v=1000 k=0 ref="},                      // lower-case letter, name as typed
      {"C1 1 2 VAR cmod", "C C1 1,2 v=0 k=1 ref=cmod"},
      {"C1 1 2 var cmod", "C C1 1,2 v=0 k=1 ref=cmod"},
      // VAR is searched before MOD; the reference follows the first word after
      // a character in "V".."v" (here the n of 1n).
      {"C1 1 2 1n MOD VARx", "C C1 1,2 v=0 k=1 ref=MOD"},
      {"L1 2 3 TUN t1", "L L1 2,3 v=0 k=2 ref=t1"},
      {"R2 1 0 PAR p1", "R R2 1,0 v=0 k=5 ref=p1"},
      {"R1 1 2 10k MOD m1", "R R1 1,2 v=10000 k=4 ref=m1"},
      {"R7 3 0 GEN", "R R7 3,0 v=0 k=3 ref="},
      {"Y1 1 2 1m", "Y Y1 1,2 0.001,0 k=0 ref="},
      {"Y1 1 2 1m 2m", "Y Y1 1,2 0.001,0.002 k=0 ref="},
      {"Y1 1 2 GEN", "Y Y1 1,2 0,0 k=3 ref="},
      {"Z1 1 0 50 -25", "Z Z1 1,0 50,-25 k=0 ref="},
      {"Z1 1 0 TUN x", ""},                                           // Z has no TUN form (below)
      {"G1 3 0 1 0 10m", "G G1 3,0,1,0 0.01,0 k=0 ref="},
      {"G1 3 0 1 0 1 -2", "G G1 3,0,1,0 1,-2 k=0 ref="},
      {"G2 3 0 1 0 VAR gm", "G G2 3,0,1,0 0,0 k=1 ref=gm"},
      {"A1 5 3 4", "A A1 5,0,3,4"},
      {"A1 5 6 3 4", "A A1 5,6,3,4"},
      {"E1 5 0 1 0 10", "CS E1 5,0,1,0 v=10"},
      {"N1 1 2 3 4 0.5", "CS N1 1,2,3,4 v=0.5"},
      {"V1 1 0", "SRC V1 1,0"},
      {"I1 0 1", "SRC I1 0,1"},
      {"PVout 3 0", "P Vout kind=0 3,0,0,0"},
      {"PJin 1 0", "P Jin kind=1 1,0,0,0"},
      {"pzin 1 0", "P zin kind=2 1,0,0,0"},
      {"PTVout 3 0 1 0", "P Vout kind=3 3,0,1,0"},
      {"PTiout 3 0 1 0", "P iout kind=4 3,0,1,0"},
      {"PTN1 3 0 1 0", "P N1 kind=5 3,0,1,0"},
      {"PTM1 3 0 1 0", "P M1 kind=6 3,0,1,0"},
      {"K1 L1 L2 0.5", "K K1 L1|L2 k=0.5"},
      {"T1 1 2 0 50 1n", "T T1 1,2,0 z0=50 d=1.0000000000000001e-09"},
      {"B1 1 2 0 amp", "B B1 n=3 [1,2,0] block=amp"},
      {"B1 1 2 3 4 5 6 7 8 9 10 11 12 big", "B B1 n=10 [1,2,3,4,5,6,7,8,9,10] block=big"},
      {"B1 1 2", "B B1 n=2 [1,2] block=        "},                    // no block name: no error
      {"D1 1 2 5", "none"},                                           // D names no element
      {"R1 1 2 1k extra words", "R R1 1,2 v=1000 k=0 ref="},
      {"Rabcdefghijabcdefghijabcdefghij12345 1 2 1", "R Rabcdefghijabcdefghijabcdefghij1 1,2 v=1 k=0 ref="},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.line);
    if (std::string(c.line) == "Z1 1 0 TUN x") {
      // TUN is not a Z keyword: the plain form reads "TUN" as its value and fails.
      ExpectFatal([&] { ParseOne(c.line); }, 3);
      continue;
    }
    EXPECT_EQ(ParseOne(c.line), c.record);
  }
}

TEST(ElementParser, MalformedLinesStopWithTheLineShown) {
  const char* lines[] = {
      "R1 1 2",          // no value
      "R1 1 x 1k",       // a node that is no integer
      "R1 1 -2 1k",      // no sign allowed
      "RPAR1 1 2 1k",    // PAR in the name: the reference scan runs off the line
      "C1 1 2 VAR",      // no reference
      "G1 1 0 2 1k",     // three nodes
      "E1 5 0 1 0",      // no value
      "K1 L1 0.5",       // one inductor
      "T1 1 2 0 50",     // no delay
      "B1 x 2 amp",      // the first two nodes must read
  };
  for (const char* line : lines) {
    SCOPED_TRACE(line);
    ExpectFatal([&] { ParseOne(line); }, 3, std::string(line) + "  ");
  }
}

TEST(ElementParser, NodesAbove200StopAtTheirLine) {
  // Every node a record carries is checked as its line is parsed, generated
  // lines included, before any use of the number (error 29).
  const struct {
    const char* line;
    const char* shown;  // the number and the element
  } cases[] = {
      {"R1 1 201 1k", "201 IN COMPONENT R1"},
      {"C1 201 0 1n", "201 IN COMPONENT C1"},
      {"L1 1 300 1m MOD m1", "300 IN COMPONENT L1"},
      {"Y1 0 201 1m", "201 IN COMPONENT Y1"},
      {"Z1 201 0 50 1", "201 IN COMPONENT Z1"},
      {"G1 1 0 2 2147483647 1m", "2147483647 IN COMPONENT G1"},
      {"A1 1 2 300", "300 IN COMPONENT A1"},  // three-number form: the input port
      {"E1 1 0 300 0 1", "300 IN COMPONENT E1"},
      {"F1 1 0 2 300 1", "300 IN COMPONENT F1"},
      {"H1 300 0 2 0 1", "300 IN COMPONENT H1"},
      {"N1 1 300 2 0 1", "300 IN COMPONENT N1"},
      {"V1 1 201", "201 IN COMPONENT V1"},
      {"I1 201 0", "201 IN COMPONENT I1"},
      {"PTUout 1 0 250 0", "250 IN COMPONENT Uout"},  // the probe's name follows its PT
      {"T1 1 2 999 50 1n", "999 IN COMPONENT T1"},
      {"B1 1 2 3 4 500 amp", "500 IN COMPONENT B1"},
      {"lp.R1    201 1     1.00000000000000E-0003", "201 IN COMPONENT lp.R1"},  // a generated line
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    ExpectFatal([&] { ParseOne(c.line); }, 29, std::string("!ERROR - WRONG NODE NUMBER: ") + c.shown + " ");
  }
  ExpectFatal([&] { ParseOne("R1 1 300"); }, 3, "R1 1 300  ");  // a malformed line is error 3 first
  EXPECT_NO_THROW(ParseOne("B1 1 2 3 4 5 6 7 8 9 10 999 amp"));  // an eleventh number is discarded
}

TEST(ElementParser, UnknownProbeTypes) {
  for (const char* line : {"PX1 1 0", "PTX1 1 0 2 0", "P 1 0"}) {
    SCOPED_TRACE(line);
    ExpectFatal([&] { ParseOne(line); }, 17, std::string(line) + "  ");
  }
}

TEST(ElementParser, ListsKeepParsingOrderAndTheLine) {
  Circuit c;
  Scanner sc;
  ParseLineList(c, sc, {"R1 1 2 1k  ", "C1 2 0 1n  ", "R2 2 0 2k  "});
  ASSERT_EQ(c.rList.size(), 2u);
  EXPECT_EQ(c.rList[0].name, "R1");
  EXPECT_EQ(c.rList[1].name, "R2");
  EXPECT_EQ(c.rList[1].line, "R2 2 0 2k  ");
  EXPECT_EQ(c.cList.size(), 1u);
}

}  // namespace
}  // namespace zel

namespace zel {
namespace {

// The line store collects element lines by IsElementLetter before any
// circuit exists; the parser's table must hold a row for exactly those.
TEST(ElementParser, TableCoversTheElementLetters) {
  for (char c = 'A'; c <= 'Z'; ++c) {
    SCOPED_TRACE(c);
    EXPECT_EQ(HasElementParser(c), IsElementLetter(c));
  }
}

}  // namespace
}  // namespace zel
