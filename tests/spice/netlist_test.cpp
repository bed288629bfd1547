// The SPICE front end: numbers, expressions, sweeps, reading and
// flattening netlists, the deck it writes and what it refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>

#include "base/messages.h"
#include "spice/deck_writer.h"
#include "spice/netlist.h"
#include "spice/spice_values.h"
#include "support/test_support.h"

namespace zel::spice {
namespace {

// Each row is parsed on its own, and the second loop holds the words that must give no value at
// all. The order in which suffixes are tried matters: meg and mil both begin with m, so they have
// to be recognised before the single letter is taken as milli.
TEST(SpiceNumber, SuffixesAndUnits) {
  struct Case {
    const char* word;
    double value;
    const char* what;
  };
  // A number is read as mantissa, then exponent, then suffix: "1e3k" is 1e3 times 1e3, hence 1e6.
  // What follows the suffix does not count, so "2k2" gives 2000 and not 2200.
  const Case cases[] = {
      {"10", 10, "plain"},
      {"4.7k", 4.7e3, "kilo"},
      {"10nF", 1e-8, "nano with a unit"},
      {"1meg", 1e6, "meg is mega"},
      {"1MEG", 1e6, "case does not matter"},
      {"1Mohm", 1e-3, "M is milli"},
      {"2k2", 2e3, "characters after the suffix are ignored: 2k2 is 2k"},
      {"1k2.5", 1e3, "also digits and points"},
      {"3mil", 3 * 25.4e-6, "mil"},
      {"1e3k", 1e6, "an exponent and a suffix together"},
      {"2.5e-3u", 2.5e-9, "a negative exponent and a suffix"},
      {".5p", 0.5e-12, "no digit before the point"},
      {"-1.5G", -1.5e9, "giga with a sign"},
      {"1t", 1e12, "tera"},
      {"100f", 1e-13, "femto"},
      {"3ohm", 3, "a unit without a suffix"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto v = ParseSpiceNumber(c.word);
    // ASSERT ends the test here, because the next line dereferences the optional, which must not
    // be done while it is empty.
    ASSERT_TRUE(v.has_value()) << c.word;
    // A few units in the last place are tolerated, since multiplying a mantissa by its suffix may
    // round differently from the literal in the table.
    EXPECT_DOUBLE_EQ(*v, c.value) << c.word;
  }
  // A second point is refused while still inside the number ("1.2.3"), although "1k2.5" passes
  // because there the suffix has already ended it. "e3" has an exponent but no mantissa, and "5-"
  // and "1{" go on with a character that cannot belong to a unit.
  for (const char* bad : {"", "abc", "1.2.3", "e3", "1{", "5-"}) EXPECT_FALSE(ParseSpiceNumber(bad)) << bad;
}

TEST(SpiceExpression, OperatorsParametersFunctions) {
  // An empty optional is how a lookup says that a name is unknown; the evaluator turns it into the
  // message checked below.
  const ParameterLookup lookup = [](const std::string& name) -> std::optional<double> {
    if (name == "a") return 2.0;
    if (name == "rbase") return 1e3;
    return std::nullopt;
  };
  struct Case {
    const char* text;
    double value;
  };
  // The power row tells the two groupings apart: 2^(3^2) is 2^9 = 512, whereas (2^3)^2 would be
  // 64. With a = 2, max(a,3)-min(a,3) is 3 - 2 = 1.
  const Case cases[] = {
      {"1+2*3", 7},          {"(1+2)*3", 9},         {"2^3^2", 512},  // right-associative
      {"2**3", 8},           {"-a+5", 3},            {"10k/4", 2500},
      {"rbase*a", 2000},     {"sqrt(16)+abs(-1)", 5}, {"max(a,3)-min(a,3)", 1},
      {"1/(2*pi)", 1 / (2 * 3.14159265358979323846)}, {"log10(1meg)", 6},
  };
  std::string why;
  for (const Case& c : cases) {
    const auto v = EvaluateExpression(c.text, lookup, why);
    ASSERT_TRUE(v.has_value()) << c.text << ": " << why;
    EXPECT_DOUBLE_EQ(*v, c.value) << c.text;
  }
  // From here on the evaluations must fail. One string serves all the calls, so each text has to
  // be compared before the next evaluation can replace it.
  EXPECT_FALSE(EvaluateExpression("2*rx", lookup, why));
  EXPECT_EQ(why, "unknown parameter 'rx'");
  // The divisor is zero only after the lookup has supplied a = 2, so this is found during
  // evaluation and not from the text alone.
  EXPECT_FALSE(EvaluateExpression("1/(a-2)", lookup, why));
  EXPECT_EQ(why, "division by zero");
  // For the unclosed parenthesis and the unknown function only the refusal is fixed, not the
  // wording of the reason.
  EXPECT_FALSE(EvaluateExpression("(1+2", lookup, why));
  EXPECT_FALSE(EvaluateExpression("foo(1)", lookup, why));
}

// The points of ".ac", as ngspice 39 computes them.
TEST(SpiceSweep, PointsAsNgspice) {
  // dec fits a whole number of steps: 21 steps from 13 to 17k, ending on 17k.
  auto p = SweepPoints("dec", 7, 13, 1.7e4);
  // log10(17000/13) is about 3.117 decades, times 7 about 21.8, cut to 21 steps and so 22 points.
  ASSERT_EQ(p.size(), 22u);
  EXPECT_EQ(p.front(), 13);
  EXPECT_NEAR(p.back(), 1.7e4, 1e-9);
  // The step ratio is (17000/13)^(1/21), about 1.4074, and 13 times that is 18.2957. The nominal
  // ratio 10^(1/7) would give about 18.06, so this value shows that the step was stretched to end
  // on the upper frequency.
  EXPECT_NEAR(p[1], 18.295672575221221, 1e-12);
  EXPECT_EQ(SweepPoints("dec", 10, 100, 1e3).size(), 11u);
  EXPECT_EQ(SweepPoints("dec", 1, 1, 1e6).size(), 7u);
  // oct keeps 2^(1/n): 10 .. 320 below 333.
  p = SweepPoints("oct", 3, 10, 333);
  // 3*log2(333/10) is about 15.2, cut to 15 steps. The last point is 10*2^(15/3) = 320, and the
  // upper limit itself is not reached.
  ASSERT_EQ(p.size(), 16u);
  // Three steps make an octave, so the fourth point is exactly twice the first.
  EXPECT_NEAR(p[3], 20, 1e-12);
  // lin n points; n = 2 or 1 gives one point in ngspice.
  p = SweepPoints("lin", 7, 0, 1e3);
  ASSERT_EQ(p.size(), 7u);
  EXPECT_EQ(p.front(), 0);
  EXPECT_NEAR(p.back(), 1e3, 1e-9);
  EXPECT_EQ(SweepPoints("lin", 2, 5, 10).size(), 1u);
  // Less than one dec step between f1 and f2: ngspice computes nothing.
  EXPECT_TRUE(SweepPoints("dec", 10, 100, 110).empty());
  // Equal limits also leave zero whole steps, and dec then yields no point instead of a single
  // one.
  EXPECT_TRUE(SweepPoints("dec", 10, 100, 100).empty());
}

using Files = std::vector<std::pair<std::string, std::string>>;

// Reads `files` (the first is the netlist) from a temporary directory.
struct NetlistFixture {
  zeltest::TempDir dir;
  // The streams have to be declared before logs: members are initialised in the order of
  // declaration, and logs is built from both of them.
  std::ostringstream info, status;
  Logs logs{info, status};
  std::string path;

  // The list must hold at least one file, as the path is taken from its front. All the files are
  // written before anything is read, so includes can be resolved whatever their place in the list.
  explicit NetlistFixture(const Files& files) {
    for (const auto& [name, text] : files) dir.Write(name, text);
    path = dir.File(files.front().first);
  }
  // Nothing is cached: each call reads the file again and adds its messages to the same streams.
  Netlist Read() { return ReadNetlist(path, logs); }
  // This does its own Read, so a test that also calls Read directly finds the messages of both
  // passes in the log.
  std::string Deck() { return WriteDeck(Read(), logs); }
  // The error number of reading and translating, 0 when it succeeds.
  int ErrorNumber() {
    try {
      // The deck text is thrown away. Going through Deck and not just Read lets a refusal raised
      // while translating count as well as one raised while reading. Other exception types are not
      // caught and fail the test.
      Deck();
    } catch (const FatalErrorException& e) {
      return e.number();
    }
    return 0;
  }
};

TEST(SpiceNetlist, TitleCommentsContinuationsCase) {
  NetlistFixture f(Files{{"a.cir",
                     "R1 in out 1k is the title, not an element\n"
                     "* a comment\n"
                     "V1 IN 0 AC 1 ; a comment after a statement\n"
                     "R1 In Out\n"
                     "+ 2.2K $ an inline comment\n"
                     "\n"
                     "C1 OUT gnd 1n tc=1m,2u ic=0\n"
                     ".AC DEC 1 1k 10k\n"
                     ".PRINT AC VDB(out) V(out) db(v(in,out)) ph(v(in,out)) @r1[i]\n"
                     ".END\n"
                     "R9 a b 1\n"}});
  const Netlist n = f.Read();
  EXPECT_EQ(n.title, "R1 in out 1k is the title, not an element");
  // The three are v1, r1 and c1. The title line looks like a resistor and R9 stands after .END, so
  // a count of four or five means that one of them was taken as an element.
  ASSERT_EQ(n.elements.size(), 3u);
  EXPECT_EQ(n.elements[1].name, "r1");
  EXPECT_EQ(n.elements[1].nodes, (std::vector<std::string>{"in", "out"}));
  EXPECT_DOUBLE_EQ(n.elements[1].value, 2200);
  EXPECT_EQ(n.elements[1].place.line, 4);
  EXPECT_EQ(n.elements[2].nodes[1], "0");  // gnd is ground
  // The .print line names five vectors. VDB(out) and V(out) fold into one response, db and ph of
  // v(in,out) into another, and @r1[i] only draws the warning checked below.
  ASSERT_EQ(n.responses.size(), 2u);  // one per quantity, in order
  EXPECT_EQ(n.responses[0].text, "v(out)");
  EXPECT_TRUE(n.responses[0].decibels);
  EXPECT_EQ(n.responses[1].text, "v(in,out)");
  EXPECT_TRUE(n.responses[1].decibels);
  EXPECT_NE(f.status.str().find(f.path + ":9: warning: '@r1[i]' ignored"), std::string::npos) << f.status.str();
  ASSERT_TRUE(n.ac);
  // One step per decade over the single decade from 1k to 10k makes two points.
  EXPECT_EQ(n.ac->points.size(), 2u);
}

// A simple .control block: its ac command is the analysis, its print and
// plot vectors the responses.
TEST(SpiceNetlist, ControlBlockOfOneAcAnalysis) {
  NetlistFixture f(Files{{"c.cir",
                          "ctl\nV1 in 0 AC 1\nR1 in out 1k\nC1 out 0 1n\n"
                          ".control\nset units=degrees\nac dec 2 1k 100k\nplot vdb(out) ph(v(out))\n"
                          "print v(in,out)\nquit\n.endc\n.end\n"}});
  const Netlist n = f.Read();
  ASSERT_TRUE(n.ac);
  // Two steps per decade over two decades are four steps, hence five points.
  EXPECT_EQ(n.ac->points.size(), 5u);
  // Responses are collected across both commands: plot supplies v(out), with its phase merged into
  // it, and print adds v(in,out). The set and quit commands must pass without an error.
  ASSERT_EQ(n.responses.size(), 2u);
  EXPECT_EQ(n.responses[0].text, "v(out)");
  EXPECT_TRUE(n.responses[0].decibels);
  EXPECT_EQ(n.responses[1].text, "v(in,out)");
}

TEST(SpiceNetlist, ParamsSubcircuitsIncludes) {
  NetlistFixture f(Files{{"top.cir",
                     "flattening\n"
                     ".param rb=1k\n"
                     ".include lib/sections.lib\n"
                     "V1 in 0 AC 1\n"
                     "X1 in out two r={2*rb}\n"
                     ".ac lin 1 1k 1k\n"
                     ".end\n"},
                    {"lib/.keep", ""},
                    {"lib/sections.lib",
                     ".subckt one a b params: r=1 c=1n\n"
                     "Rs a b {r}\n"
                     "Cs b 0 {c*2}\n"
                     ".ends\n"
                     ".subckt two a b r=5\n"
                     "X1 a mid one r={r}\n"
                     "X2 mid b one r={r/2} c=1u\n"
                     ".ends two\n"}});
  const Netlist n = f.Read();
  struct Row {
    const char* name;
    std::vector<std::string> nodes;
    double value;
  };
  // With rb = 1k the top instance gets r = 2000, overriding the default 5. The inner X1 passes it
  // on unchanged and X2 halves it to 1000. Cs doubles its c: the default 1n gives 2e-9, and the 1u
  // given by X2 gives 2e-6.
  const Row rows[] = {
      {"v1", {"in", "0"}, 0},
      {"x1.x1.rs", {"in", "x1.mid"}, 2000},   // a caller's expression
      {"x1.x1.cs", {"x1.mid", "0"}, 2e-9},    // a default
      {"x1.x2.rs", {"x1.mid", "out"}, 1000},  // an expression of the instance's parameter
      {"x1.x2.cs", {"out", "0"}, 2e-6},
  };
  // The counts must agree before the loop, which uses one index for both arrays.
  ASSERT_EQ(n.elements.size(), std::size(rows));
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(rows[i].name);
    EXPECT_EQ(n.elements[i].name, rows[i].name);
    // A node internal to a subcircuit takes the instance path, as in x1.mid, a port becomes the
    // caller's node, and ground stays 0 at each depth.
    EXPECT_EQ(n.elements[i].nodes, rows[i].nodes);
    // The first row is the source; its 0 only fills the field and is not compared.
    if (i > 0) {
      EXPECT_DOUBLE_EQ(n.elements[i].value, rows[i].value);
    }
  }
  // A flattened element keeps the place of its definition in the library, not that of the X line
  // which instantiated it, so messages lead to the text to be edited.
  EXPECT_EQ(n.elements[1].place.file, f.dir.File("lib/sections.lib"));
  EXPECT_EQ(n.elements[1].place.line, 2);
}

TEST(SpiceDeck, NodesNamesAndSources) {
  NetlistFixture f(Files{{"d.cir",
                     "deck\n"
                     "Iin 0 a AC 1\n"
                     "Vcc vcc 0 DC 12\n"
                     "Rgen a vcc 1k\n"
                     "Cpar a b 1n\n"
                     "Vsense b 0 0\n"
                     "Hx c 0 Vsense 10\n"
                     "Rc c 0 1k\n"
                     "Ibias a 0 DC 1m\n"
                     ".ac dec 1 1k 10k\n"
                     ".print ac v(a) i(vsense)\n"}});
  const std::string deck = f.Deck();
  // A zel I port drives its first node: the SPICE nodes exchanged.
  EXPECT_NE(deck.find("\niin 1 0\n"), std::string::npos) << deck;
  // The DC supply is a short: vcc is ground.
  EXPECT_NE(deck.find("\nrg_en 1 0 1000\n"), std::string::npos) << deck;
  // Merged nodes are listed in the deck's comments, so that a reader can find vcc again under node
  // 0.
  EXPECT_NE(deck.find("*   0 = vcc\n"), std::string::npos) << deck;
  EXPECT_NE(deck.find("* renamed: rg_en is rgen\n"), std::string::npos) << deck;
  // Searching with a newline at both ends matches a complete line, so extra fields would fail the
  // test. Here a is node 1 and b is node 2.
  EXPECT_NE(deck.find("\ncp_ar 1 2 1e-09\n"), std::string::npos) << deck;
  // The sense source: a port whose short the H control port continues.
  EXPECT_NE(deck.find("\nvsense 3 0\n"), std::string::npos) << deck;
  // Node c is 4. The controlling current enters from b (2) and leaves at 3, where the vsense port
  // carries it on to ground; this is why vsense starts at 3 and not at 2.
  EXPECT_NE(deck.find("\nhx 4 0 2 3 10\n"), std::string::npos) << deck;
  EXPECT_NE(deck.find("* ibias: no AC signal, left open\n"), std::string::npos) << deck;
  // The pairs are deck node numbers: 1 is node a and 3 the sense port. A change in the numbering
  // alters these strings even when the transfer function is still the same.
  EXPECT_NE(deck.find("$TF v(a)=DL(1+0)(1+0),(3+0)(3+0)/DM(0+0)(0+0),(3+0)(3+0)\n"), std::string::npos) << deck;
  EXPECT_NE(deck.find("$TF i(vsense)=DL(1+0)(3+0)/DM(3+0)(3+0)\n"), std::string::npos) << deck;
}

// What the front end refuses (error 47) or finds malformed (error 3), with
// the file and line of the cause.
TEST(SpiceNetlist, RefusalsAreLocated) {
  struct Case {
    const char* what;
    std::string netlist;
    int error;
    const char* message;  // expected on the status log after "FILE:LINE: error: "
    int line;
  };
  const std::string head = "title\nV1 in 0 AC 1\nR1 in out 1k\n";
  const std::string tail = ".ac dec 1 1k 10k\n.end\n";
  std::string ladder = "ladder\nV1 n0 0 AC 1\n";
  for (int k = 1; k <= 201; ++k)
    ladder += "R" + std::to_string(k) + " n" + std::to_string(k - 1) + " n" + std::to_string(k) + " 1k\n";
  // Some causes are not the last line read: a missing AC source is reported at the .ac line, an
  // unclosed .subckt at its opening line, and a bad script command at its own line inside the
  // block.
  const Case cases[] = {
      {"a bipolar transistor", head + "Q1 out in 0 bc547\n" + tail, 47, "'q1': bipolar transistors (Q) are not supported", 4},
      {"a diode", head + "D1 out 0 dmod\n" + tail, 47, "'d1': diodes (D) are not supported", 4},
      {"a MOSFET", head + "M1 out in 0 0 nmos\n" + tail, 47, "'m1': MOS transistors (M) are not supported", 4},
      {"a B source", head + "B1 out 0 V=v(in)*2\n" + tail, 47, "'b1': behavioural sources (B) are not supported", 4},
      {"a lossy line", head + "O1 in 0 out 0 lmod\n" + tail, 47, "'o1': lossy transmission lines (O)", 4},
      {"a transient analysis", head + ".tran 1n 1u\n" + tail, 47, "'.tran' (transient analysis) is not supported", 4},
      {"an operating point", head + ".op\n" + tail, 47, "'.op' (operating point analysis) is not supported", 4},
      {"a noise analysis", head + ".noise v(out) v1 dec 1 1 10\n" + tail, 47, "'.noise' (noise analysis)", 4},
      {"a polynomial source", head + "E1 out 0 poly(1) in 0 0 1\n" + tail, 47, "'e1': only the form 'E n+ n- nc+ nc- gain'", 4},
      {"a resistor model", head + "R2 out 0 rmod l=1u\n" + tail, 47, "'r2': 'rmod'", 4},
      {"DC sensitivities", head + ".sens v(out)\n" + tail, 47, "'.sens' without 'ac'", 4},
      {"a script", head + ".control\nac dec 1 1 10\nlet x = v(out)\n.endc\n" + tail, 47,
       "'let' in a .control block is not supported", 6},
      {"no AC source", "t\nV1 in 0 DC 1\nR1 in 0 1k\n" + tail, 47, "no source with an AC magnitude", 4},
      {"more than 200 nodes", ladder + ".ac dec 1 1 10\n", 47, "the circuit needs more than 200 nodes", 202},
      {"an unknown parameter", head + "R2 out 0 {rx}\n" + tail, 3, "unknown parameter 'rx'", 4},
      {"a missing subcircuit", head + "X1 in out nosuch\n" + tail, 3, "no subcircuit 'nosuch'", 4},
      {"F without its source", head + "F1 out 0 vx 2\n" + tail, 3, "'f1': no voltage source 'vx'", 4},
      {"a .subckt without .ends", head + ".subckt s a b\nR1 a b 1\n" + tail, 3, ".subckt 's' without .ends", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NetlistFixture f(Files{{"bad.cir", c.netlist}});
    // This has to run before the log is examined, because it is the call that reads the netlist
    // and fills the status stream.
    EXPECT_EQ(f.ErrorNumber(), c.error);
    // The expected text may be just the start of the message, since it is searched for as a
    // substring; the file, line and severity in front of it must match exactly.
    const std::string expected = f.path + ":" + std::to_string(c.line) + ": error: " + c.message;
    EXPECT_NE(f.status.str().find(expected), std::string::npos) << f.status.str();
  }
}

TEST(SpiceNetlist, IncludedFileErrorsNameTheirFile) {
  NetlistFixture f(Files{{"top.cir", "t\nV1 in 0 AC 1\n.include inc.lib\n.ac dec 1 1 10\n"},
                    {"inc.lib", "R1 in 0 1k\nJ1 in 0 0 jmod\n"}});
  EXPECT_EQ(f.ErrorNumber(), 47);
  EXPECT_NE(f.status.str().find(f.dir.File("inc.lib") + ":2: error: 'j1': junction FETs (J)"), std::string::npos)
      << f.status.str();
  // An include that cannot be opened has its own error number, 2, and is located at the .include
  // line of the including file.
  NetlistFixture missing(Files{{"top.cir", "t\nV1 in 0 AC 1\n.include nosuch.lib\n"}});
  EXPECT_EQ(missing.ErrorNumber(), 2);
  EXPECT_NE(missing.status.str().find(missing.path + ":3: error: cannot open"), std::string::npos);
  // The second file includes itself. Reading has to end with a refusal instead of recursing
  // without limit.
  NetlistFixture self(Files{{"top.cir", "t\nV1 in 0 AC 1\n.include top2.cir\n"}, {"top2.cir", ".include top2.cir\n"}});
  EXPECT_EQ(self.ErrorNumber(), 47);
}

}  // namespace
}  // namespace zel::spice

namespace zel::spice {
namespace {

// The command line: the deck beside the output, and a refusal's exit code
// and located message.
TEST(SpiceCommandLine, DeckBesideTheOutputAndRefusals) {
  // All the runs share this directory and use it as their working directory, so later steps build
  // on files left by earlier ones; amp.cir, for example, is copied for the name clash.
  zeltest::TempDir dir;
  dir.Write("amp.cir", "amp\nV1 in 0 AC 1\nR1 in out 1k\nC1 out 0 1u\n.ac dec 1 10 100\n.print ac v(out)\n.end\n");
  const auto ok = zeltest::RunZel({"--spice", "amp.cir"}, dir.path());
  ASSERT_EQ(ok.exitCode, 0) << ok.status;
  EXPECT_TRUE(zeltest::FileExists(dir.File("amp.spice.in")));
  EXPECT_NE(ok.info.find("SPICE NETLIST amp.cir TRANSLATED INTO amp.spice.in"), std::string::npos) << ok.info;
  EXPECT_NE(zeltest::ReadFile(dir.File("amp.out")).find("TF=v(out)"), std::string::npos);
  // An output in a directory with a dot in its name: the deck beside it,
  // named after the output's own name (not "run.spice.in" beside the folder).
  std::filesystem::create_directories(dir.File("run.1"));
  ASSERT_EQ(zeltest::RunZel({"--spice", "amp.cir", "run.1/amp.out"}, dir.path()).exitCode, 0);
  EXPECT_TRUE(zeltest::FileExists(dir.File("run.1/amp.spice.in")));
  EXPECT_FALSE(zeltest::FileExists(dir.File("run.spice.in")));
  // A netlist named like the deck it would get: the deck takes another name.
  dir.Write("b.spice.in", zeltest::ReadFile(dir.File("amp.cir")));
  const auto clash = zeltest::RunZel({"--spice", "b.spice.in"}, dir.path());
  ASSERT_EQ(clash.exitCode, 0) << clash.status;
  EXPECT_TRUE(zeltest::FileExists(dir.File("b.spice_zel.in")));
  // The netlist must still equal the text it was copied from, which shows that the deck did not
  // overwrite its own source.
  EXPECT_EQ(zeltest::ReadFile(dir.File("b.spice.in")), zeltest::ReadFile(dir.File("amp.cir")));

  // An output over a file the netlist includes: refused, the file kept.
  dir.Write("inc.cir", "inc\n.include parts.lib\n.ac dec 1 10 100\n");
  dir.Write("parts.lib", "V1 in 0 AC 1\nR1 in 0 1k\n");
  // The output name given here is that of an included file, so the clash can be seen only by
  // taking the includes into account and not just the netlist named on the command line.
  EXPECT_EQ(zeltest::RunZel({"--spice", "inc.cir", "parts.lib"}, dir.path()).exitCode, 4);
  EXPECT_EQ(zeltest::ReadFile(dir.File("parts.lib")), "V1 in 0 AC 1\nR1 in 0 1k\n");

  dir.Write("bad.cir", "bad\nV1 in 0 AC 1\nQ1 out in 0 npn\n.ac dec 1 10 100\n");
  const auto bad = zeltest::RunZel({"--spice", "bad.cir"}, dir.path());
  // The process exits with the error number itself, the same 47 that the exception carries in the
  // tests above.
  EXPECT_EQ(bad.exitCode, 47);
  EXPECT_NE(bad.status.find("bad.cir:3: error: 'q1': bipolar transistors (Q) are not supported"), std::string::npos)
      << bad.status;
  EXPECT_NE(bad.status.find("47:NETLIST CONSTRUCT NOT SUPPORTED"), std::string::npos);
  // A refused netlist must leave no deck behind that could be mistaken for a result.
  EXPECT_FALSE(zeltest::FileExists(dir.File("bad.spice.in")));
}

}  // namespace
}  // namespace zel::spice
