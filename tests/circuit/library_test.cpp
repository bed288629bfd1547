// Library subcircuits: reading library files, definitions, call expansion.
#include "circuit/library.h"

#include <gtest/gtest.h>

#include <complex>
#include <sstream>

#include "circuit/topology.h"
#include "support/deck_run.h"
#include "support/elements.h"
#include "support/fatal.h"
#include "support/test_support.h"

namespace zel {
namespace {

using zeltest::ExpectFatal;
using zeltest::TempDir;

// Lines as a file gives them: two blanks appended to each.
std::vector<std::string> Stored(const std::vector<std::string>& lines) {
  std::vector<std::string> stored;
  for (const std::string& l : lines) stored.push_back(l + "  ");
  return stored;
}

// A library list as LoadLibraries leaves it, one library per text, with the
// definitions parsed.
LibraryList Libraries(const std::vector<std::vector<std::string>>& files) {
  LibraryList libraries;
  for (const auto& file : files) {
    Library& library = libraries.emplace_back();
    // ParseDefinitions replaces this name once it finds a "#" header. A file without a header
    // keeps it, and the error cases below check that a call by the name NUL still finds no
    // subcircuit.
    library.definition.name = "NUL     ";
    library.definition.lines = Stored(file);
  }
  ParseDefinitions(libraries);
  return libraries;
}

// Three ports and five internal nodes, 1 to 5, so each copy takes five new node numbers. Node 0 is
// ground and keeps its number in every copy: the 4 0 5 0 of G1 becomes 7 0 8 0 in a first copy
// made above node 3.
const std::vector<std::string> kBuf = {"# BUF INP INN OUT", "R1 INP 5 10k", "R2 INN 5 10k", "G1 4 0 5 0 10m",
                                       "R3 4 OUT 50", "R4 1 2 1", "R5 2 3 1", "R6 3 0 1", "##"};

// What one expansion leaves behind: the element lines it produced and the highest node after it.
// ExpandCalls takes the node count by reference, so highestNode goes in as the circuit's count and
// comes out raised by the internal nodes of the copies.
struct Expansion {
  std::vector<std::string> lines;
  int highestNode = 0;
};

// Changes the libraries passed in: each expanded call adds a copy to the library it names, and
// some tests inspect those copies afterwards. A test that needs a fresh state must build a new
// list with Libraries.
Expansion Expand(LibraryList& libraries, const std::vector<std::string>& calls, int highestNode) {
  Expansion e;
  e.highestNode = highestNode;
  ExpandCalls(libraries, Stored(calls), e.highestNode, e.lines);
  return e;
}

TEST(Library, DefinitionNamePortsAndHighestNode) {
  // The decoy numbers 99, 40 and 77 stand where no node is counted, so 12 on the X line is the
  // highest. The 7 in the header is dropped as a port, which leaves three ports, with INN as the
  // second.
  LibraryList libs = Libraries({{"* comment 99", "  # BUF INP 7 INN OUT", "R1 INP 5 10k", "X1 INP 12 OTHER 40",
                                 "V1 77 0", "##"},
                                {"* no header at all", "R1 1 0 1k"}});
  const Device& buf = libs[0].definition;
  EXPECT_EQ(buf.name, "BUF");
  // The first port may start with any printable character, later ones only with a letter.
  ASSERT_EQ(buf.ports.size(), 3u);
  EXPECT_EQ(buf.ports[0].name, "INP");
  EXPECT_EQ(buf.ports[1].name, "INN");
  EXPECT_EQ(buf.ports[2].name, "OUT");
  // X lines count all words but the last; V lines have no node fields; the
  // comment counts nothing.
  EXPECT_EQ(buf.highestNode, 12u);
  EXPECT_EQ(libs[1].definition.name, "NUL     ");
  EXPECT_TRUE(libs[1].definition.ports.empty());
  EXPECT_EQ(libs[1].definition.highestNode, 1u);
}

TEST(Library, CallExampleRenumbersAboveEveryNodeInUse) {
  // The circuit uses nodes 0..2; the call's own node 4 raises HighestNode to 4
  // before the expansion, so the internal node 5 becomes 5 + 4.
  Circuit circuit;
  zeltest::ParseElements(circuit, {"R1 1 2 1k", "R2 2 0 1k"});
  ComputeHighestNode(circuit);
  const std::vector<std::string> calls = Stored({"X1 3 4 0 BUF"});
  // Must come before ExpandCalls, which numbers internal nodes from the highest node it is given.
  // With the circuit's own 2 as the offset, an internal node 2 would become 4 and be joined to the
  // node 4 that the call names.
  RaiseHighestNodeForCalls(circuit, calls);
  ASSERT_EQ(circuit.highestNode, 4);

  LibraryList libs = Libraries({{"# BUF INP INN OUT", "R1 INP 5 10k", "##"}});
  std::vector<std::string> expanded;
  ExpandCalls(libs, calls, circuit.highestNode, expanded);
  EXPECT_EQ(expanded, Stored({"R1.X1 3 9 10k"}));
  EXPECT_EQ(circuit.highestNode, 9);
  ASSERT_EQ(libs[0].copies.size(), 1u);
  const Device& copy = libs[0].copies[0];
  EXPECT_EQ(copy.name, "X1");
  // Still the count of the definition, in its own numbering; the copy's highest node in the
  // circuit is 5 + 4 = 9, which is what circuit.highestNode holds.
  EXPECT_EQ(copy.highestNode, 5u);
  ASSERT_EQ(copy.ports.size(), 3u);
  EXPECT_EQ(copy.ports[0].node, 3);
  EXPECT_EQ(copy.ports[1].node, 4);
  EXPECT_EQ(copy.ports[2].node, 0);
  // A copy keeps its header and end line as they were, while only the element line goes to the
  // expanded output.
  EXPECT_EQ(copy.lines, Stored({"# BUF INP INN OUT", "R1.X1 3 9 10k", "##"}));
  // The definition itself is untouched.
  EXPECT_EQ(libs[0].definition.lines, Stored({"# BUF INP INN OUT", "R1 INP 5 10k", "##"}));
}

TEST(Library, TwoCallsGetDisjointInternalNodes) {
  LibraryList libs = Libraries({kBuf});
  // The first copy adds 3 to its internal nodes, so 5 becomes 8 and the highest node rises to 8.
  // The second copy then adds 8, so 5 becomes 13 and 4 becomes 12. Raising the count after each
  // copy is what keeps their nodes apart.
  const Expansion e = Expand(libs, {"X1 1 0 2 BUF", "X2 2 0 3 BUF.LIB"}, 3);
  EXPECT_EQ(e.lines, Stored({"R1.X1 1 8 10k", "R2.X1 0 8 10k", "G1.X1 7 0 8 0 10m", "R3.X1 7 2 50",
                             "R4.X1 4 5 1", "R5.X1 5 6 1", "R6.X1 6 0 1",
                             // The second copy: BUF.LIB names BUF; its internal nodes follow the first's.
                             "R1.X2 2 13 10k", "R2.X2 0 13 10k", "G1.X2 12 0 13 0 10m", "R3.X2 12 3 50",
                             "R4.X2 9 10 1", "R5.X2 10 11 1", "R6.X2 11 0 1"}));
  EXPECT_EQ(e.highestNode, 13);
  ASSERT_EQ(libs[0].copies.size(), 2u);
  EXPECT_EQ(libs[0].copies[1].name, "X2");
}

TEST(Library, NestedCallsCarryBothInstanceNames) {
  LibraryList libs = Libraries({
      {"# PAIR A B", "R1 A 1 1k", "X2 1 B STAGE", "x3 1 0 STAGE.sub", "C1 1 0 1n", "##"},
      {"# STAGE IN OUT", "R1 IN 1 100", "R2 1 OUT 100", "##"},
  });
  // PAIR's node 1 becomes 1 + 2 = 3, and the two STAGE copies then turn their own node 1 into 4
  // and 5. C1 follows both nested calls in PAIR yet still gets node 3, because the offset of a
  // copy is fixed when the copy is made. Nested lines appear at the place of their call.
  const Expansion e = Expand(libs, {"X1 1 2 PAIR"}, 2);
  EXPECT_EQ(e.lines, Stored({"R1.X1 1 3 1k",
                             "R1.X2.X1 3 4 100", "R2.X2.X1 4 2 100",
                             "R1.x3.X1 3 5 100", "R2.x3.X1 5 0 100",
                             "C1.X1 3 0 1n"}));
  EXPECT_EQ(e.highestNode, 5);
  // The chain of copies of STAGE, in order of expansion, with the nested
  // call lines as they were expanded.
  ASSERT_EQ(libs[1].copies.size(), 2u);
  EXPECT_EQ(libs[1].copies[0].name, "X2.X1");
  EXPECT_EQ(libs[1].copies[1].name, "x3.X1");
  EXPECT_EQ(libs[0].copies[0].lines[2], "X2.X1 3 2 STAGE  ");
}

TEST(Library, CommentsAndSourcesInsideADefinition) {
  LibraryList libs = Libraries({{"# S P", "* R9 P 1 words P 2", "V1 1 0", "I1 2 P", "R1 P 1 1k", "R2 1 0 1k",
                                 "$LET R1 5", "##"}});
  // P becomes the call's node 7, and the internal node 1 becomes 1 + 7 = 8. The same 1 on the V1
  // line stays 1, since source lines are not renumbered.
  const Expansion e = Expand(libs, {"X1 7 S"}, 7);
  // Sources keep their nodes (names and all) but get the suffix; the comment
  // and the "$" line produce nothing and stay unchanged in the copy.
  EXPECT_EQ(e.lines, Stored({"V1.X1 1 0", "I1.X1 2 P", "R1.X1 7 8 1k", "R2.X1 8 0 1k"}));
  EXPECT_EQ(libs[0].copies[0].lines[1], "* R9 P 1 words P 2  ");
  EXPECT_EQ(libs[0].copies[0].lines[6], "$LET R1 5  ");
}

TEST(Library, ExtraCallNodesAreIgnoredAndBlanksKept) {
  // Only the node words are replaced, in place, so the tab and the runs of blanks around them
  // survive. P takes the first call node, 4, and the internal node 1 becomes 1 + 6 = 7.
  LibraryList libs = Libraries({{"# S P", "R1   P\t1   1k   VAR rv", "##"}});
  const Expansion e = Expand(libs, {"X1 4 5 6 S"}, 6);
  EXPECT_EQ(e.lines, Stored({"R1.X1   4\t7   1k   VAR rv"}));
}

TEST(Library, ErrorsShowTheOffendingLine) {
  struct Case {
    const char* what;
    std::vector<std::vector<std::string>> files;
    const char* call;
    int error;
    // The line as it stood when the error was found, which for nested text is the partly rewritten
    // copy. A bad node field stops the rewriting before the suffix is added (R2 4 Q 1k), while a
    // failing nested call already carries its full name (X9.X1 4 LOOP).
    const char* line;
  };
  const Case cases[] = {
      {"unknown subcircuit", {kBuf}, "X1 1 0 2 AMP", 7, "X1 1 0 2 AMP  "},
      {"names are case-sensitive", {kBuf}, "X1 1 0 2 buf", 7, "X1 1 0 2 buf  "},
      {"a call without a name", {kBuf}, "X1 1 0 2", 7, "X1 1 0 2  "},
      {"a library without header is never called", {{"R1 1 0 1k"}}, "X1 1 NUL", 7, "X1 1 NUL  "},
      {"a subcircuit calling itself", {{"# LOOP A", "R1 A 1 1k", "X9 1 LOOP", "##"}}, "X1 3 LOOP", 7,
       "X9.X1 4 LOOP  "},
      {"two subcircuits calling each other",
       {{"# PING A", "X1 A PONG", "##"}, {"# PONG A", "X2 A PING", "##"}},
       "X5 3 PING",
       7,
       "X2.X1.X5 3 PING  "},
      {"too few node numbers", {kBuf}, "X1 1 0 BUF", 8, "X1 1 0 BUF  "},
      {"a node that is not an integer", {kBuf}, "X1 1 0 2k BUF", 8, "X1 1 0 2k BUF  "},
      {"a node field naming no port", {{"# S P", "R1 P 1 1k", "R2 1 Q 1k", "##"}}, "X1 3 S", 8, "R2 4 Q 1k  "},
      {"a nested call without node fields",
       {{"# S P", "R1 P 0 1k", "X2 T", "##"}, {"# T", "R1 1 0 1k", "##"}},
       "X1 3 S",
       8,
       "X2 T  "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Built outside ExpectFatal, so even the faulty definitions must parse without an error; the
    // fatal error has to come from expanding the call.
    LibraryList libs = Libraries(c.files);
    ExpectFatal([&] { Expand(libs, {c.call}, 3); }, c.error, std::string(c.line));
  }
}

// Subcircuits that call others several times multiply their copies with
// every level; the copies' lines and characters are bounded like a deck's.
TEST(Library, CopiesAreBoundedLikeADeck) {
  const std::vector<std::vector<std::string>> files = {{"# TWICE A", "X1 A ONCE", "X2 A ONCE", "##"},
                                                       {"# ONCE A", "R1 A 0 1k", "##"}};
  const std::string call = "X1 3 TWICE";
  std::size_t characters = 0;  // of the three copies, as stored
  // TWICE is copied once and ONCE twice. With the two blanks on each line that makes 37 + 25 + 25
  // = 87 characters. The limit counts lines as the definition holds them: the longer names and new
  // node numbers in the copies are not added, or the first case would not fit.
  for (const auto& file : {files[0], files[1], files[1]})
    for (const std::string& line : Stored(file)) characters += line.size();
  struct Case {
    const char* what;
    std::size_t lines;
    std::size_t characters;
    const char* failingCall;  // nullptr: the expansion fits
  };
  // The copies have 4, 3 and 3 lines, so the running total is 4, 7, 10. A limit of 9 lets the
  // first nested call through and stops at the second, and a limit of 3 stops at the outer call.
  // For characters the totals are 37, 62, 87, so 86 also fails at the second nested call.
  const Case cases[] = {
      {"exactly the copies' lines and characters", 10, characters, nullptr},
      {"one line less: the second nested call", 9, characters, "X2.X1 3 ONCE  "},
      {"one character less: the second nested call", 10, characters - 1, "X2.X1 3 ONCE  "},
      {"no room for the first copy", 3, characters, "X1 3 TWICE  "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LibraryList libs = Libraries(files);
    DeckLimits limits;
    limits.lines = c.lines;
    limits.characters = c.characters;
    int highestNode = 3;
    std::vector<std::string> expanded;
    auto expand = [&] { ExpandCalls(libs, Stored({call}), highestNode, expanded, limits); };
    if (c.failingCall == nullptr) {
      expand();
      EXPECT_EQ(expanded, Stored({"R1.X1.X1 3 0 1k", "R1.X2.X1 3 0 1k"}));
    } else {
      ExpectFatal(expand, 3, std::string(c.failingCall));
    }
  }
}

// A chain of distinct subcircuits, each calling the next, nests up to 1000
// calls deep; a call inside 1000 others is error 7, that call shown.
TEST(Library, CallsNestUpTo1000Deep) {
  // Builds L0 to L(length-1), each calling the next, with the only resistor in the last. The top
  // call enters L0 at depth 1, so L999 is entered at depth 1000 and still fits, while L1000 would
  // be entered from inside 1000 open calls.
  auto chain = [](int length) {
    std::vector<std::vector<std::string>> files;
    for (int i = 0; i < length; ++i) {
      const std::string name = "L" + std::to_string(i);
      if (i + 1 < length) {
        files.push_back({"# " + name + " A", "X1 A L" + std::to_string(i + 1), "##"});
      } else {
        files.push_back({"# " + name + " A", "R1 A 0 1k", "##"});
      }
    }
    return Libraries(files);
  };
  LibraryList fits = chain(1000);
  EXPECT_EQ(Expand(fits, {"X1 3 L0"}, 3).lines.size(), 1u);

  LibraryList tooDeep = chain(1001);
  // Caught by hand because the line shown starts with 1001 instance names joined by dots. Only its
  // last ten characters are compared, which hold the node and the name of the subcircuit refused.
  try {
    Expand(tooDeep, {"X1 3 L0"}, 3);
    ADD_FAILURE() << "expected fatal error 7";
  } catch (const FatalErrorException& e) {
    EXPECT_EQ(e.number(), 7);
    const std::string line = e.line().value_or("");
    EXPECT_EQ(line.substr(line.size() > 10 ? line.size() - 10 : 0), " 3 L1000  ") << line;
  }
}

TEST(Library, APortlessSubcircuitCalledAtTheTop) {
  // With no ports, a call that has only a name is complete. The same form nested inside another
  // definition is error 8, as the error cases above show. Node 1 becomes 1 + 2 = 3.
  LibraryList libs = Libraries({{"# T", "R1 1 0 1k", "##"}});
  EXPECT_EQ(Expand(libs, {"X1 T"}, 2).lines, Stored({"R1.X1 3 0 1k"}));
}

TEST(Library, FileNameOfAStatement) {
  EXPECT_EQ(LibraryFileName("$LIB amp.lib  "), "amp.lib");
  // The statement word and the blanks and tabs at both ends are dropped, but blanks inside the
  // name stay.
  EXPECT_EQ(LibraryFileName("  $library   my amps/buf.lib \t  "), "my amps/buf.lib");
  EXPECT_EQ(LibraryFileName("$LIB  "), "NUL");
  EXPECT_EQ(LibraryFileName("$LIB " + std::string(300, 'a')), std::string(250, 'a'));
}

class LibraryLoad : public ::testing::Test {
 protected:
  void Load(const std::vector<std::string>& statements, const std::string& libPath) {
    LoadLibraries(libs, Stored(statements), libPath, logs);
  }
  TempDir dir;
  std::ostringstream info, status;
  // Declared after the two streams it is built from, since members are initialized in the order of
  // declaration.
  Logs logs{info, status};
  LibraryList libs;
};

TEST_F(LibraryLoad, ReadsEachFileUpToItsEndLine) {
  // The line " ## end" already ends the library, although it is indented and has text after the
  // mark. It is stored as the last line, and R2 and the second "##" are never read. Carriage
  // returns are removed before the two blanks are added. The second file has no end line and is
  // read to its end.
  const std::string a = dir.Write("a.lib", "* amp\r\n# AMP I O\r\nR1 I O 1k\r\n ## end\r\nR2 I O 1k\r\n##\r\n");
  const std::string b = dir.Write("b.lib", "R1 1 0 1k\n");
  Load({"$LIB " + a, "$LIB " + b}, "");
  ASSERT_EQ(libs.size(), 2u);
  EXPECT_EQ(libs[0].definition.lines, Stored({"* amp", "# AMP I O", "R1 I O 1k", " ## end"}));
  EXPECT_EQ(libs[0].definition.name, "NUL     ");  // until ParseDefinitions reads the header
  EXPECT_EQ(info.str(), "OPENING:" + a + "\nCLOSING FILE:" + a + "\nOPENING:" + b + "\nCLOSING FILE:" + b + "\n");
}

TEST_F(LibraryLoad, TriesTheLibraryPath) {
  dir.Write("buf.lib", "# BUF A\n##\n");
  // The bare name is tried first, relative to the working directory, and the library path only
  // after that fails. The test therefore relies on no buf.lib lying in the directory it runs from.
  Load({"$LIB buf.lib"}, dir.path());
  ASSERT_EQ(libs.size(), 1u);
  EXPECT_EQ(libs[0].definition.lines, Stored({"# BUF A", "##"}));
  const std::string tried = dir.path() + "/buf.lib";
  EXPECT_EQ(info.str(), "OPENING:buf.lib\nFAIL OPENING:buf.lib\nTRYING PATH:" + dir.path() + "\nOPENING:" + tried +
                            "\nCLOSING FILE:" + tried + "\n");
}

TEST_F(LibraryLoad, MissingFilesAreError2) {
  ExpectFatal([&] { Load({"$LIB no_such.lib"}, ""); }, 2);
  EXPECT_EQ(info.str(), "OPENING:no_such.lib\nFAIL OPENING:no_such.lib\nNO LIBPATH:\n");
  // Empties the log so that the next comparison sees only the messages of its own attempt.
  info.str("");
  ExpectFatal([&] { Load({"$LIB no_such.lib"}, dir.path()); }, 2);
  const std::string tried = dir.path() + "/no_such.lib";
  EXPECT_EQ(info.str(), "OPENING:no_such.lib\nFAIL OPENING:no_such.lib\nTRYING PATH:" + dir.path() + "\nOPENING:" +
                            tried + "\nFAIL OPENING:" + tried + "\n");
  info.str("");
  ExpectFatal([&] { Load({"$LIB " + dir.path()}, ""); }, 2);  // a directory is no library file
}

// A chain of library copies computes like the same circuit written out by hand.
TEST(Library, ExpandedCircuitComputesLikeItsClosedForm) {
  TempDir dir;
  const std::string lib = dir.Write("div.lib", "* divider\n# DIV IN OUT\nR1 IN 1 500\nR2 1 OUT 500\nR3 OUT 0 1k\n##\n");
  zeltest::DeckRun run("* two dividers\nV1 1 0\n$LIB " + lib + "\nX1 1 2 DIV\nX2 2 3 DIV\nC9 3 0 1u\n$END\n" +
                       "$FREQ LIST 0 1k\n$TF DL(1+0)(3+0)/DM(1+0)(1+0)\n$RUN\n");
  ASSERT_EQ(run.ctx().tfState.rect.size(), 2u);
  // Z3 = 1k || C9; the second divider loads node 2 with 1k + Z3, in parallel
  // with the first divider's 1k: V3/V1 = Z2 / (1k + Z2) * Z3 / (1k + Z3).
  for (int i = 0; i < 2; ++i) {
    const double w = 6.283185307179586 * (i == 0 ? 0.0 : 1e3);
    const std::complex<double> z3 = 1.0 / std::complex<double>(1e-3, w * 1e-6);
    const std::complex<double> z2 = 1.0 / (1e-3 + 1.0 / (1e3 + z3));
    // At zero frequency Z3 is 1k and Z2 is 1k in parallel with 2k, about 667 ohms, so the ratio is
    // 0.4 * 0.5 = 0.2.
    const std::complex<double> want = z2 / (1e3 + z2) * z3 / (1e3 + z3);
    const std::complex<double> got(run.ctx().tfState.rect[i].first, run.ctx().tfState.rect[i].second);
    EXPECT_LE(std::abs(got - want), 1e-12 * std::abs(want)) << "point " << i;
  }
  // The deck uses nodes up to 3, and each DIV copy adds one internal node: 4 for X1 and 5 for X2.
  EXPECT_EQ(run.ctx().circuit.highestNode, 5);
  EXPECT_EQ(run.ctx().circuit.rList.back().name, "R3.X2");
}

}  // namespace
}  // namespace zel

namespace zel {
namespace {

// Nested subcircuits against ngspice's own .subckt expansion of the same
// definitions: V(3)/V(1) of an amplifier made of two stages.
TEST(Library, NestedSubcircuitsAgainstNgspice) {
  const std::vector<std::string> stage = {"RI IN 1 1k", "R2 1 0 10k", "G1 OUT 0 1 0 -10m", "RL OUT 0 1k",
                                          "C1 OUT 1 10p"};
  const std::vector<std::string> amp = {"X1 IN 1 STAGE", "X2 1 OUT STAGE", "RF IN OUT 100k", "CF 1 0 100p"};
  const std::vector<double> frequencies = {100, 1e5, 3e6};
  TempDir dir;
  // Both programs get the same element lines and differ only in the header and end lines around
  // them, so any disagreement comes from expansion or analysis and not from two versions of the
  // circuit.
  auto body = [](const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& l : lines) text += l + "\n";
    return text;
  };
  dir.Write("stage.lib", "# STAGE IN OUT\n" + body(stage) + "##\n");
  dir.Write("amp.lib", "# AMP IN OUT\n" + body(amp) + "##\n");
  const std::string top = "R1 1 2 1k\nC9 3 0 1n\nX1 2 3 AMP\n";

  std::string spice = "* amplifier\n.subckt STAGE IN OUT\n" + body(stage) + ".ends\n.subckt AMP IN OUT\n" + body(amp) +
                      ".ends\nV1 1 0 AC 1\n" + top + ".control\nset wr_vecnames\noption numdgt=17\n";
  std::string freqList;
  for (std::size_t i = 0; i < frequencies.size(); ++i) {
    // The same rounded text goes into the ngspice control block and the $FREQ list, so both
    // programs compute at identical frequencies.
    const std::string f = std::to_string(frequencies[i]);
    spice += "ac lin 1 " + f + " " + f + "\nwrdata " + dir.File("f" + std::to_string(i) + ".dat") + " vr(3) vi(3)\n";
    freqList += " " + f;
  }
  spice += "quit\n.endc\n.end\n";
  dir.Write("amp.cir", spice);
  const zeltest::RunResult ng = zeltest::RunCommand("/usr/bin/ngspice", {"-b", "amp.cir"}, dir.path());
  ASSERT_EQ(ng.exitCode, 0) << ng.info << ng.status;

  zeltest::DeckRun run("* amplifier\nV1 1 0\n$LIB " + dir.File("stage.lib") + "\n$LIB " + dir.File("amp.lib") + "\n" +
                       top + "$END\n$FREQ LIST" + freqList + "\n$DD(1+0)(1+0)\n$DN(1+0)(3+0)\n$RUN\n");
  for (std::size_t i = 0; i < frequencies.size(); ++i) {
    SCOPED_TRACE(frequencies[i]);
    std::istringstream data(zeltest::ReadFile(dir.File("f" + std::to_string(i) + ".dat")));
    std::string names;
    std::getline(data, names);
    // wrdata writes a frequency column before each vector, so the row reads f, re, f, im. The line
    // of vector names that wr_vecnames adds has been skipped above.
    double f1 = 0, re = 0, f2 = 0, im = 0;
    ASSERT_TRUE(data >> f1 >> re >> f2 >> im);
    const std::complex<double> spiceRatio(re, im);
    const std::complex<double> zelRatio = run.Cofactor("DN", i) / run.Cofactor("DD", i);
    EXPECT_LE(std::abs(zelRatio - spiceRatio), 1e-9 * std::abs(spiceRatio)) << zelRatio << " vs " << spiceRatio;
  }
}

}  // namespace
}  // namespace zel
