// Cofactors whose elimination in doubles leaves the double's range on the
// way: a ladder numbered against the order of the elimination shrinks the
// entries of its later pivot columns by the ratio of its series to its shunt
// admittances at every step, until they underflow to exactly 0. Such a
// cofactor is not 0 (the same ladder numbered the other way gives it), and
// a cofactor that is exactly 0, or 0 in rounding, stays 0.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>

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
