#include "circuit/expansions.h"

#include <gtest/gtest.h>

#include <cmath>

#include "circuit/topology.h"
#include "tasks/task.h"
#include "tasks/variants.h"
#include "support/elements.h"
#include "support/fatal.h"

namespace zel {
namespace {

using zeltest::ExpectFatal;

constexpr double kTwoPi = 6.283185307179586;

class ExpansionsTest : public ::testing::Test {
 protected:
  // Parses the user lines and sets the highest node as the run does.
  void Circuit(const std::vector<std::string>& lines) {
    zeltest::ParseElements(circuit, lines);
    ComputeHighestNode(circuit);
  }
  void Expand() {
    ExpandModels(circuit, tasks, firstPass);
    ExpandElements(circuit, scan, firstPass, secondPass);
  }

  zel::Circuit circuit;
  Scanner scan;
  TaskList tasks;
  std::vector<std::string> firstPass, secondPass;
};

TEST_F(ExpansionsTest, CouplingSensesBothCurrentsAndAddsTheMutualTerms) {
  Circuit({"L1 1 2 1m", "L2 3 0 4m", "K1 L1 L2 0.5"});
  ExpandCouplings(circuit, firstPass);
  // L1 gets nodes 4 (its new node1) and 5 (its current), L2 nodes 6 and 7.
  EXPECT_EQ(firstPass, (std::vector<std::string>{
                           "HIL.L1    5  0  1  4  1.0 ",
                           "HIL.L2    7  0  3  6  1.0 ",
                           "GK.L1|L2    2 4  7 0  1.00000000000000E+0000 ",  // 0.5 sqrt(4m/1m)
                           "GK.L2|L1    0 6  5 0  2.50000000000000E-0001 ",  // 0.5 sqrt(1m/4m)
                       }));
  EXPECT_EQ(circuit.highestNode, 7);
  EXPECT_EQ(circuit.lList[0].node1, 4);
  EXPECT_EQ(circuit.lList[0].couplingNode, 5);
  EXPECT_EQ(circuit.lList[1].node1, 6);
  EXPECT_EQ(circuit.lList[1].couplingNode, 7);
}

TEST_F(ExpansionsTest, AnInductorOfTwoCouplingsIsSensedOnce) {
  Circuit({"L1 1 0 1m", "L2 2 0 1m", "L3 3 0 1m", "K1 L1 L2 0.5", "K2 L1 L3 0.25"});
  ExpandCouplings(circuit, firstPass);
  int sensors = 0;
  for (const std::string& line : firstPass) sensors += line.rfind("HIL.L1 ", 0) == 0;
  EXPECT_EQ(sensors, 1);
  EXPECT_EQ(firstPass.size(), 3u + 4u);  // three sensors, two pairs of GK lines
  EXPECT_EQ(circuit.highestNode, 3 + 6);
}

TEST_F(ExpansionsTest, CouplingWithoutItsInductorIsError28) {
  Circuit({"L1 1 0 1m", "K1 L1 LX 0.5"});
  ExpectFatal([&] { ExpandCouplings(circuit, firstPass); }, 28, "K1 L1 LX 0.5  ");
  zel::Circuit other;
  zeltest::ParseElements(other, {"L2 1 0 1m", "K1 L1 L2 0.5"});
  ExpectFatal([&] { ExpandCouplings(other, firstPass); }, 28, "K1 L1 L2 0.5  ");
}

TEST_F(ExpansionsTest, ControlledSourcesBecomeConductancesAndNullors) {
  const struct {
    const char* element;
    int newNodes;
    std::vector<std::string> lines;  // highest node 5 before the expansion
  } cases[] = {
      {"E1 5 0 1 0 10", 1,
       {"gE.E1    6 0 1 0     1.00000000000000E-0002 ", "gi.E1    5 6 5 6     1.00000000000000E-0003 ",
        "A.E1    5 0 0 6 "}},
      {"F1 4 5 2 3 2.5", 1,
       {"gF.F1    5 4 6 3     2.50000000000000E-0003 ", "gi.F1    6 2 6 2     1.00000000000000E-0003 ",
        "A.F1    6 3 3 2 "}},
      {"H1 1 2 3 5 1k", 2,
       {"R.H1    3 6                 1.00000000000000E+0003 ", "gi1.H1    7 2 5 6     1.00000000000000E-0003 ",
        "gi2.H1    1 7 1 7     1.00000000000000E-0003 ", "A1.H1    6 5 5 3 ", "A2.H1    1 2 2 7 "}},
      {"N1 1 2 3 5 -4", 3,
       {"gN1.N1    3 5 8 7    -4.00000000000000E-0003 ", "gN2.N1    6 2 3 5    -4.00000000000000E-0003 ",
        "gi1.N1    7 6 7 6     1.00000000000000E-0003 ", "gi2.N1    8 1 8 1     1.00000000000000E-0003 ",
        "A1.N1    7 2 2 6 ", "A2.N1    8 7 7 1 "}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.element);
    zel::Circuit circuit;
    zeltest::ParseElements(circuit, {c.element});
    circuit.highestNode = 5;
    std::vector<std::string> lines;
    ExpandControlledSources(circuit, lines);
    EXPECT_EQ(lines, c.lines);
    EXPECT_EQ(circuit.highestNode, 5 + c.newNodes);
  }
}

TEST_F(ExpansionsTest, SourcesExpandInLetterOrderWhateverTheLineOrder) {
  Circuit({"N1 1 0 2 0 2", "H1 1 0 2 0 1", "F1 1 0 2 0 1", "E1 1 0 2 0 1"});
  ExpandControlledSources(circuit, secondPass);
  ASSERT_EQ(secondPass.size(), 3u + 3u + 5u + 6u);
  EXPECT_EQ(secondPass[0].substr(0, 9), "gE.E1    ");
  EXPECT_EQ(secondPass[3].substr(0, 9), "gF.F1    ");
  EXPECT_EQ(secondPass[6].substr(0, 8), "R.H1    ");
  EXPECT_EQ(secondPass[11].substr(0, 10), "gN1.N1    ");
}

TEST_F(ExpansionsTest, TransmissionLineGetsFourVarConductances) {
  Circuit({"T1 1 2 0 50 1n"});
  ExpandTransmissionLines(circuit, secondPass);
  EXPECT_EQ(secondPass, (std::vector<std::string>{
                            "GT11.T1    1 0 1 0    VAR GTdiag.T1 ",
                            "GT22.T1    2 0 2 0    VAR GTdiag.T1 ",
                            "GT12.T1    1 0 2 0    VAR GTadiag.T1 ",
                            "GT21.T1    2 0 1 0    VAR GTadiag.T1 ",
                        }));
}

// The generated lines go through the element parser and become ordinary
// records: the nullors keep their four nodes (the line's trailing blank ends
// the last number), the VAR conductances their list names, and the current
// sensors of the couplings are expanded like user H elements.
TEST_F(ExpansionsTest, GeneratedLinesParseIntoRecords) {
  Circuit({"L1 1 0 1m", "L2 2 0 4m", "K1 L1 L2 0.5", "E1 3 0 1 0 10", "R3 3 0 1k", "T1 3 4 0 50 1n",
           "R4 4 0 50"});
  Expand();
  EXPECT_EQ(circuit.hList.size(), 2u);  // HIL.L1, HIL.L2
  EXPECT_EQ(circuit.hList[0].name, "HIL.L1");
  EXPECT_EQ(circuit.hList[0].value, 1.0);
  ASSERT_EQ(circuit.aList.size(), 1u + 2u * 2u);  // A.E1, then A1./A2. of each sensor
  const ARec& a = circuit.aList[0];
  EXPECT_EQ(a.name, "A.E1");
  // Nodes: L1 takes 5, 6; L2 takes 7, 8; E1 takes 9.
  EXPECT_EQ((std::vector<int>{a.node1, a.node2, a.node3, a.node4}), (std::vector<int>{3, 0, 0, 9}));
  EXPECT_EQ(circuit.aList[1].name, "A1.HIL.L1");
  EXPECT_EQ(circuit.rList.back().name, "R.HIL.L2");
  EXPECT_EQ(circuit.highestNode, 4 + 4 + 1 + 2 * 2);
  const GRec& gt = circuit.gList.back();
  EXPECT_EQ(gt.name, "GT21.T1");
  EXPECT_EQ(gt.kind, VariantKind::kVar);
  EXPECT_EQ(gt.ref, "GTadiag.T1");
  // Every new node is connected at least twice, none above the highest.
  const auto connections = CountConnections(circuit);
  for (int n = 0; n <= kMaxNode; ++n) {
    SCOPED_TRACE(n);
    if (n <= circuit.highestNode) EXPECT_GE(connections[n], 2);
    else EXPECT_EQ(connections[n], 0);
  }
}

TEST(WriteLineModels, ListsOfEveryLineGoAheadOfTheDeclarations) {
  zel::Circuit circuit;
  zeltest::ParseElements(circuit, {"T1 1 2 0 50 250n", "T2 2 3 0 75 1u"});
  Task task;
  task.declarations = {"$FREQ LIST 0 1MEG  "};
  task.frequencies = {0.0, 1e6};
  WriteLineModels(task.frequencies, task.declarations, circuit);
  const std::vector<std::string> lines(task.declarations.begin(), task.declarations.end());
  ASSERT_EQ(lines.size(), 2u * 2u * 3u + 1u);
  // T2's lists come first: each line's lists go to the head in turn.
  EXPECT_EQ(lines[0], "$VAR GTdiag.T2 CLIST");
  EXPECT_EQ(lines[3], "$VAR GTadiag.T2 CLIST");
  EXPECT_EQ(lines[6], "$VAR GTdiag.T1 CLIST");
  EXPECT_EQ(lines[9], "$VAR GTadiag.T1 CLIST");
  EXPECT_EQ(lines[12], "$FREQ LIST 0 1MEG  ");
  // At f = 0 sin(theta) is 0 and stays 1e-18 away from it: -cos/(Z0 1e-18), 1/(Z0 1e-18).
  EXPECT_EQ(lines[7], " 0.00000000000000E+0000  -2.00000000000000E+0016");
  EXPECT_EQ(lines[10], " 0.00000000000000E+0000   2.00000000000000E+0016");
  // At 1 MHz T1 is a quarter wave: y11 = -j cot(pi/2)/Z0 ~ 0, y12 = j/Z0.
  EXPECT_EQ(lines[11], " 0.00000000000000E+0000   2.00000000000000E-0002");
  EXPECT_LT(std::abs(std::stod(lines[8].substr(24))), 1e-17);
  // T2 at 1 MHz: theta = 2 pi.
  const double theta = kTwoPi;
  EXPECT_EQ(lines[4].substr(0, 24), " 0.00000000000000E+0000 ");
  EXPECT_DOUBLE_EQ(std::stod(lines[5].substr(24)), 1 / (75 * std::sin(theta)));
}

TEST(WriteLineModels, FloorOfTheSineKeepsItsSign) {
  TRec line;
  line.z0 = 1.0;
  line.delay = 1.0;
  const struct {
    double f;
    double s;  // the sine used
  } cases[] = {
      {0.0, 1e-18},
      {0.5, std::sin(static_cast<double>(6.283185307179586477L * 0.5L))},  // sin(pi) ~ 1.2e-16: kept
      {1e-20, 1e-18},        // theta ~ 6.3e-20: below the floor
      {-1e-20, -1e-18},      // negative and small: -1e-18
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.f);
    const LineAdmittance y = LineAdmittanceAt(line, c.f);
    EXPECT_EQ(y.offDiagonal, 1.0 / c.s);
  }
}

TEST(WriteLineModels, NothingWithoutPointsAndError3ForAZeroImpedance) {
  zel::Circuit circuit;
  zeltest::ParseElements(circuit, {"T1 1 2 0 0 1n"});
  Task task;
  WriteLineModels(task.frequencies, task.declarations, circuit);
  EXPECT_TRUE(task.declarations.empty());
  task.frequencies = {1e6};
  ExpectFatal([&] { WriteLineModels(task.frequencies, task.declarations, circuit); }, 3, "T1 1 2 0 0 1n  ");
}

}  // namespace
}  // namespace zel
