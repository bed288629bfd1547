/*
 * Runs small netlists through the connection check, the terminal count per node and the raising of
 * the highest node by call lines. Parse fills a Circuit and sets highestNode, which the checks
 * rely on; some tests then overwrite it to reach states the netlist alone does not give. Warnings
 * are read from the info stream and from t.out, fatal errors through ExpectFatal by number and
 * message.
 */
#include "circuit/topology.h"

#include <gtest/gtest.h>

#include <sstream>

#include "circuit/element_parser.h"
#include "support/elements.h"
#include "base/main_output.h"
#include "support/fatal.h"
#include "support/test_support.h"

namespace zel {
namespace {

using zeltest::ExpectFatal;

Circuit Parse(const std::vector<std::string>& lines) {
  Circuit c;
  zeltest::ParseElements(c, lines);
  ComputeHighestNode(c);
  return c;
}

class TopologyTest : public ::testing::Test {
 protected:
  // Closes the output before returning, so that a test can read t.out in full. info is not cleared
  // between calls: a second Check in one test appends to what the first one left.
  void Check(const Circuit& c) {
    ASSERT_TRUE(output.Create(dir.File("t.out")));
    Logs logs(info, status);
    CheckTopology(c, logs, output);
    output.CloseQuietly();
  }
  zeltest::TempDir dir;
  MainOutput output;
  std::stringstream info, status;
};

TEST_F(TopologyTest, WellConnectedCircuitPassesSilently) {
  Check(Parse({"R1 1 2 1k", "R2 2 0 1k", "C1 1 0 1n", "C2 2 0 1n"}));
  EXPECT_EQ(info.str(), "");
  EXPECT_EQ(zeltest::ReadFile(dir.File("t.out")), "");
}

TEST_F(TopologyTest, SingleConnectionIsAWarning) {
  Check(Parse({"R1 1 0 1k", "R2 1 0 1k", "R3 3 0 1k", "R4 1 2 1k", "R5 2 3 1"}));
  EXPECT_EQ(info.str(), "");
  // Only node 4 has a single terminal, that of R6; in the circuit before, each node has two or
  // more.
  Check(Parse({"R1 1 0 1k", "R2 1 2 1k", "R3 2 0 1", "R4 3 0 1k", "R5 2 3 1", "R6 3 4 1"}));
  EXPECT_EQ(info.str(), "ONE CONNECTION IN NODE: 4 \n");
  EXPECT_EQ(zeltest::ReadFile(dir.File("t.out")), "! WARNING - 1 CONNECTIONS IN NODE 4\n");
}

TEST_F(TopologyTest, Errors) {
  // R2 makes 5 the highest node and leaves 2, 3 and 4 unused; the lowest of them is reported.
  // Ground counts too: the next circuit has no terminal at node 0.
  ExpectFatal([&] { Check(Parse({"R1 1 0 1k", "R2 1 5 1k", "R3 5 0 1k"})); }, 30,
              "NO CONNECTION IN NODE: 2 ");
  ExpectFatal([&] { Check(Parse({"R1 1 2 1k", "R2 1 2 1k"})); }, 30, "NO CONNECTION IN NODE: 0 ");
  ExpectFatal([&] { Check(Parse({"R1 1 0 1k", "Rbig 201 0 1k"})); }, 29,
              "!ERROR - WRONG NODE NUMBER: 201 IN COMPONENT Rbig ");
}

TEST_F(TopologyTest, NodesAboveTheHighestAreAnInternalError) {
  Circuit c = Parse({"R1 1 0 1k", "R2 1 0 1k", "R3 2 0 1k", "R4 2 0 1k"});
  c.highestNode = 1;
  ExpectFatal([&] { Check(c); }, 31, "INTERNAL ERROR NODE NUMBER: 2 IS GREATER THEN nn ??? ");
}

TEST(Topology, TerminalCounts) {
  // A transfer probe counts four terminals, a one-port probe two; E, F, H, N
  // and K are counted through their replacements only.
  const Circuit c = Parse({"PTVout 1 0 2 0", "PVin 1 0", "E1 3 0 1 0 10", "K1 L1 L2 0.5", "A1 2 1 0"});
  const auto count = CountConnections(c);
  EXPECT_EQ(count[0], 5);  // two of the probe, one of PVin, two of the nullor (node2 = 0)
  // One terminal each of PTVout, PVin and A1; the controlling node 1 of E1 adds none.
  EXPECT_EQ(count[1], 3);
  EXPECT_EQ(count[2], 2);
  EXPECT_EQ(count[3], 0);
  EXPECT_EQ(c.highestNode, 3);  // E nodes count for the highest node
}

TEST(Topology, CallLinesRaiseTheHighestNode) {
  Circuit c = Parse({"R1 1 0 1k"});
  // Node numbers are read up to the subcircuit name: 17 counts, the 40 after BUF does not.
  RaiseHighestNodeForCalls(c, {"X1 3 17 0 BUF  ", "X2 2 BUF 40  "});
  EXPECT_EQ(c.highestNode, 17);
  RaiseHighestNodeForCalls(c, {"X3 200 BUF  "});
  EXPECT_EQ(c.highestNode, 200);
  ExpectFatal([&] { RaiseHighestNodeForCalls(c, {"X1 1 300 SUB  "}); }, 29,
              "!ERROR - WRONG NODE NUMBER: 300 IN COMPONENT X1 ");
  ExpectFatal([&] { RaiseHighestNodeForCalls(c, {"x9 2147483647 SUB  "}); }, 29,
              "!ERROR - WRONG NODE NUMBER: 2147483647 IN COMPONENT x9 ");
  EXPECT_EQ(c.highestNode, 200);
}

TEST_F(TopologyTest, AHighestNodeAbove200HasNoConnectionAt201) {
  // Whatever raised it, a highest node above 200 never reaches the matrix.
  std::vector<std::string> lines;
  for (int n = 1; n <= 200; ++n) lines.push_back("R" + std::to_string(n) + " " + std::to_string(n - 1) + " " +
                                                 std::to_string(n) + " 1k");
  // Closes the chain into a ring, so nodes 0 to 200 have two connections each.
  lines.push_back("R0 200 0 1k");
  Circuit c = Parse(lines);
  for (int highest : {201, 300, 2147483647}) {
    SCOPED_TRACE(highest);
    c.highestNode = highest;
    ExpectFatal([&] { Check(c); }, 30, "NO CONNECTION IN NODE: 201 ");
  }
  c.highestNode = 200;
  Check(c);
}

}  // namespace
}  // namespace zel
