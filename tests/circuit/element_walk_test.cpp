// The element walks: the one order every consumer sees, the TUN walk, and
// the merge groups of the derivative definitions.
#include "circuit/element_walk.h"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <vector>

#include "support/elements.h"

namespace zel {
namespace {

// Lines given out of order; the walk puts the lists in the order
// Y, G, Z, R, C, L and keeps each list in the order of parsing.
const std::vector<std::string> kLines = {
    "L1 3 0 1m",        "R1 1 2 1k",          "C1 2 0 TUN tc",  "Z1 2 3 5 1",    "G1 3 0 1 0 1m",
    "Y1 1 0 VAR yv",    "R2 2 0 TUN tr",      "Y2 2 3 GEN",     "C2 3 0 1n",     "G2 2 0 3 0 TUN tg",
    "V1 1 0",           "A1 3 1 2",
};

TEST(ElementWalk, ValuedElementsInTheFixedOrder) {
  Circuit circuit;
  zeltest::ParseElements(circuit, kLines);
  std::vector<std::string> seen;
  ElementWalk(circuit, [&](char letter, std::size_t index, const auto& e) {
    seen.push_back(std::string(1, letter) + std::to_string(index) + ":" + e.name);
  });
  EXPECT_EQ(seen, (std::vector<std::string>{"Y0:Y1", "Y1:Y2", "G0:G1", "G1:G2", "Z0:Z1", "R0:R1", "R1:R2", "C0:C1",
                                            "C1:C2", "L0:L1"}));
}

TEST(ElementWalk, TunedElementsOfYGRCL) {
  Circuit circuit;
  zeltest::ParseElements(circuit, kLines);
  std::vector<std::string> seen;
  TunedElementWalk(circuit, [&](char letter, std::size_t index, const auto& e) {
    seen.push_back(std::string(1, letter) + std::to_string(index) + ":" + e.name);
  });
  EXPECT_EQ(seen, (std::vector<std::string>{"G1:G2", "R1:R2", "C0:C1"}));
}

TEST(ElementWalk, WalkOfAMutableCircuitMayChangeValues) {
  Circuit circuit;
  zeltest::ParseElements(circuit, {"R1 1 0 1k", "Y1 1 0 1m 2m"});
  ElementWalk(circuit, [](char, std::size_t, auto& e) {
    if constexpr (kComplexValued<std::remove_reference_t<decltype(e)>>) {
      e.im = 0.0;
    } else {
      e.value = 2.0;
    }
  });
  EXPECT_EQ(circuit.rList[0].value, 2.0);
  EXPECT_EQ(circuit.yList[0].re, 1e-3);
  EXPECT_EQ(circuit.yList[0].im, 0.0);
}

TEST(ElementWalk, MergeGroups) {
  Circuit circuit;
  zeltest::ParseElements(circuit, {"G1 4 5 6 7 1m", "R1 2 3 1k", "Y1 8 0 1"});
  EXPECT_EQ(MergeGroups(circuit.gList[0]), "(4+5)(6+7)");  // output port into controlling port
  EXPECT_EQ(MergeGroups(circuit.rList[0]), "(2+3)(2+3)");
  EXPECT_EQ(MergeGroups(circuit.yList[0]), "(8+0)(8+0)");
}

}  // namespace
}  // namespace zel
