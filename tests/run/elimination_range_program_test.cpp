// Cofactors whose elimination in doubles leaves the double's range on the
// way: a ladder numbered against the order of the elimination shrinks the
// entries of its later pivot columns by the ratio of its series to its shunt
// admittances at every step, until they underflow to exactly 0. Such a
// cofactor is not 0 (the same ladder numbered the other way gives it), and
// a cofactor that is exactly 0, or 0 in rounding, stays 0. The values below
// the double's range are checked against tests/engine/cofactor_oracle.py,
// an elimination in 50 digits without exponent limit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

using zeltest::ReadFile;
using zeltest::RunResult;
using zeltest::RunZel;
using zeltest::TempDir;

// A ladder of `nodes` nodes, each with 1 ohm to node 0 and 1e30 ohm to the
// next: the cofactor (n+0)(1+0) is the product of the n - 1 entries
// -1e-30 above the diagonal, times (-1)^(n+1): 1e-30^(n-1).
std::string Ladder(int nodes, const std::string& tasks) {
  std::string deck = "* ladder\n";
  for (int i = 1; i <= nodes; ++i) deck += "RS" + std::to_string(i) + " " + std::to_string(i) + " 0 1\n";
  for (int i = 1; i < nodes; ++i)
    deck += "RL" + std::to_string(i) + " " + std::to_string(i) + " " + std::to_string(i + 1) + " 1e30\n";
  return deck + "$END\n" + tasks;
}

// An LC ladder of 189 sections: 50 kohm from the input node to node 0, then
// per section a series L of 1 mH and a shunt C of 1 nF, 50 kohm across the
// output. Numbered from the input (node 1) to the output (node 190), or
// the other way (`reversed`: the input is node 190).
std::string LcLadder(bool reversed, const std::string& tasks) {
  auto node = [reversed](int k) { return std::to_string(reversed ? 191 - k : k); };
  std::string deck = "* lc ladder\nR0 " + node(1) + " 0 50e3\n";
  for (int k = 1; k <= 189; ++k) {
    deck += "L" + std::to_string(k) + " " + node(k) + " " + node(k + 1) + " 1e-3\n";
    deck += "C" + std::to_string(k) + " " + node(k + 1) + " 0 1e-9\n";
  }
  return deck + "RL " + node(190) + " 0 50e3\n$END\n" + tasks;
}

// The two parts of the line "NAME=( re)+i( im)" of the general results.
bool Parts(const std::string& out, const std::string& name, long double& re, long double& im) {
  const std::size_t at = out.find("\n" + name + "=(");
  if (at == std::string::npos) return false;
  const char* p = out.c_str() + at + name.size() + 3;
  char* end = nullptr;
  re = std::strtold(p, &end);
  const std::size_t open = std::string(end).find("+i(");
  if (open == std::string::npos) return false;
  im = std::strtold(end + open + 3, nullptr);
  return true;
}

TEST(EliminationRangeTest, CofactorsBelowTheDoublesAreTheirValuesAndZerosStayZero) {
  struct Case {
    const char* what;
    std::string deck;
    const char* name;
    long double re, im;  // the value; 0 for an exact 0
  };
  const long double g = 1.0L / 1e30;  // the series conductance, as the deck's value gives it
  const Case cases[] = {
      {"numbered against the elimination", Ladder(12, "$FREQ LIST 1k\n$DX(12+0)(1+0)\n$RUN\n"), "DX",
       std::pow(static_cast<long double>(static_cast<double>(g)), 11), 0},
      {"numbered with the elimination", Ladder(12, "$FREQ LIST 1k\n$DY(1+0)(12+0)\n$RUN\n"), "DY",
       std::pow(static_cast<long double>(static_cast<double>(g)), 11), 0},
      {"points taken four at a time", Ladder(12, "$FREQ LIST 1k 2k 3k 4k 5k 6k 7k 8k\n$DX(12+0)(1+0)\n$RUN\n"), "DX",
       std::pow(static_cast<long double>(static_cast<double>(g)), 11), 0},
      {"a longer ladder", Ladder(40, "$FREQ LIST 1k\n$DX(40+0)(1+0)\n$RUN\n"), "DX",
       std::pow(static_cast<long double>(static_cast<double>(g)), 39), 0},
      // Node 3 is joined to nodes 1 and 2 by no element: exactly 0.
      {"a chain cut by node 0", "* cut\nR1 1 0 1\nR2 1 2 1e30\nR3 2 0 1\nR4 3 0 1\n$END\n$FREQ LIST 1k\n"
                                "$DX(3+0)(1+0)\n$RUN\n", "DX", 0, 0},
      // 1e6 S + 1e-13 S is 1e6 S in doubles: singular in rounding, 0 as before.
      {"singular in rounding", "* lost\nR1 1 2 1u\nR2 2 0 1e13\n$END\n$FREQ LIST 1k\n$DM(0+0)(0+0)\n$RUN\n",
       "DM", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    std::ofstream(dir.File("deck.in"), std::ios::binary) << c.deck;
    const RunResult r = RunZel({"deck.in", "deck.out"}, dir.path());
    ASSERT_EQ(r.exitCode, 0) << r.status;
    const std::string out = ReadFile(dir.File("deck.out"));
    EXPECT_EQ(out.find("NAN"), std::string::npos);
    long double re = 0, im = 0;
    ASSERT_TRUE(Parts(out, c.name, re, im)) << out;
    if (c.re == 0 && c.im == 0) {
      EXPECT_EQ(re, 0.0L);
      EXPECT_EQ(im, 0.0L);
    } else {
      EXPECT_LT(std::fabs(re / c.re - 1), 1e-13L) << static_cast<double>(std::log10(re));
      EXPECT_EQ(im, 0.0L);
    }
  }
}

// The transfer cofactor of the LC ladder is the product of the 189 series
// admittances 1/(j omega L), about 1e-827 at 3.7496 MHz and 1e-718 at 1 MHz;
// the elimination of the ladder numbered from its input takes it through
// products below the double's range. 50 digits
// (tests/engine/cofactor_oracle.py on the deck's elements) give
//   3.7496 MHz: (190+0)(1+0) = 0 - 4.57984862240702e-827 j
//   1 MHz:      (190+0)(1+0) = 0 - 1.39317245841475e-718 j
// and the same for (1+0)(190+0) of the ladder numbered the other way.
TEST(EliminationRangeTest, TransferCofactorOfAnLcLadderInBothNumberings) {
  struct Case {
    const char* what;
    bool reversed;
    const char* frequencies;
    long double im[2];  // at the first two points
  };
  const Case cases[] = {
      {"from the input, one point", false, "3.7496e6", {-4.57984862240702e-827L, 0}},
      {"from the output, one point", true, "3.7496e6", {-4.57984862240702e-827L, 0}},
      {"from the input, 1 MHz", false, "1e6", {-1.39317245841475e-718L, 0}},
      {"from the input, four at a time", false, "3.7496e6 1e6 2e6 3e6 4e6 5e6 6e6 7e6",
       {-4.57984862240702e-827L, -1.39317245841475e-718L}},
      {"from the output, four at a time", true, "3.7496e6 1e6 2e6 3e6 4e6 5e6 6e6 7e6",
       {-4.57984862240702e-827L, -1.39317245841475e-718L}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string cofactor = c.reversed ? "$DA(1+0)(190+0)\n" : "$DA(190+0)(1+0)\n";
    TempDir dir;
    std::ofstream(dir.File("deck.in"), std::ios::binary)
        << LcLadder(c.reversed, std::string("$FREQ LIST ") + c.frequencies + "\n" + cofactor + "$RUN\n");
    const RunResult r = RunZel({"deck.in", "deck.out"}, dir.path());
    ASSERT_EQ(r.exitCode, 0) << r.status;
    const std::string out = ReadFile(dir.File("deck.out"));
    EXPECT_EQ(out.find("NAN"), std::string::npos);
    std::size_t from = 0;
    for (long double expected : c.im) {
      if (expected == 0) break;
      const std::size_t at = out.find("\nDA=(", from);
      ASSERT_NE(at, std::string::npos);
      long double re = 0, im = 0;
      ASSERT_TRUE(Parts(out.substr(at), "DA", re, im));
      EXPECT_EQ(re, 0.0L);
      EXPECT_LT(std::fabs(im / expected - 1), 1e-12L) << static_cast<double>(std::log10(std::fabs(im)));
      from = at + 1;
    }
  }
}

// The transfer function of the LC ladder and its sensitivities: numerator
// and denominator below the double's range were 0 / 0 = NAN.
TEST(EliminationRangeTest, SensitivitiesOfAnLcLadderNumberedEitherWayAgree) {
  std::string outputs[2];
  for (bool reversed : {false, true}) {
    SCOPED_TRACE(reversed);
    const std::string tf = reversed ? "$TF DL(1+0)(190+0)/DM(190+0)(190+0)\n" : "$TF DL(190+0)(1+0)/DM(1+0)(1+0)\n";
    TempDir dir;
    std::ofstream(dir.File("deck.in"), std::ios::binary)
        << LcLadder(reversed, "$FREQ LIST 3.7496e6 1e6\n" + tf + "$SENS\n$RUN\n");
    const RunResult r = RunZel({"deck.in", "deck.out"}, dir.path());
    ASSERT_EQ(r.exitCode, 0) << r.status;
    outputs[reversed ? 1 : 0] = ReadFile(dir.File("deck.out"));
    EXPECT_EQ(outputs[reversed ? 1 : 0].find("NAN"), std::string::npos);
  }
  // The relative sensitivity to L5 at 3.7496 MHz, far in the stop band,
  // is near -1 (the section's series admittance is a factor of the
  // transfer) in both numberings.
  for (const std::string& out : outputs) {
    const std::size_t at = out.find("TF SENS OF [L5]");
    ASSERT_NE(at, std::string::npos);
    const std::size_t re = out.find("RE[S]=", at);
    EXPECT_NEAR(std::strtod(out.c_str() + re + 6, nullptr), -1.0036229, 1e-6);
  }
}

// A sweep takes four points at a time through the lanes and takes their
// zeros again one by one: every value, zeros and values below the
// double's range included, is the one the point alone gives.
TEST(EliminationRangeTest, PointsFourAtATimeAreThePointsAlone) {
  const std::vector<std::string> points = {"1e3", "1e5", "1e6", "3.7496e6", "5e6", "1e7", "2e7", "5e7"};
  const std::string cofactors = "$DA(190+0)(1+0)\n$DB(1+0)(1+0)\n$DC(95+0)(1+0)\n";
  auto run = [&](const std::string& list) {
    TempDir dir;
    std::ofstream(dir.File("deck.in"), std::ios::binary)
        << LcLadder(false, "$FREQ LIST " + list + "\n" + cofactors + "$RUN\n");
    const RunResult r = RunZel({"deck.in", "deck.out"}, dir.path());
    EXPECT_EQ(r.exitCode, 0) << r.status;
    std::vector<std::string> lines;
    const std::string out = ReadFile(dir.File("deck.out"));
    for (std::size_t at = out.find("\nD"); at != std::string::npos; at = out.find("\nD", at + 1))
      if (out.compare(at + 3, 2, "=(") == 0) lines.push_back(out.substr(at + 1, out.find('\n', at + 1) - at - 1));
    return lines;
  };
  std::string all;
  for (const std::string& p : points) all += p + " ";
  const std::vector<std::string> together = run(all);
  ASSERT_EQ(together.size(), 3 * points.size());
  for (std::size_t i = 0; i < points.size(); ++i) {
    SCOPED_TRACE(points[i]);
    const std::vector<std::string> alone = run(points[i]);
    ASSERT_EQ(alone.size(), 3u);
    for (std::size_t d = 0; d < 3; ++d) EXPECT_EQ(together[3 * i + d], alone[d]);
  }
}

// The transfer function (12+0)(1+0)/(12+0)(12+0) of the ladder numbered
// against the elimination is the product of 11 ratios G/(G + 1) of the
// series conductances G = 1e-30 S to within 1e-30: its relative sensitivity
// to each series resistor is -1, not NAN.
TEST(EliminationRangeTest, SensitivitiesOfATransferFunctionBelowTheDoublesAreFinite) {
  TempDir dir;
  std::ofstream(dir.File("deck.in"), std::ios::binary)
      << Ladder(12, "$FREQ LIST 1k\n$TF DL(12+0)(1+0)/DM(12+0)(12+0)\n$SENS\n$RUN\n");
  const RunResult r = RunZel({"deck.in", "deck.out"}, dir.path());
  ASSERT_EQ(r.exitCode, 0) << r.status;
  EXPECT_EQ(r.status.find("warning"), std::string::npos) << r.status;
  const std::string out = ReadFile(dir.File("deck.out"));
  EXPECT_EQ(out.find("NAN"), std::string::npos);
  const std::size_t at = out.find("TF SENS OF [RL5]");
  ASSERT_NE(at, std::string::npos);
  const std::size_t re = out.find("RE[S]=", at);
  EXPECT_NEAR(std::strtod(out.c_str() + re + 6, nullptr), -1.0, 1e-12);
}

}  // namespace
