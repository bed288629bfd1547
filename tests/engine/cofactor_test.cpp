/*
 * Checks cofactors of nodal admittance matrices against values worked out without the engine. In
 * the fixture, Build turns netlist lines into circuit, Engine runs a textual definition such as
 * $DX(1+0)(2+0) at one frequency, and Reference gets the same number from FullMatrix by
 * elimination in long double. circuit and matrix live through a whole test, so a second circuit
 * needs a reset first. Other tests call the pair reduction, the node map and the determinant
 * directly.
 */
#include "engine/cofactor.h"

#include <gtest/gtest.h>

#include <complex>
#include <random>
#include <sstream>

#include "circuit/element_parser.h"
#include "support/elements.h"
#include "circuit/topology.h"
#include "base/messages.h"

namespace zel {
namespace {

using Complex = std::complex<double>;

Complex Plain(const ScaledComplex& v) { return {PlainRe(v), PlainIm(v)}; }
using LComplex = std::complex<long double>;

// Stores the pairs from index 1 on, as the reduction and the map expect. The number of pairs is
// not recorded here, so callers pass it separately.
PairList Pairs(const std::vector<std::pair<int, int>>& pairs) {
  PairList list;
  for (std::size_t t = 0; t < pairs.size(); ++t) {
    list.first[t + 1] = pairs[t].first;
    list.second[t + 1] = pairs[t].second;
  }
  return list;
}

TEST(PairReduction, DropsEmptyPairsAndOrdersTheRest) {
  PairList list = Pairs({{0, 0}});
  // m goes in as the number of pairs and comes back as the number left: (0+0) is dropped without
  // an error, so 1 becomes 0.
  int m = 1, s = 0;
  bool e = false;
  PairReduction(list, m, s, e);
  EXPECT_EQ(m, 0);
  EXPECT_FALSE(e);

  // (2+3),(1+2): pair 1 is exchanged to (3+2), so no first node occurs later.
  list = Pairs({{2, 3}, {1, 2}});
  m = 2, s = 0;
  PairReduction(list, m, s, e);
  EXPECT_FALSE(e);
  EXPECT_EQ(list.first[1], 3);
  EXPECT_EQ(list.second[1], 2);
  const NodeMap map = MapBuild(list, m);
  // Pairs chain: 3 joins 2 and 2 joins 1, so all three share one number.
  EXPECT_EQ(map[1], map[2]);
  EXPECT_EQ(map[2], map[3]);
  EXPECT_EQ(map[1], 1);
  EXPECT_EQ(map[4], 2);  // the survivors are numbered on
  EXPECT_EQ(map[0], 0);

  list = Pairs({{1, 1}});  // the same non-zero node twice
  m = 1, s = 0;
  PairReduction(list, m, s, e);
  EXPECT_TRUE(e);
}

TEST(MapBuild, DroppedAndMergedNodes) {
  const PairList list = Pairs({{2, 0}, {4, 1}});
  const NodeMap map = MapBuild(list, 2);
  EXPECT_EQ(map[0], 0);
  EXPECT_EQ(map[2], 0);
  EXPECT_EQ(map[1], 1);
  EXPECT_EQ(map[4], 1);
  EXPECT_EQ(map[3], 2);
  EXPECT_EQ(map[5], 3);
  // Node 2 went into ground and node 4 into node 1, so nodes above 4 move down by two: 200 - 2 =
  // 198.
  EXPECT_EQ(map[200], 198);
}

// The circuit and a reference computation of its cofactors, independent of
// the engine: the matrix is stamped here, rows and columns are merged and
// dropped literally, and the determinant is taken in long double.
class CofactorTest : public ::testing::Test {
 protected:
  void Build(const std::vector<std::string>& lines) {
    zeltest::ParseElements(circuit, lines);
    ComputeHighestNode(circuit);
  }
  // Each call uses a fresh Task but the shared matrix, so leftovers of an earlier run would show
  // up as wrong values. The scale of the result is not read: the returned pair is the cofactor
  // only while that fits a plain double.
  Complex Engine(const std::string& definition, double f) {
    Task task;
    int last = 0;
    ParseCofactor(definition + "  ", task.cofactorDefs, last, definition);
    task.frequencies = {f};
    ComputeAllPoints(task, circuit, matrix, logs);
    return {task.cofactorDefs.front().results[0].re, task.cofactorDefs.front().results[0].im};
  }
  // The full N x N matrix (nodes 1..N) at frequency f.
  std::vector<std::vector<LComplex>> FullMatrix(double f) {
    const int n = circuit.highestNode;
    std::vector<std::vector<LComplex>> y(n + 1, std::vector<LComplex>(n + 1));
    const long double w = 2 * 3.14159265358979323846L * f;
    // Adds the current from a to b that the voltage between c and d drives; index 0 is ground and
    // has no equation. A two-terminal element passes its own nodes twice. For G1 5 0 2 3, row 5
    // gets +v in column 2 and -v in column 3.
    auto stamp = [&](int a, int b, int c, int d, LComplex v) {
      if (a && c) y[a][c] += v;
      if (b && d) y[b][d] += v;
      if (a && d) y[a][d] -= v;
      if (b && c) y[b][c] -= v;
    };
    for (const auto& e : circuit.rList) stamp(e.node1, e.node2, e.node1, e.node2, 1.0L / e.value);
    for (const auto& e : circuit.cList) stamp(e.node1, e.node2, e.node1, e.node2, LComplex(0, w * e.value));
    // 1/(j w L) is -j/(w L). With inductors f must not be 0 here, so tests at zero frequency use
    // hand-made values or other engine runs instead.
    for (const auto& e : circuit.lList) stamp(e.node1, e.node2, e.node1, e.node2, LComplex(0, -1 / (w * e.value)));
    for (const auto& e : circuit.gList) stamp(e.node1, e.node2, e.node3, e.node4, LComplex(e.re, e.im));
    for (const auto& e : circuit.yList) stamp(e.node1, e.node2, e.node1, e.node2, LComplex(e.re, e.im));
    return y;
  }
  // Gaussian elimination with partial pivoting on a copy; each row exchange flips the sign. A
  // column with no non-zero pivot left means a singular matrix and returns exactly 0.
  static LComplex Determinant(std::vector<std::vector<LComplex>> a) {
    const std::size_t n = a.size();
    LComplex det = 1;
    for (std::size_t k = 0; k < n; ++k) {
      std::size_t p = k;
      for (std::size_t i = k + 1; i < n; ++i)
        if (std::abs(a[i][k]) > std::abs(a[p][k])) p = i;
      if (std::abs(a[p][k]) == 0) return 0;
      if (p != k) std::swap(a[p], a[k]), det = -det;
      det *= a[k][k];
      for (std::size_t i = k + 1; i < n; ++i) {
        const LComplex factor = a[i][k] / a[k][k];
        for (std::size_t j = k; j < n; ++j) a[i][j] -= factor * a[k][j];
      }
    }
    return det;
  }
  // (-1)^(i+k) times the minor of element (i, k).
  Complex Reference(int i, int k, double f) {
    const auto y = FullMatrix(f);
    std::vector<std::vector<LComplex>> minor;
    for (int r = 1; r < static_cast<int>(y.size()); ++r) {
      if (r == i) continue;
      std::vector<LComplex> row;
      for (int c = 1; c < static_cast<int>(y.size()); ++c)
        if (c != k) row.push_back(y[r][c]);
      minor.push_back(row);
    }
    // For i = 1, k = 2 the sum is odd and the minor is negated.
    const LComplex d = Determinant(minor) * static_cast<long double>((i + k) % 2 ? -1 : 1);
    return {static_cast<double>(d.real()), static_cast<double>(d.imag())};
  }
  static void ExpectClose(Complex got, Complex want) {
    EXPECT_LE(std::abs(got - want), 1e-12 * std::abs(want)) << got << " vs " << want;
  }

  Circuit circuit;
  AdmittanceMatrix matrix;
  std::stringstream info, status;
  Logs logs{info, status};
};

TEST_F(CofactorTest, CofactorsEqualSignedMinors) {
  // A random RLC network with controlled sources on 7 nodes.
  std::mt19937 random(7);
  std::uniform_real_distribution<double> value(0.5, 5.0);
  std::vector<std::string> lines;
  for (int n = 1; n <= 7; ++n) {
    lines.push_back("R" + std::to_string(n) + " " + std::to_string(n) + " " + std::to_string(n - 1) + " " +
                    std::to_string(value(random)) + "k");
    lines.push_back("C" + std::to_string(n) + " " + std::to_string(n) + " 0 " + std::to_string(value(random)) + "n");
    lines.push_back("L" + std::to_string(n) + " " + std::to_string(n) + " " + std::to_string(n % 7 + 1) + " " +
                    std::to_string(value(random)) + "m");
  }
  // Feeds row 5 from columns 2 and 3, which makes the matrix unsymmetric, so a mix-up of rows and
  // columns would show.
  lines.push_back("G1 5 0 2 3 1m 0.2m");
  lines.push_back("Y1 4 6 0.3m -0.1m");
  Build(lines);
  for (int i : {1, 3, 7})
    for (int k : {1, 2, 6}) {
      SCOPED_TRACE(std::to_string(i) + "," + std::to_string(k));
      const std::string def = "$DX(" + std::to_string(i) + "+0)(" + std::to_string(k) + "+0)";
      ExpectClose(Engine(def, 12.5e3), Reference(i, k, 12.5e3));
    }
  // (0+0)(0+0) is the whole determinant.
  const LComplex full = Determinant([&] {
    // Row and column 0 hold only zeros and would make the determinant 0, so they are cut off.
    auto y = FullMatrix(3e3);
    std::vector<std::vector<LComplex>> a;
    for (std::size_t r = 1; r < y.size(); ++r) a.emplace_back(y[r].begin() + 1, y[r].end());
    return a;
  }());
  ExpectClose(Engine("$DD(0+0)(0+0)", 3e3), {static_cast<double>(full.real()), static_cast<double>(full.imag())});
}

TEST_F(CofactorTest, MergingOrderDoesNotChangeTheValue) {
  Build({"R1 1 0 1k", "R2 1 2 2k", "C1 2 3 1n", "L1 3 4 1m", "R3 4 0 3k", "C2 3 0 2n", "G1 4 0 1 0 1m",
         "R4 2 4 5k"});
  // The second group adds row 4 to row 3 and column 4 to column 3. The order of the groups must
  // not change a bit; naming the joined nodes the other way round may change the rounding.
  const Complex a = Engine("$DA(1+0)(2+0),(4+3)(4+3)", 20e3);
  EXPECT_EQ(Engine("$DB(4+3)(4+3),(1+0)(2+0)", 20e3), a);
  const Complex c = Engine("$DC(3+4)(3+4),(1+0)(2+0)", 20e3);
  EXPECT_LE(std::abs(c - a), 1e-13 * std::abs(a));
  // The same circuit with node 4 joined to node 3 by hand.
  circuit = Circuit{};
  // L1 now has both ends on node 3, where its four contributions cancel, just as they do when
  // (4+3) merges the rows and columns.
  Build({"R1 1 0 1k", "R2 1 2 2k", "C1 2 3 1n", "L1 3 3 1m", "R3 3 0 3k", "C2 3 0 2n", "G1 3 0 1 0 1m",
         "R4 2 3 5k"});
  EXPECT_LE(std::abs(Engine("$DS(1+0)(2+0)", 20e3) - a), 1e-13 * std::abs(a));
}

TEST_F(CofactorTest, InvalidDefinitionsAndSingularMatricesGiveZero) {
  Build({"R1 1 0 1k", "R2 1 2 1k", "R3 2 0 1k"});
  EXPECT_EQ(Engine("$DX(1+2)(1+1)", 1e3), Complex(0, 0));      // same node twice in a column pair
  EXPECT_EQ(Engine("$DX(1+0)(1+0),(2+0)(1+0)", 1e3), Complex(0, 0));  // column 1 twice: cannot be ordered
  circuit = Circuit{};
  Build({"R1 1 0 1k", "C1 2 3 1n", "R2 1 3 1k"});  // node 2 hangs on a capacitor: singular at f = 0
  EXPECT_EQ(Engine("$DX(0+0)(0+0)", 0), Complex(0, 0));
  EXPECT_NE(Engine("$DX(0+0)(0+0)", 1e3), Complex(0, 0));
}

TEST_F(CofactorTest, InductorsAreShortedAtZeroFrequency) {
  // Merging leaves a matrix of order 1, whose determinant is the conductance itself, about 1.333
  // mS.
  Build({"R1 1 0 1k", "L1 1 2 1m", "R2 2 0 3k"});
  // With L1 shorted, nodes 1 and 2 form one node with 1k || 3k to ground.
  ExpectClose(Engine("$DX(0+0)(0+0)", 0), Complex(1 / 1e3 + 1 / 3e3, 0));
}

TEST_F(CofactorTest, ZeroInTheMiddleOfASweepRebuildsTheConstantPart) {
  Build({"R1 1 0 1k", "L1 1 2 1m", "R2 2 0 3k", "C1 2 0 1u"});
  Task sweep;
  int last = 0;
  ParseCofactor("$DX(1+0)(2+0)  ", sweep.cofactorDefs, last, "");
  // The zero point merges nodes 1 and 2 through L1, the points around it do not. State carried
  // over from it would spoil the third point, so each result must equal a run at that frequency
  // alone, bit for bit.
  sweep.frequencies = {1e3, 0, 2e3};
  ComputeAllPoints(sweep, circuit, matrix, logs);
  const auto& r = sweep.cofactorDefs.front().results;
  EXPECT_EQ(Complex(r[0].re, r[0].im), Engine("$DX(1+0)(2+0)", 1e3));
  EXPECT_EQ(Complex(r[2].re, r[2].im), Engine("$DX(1+0)(2+0)", 2e3));
  EXPECT_EQ(Complex(r[1].re, r[1].im), Engine("$DX(1+0)(2+0)", 0));
}

TEST_F(CofactorTest, TheZeroFrequencyRegimeIsReducedOnlyWhereAValueAtZeroCanBeAsked) {
  // With inductors the regime of f = 0 reduces other pairs; a sweep whose
  // points are all above 0 (and every search between them) never reads it.
  Build({"R1 1 0 1k", "L1 1 2 1m", "R2 2 0 3k", "C1 2 0 1u", "L2 2 3 5m", "R3 3 0 2k"});
  // reduced tells whether the f = 0 regime must be prepared. In the last case 0 is not a listed
  // point, but it lies between -1 kHz and 2 kHz.
  struct Case {
    std::vector<double> points;
    bool reduced;
  } cases[] = {{{1e3, 2e3}, false}, {{1e3, 0, 2e3}, true}, {{-1e3, 2e3}, true}};
  std::vector<Complex> above;
  for (const Case& c : cases) {
    Task sweep;
    int last = 0;
    ParseCofactor("$DX(1+0)(2+0)  ", sweep.cofactorDefs, last, "");
    sweep.frequencies = c.points;
    ComputeAllPoints(sweep, circuit, matrix, logs);
    const CofactorDef& def = sweep.cofactorDefs.front();
    EXPECT_EQ(def.zeroFrequency.valid, c.reduced);
    std::vector<Complex> values;
    for (std::size_t i = 0; i < c.points.size(); ++i)
      if (c.points[i] > 0) values.emplace_back(def.results[i].re, def.results[i].im);
    // The first case supplies the values at 1 kHz and 2 kHz and the second must repeat them. The
    // third has one positive point, so only its flag is checked.
    if (above.empty()) {
      above = values;
      ExpectClose(above[0], Reference(1, 2, 1e3));
    } else if (values.size() == above.size()) {
      EXPECT_EQ(values, above);  // the same bits with or without the f = 0 regime
    }
  }
}

TEST_F(CofactorTest, GenElementsStayOutOfTheMatrix) {
  // The GEN elements touch only nodes 0, 1 and 2, so both circuits give a matrix of the same order
  // and can be compared exactly.
  Build({"R1 1 0 1k", "R2 1 2 2k", "C1 2 0 1n", "Rg 1 2 GEN", "Yg 2 0 GEN", "Gg 1 0 2 0 GEN"});
  const Complex with = Engine("$DX(1+0)(2+0)", 5e3);
  circuit = Circuit{};
  Build({"R1 1 0 1k", "R2 1 2 2k", "C1 2 0 1n"});
  EXPECT_EQ(Engine("$DX(1+0)(2+0)", 5e3), with);
}

TEST(CofactorDeterminant, OrdersZeroAndBelow) {
  AdmittanceMatrix m;
  EXPECT_EQ(Plain(CofactorDeterminant(m, 0, 0)), Complex(1, 0));
  // The empty determinant is 1; a third argument of 3 turns its sign.
  EXPECT_EQ(Plain(CofactorDeterminant(m, 0, 3)), Complex(-1, 0));
  EXPECT_EQ(Plain(CofactorDeterminant(m, -1, 0)), Complex(0, 0));
}

TEST(CofactorDeterminant, LargestOrderFillsTheArrays) {
  AdmittanceMatrix m;
  // Sets only the three diagonals, so the other entries must be 0 in a new matrix. The guards keep
  // i - 1 and i + 1 within 1 to kMatrixOrder.
  for (int i = 1; i <= kMatrixOrder; ++i) {
    m.Re(i, i) = 2.0;
    m.Im(i, i) = 0.0;
    if (i > 1) m.Re(i, i - 1) = -1.0;
    if (i < kMatrixOrder) m.Re(i, i + 1) = -1.0;
  }
  // The tridiagonal (-1, 2, -1) matrix of order n has determinant n + 1.
  const Complex d = Plain(CofactorDeterminant(m, kMatrixOrder, 0));
  // Order 2 shows the pattern: 2 * 2 - (-1)(-1) = 3. With purely real entries the imaginary part
  // must stay exactly 0.
  EXPECT_NEAR(d.real(), kMatrixOrder + 1, 1e-9);
  EXPECT_EQ(d.imag(), 0.0);
}

}  // namespace
}  // namespace zel
