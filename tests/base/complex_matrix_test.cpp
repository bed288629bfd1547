// The complex-matrix toolbox: every operation, its checks, and the S-to-Y
// conversion against closed forms and an independent complex solve.
#include "base/complex_matrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <vector>

#include "support/fatal.h"

namespace zel {
namespace {

using Complex = std::complex<double>;
using Dense = std::vector<std::vector<Complex>>;

// Matrix entries count from 1 and the vectors from 0, hence the i - 1 and j - 1 below. The column
// count comes from the first row, so `rows` must not be empty and its rows must be equally long.
ComplexMatrix Make(const Dense& rows, double frequency = 0.0) {
  ComplexMatrix m;
  m.rows = static_cast<int>(rows.size());
  m.columns = static_cast<int>(rows.front().size());
  m.frequency = frequency;
  for (int i = 1; i <= m.rows; ++i)
    for (int j = 1; j <= m.columns; ++j) {
      const Complex v = rows[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(j - 1)];
      m.At(i, j) = {v.real(), v.imag()};
    }
  return m;
}

// Joins both parts into one std::complex, so that a single EXPECT_EQ compares them exactly.
Complex At(const ComplexMatrix& m, int i, int j) { return {m.At(i, j).re, m.At(i, j).im}; }

void ExpectNear(const ComplexMatrix& m, const Dense& expected, double tolerance) {
  // A failed ASSERT leaves this function at once, so a result of the wrong size is never compared
  // against entries `expected` does not have.
  ASSERT_EQ(m.rows, static_cast<int>(expected.size()));
  ASSERT_EQ(m.columns, static_cast<int>(expected.front().size()));
  for (int i = 1; i <= m.rows; ++i)
    for (int j = 1; j <= m.columns; ++j) {
      SCOPED_TRACE("entry " + std::to_string(i) + "," + std::to_string(j));
      const Complex e = expected[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(j - 1)];
      // The tolerance grows with the expected entry: for 3 + 4j, of magnitude 5, it is six times
      // the given one. A tolerance of 0 demands exact equality.
      EXPECT_NEAR(m.At(i, j).re, e.real(), tolerance * (1.0 + std::abs(e)));
      EXPECT_NEAR(m.At(i, j).im, e.imag(), tolerance * (1.0 + std::abs(e)));
    }
}

// X = A^-1 B by Gauss-Jordan elimination with std::complex, for the checks.
Dense Solve(Dense a, Dense b) {
  // Both arguments are copies, so the elimination may overwrite them. The matrix `a` must be
  // square and non-singular, as no pivot is tested for 0.
  const std::size_t n = a.size();
  for (std::size_t k = 0; k < n; ++k) {
    // Chooses the largest entry of column k from the diagonal down, which avoids dividing by a
    // zero or very small pivot. The rows of b must be swapped along with those of a, or the
    // right-hand sides would belong to other equations.
    std::size_t p = k;
    for (std::size_t i = k + 1; i < n; ++i)
      if (std::abs(a[i][k]) > std::abs(a[p][k])) p = i;
    std::swap(a[k], a[p]);
    std::swap(b[k], b[p]);
    for (std::size_t i = 0; i < n; ++i) {
      if (i == k) continue;
      // The factor is stored first because the loop over a overwrites a[i][k], which the loop over
      // b would otherwise need again.
      const Complex f = a[i][k] / a[k][k];
      for (std::size_t j = 0; j < n; ++j) a[i][j] -= f * a[k][j];
      for (std::size_t j = 0; j < b[i].size(); ++j) b[i][j] -= f * b[k][j];
    }
  }
  // Column k was cleared above the diagonal as well as below, so a is now diagonal and no back
  // substitution is needed: each row of b is divided by its own pivot.
  for (std::size_t i = 0; i < n; ++i)
    for (Complex& v : b[i]) v /= a[i][i];
  return b;
}

TEST(ComplexMatrix, IdentityAndZeroFillTheWholeArray) {
  ComplexMatrix m;
  m.frequency = 5.0;
  // A leftover in the last corner and a non-zero frequency, both of which MatIdentity must
  // replace.
  m.At(9, 9) = {7.0, 7.0};
  MatIdentity(m, 9);
  EXPECT_EQ(m.rows, 9);
  EXPECT_EQ(m.columns, 9);
  EXPECT_EQ(m.frequency, 0.0);
  for (int i = 1; i <= 9; ++i)
    for (int j = 1; j <= 9; ++j) {
      EXPECT_EQ(m.At(i, j).re, i == j ? 1.0 : 0.0);
      EXPECT_EQ(m.At(i, j).im, 0.0);
    }
  // Entry (9, 9) still holds the 1 of the identity. It must become 0 although the new order is 3,
  // which shows that clearing covers the whole array and not just the 3 by 3 part.
  MatZero(m, 3);
  EXPECT_EQ(m.rows, 3);
  EXPECT_EQ(m.At(1, 1).re, 0.0);
  EXPECT_EQ(m.At(9, 9).re, 0.0);
}

// Every check of the toolbox, one row each.
TEST(ComplexMatrix, ChecksStopTheRunWithTheirErrors) {
  const ComplexMatrix two = Make({{1, 2}, {3, 4}});
  const ComplexMatrix twoByThree = Make({{1, 2, 3}, {4, 5, 6}});
  struct Case {
    const char* what;
    std::function<void()> call;
    int error;
  };
  // One destination is shared by the rows through capture by reference. The inverse rows assign it
  // first because MatInverse also checks its counts: in the singular rows matching counts let the
  // call get as far as error 40 and not stop at 38.
  ComplexMatrix d;
  // The singular inputs have determinants of exactly 0: 1*4 - 2*2, and (1+j)*2 - (2+2j)*1. In the
  // S-to-Y row for a short, S = -1 makes I + S equal to 0. Counts of 12 are written straight into
  // the fields, since MatIdentity already refuses an order of 10.
  const std::vector<Case> cases = {
      {"zero of order 0", [&] { MatZero(d, 0); }, 38},
      {"identity of order -1", [&] { MatIdentity(d, -1); }, 38},
      {"identity of order 10: more than the array holds", [&] { MatIdentity(d, 10); }, 38},
      {"add of different counts", [&] { MatAdd(d, two, twoByThree); }, 38},
      {"subtract of different counts", [&] { MatSubtract(d, twoByThree, two); }, 38},
      {"multiply 2x3 by 2x2", [&] { MatMultiply(d, twoByThree, two); }, 38},
      {"inverse into a matrix of other counts", [&] { d = twoByThree; MatInverse(d, two); }, 38},
      {"inverse of a non-square matrix", [&] { d = twoByThree; MatInverse(d, twoByThree); }, 38},
      {"inverse of a singular matrix", [&] { ComplexMatrix s = Make({{1, 2}, {2, 4}}); d = s; MatInverse(d, s); }, 40},
      {"inverse of a complex matrix whose determinant is exactly 0",
       [&] { ComplexMatrix s = Make({{{1, 1}, {2, 2}}, {1, 2}}); d = s; MatInverse(d, s); }, 40},
      {"S to Y with R = 0", [&] { MatSToY(d, two, 0.0); }, 41},
      {"S to Y of a non-square matrix", [&] { MatSToY(d, twoByThree, 50.0); }, 41},
      {"S to Y of an empty matrix", [&] { MatSToY(d, ComplexMatrix{}, 50.0); }, 41},
      {"S to Y of a short (I + S singular)", [&] { MatSToY(d, Make({{-1}}), 50.0); }, 40},
      {"a cofactor pair beyond index 9", [&] { MatCofactorDescriptor c; MatAddRowPair(c, 10, 0); }, 38},
      {"a matrix with counts beyond the array", [&] { ComplexMatrix bad; bad.rows = bad.columns = 12; MatCopy(d, two); MatAdd(d, bad, bad); }, 38},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    zeltest::ExpectFatal(c.call, c.error);
  }
}

TEST(ComplexMatrix, ArithmeticKeepsCountsAndTheFirstFrequency) {
  // The two frequencies differ on purpose, so the test can tell whose is kept: the product must
  // carry the 10 of the first operand.
  const ComplexMatrix a = Make({{{1, 1}, {2, 0}, {0, 3}}, {{-1, 0}, {0, -2}, {4, 1}}}, 10.0);
  const ComplexMatrix b = Make({{{2, 0}, {1, -1}}, {{0, 1}, {3, 0}}, {{1, 1}, {0, 0}}}, 20.0);
  ComplexMatrix d;
  MatMultiply(d, a, b);
  // By hand: (1+j)2 + 2j + 3j(1+j) = -1+7j, (1+j)(1-j) + 2*3 = 8,
  // -2 + (-2j)j + (4+j)(1+j) = 3+5j, -(1-j) - 6j = -1-5j.
  ExpectNear(d, {{{-1, 7}, {8, 0}}, {{3, 5}, {-1, -5}}}, 0.0);
  EXPECT_EQ(d.frequency, 10.0);

  // Entry (2, 3) of a, 4 + j, must move to (3, 2). The counts swap as well, which makes the
  // in-place call below harder than for a square matrix.
  MatTranspose(d, a);
  EXPECT_EQ(d.rows, 3);
  EXPECT_EQ(d.columns, 2);
  EXPECT_EQ(At(d, 3, 2), Complex(4, 1));
  MatTranspose(d, d);  // in place, back again
  ExpectNear(d, {{{1, 1}, {2, 0}, {0, 3}}, {{-1, 0}, {0, -2}, {4, 1}}}, 0.0);

  MatScale(d, a, 2.0, -1.0);  // (2 - j)(1 + j) = 3 + j
  EXPECT_EQ(At(d, 1, 1), Complex(3, 1));
  MatScale(d, d, 0.0, 1.0);  // in place: j (3 + j) = -1 + 3j
  EXPECT_EQ(At(d, 1, 1), Complex(-1, 3));

  ComplexMatrix e = a;
  // The destination is also the first operand: 4 + j doubled is 8 + 2j, and taking a away again
  // must restore a exactly. The numbers are small integers, so no rounding enters and a tolerance
  // of 0 is right.
  MatAdd(e, e, a);
  EXPECT_EQ(At(e, 2, 3), Complex(8, 2));
  MatSubtract(e, e, a);
  ExpectNear(e, {{{1, 1}, {2, 0}, {0, 3}}, {{-1, 0}, {0, -2}, {4, 1}}}, 0.0);
  // e held a 2 by 3 matrix with frequency 10; the copy must replace counts and frequency too.
  MatCopy(e, b);
  EXPECT_EQ(e.rows, 3);
  EXPECT_EQ(e.frequency, 20.0);
}

TEST(ComplexMatrix, InverseIsTheAdjugateOverTheDeterminant) {
  ComplexMatrix one = Make({{{3, 4}}}, 7.0), d;
  // MatInverse does not size its destination but stops with error 38 when the counts differ, so d
  // gets its order here.
  MatZero(d, 1);
  MatInverse(d, one);
  // 1 / (3 + 4j) = (3 - 4j) / 25 = 0.12 - 0.16j.
  EXPECT_EQ(At(d, 1, 1), Complex(0.12, -0.16));
  EXPECT_EQ(d.frequency, 7.0);

  // A complex matrix without symmetry, so an adjugate that is not transposed would give a
  // different result. The expected inverse comes from Solve with the identity as right-hand side.
  const Dense m = {{{2, 1}, {0, -1}, {1, 0}}, {{1, 0}, {3, 0}, {0, 2}}, {{0, 1}, {1, 1}, {4, -1}}};
  ComplexMatrix three = Make(m);
  MatZero(d, 3);
  MatInverse(d, three);
  ExpectNear(d, Solve(m, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}), 1e-15);
  MatInverse(three, three);  // the result may replace its source
  ExpectNear(three, Solve(m, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}), 1e-15);
}

TEST(ComplexMatrix, CofactorsMergeAndDropRowsAndColumns) {
  const ComplexMatrix m = Make({{1, 2, 3}, {4, 5, 6}, {7, 8, 10}});
  struct Case {
    const char* what;
    // The first two numbers are a row pair, the last two a column pair. A 0 in a pair drops the
    // other index; two different indices are merged by adding their rows or columns.
    std::vector<std::array<int, 4>> groups;  // (i+j)(k+l)
    Complex expected;
  };
  // The sign follows the dropped positions: row 2 with column 3 has an odd sum, so the minor 8 -
  // 14 = -6 becomes 6. Merging 1 and 2 leaves {{12, 9}, {15, 10}} and so 120 - 135 = -15. With all
  // rows and columns dropped, the empty determinant counts as 1.
  const std::vector<Case> cases = {
      {"full determinant", {}, -3.0},
      {"(2+0)(3+0): -(1*8 - 2*7)", {{2, 0, 3, 0}}, 6.0},
      {"(1+0)(1+0): 5*10 - 6*8", {{1, 0, 1, 0}}, 2.0},
      {"(1+2)(1+2): rows and columns 1 and 2 merged", {{1, 2, 1, 2}}, (1 + 2 + 4 + 5) * 10.0 - (3 + 6) * (7 + 8)},
      {"all three dropped: +1", {{1, 0, 1, 0}, {2, 0, 2, 0}, {3, 0, 3, 0}}, 1.0},
      {"(1+1)(1+0): the same node twice is invalid", {{1, 1, 1, 0}}, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new descriptor for each case, because pairs add up in it; with no pair added MatCofactor
    // gives the full determinant.
    MatCofactorDescriptor d;
    for (const auto& g : c.groups) {
      MatAddRowPair(d, g[0], g[1]);
      MatAddColumnPair(d, g[2], g[3]);
    }
    MatCofactor(d, m);
    EXPECT_NEAR(d.result.re, c.expected.real(), 1e-13);
    // The matrix is real, so the imaginary part must be exactly 0, while the real part may carry
    // rounding.
    EXPECT_EQ(d.result.im, 0.0);
  }
}

TEST(ComplexMatrix, NotationsBecomeComplexValues) {
  struct Case {
    const char* what;
    bool decibel;
    double first, degrees;
    Complex expected;
  };
  // Decibels are taken as 20*log10 of a magnitude, so -20 dB is 0.1. The comparison needs a
  // tolerance because 90 or 180 degrees has no exact value in radians, and the cosine or sine that
  // should vanish leaves a tiny remainder.
  const std::vector<Case> cases = {
      {"0 dB at 90 degrees is j", true, 0.0, 90.0, {0.0, 1.0}},
      {"-20 dB at 0 degrees is 0.1", true, -20.0, 0.0, {0.1, 0.0}},
      {"20*log10(2) dB at 180 degrees is -2", true, 20.0 * std::log10(2.0), 180.0, {-2.0, 0.0}},
      {"magnitude 2 at -45 degrees", false, 2.0, -45.0, {std::sqrt(2.0), -std::sqrt(2.0)}},
      {"magnitude 0.5 at 270 degrees is -0.5j", false, 0.5, 270.0, {0.0, -0.5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The pair travels in one entry: magnitude or decibels as the real part, degrees as the
    // imaginary part.
    const ComplexMatrix s = Make({{{c.first, c.degrees}}}, 3.0);
    ComplexMatrix d;
    if (c.decibel) {
      MatFromDbAngle(d, s);
    } else {
      MatFromMagAngle(d, s);
    }
    EXPECT_NEAR(d.At(1, 1).re, c.expected.real(), 1e-15);
    EXPECT_NEAR(d.At(1, 1).im, c.expected.imag(), 1e-15);
    EXPECT_EQ(d.frequency, 3.0);
  }
  // Only the meaningful entries are converted: 0 dB elsewhere would read 1.
  ComplexMatrix d;
  MatFromDbAngle(d, Make({{{0, 0}}}));
  EXPECT_EQ(d.At(1, 2).re, 0.0);
}

TEST(ComplexMatrix, SToYOfOnePortLoads) {
  struct Case {
    const char* what;
    Complex s;
    Complex y;
  };
  const double r = 50.0;
  // For one port Y = (1 - S) / (R (1 + S)). With S = 1/3 and R = 50 that is (2/3) / (200/3) =
  // 0.01, the 100 ohms of the third row. The capacitor row forms S from its impedance as (Z - R) /
  // (Z + R), and Y must come back as 1/Z = 0.04j.
  const std::vector<Case> cases = {
      {"matched load: 1/R", 0.0, 1.0 / r},
      {"open: 0", 1.0, 0.0},
      {"100 ohms: (1/3 reflected)", 1.0 / 3.0, 1.0 / 100.0},
      {"capacitor of 1/(j 25 ohms)", (Complex(0, -25) - r) / (Complex(0, -25) + r), 1.0 / Complex(0, -25)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ComplexMatrix y;
    MatSToY(y, Make({{c.s}}, 1e9), r);
    // An absolute tolerance: the admittances here are at most 0.04, where neighbouring doubles lie
    // about 7e-18 apart, so 1e-16 leaves room for a few roundings.
    EXPECT_NEAR(y.At(1, 1).re, c.y.real(), 1e-16);
    EXPECT_NEAR(y.At(1, 1).im, c.y.imag(), 1e-16);
    EXPECT_EQ(y.frequency, 1e9);
  }
}

TEST(ComplexMatrix, SToYOfTwoPortsMatchesClosedForms) {
  const double r = 50.0;
  // A matched attenuator pad of gain k: S = [[0, k], [k, 0]] gives
  // Y11 = (1 + k^2) / (R (1 - k^2)), Y21 = -2k / (R (1 - k^2)).
  const double k = 0.5;
  ComplexMatrix y;
  MatSToY(y, Make({{0, k}, {k, 0}}), r);
  // With k = 0.5 and R = 50, Y11 is 1.25 / 37.5 = 1/30 and Y21 is -1 / 37.5. Their sum is 1/150,
  // which gives the 150 and 37.5 ohms checked below.
  const double y11 = (1 + k * k) / (r * (1 - k * k)), y21 = -2 * k / (r * (1 - k * k));
  ExpectNear(y, {{y11, y21}, {y21, y11}}, 1e-16);
  // The same pad as a pi of resistors: shunt arms 1/(Y11 + Y21), series arm -1/Y21.
  EXPECT_NEAR(1.0 / (y11 + y21), 150.0, 1e-12);
  EXPECT_NEAR(-1.0 / y21, 37.5, 1e-12);

  // A matched lossless line of electrical length theta:
  // Y11 = -j cot(theta) / R, Y12 = j / (R sin(theta)).
  const double theta = 0.7;
  // The line is the pad with k replaced by e^(-j theta), so the same formulas turn into the
  // cotangent and sine. theta must not be a multiple of pi: there k^2 is 1 and I + S is singular.
  const Complex t = std::polar(1.0, -theta);
  MatSToY(y, Make({{0, t}, {t, 0}}), r);
  const Complex l11(0, -1.0 / (std::tan(theta) * r)), l12(0, 1.0 / (std::sin(theta) * r));
  ExpectNear(y, {{l11, l12}, {l12, l11}}, 1e-15);
}

TEST(ComplexMatrix, SToYOfAFourPortInvertsTheYToSMapping) {
  // S = (I - R Y)(I + R Y)^-1 of a known lossy, non-reciprocal Y, computed
  // independently; MatSToY must give Y back.
  const double r = 75.0;
  // Entries (1, 3) and (3, 1) differ, so a transposed result would fail; a symmetric matrix could
  // not show that.
  const Dense y = {{{0.031, 0.002}, {-0.01, 0.0}, {0.0, -0.004}, {-0.002, 0.001}},
                   {{-0.01, 0.0}, {0.022, -0.003}, {-0.005, 0.0}, {0.0, 0.0}},
                   {{0.012, -0.004}, {-0.005, 0.0}, {0.018, 0.006}, {-0.007, 0.0}},
                   {{-0.002, 0.001}, {0.0, 0.0}, {-0.007, 0.0}, {0.009, 0.0}}};
  Dense plus(4, std::vector<Complex>(4)), minus(4, std::vector<Complex>(4));
  for (std::size_t i = 0; i < 4; ++i)
    for (std::size_t j = 0; j < 4; ++j) {
      plus[i][j] = (i == j ? 1.0 : 0.0) + r * y[i][j];
      minus[i][j] = (i == j ? 1.0 : 0.0) - r * y[i][j];
    }
  // S = minus * plus^-1 = (plus^T \ minus^T)^T
  Dense pt(4, std::vector<Complex>(4)), mt(4, std::vector<Complex>(4));
  // Solve puts the inverse on the left, but S needs it on the right, so both matrices are
  // transposed before the call and the solution is turned back afterwards. This keeps the
  // toolbox's own inverse out of the expected value.
  for (std::size_t i = 0; i < 4; ++i)
    for (std::size_t j = 0; j < 4; ++j) pt[i][j] = plus[j][i], mt[i][j] = minus[j][i];
  const Dense st = Solve(pt, mt);
  Dense s(4, std::vector<Complex>(4));
  for (std::size_t i = 0; i < 4; ++i)
    for (std::size_t j = 0; j < 4; ++j) s[i][j] = st[j][i];
  ComplexMatrix result;
  // The same R of 75 must be used here as in building plus and minus, or the recovered Y would be
  // scaled wrongly.
  MatSToY(result, Make(s, 2e6), r);
  ExpectNear(result, y, 1e-15);
  EXPECT_EQ(result.frequency, 2e6);
}

}  // namespace
}  // namespace zel
