/*
 * Checks how models, $LET commands and declarations change a parsed circuit from task to task.
 * Expand must come first where models are used: ExpandModels writes companion elements as text
 * lines, and ParseLineList adds them to the circuit. UpdateModels and ApplyLets then recompute the
 * companions in place, finding them by names such as lp.R1 and cp.R1. Apply links elements to the
 * VAR and TUN values of one task. The error cases deliberately break one of these references or a
 * value.
 */
#include "tasks/variants.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "circuit/element_parser.h"
#include "support/elements.h"
#include "input/line_store.h"
#include "support/fatal.h"

namespace zel {
namespace {

using zeltest::ExpectFatal;

constexpr double kTwoPi = 6.283185307179586;

class VariantsTest : public ::testing::Test {
 protected:
  void Circuit(const std::vector<std::string>& lines) {
    zeltest::ParseElements(circuit, lines);
    // New nodes are numbered upwards from here, so the first one that Expand creates is 3. The
    // circuits in these tests use no node above 2.
    circuit.highestNode = 2;
  }
  // Tests keep the returned reference while they add further tasks, so TaskList must not move its
  // entries when it grows.
  Task& AddTask(const std::vector<std::string>& declarations, const std::vector<std::string>& commands = {}) {
    Task& t = tasks.emplace_back();
    for (const std::string& l : declarations) t.declarations.push_back(l + "  ");
    for (const std::string& l : commands) t.commands.push_back(l + "  ");
    return t;
  }
  void Expand() {
    ExpandModels(circuit, tasks, generated);
    ParseLineList(circuit, scan, generated);
  }
  void Apply(Task& t) { ApplyDeclarations(t, circuit, input, logs, lastSequence); }

  // The qualified name is needed because the method Circuit hides the type inside this class.
  zel::Circuit circuit;
  Scanner scan;
  TaskList tasks;
  std::vector<std::string> generated;
  InputLines input;
  std::stringstream info, status;
  // Must stay below info and status: members are initialised in declaration order, and this one
  // takes both streams.
  Logs logs{info, status};
  int lastSequence = 0;
};

TEST_F(VariantsTest, ResistorModelGetsSeriesInductorAndParallelCapacitor) {
  Circuit({"R1 1 2 10k MOD m1"});
  AddTask({"$MOD FQ m1 1MEG 50"});
  Expand();
  const double omega = kTwoPi * 1e6;
  // With R = 10k, Q = 50 and 1 MHz this gives about 0.0796 H, and the capacitor that resonates
  // with it is about 0.318 pF.
  const double l = 10e3 * 50 / omega;  // R*Q/omega
  const double c = 1 / (omega * omega * l);
  ASSERT_EQ(generated.size(), 2u);
  // The final 7 is the leading digit of the inductance, 0.0796 H.
  EXPECT_EQ(generated[0].substr(0, 18), "lp.R1    3 2     7");
  EXPECT_EQ(circuit.highestNode, 3);
  // R1 now ends at the new node 3 and lp.R1 leads on to node 2, so the pair in series still spans
  // 1-2, with cp.R1 across both.
  EXPECT_EQ(circuit.rList[0].node2, 3);
  EXPECT_EQ(circuit.rList[0].modelF, 1e6);
  EXPECT_EQ(circuit.rList[0].modelQ, 50);
  ASSERT_EQ(circuit.lList.size(), 1u);
  EXPECT_EQ(circuit.lList[0].name, "lp.R1");
  EXPECT_EQ(circuit.lList[0].node1, 3);
  EXPECT_EQ(circuit.lList[0].node2, 2);
  EXPECT_NEAR(circuit.lList[0].value / l, 1.0, 1e-14);
  ASSERT_EQ(circuit.cList.size(), 1u);
  EXPECT_EQ(circuit.cList[0].name, "cp.R1");
  EXPECT_EQ(circuit.cList[0].node1, 1);
  EXPECT_EQ(circuit.cList[0].node2, 2);
  EXPECT_NEAR(circuit.cList[0].value / c, 1.0, 1e-14);
  EXPECT_NEAR(circuit.cList[0].value / (1 / (omega * 10e3 * 50)), 1.0, 1e-14);  // C = 1/(omega R Q)
}

TEST_F(VariantsTest, InductorAndCapacitorModels) {
  Circuit({"L1 1 2 1m MOD q", "C1 2 0 1n MOD q"});
  AddTask({"$MOD FQ q 100k 20"});
  Expand();
  const double omega = kTwoPi * 1e5;
  // L: rp from the new node 3 to 2, cp across 1-2.  C: rp 4-5, lp 5-0.
  EXPECT_EQ(circuit.highestNode, 5);
  EXPECT_EQ(circuit.lList[0].node2, 3);
  EXPECT_EQ(circuit.cList[0].node2, 4);
  EXPECT_EQ(circuit.rList[0].name, "rp.L1");
  // Series resistance omega*L/Q: about 628.3 / 20 = 31.4 ohms.
  EXPECT_NEAR(circuit.rList[0].value / (omega * 1e-3 / 20), 1.0, 1e-14);
  EXPECT_EQ(circuit.rList[1].name, "rp.C1");
  EXPECT_EQ(circuit.rList[1].node1, 4);
  EXPECT_EQ(circuit.rList[1].node2, 5);
  // The inductance that resonates with 1n at 100 kHz, about 2.53 mH. Its reactance of some 1592
  // ohms divided by Q = 20 gives 79.6 ohms for rp.C1.
  const double lc = 1 / (omega * omega * 1e-9);
  EXPECT_NEAR(circuit.rList[1].value / (omega * lc / 20), 1.0, 1e-14);
  EXPECT_EQ(circuit.lList[1].name, "lp.C1");
  EXPECT_EQ(circuit.lList[1].node1, 5);
  EXPECT_EQ(circuit.lList[1].node2, 0);
  EXPECT_NEAR(circuit.lList[1].value / lc, 1.0, 1e-14);
  EXPECT_EQ(circuit.cList[1].name, "cp.L1");
}

TEST_F(VariantsTest, ModelErrors) {
  Circuit({"R1 1 2 10k MOD m1"});
  AddTask({"$FREQ LIST 1"});
  AddTask({"$MOD FQ m1 1MEG 50"});  // only the root task counts
  ExpectFatal([&] { Expand(); }, 26, "R1 1 2 10k MOD m1  ");
  // The model is now found in the root task, but a frequency of zero is refused, and the error
  // shows the $MOD line instead of the element.
  tasks.front().declarations.push_back("$MOD FQ m1 0 50  ");
  ExpectFatal([&] { Expand(); }, 27, "$MOD FQ m1 0 50  ");
}

TEST_F(VariantsTest, LaterTasksUpdateTheCompanions) {
  Circuit({"R1 1 2 10k MOD m1"});
  AddTask({"$MOD FQ m1 1MEG 50"});
  Task& second = AddTask({"$MOD FQ m1 2MEG 50"});
  Expand();
  // Doubling the frequency halves both companions, to about 0.0398 H and 0.159 pF. The values are
  // overwritten in the existing elements.
  UpdateModels(second, circuit);
  const double omega = kTwoPi * 2e6;
  EXPECT_EQ(circuit.rList[0].modelF, 2e6);
  EXPECT_NEAR(circuit.lList[0].value / (10e3 * 50 / omega), 1.0, 1e-15);
  EXPECT_NEAR(circuit.cList[0].value / (1 / (omega * 10e3 * 50)), 1.0, 1e-15);

  Task& bad = AddTask({"$MOD FQ m1 0 50"});
  ExpectFatal([&] { UpdateModels(bad, circuit); }, 32, "$MOD FQ m1 0 50  ");
  // Companions are looked up by name, so a renamed one counts as missing and the message says
  // which kind was sought.
  circuit.lList[0].name = "renamed";
  ExpectFatal([&] { UpdateModels(second, circuit); }, 31, "$MOD FQ m1 2MEG 50  NO lp FOUND FOR R1");
}

TEST_F(VariantsTest, Lets) {
  Circuit({"R1 1 2 10k MOD m1", "Y1 1 0 1", "Y2 1 0 VAR v", "G1 1 0 1 0 1"});
  AddTask({"$MOD FQ m1 1MEG 50"});
  Expand();
  Task& t = AddTask({}, {"$LET R1 22k", "$let Y1 1m", "$LET G1 2 3", "$LET X1 5", "$RUN"});
  ApplyLets(t, circuit);
  EXPECT_EQ(circuit.rList[0].value, 22e3);
  // The companion follows the new resistance with the F and Q of the root task's $MOD, since this
  // task declares no model: 22k * 50 / omega is about 0.175 H.
  EXPECT_NEAR(circuit.lList[0].value / (22e3 * 50 / (kTwoPi * 1e6)), 1.0, 1e-15);
  EXPECT_EQ(circuit.yList[0].re, 0.001);
  EXPECT_EQ(circuit.yList[0].im, 0.0);
  EXPECT_EQ(circuit.gList[0].re, 2.0);
  EXPECT_EQ(circuit.gList[0].im, 3.0);
  // The $LET for X1 matches no element, yet it is recorded without an error. $RUN is not counted.
  ASSERT_EQ(t.lets.size(), 4u);
  EXPECT_TRUE(t.lets.front().isComplex == false);

  // Y2 takes its value from a VAR, so a $LET on it is refused.
  Task& onVar = AddTask({}, {"$LET Y2 1m"});
  ExpectFatal([&] { ApplyLets(onVar, circuit); }, 43, "$LET Y2 1m  ");
  Task& noValue = AddTask({}, {"$LET R1"});
  ExpectFatal([&] { ApplyLets(noValue, circuit); }, 3, "$LET R1  ");
  // cp.R1 is the only capacitor here; without its name the change to R1 cannot be carried over to
  // it.
  circuit.cList[0].name = "gone";
  Task& lostCompanion = AddTask({}, {"$LET R1 1k"});
  ExpectFatal([&] { ApplyLets(lostCompanion, circuit); }, 44, "$LET R1 1k  ");
}

TEST_F(VariantsTest, DeclarationsAreMatched) {
  Circuit({"C1 1 0 VAR cv", "R1 1 0 TUN rt", "Y1 1 0 1"});
  Task& t = AddTask({"$VAR cv LIST 1n 2n", "$TRIM tr LIN 1 3 1", "$TUN rt tr LIN 100 10", "$DX(1+0)(1+0)"});
  Apply(t);
  ASSERT_EQ(t.varModels.size(), 1u);
  // The links are pointers into the task's own containers, so they are valid only while the task
  // and those entries exist.
  EXPECT_EQ(circuit.cList[0].varLink, &t.varModels.front());
  EXPECT_EQ(circuit.rList[0].tunLink, &t.tunings.front());
  std::vector<double> tuned;
  for (const ComplexItem& i : t.tunings.front().values.items) tuned.push_back(i.re);
  // With offset 100 and slope 10, the trim values 1, 2 and 3 give 110, 120 and 130.
  EXPECT_EQ(tuned, (std::vector<double>{110, 120, 130}));  // offset + slope * trim
  EXPECT_EQ(t.cofactorDefs.size(), 1u);
}

TEST_F(VariantsTest, DeclarationErrors) {
  Circuit({"C1 1 0 VAR cv", "R1 1 0 TUN rt"});
  Task& noTrim = AddTask({"$VAR cv LIST 1", "$TUN rt tx LIN 1 1"});
  ExpectFatal([&] { Apply(noTrim); }, 11, "$TUN rt tx LIN 1 1  ");
  // The missing LIN is reported first, although tx has no $TRIM and cv no $VAR here either.
  Task& noLin = AddTask({"$TUN rt tx 1 1"});
  ExpectFatal([&] { Apply(noLin); }, 3, "$TUN rt tx 1 1  ");
  // The $TUN itself is valid but names no element's tuning, so the error shows R1, whose rt stays
  // undefined.
  Task& noTun = AddTask({"$VAR cv LIST 1", "$TRIM t LIN 1 1 1", "$TUN other t LIN 1 1"});
  ExpectFatal([&] { Apply(noTun); }, 14, "R1 1 0 TUN rt  ");
  Task& noVar = AddTask({"$TRIM t LIN 1 1 1", "$TUN rt t LIN 1 1"});
  ExpectFatal([&] { Apply(noVar); }, 12, "C1 1 0 VAR cv  ");
}

}  // namespace
}  // namespace zel
