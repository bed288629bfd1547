/*
 * Checks how probe elements are turned into $TF definitions, how each task is copied once per
 * definition, and whether the resulting responses are right. The first tests compare generated
 * text and copied tasks directly. The response tests run whole decks and compare the quotient of
 * the first two cofactors with values solved by hand from the circuit. All response circuits are
 * resistive, so the chosen frequency does not affect the expected values.
 */
#include "tasks/probes.h"

#include <gtest/gtest.h>

#include <complex>

#include "support/deck_run.h"
#include "support/elements.h"

namespace zel {
namespace {

// Parses the element lines into a fresh circuit, so no port or probe is carried from one case to
// the next.
std::vector<std::string> Definitions(const std::vector<std::string>& lines) {
  Circuit circuit;
  zeltest::ParseElements(circuit, lines);
  return GenerateProbeDefinitions(circuit);
}

// A probe's name is its word without the P (and without the T of the
// transfer kinds): PVout is Vout.
TEST(ProbeDefinitions, OneLinePerProbeAndPort) {
  // In the expected text a numerator such as DL(1+0)(3+0) names the excitation port first and the
  // probe's port second. A shorted port is added to a definition as a group with the port
  // repeated, such as (4+0)(4+0). The prefix is K_ for a ratio of like quantities, N_ for current
  // over voltage, M_ for voltage over current and Z_ for an impedance probe.
  const struct {
    const char* what;
    std::vector<std::string> circuit;
    std::vector<std::string> lines;
  } cases[] = {
      {"voltage probe, one V port", {"V1 1 0", "PVout 3 0"}, {"$TF K_Vout_V1=DL(1+0)(3+0)/DM(1+0)(1+0) "}},
      {"voltage probe, an I port: every V port shorted; V ports come first",
       {"I1 1 0", "V2 4 0", "PUout 3 0"},
       {"$TF K_Uout_V2=DL(4+0)(3+0)/DM(4+0)(4+0) ",
        "$TF M_Uout_I1=DL(1+0)(3+0),(4+0)(4+0)/DM(0+0)(0+0),(4+0)(4+0) "}},
      {"two V ports: the other one is shorted",
       {"V1 1 0", "V2 2 5", "PVo 3 0"},
       {"$TF K_Vo_V1=DL(1+0)(3+0),(2+5)(2+5)/DM(1+0)(1+0),(2+5)(2+5) ",
        "$TF K_Vo_V2=DL(2+5)(3+0),(1+0)(1+0)/DM(2+5)(2+5),(1+0)(1+0) "}},
      {"two current probes: each carries the short of the other",
       {"V1 1 0", "PIa 2 3", "PJb 4 5", "I1 6 0"},
       {"$TF N_Ia_V1=DL(1+0)(2+3),(4+5)(4+5)/DM(1+0)(1+0),(2+3)(2+3),(4+5)(4+5) ",
        "$TF K_Ia_I1=DL(6+0)(2+3),(1+0)(1+0),(4+5)(4+5)/DM(2+3)(2+3),(1+0)(1+0),(4+5)(4+5) ",
        "$TF N_Jb_V1=DL(1+0)(4+5),(2+3)(2+3)/DM(1+0)(1+0),(4+5)(4+5),(2+3)(2+3) ",
        "$TF K_Jb_I1=DL(6+0)(4+5),(1+0)(1+0),(2+3)(2+3)/DM(4+5)(4+5),(1+0)(1+0),(2+3)(2+3) "}},
      {"impedance probe: one line whatever the ports",
       {"V1 1 0", "I1 3 0", "PZin 2 0"},
       {"$TF Z_Zin=DL(2+0)(2+0),(1+0)(1+0)/DM(0+0)(0+0),(1+0)(1+0) "}},
      {"transfer kinds: their own ports by the table, other probes' current ports shorted",
       {"V1 1 0", "PTVt 3 0 2 0", "PTIi 5 0 4 0", "PTNn 7 0 6 0", "PTMm 9 0 8 0"},
       {"$TF K_Vt_V1=DL(1+0)(3+0),(5+0)(5+0),(4+0)(4+0),(7+0)(7+0),(8+0)(8+0)"
        "/DM(1+0)(2+0),(5+0)(5+0),(4+0)(4+0),(7+0)(7+0),(8+0)(8+0) ",
        "$TF K_Ii_V1=DL(1+0)(5+0),(4+0)(4+0),(7+0)(7+0),(8+0)(8+0)/DM(1+0)(4+0),(5+0)(5+0),(7+0)(7+0),(8+0)(8+0) ",
        "$TF N_Nn_V1=DL(1+0)(7+0),(5+0)(5+0),(4+0)(4+0),(8+0)(8+0)"
        "/DM(1+0)(6+0),(5+0)(5+0),(4+0)(4+0),(7+0)(7+0),(8+0)(8+0) ",
        "$TF M_Mm_V1=DL(1+0)(9+0),(5+0)(5+0),(4+0)(4+0),(7+0)(7+0),(8+0)(8+0)"
        "/DM(1+0)(8+0),(5+0)(5+0),(4+0)(4+0),(7+0)(7+0) "}},
      {"no excitation port: only the impedance probe has a line",
       {"PVo 3 0", "PZz 2 0", "PIc 1 0"},
       {"$TF Z_Zz=DL(2+0)(2+0),(1+0)(1+0)/DM(0+0)(0+0),(1+0)(1+0) "}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Definitions(c.circuit), c.lines);
  }
}

TEST(ProbeDefinitions, NamesAreCutWithoutAMessage) {
  Circuit circuit;
  const std::string long40(40, 'p'), src40(40, 's');
  // The lists are filled directly, so the 40-character names reach the generator uncut, whatever
  // the element parser does with long names.
  circuit.vList.push_back(SrcRec{1, 0, src40, ""});
  circuit.pList.push_back(PRec{3, 0, 0, 0, long40, ProbeKind::kVoltage, ""});
  circuit.pList.push_back(PRec{2, 0, 0, 0, long40, ProbeKind::kImpedance, ""});
  const auto lines = GenerateProbeDefinitions(circuit);
  ASSERT_EQ(lines.size(), 2u);
  // "$TF K_" and the probe name to 38, "_" to 39, the port name to 71, "=" to 72.
  EXPECT_EQ(lines[0], "$TF K_" + std::string(32, 'p') + "_" + std::string(32, 's') +
                          "=DL(1+0)(3+0)/DM(1+0)(1+0) ");
  // An impedance line has no port name to add, so "=" follows the cut probe name directly; the V
  // port is still shorted in both definitions.
  EXPECT_EQ(lines[1], "$TF Z_" + std::string(32, 'p') + "=DL(2+0)(2+0),(1+0)(1+0)/DM(0+0)(0+0),(1+0)(1+0) ");
}

// Copies a list into a vector, since the two container types cannot be compared with each other.
std::vector<std::string> Lines(const std::list<std::string>& list) { return {list.begin(), list.end()}; }

// Two tasks times three definitions make six copies, grouped by task. The K_, Z_ and M_ prefixes
// differ so that each copy shows which definition it received.
TEST(CopyTaskForProbes, EveryTaskOncePerDefinition) {
  TaskList tasks;
  for (int n = 1; n <= 2; ++n) {
    Task& t = tasks.emplace_back();
    t.number = n;
    t.parSetNumber = n - 1;
    t.name = "T" + std::to_string(n);
    t.declarations = {"$FREQ LIST " + std::to_string(n) + "k  "};
    t.commands = {"$SENS  ", "$RUN  "};
    t.frequencies = {1.0};  // not copied
  }
  CopyTaskForProbes(tasks, {"$TF K_a_V1=DL(1+0)(2+0)/DM(1+0)(1+0) ", "$TF Z_Zz=DL(2+0)(2+0)/DM(0+0)(0+0) ",
                            "$TF M_a_I1=DL(1+0)(2+0)/DM(0+0)(0+0) "});
  ASSERT_EQ(tasks.size(), 6u);
  int i = 0;
  for (const Task& copy : tasks) {
    SCOPED_TRACE(i);
    // The copies of one task stand together: i = 4 belongs to task 4 / 3 + 1 = 2 and is its copy 4
    // % 3 + 1 = 2.
    const int n = i / 3 + 1;
    EXPECT_EQ(copy.number, n);
    EXPECT_EQ(copy.parSetNumber, n - 1);
    EXPECT_EQ(copy.copyNumber, i % 3 + 1);
    EXPECT_EQ(copy.name, "T" + std::to_string(n));
    EXPECT_EQ(Lines(copy.declarations), (std::vector<std::string>{"$FREQ LIST " + std::to_string(n) + "k  "}));
    // The $TF line is added in front of the task's own two commands, $SENS and $RUN.
    ASSERT_EQ(copy.commands.size(), 3u);
    EXPECT_EQ(copy.commands.front().substr(0, 6), i % 3 == 1 ? "$TF Z_" : i % 3 == 0 ? "$TF K_" : "$TF M_");
    EXPECT_EQ(copy.commands.back(), "$RUN  ");
    EXPECT_TRUE(copy.frequencies.empty());
    ++i;
  }
  // Each task is replaced by its copies, so an empty set of definitions leaves no task at all.
  CopyTaskForProbes(tasks, {});
  EXPECT_TRUE(tasks.empty());
}

// The responses the probes compute, against hand solutions of the circuit.
using Complex = std::complex<double>;

// The $TF command puts the numerator first and the denominator second in the task's list, and this
// divides them. Only point 0 is read, so a deck needs just one frequency per task.
Complex Response(zeltest::DeckRun& run, int copy) {
  const CofactorList& defs = run.task(copy).cofactorDefs;
  const CofactorValue n = defs.front().results.at(0), d = std::next(defs.begin())->results.at(0);
  return Complex(n.re, n.im) / Complex(d.re, d.im);
}

TEST(ProbeResponses, OnePortKinds) {
  // A 1k/1k divider at node 2 feeds a 2k/2k divider to node 3.
  const std::string circuit = "R1 1 2 1k\nR2 2 0 1k\nR3 2 3 2k\nR4 3 0 2k\n";
  // The first row in numbers: R3 + R4 = 4k in parallel with R2 gives 800 ohms, the divider with R1
  // gives 800/1800 = 4/9, and the equal resistors R3 and R4 halve that to 2/9.
  const struct {
    const char* lines;
    double response;
  } cases[] = {
      {"V1 1 0\nPVo 3 0\n", 2.0 / 9.0},       // V3/V1: (1k||4k)/(1k + 1k||4k)/2
      {"I1 1 0\nPVo 3 0\n", 400.0},           // V3/I1: 1.8k into node 1, 2/9 of it at node 3
      {"V1 1 0\nPIc 3 0\n", 0.2e-3},          // I(3->0)/V1 with node 3 shorted: 0.4 V over 2k
      {"I1 1 0\nPIc 3 0\n", 1.0 / 3.0},       // the 1k/2k current divider
      {"V1 1 0\nPZz 2 0\n", 4000.0 / 9.0},    // V1 shorted: 1k || 1k || 4k
      {"I1 1 0\nPZz 2 0\n", 800.0},           // I1 open: 1k || 4k
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines);
    zeltest::DeckRun run(std::string("* probe\n") + c.lines + circuit + "$END\n$FREQ LIST 1k\n$RUN\n");
    // One probe and one port make one definition, so the single task of the deck stays a single
    // task.
    ASSERT_EQ(run.ctx().tasks.size(), 1u);
    const Complex r = Response(run, 1);
    // The tolerance is relative, because the responses range from 0.2e-3 to 800.
    EXPECT_NEAR(r.real(), c.response, 1e-12 * c.response);
    EXPECT_EQ(r.imag(), 0.0);
  }
}

TEST(ProbeResponses, TwoPortKinds) {
  // V1 drives node 2 (port Q) through R1 and node 3 (port P) through R5.
  const double r1 = 1e3, r2 = 1e3, r3 = 2e3, r4 = 2e3, r5 = 4e3;
  // These values must stay equal to r1 to r5 above, from which the expected responses are
  // computed.
  const std::string circuit = "V1 1 0\nR1 1 2 1k\nR2 2 0 1k\nR3 2 3 2k\nR4 3 0 2k\nR5 1 3 4k\n";
  // Both ports open: nodal equations of nodes 2 and 3.
  const double a = 1 / r1 + 1 / r2 + 1 / r3, b = -1 / r3, d = 1 / r3 + 1 / r4 + 1 / r5;
  // Cramer's rule for a 2 by 2 system with V1 = 1: a = 2.5e-3, b = -0.5e-3 and d = 1.25e-3 give
  // det = 2.875e-6, hence v2 = 0.478 and v3 = 0.391.
  const double det = a * d - b * b;
  const double v2 = (d / r1 - b / r5) / det, v3 = (a / r5 - b / r1) / det;
  // P shorted: V2 alone; Q shorted: V3 alone.
  const double v2p = (1 / r1) / a, v3q = (1 / r5) / d;
  // With both ports shorted, R3 lies between two nodes at zero and carries nothing, so each port
  // gets only the current of its own resistor from V1. With one port shorted, the voltage at the
  // other also drives current through R3, hence the terms v2p / r3 and v3q / r3.
  const struct {
    const char* probe;
    double response;
  } cases[] = {
      {"PTVt 3 0 2 0\n", v3 / v2},                      // V_P / V_Q
      {"PTIi 3 0 2 0\n", r1 / r5},                      // I_P / I_Q, both shorted
      {"PTNn 3 0 2 0\n", (1 / r5 + v2p / r3) / v2p},    // I_P / V_Q, P shorted
      {"PTMm 3 0 2 0\n", v3q / (1 / r1 + v3q / r3)},    // V_P / I_Q, Q shorted
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.probe);
    zeltest::DeckRun run(std::string("* probe\n") + circuit + c.probe + "$END\n$FREQ LIST 1k\n$RUN\n");
    const Complex r = Response(run, 1);
    EXPECT_NEAR(r.real(), c.response, 1e-12 * std::abs(c.response));
  }
}

TEST(ProbeResponses, AnotherCurrentProbeIsAShort) {
  // PIa in series with R2 and R3 in parallel; PIb grounds R3's far end.
  // Both shorted: I_a = V1/(1k + 1k||1k); with PIb open I_a would be V1/2k.
  zeltest::DeckRun run(
      "* two ammeters\nV1 1 0\nR1 1 2 1k\nPIa 2 3\nR2 3 0 1k\nR3 3 4 1k\nPIb 4 0\n$END\n$FREQ LIST 1\n$RUN\n");
  // Two probes on one V port make two definitions, so the one task becomes two, in the order of
  // the probes.
  ASSERT_EQ(run.ctx().tasks.size(), 2u);
  EXPECT_NEAR(Response(run, 1).real(), 1 / 1.5e3, 1e-18);
  // R2 and R3 are equal and both end at ground, so PIb carries half of the 1/1.5k that flows
  // through PIa.
  EXPECT_NEAR(Response(run, 2).real(), 1 / 3e3, 1e-18);
}

TEST(ProbeResponses, EveryTaskRunsOncePerProbeWithItsName) {
  zeltest::DeckRun run(
      "* copies\nV1 1 0\nI2 2 0\nR1 1 2 1k\nR2 2 0 1k\nPVo 2 0\n$END\n"
      "$FREQ LIST 1\n$TN first\n$RUN\n$FREQ LIST 2\n$RUN\n");
  const std::string out = run.Output();
  const char* headings[] = {"RESULTS OF TASK:1.0.1 first", "TF=K_Vo_V1  FREQ= 1.0000000E+0000",
                            "RESULTS OF TASK:1.0.2 first", "TF=M_Vo_I2  FREQ= 1.0000000E+0000",
                            "RESULTS OF TASK:2.0.1 NO_NAME", "TF=K_Vo_V1  FREQ= 2.0000000E+0000",
                            "RESULTS OF TASK:2.0.2 NO_NAME", "TF=M_Vo_I2  FREQ= 2.0000000E+0000"};
  std::size_t at = 0;
  for (const char* h : headings) {
    SCOPED_TRACE(h);
    // Searching on from the previous match checks the order of the headings as well as their
    // presence.
    const std::size_t found = out.find(h, at);
    ASSERT_NE(found, std::string::npos);
    at = found;
  }
  EXPECT_TRUE(run.ctx().probesPresent);
  EXPECT_EQ(run.ctx().probeDefinitions.size(), 2u);
}

}  // namespace
}  // namespace zel
