// S-parameter blocks: the generated G lines, the $MAT statement, conversion,
// merged frequencies, interpolation, the generated declarations, and whole
// runs in which a network given by its data file must act exactly like the
// same network given by its elements.
#include "circuit/sparam_blocks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <sstream>

#include "support/deck_run.h"
#include "support/elements.h"
#include "support/fatal.h"

namespace zel {
namespace {

using Complex = std::complex<double>;

// Builds a square matrix from entries listed row by row. The side is the rounded square root of
// the entry count and At counts from 1, so with four entries k = 1 lands at row 1, column 2 and k
// = 2 at row 2, column 1. A Complex is only a pair here: for a magnitude-angle block its second
// part is an angle in degrees. The count has to be a perfect square for the entries to fill the
// matrix.
ComplexMatrix Point(double frequency, std::initializer_list<Complex> entries) {
  ComplexMatrix m;
  m.frequency = frequency;
  const int n = static_cast<int>(std::lround(std::sqrt(static_cast<double>(entries.size()))));
  m.rows = m.columns = n;
  int k = 0;
  for (const Complex& v : entries) {
    m.At(k / n + 1, k % n + 1) = {v.real(), v.imag()};
    ++k;
  }
  return m;
}

TEST(SparamBlocks, BElementBecomesOneGElementPerPortPair) {
  Circuit circuit;
  zeltest::ParseElements(circuit, {"B1 4 7 2 amp"});
  // The ports are nodes 4 and 7 and the last node, 2, is common to both. GMATij takes port i as
  // its first node pair and port j as its controlling pair, so GMAT12 runs from 4-2 and is
  // controlled by 7-2. The comparison is exact, so the spacing and the trailing blank count too.
  const std::vector<std::string> expected = {
      "GMAT11.B1    4 2 4 2    VAR GMAT11.amp ", "GMAT12.B1    4 2 7 2    VAR GMAT12.amp ",
      "GMAT21.B1    7 2 4 2    VAR GMAT21.amp ", "GMAT22.B1    7 2 7 2    VAR GMAT22.amp "};
  EXPECT_EQ(BlockElementLinesOf(circuit.bList.front()), expected);

  std::vector<std::string> lines;
  Scanner scan;
  // The same text has to come out by this route, and it must also have been parsed into G records
  // that refer to the variables by name, since their values are declared separately for each task.
  SetUpBlockElements(circuit, scan, lines);
  EXPECT_EQ(lines, expected);
  ASSERT_EQ(circuit.gList.size(), 4u);
  const GRec& g12 = circuit.gList[1];
  EXPECT_EQ(g12.name, "GMAT12.B1");
  EXPECT_EQ(g12.node1, 4);
  EXPECT_EQ(g12.node2, 2);
  EXPECT_EQ(g12.node3, 7);
  EXPECT_EQ(g12.node4, 2);
  EXPECT_EQ(g12.kind, VariantKind::kVar);
  EXPECT_EQ(g12.ref, "GMAT12.amp");
}

TEST(SparamBlocks, MatStatements) {
  MatRecType b;
  ParseMatStatement("$MAT S2P amp data/amp.s2p  ", b);
  EXPECT_EQ(b.type, "S2P");
  EXPECT_EQ(b.name, "amp");
  EXPECT_EQ(b.file, "data/amp.s2p");
  // Leading blanks, a longer lower-case keyword and a remark after the exclamation mark are all
  // accepted. The type keeps the case it was written in, and because b is reused, each field must
  // be overwritten by the second parse.
  ParseMatStatement("  $matrix   yri   y1   y1.dat ! remark  ", b);
  EXPECT_EQ(b.type, "yri");
  EXPECT_EQ(b.name, "y1");
  EXPECT_EQ(b.file, "y1.dat");
  // A missing file name is fatal error 3, reported with the statement exactly as given, trailing
  // blanks included.
  zeltest::ExpectFatal([] { MatRecType m; ParseMatStatement("$MAT S2P amp  ", m); }, 3,
                       std::string("$MAT S2P amp  "));
  zeltest::ExpectFatal([] { MatRecType m; ParseMatStatement("$MAT  ", m); }, 3, std::string("$MAT  "));
}

TEST(SparamBlocks, ConversionScalesTransposesAndTakesAdmittances) {
  // "# MHZ S MA R 50" 2-port: S11 = 0.5 at 0 deg, S21 = 2 at 90 deg, S12 = 0,
  // S22 = 0.5 at 0 deg.
  MatRecType b;
  b.type = "S2P";
  b.ports = 2;
  b.unit = kUnitMhz;
  b.format = kFormatMa;
  b.reference = 50.0;
  // The default order of a 2-port's values is S11, S21, S12, S22, so Point puts S21 at row 1,
  // column 2. ConvertBlock has to swap the off-diagonal pair to bring it to row 2, column 1.
  b.rawPoints = {Point(3.0, {{0.5, 0.0}, {2.0, 90.0}, {0.0, 0.0}, {0.5, 0.0}})};
  ConvertBlock(b);
  // The raw points are changed in place: 3 in the file's MHz becomes 3e6 hertz, and the converted
  // and admittance points carry that same frequency.
  EXPECT_EQ(b.rawPoints[0].frequency, 3e6);
  const ComplexMatrix& s = b.convertedPoints[0];
  EXPECT_EQ(s.frequency, 3e6);
  EXPECT_NEAR(s.At(2, 1).im, 2.0, 1e-15);  // S21 at row 2, column 1
  EXPECT_NEAR(s.At(1, 2).im, 0.0, 1e-15);
  // Y = (1/50)(I - S)(I + S)^-1 with S = [[0.5, 0], [2j, 0.5]]: (I + S)^-1 =
  // [[2/3, 0], [-8j/9, 2/3]], (I - S)(I + S)^-1 = [[1/3, 0], [-16j/9, 1/3]].
  const ComplexMatrix& y = b.yPoints[0];
  EXPECT_NEAR(y.At(1, 1).re, 1.0 / 150.0, 1e-17);
  EXPECT_NEAR(y.At(2, 1).im, -16.0 / 9.0 / 50.0, 1e-16);
  EXPECT_NEAR(y.At(1, 2).re, 0.0, 1e-17);
  EXPECT_EQ(y.frequency, 3e6);

  // An RI file's complex values are its raw values: the transposition shows there too.
  MatRecType ri = b;
  ri.unit = kUnitHz;
  ri.format = kFormatRi;
  // The copy still holds the results of b's conversion, whose S21 is 2j. Finding 0.2 at index 0
  // afterwards shows that ConvertBlock replaces earlier results instead of appending to them.
  ri.rawPoints = {Point(1.0, {0.1, 0.2, 0.3, 0.4})};
  ConvertBlock(ri);
  EXPECT_EQ(ri.rawPoints[0].At(2, 1).re, 0.2);
  EXPECT_EQ(ri.convertedPoints[0].At(2, 1).re, 0.2);

  // A YRI block is used as read.
  MatRecType yri;
  yri.type = "YRI";
  yri.rawPoints = {Point(5.0, {{1.0, 2.0}})};
  ConvertBlock(yri);
  EXPECT_EQ(yri.yPoints[0].At(1, 1).im, 2.0);
  EXPECT_TRUE(yri.convertedPoints.empty());

  // A zero reference impedance is refused with its own error, 41, as the admittances are scaled by
  // its reciprocal.
  MatRecType zero = b;
  zero.reference = 0.0;
  zeltest::ExpectFatal([&] { ConvertBlock(zero); }, 41);
  MatRecType shorted = b;
  shorted.format = kFormatRi;
  // S = -I makes I + S the zero matrix, which has no inverse, so the conversion ends with error
  // 40. A nearly singular I + S only brings a warning, as the next test shows.
  shorted.rawPoints = {Point(1.0, {-1.0, 0.0, 0.0, -1.0})};
  zeltest::ExpectFatal([&] { ConvertBlock(shorted); }, 40);
}

// One reference per port: Y = G (I - S)(I + S)^-1 G, G = diag(1/sqrt(r)).
// Checked on a series resistor between a 50 and a 75 ohm port, whose S
// follows from its Y by the inverse relation; and an ill-conditioned I + S
// gives a warning naming the file's line and the frequency.
TEST(SparamBlocks, PerPortReferencesAndIllConditionedPoints) {
  // The resistor's own admittances are 1/rs on the diagonal and -1/rs off it. They are normalized,
  // turned into S by hand, and must come back from ConvertBlock.
  const double r1 = 50.0, r2 = 75.0, rs = 30.0;
  // y = sqrt(r) Y sqrt(r), S = (I - y)(I + y)^-1.
  const Complex y11 = r1 / rs, y12 = -std::sqrt(r1 * r2) / rs, y22 = r2 / rs;
  const Complex a = 1.0 + y11, b = y12, d = 1.0 + y22, det = a * d - b * b;  // I + y
  const Complex i11 = d / det, i12 = -b / det, i22 = a / det;                 // (I + y)^-1
  // As a check on the formula, port 1 sees 30 + 75 = 105 ohms, so s11 = (105 - 50) / (105 + 50) =
  // 11/31, about 0.355.
  const Complex s11 = (1.0 - y11) * i11 - y12 * i12, s12 = (1.0 - y11) * i12 - y12 * i22;
  const Complex s21 = -y12 * i11 + (1.0 - y22) * i12, s22 = -y12 * i12 + (1.0 - y22) * i22;
  MatRecType b2;
  b2.type = "S2P";
  b2.file = "step.s2p";
  b2.ports = 2;
  b2.unit = kUnitHz;
  b2.format = kFormatRi;
  b2.reference = r1;
  b2.references = {r1, r2};
  // With this flag the 2-port's values are taken row by row, s12 before s21, so no swap is due.
  b2.matrixOrder = true;
  b2.rawPoints = {Point(1e6, {s11, s12, s21, s22})};
  // Holds the file line of each raw point, here one for one point. The warning checked below takes
  // its 7 from it.
  b2.rowLines = {7};
  ConvertBlock(b2);
  const ComplexMatrix& y = b2.yPoints[0];
  EXPECT_NEAR(y.At(1, 1).re, 1 / rs, 1e-15);
  EXPECT_NEAR(y.At(1, 2).re, -1 / rs, 1e-15);
  EXPECT_NEAR(y.At(2, 1).re, -1 / rs, 1e-15);
  EXPECT_NEAR(y.At(2, 2).re, 1 / rs, 1e-15);
  EXPECT_NEAR(y.At(1, 2).im, 0.0, 1e-15);

  struct Case {
    const char* what;
    std::vector<double> references;
    // An initializer_list only refers to its elements. They live as long as the cases array
    // because that array is initialized directly from braces; a Case copied somewhere longer-lived
    // would be left pointing at dead storage.
    std::initializer_list<Complex> s;
    bool warned;
  };
  // With these values det(I + S) = (2/3)(4/3) - 8/9 = 0 in exact arithmetic. Rounding t to its
  // printed digits leaves a tiny remainder, so the point is ill-conditioned and gives the warning
  // instead of error 40.
  const double third = 1.0 / 3.0, t = 0.942809041582063;  // 2 sqrt(2) / 3, as printed
  const Case cases[] = {
      // an impedance step 50 -> 25 ohm: the two ports joined, no Y exists
      {"a step from 50 to 25 ohm, to its printed digits", {50, 25}, {-third, t, t, third}, true},
      {"a 1-port a hair from a short", {}, {-0.999999999999}, true},
      {"a matched 2-port", {}, {0.0, 0.5, 0.5, 0.0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MatRecType b = b2;
    // An empty list leaves the single reference of 50 ohms, copied from b2, in force for the
    // ports.
    b.references = c.references;
    b.type = c.s.size() == 1 ? "S1P" : "S2P";
    b.ports = c.s.size() == 1 ? 1 : 2;
    b.rawPoints = {Point(2e9, c.s)};
    std::ostringstream info, status;
    Logs logs(info, status);
    ConvertBlock(b, &logs);
    EXPECT_EQ(logs.warningCount(), c.warned ? 1 : 0);
    if (c.warned) {
      // Calling rfind with position 0 tests for a prefix, so the remainder of the message is left
      // open.
      EXPECT_EQ(status.str().rfind("step.s2p:7: warning: I+S is nearly singular at 2000000000 Hz", 0), 0u)
          << status.str();
    }
  }
}

// The values a task's blocks generate are counted before anything is built.
TEST(SparamBlocks, LimitsAreCheckedBeforeInterpolation) {
  Task task;
  task.declarations = {"$MAT S2P amp amp.s2p", "$MAT S1P one one.s1p"};
  task.frequencies = {1.0, 2.0, 3.0};
  MatBlockList blocks(2);
  blocks[0].file = "amp.s2p";
  // The block refers to the very string in the task's list, not to a copy. That is how an error
  // can show the right $MAT line.
  blocks[0].statement = &task.declarations.front();
  blocks[0].yPoints = {Point(1.0, {0, 0, 0, 0})};
  blocks[1].file = "one.s1p";
  blocks[1].statement = &task.declarations.back();
  blocks[1].yPoints = {Point(1.0, {0})};
  std::ostringstream info, status;
  Logs logs(info, status);
  DeckLimits limits;
  // The limit is inclusive: a total of exactly 15 passes.
  limits.blockValues = 15;  // 3 points x 4 + 3 points x 1
  CheckBlockLimits(task, blocks, limits, logs);
  // The count runs across the blocks: the first takes 12 of the 14 values and the second brings
  // the total to 15, so it is the second statement that is reported.
  limits.blockValues = 14;
  zeltest::ExpectFatal([&] { CheckBlockLimits(task, blocks, limits, logs); }, 3, std::string("$MAT S1P one one.s1p"));
  EXPECT_EQ(status.str().rfind("one.s1p: error: the $MAT blocks of task 0 would take more than 14 values", 0), 0u)
      << status.str();
  limits.listEntries = 2;
  zeltest::ExpectFatal([&] { CheckBlockLimits(task, blocks, limits, logs); }, 3);
}

TEST(SparamBlocks, MergedFrequenciesAscendWithoutDuplicates) {
  MatRecType a, b;
  a.rawPoints = {Point(1e6, {0}), Point(2e6, {0}), Point(5e6, {0})};
  b.rawPoints = {Point(5e5, {0}), Point(2e6, {0}), Point(3e6, {0}), Point(1e7, {0})};
  std::vector<double> combined;
  // The list grows in place, one block at a time. The second block exercises each position: 5e5
  // before the first entry, 2e6 already there, 3e6 between two entries and 1e7 after the last.
  MergeFrequencies(a, combined);
  MergeFrequencies(b, combined);
  EXPECT_EQ(combined, (std::vector<double>{5e5, 1e6, 2e6, 3e6, 5e6, 1e7}));
}

TEST(SparamBlocks, InterpolationCopiesBlendsAndExtrapolates) {
  const MatrixSeries points = {Point(100.0, {{1.0, -1.0}}), Point(200.0, {{3.0, 1.0}}),
                                             Point(400.0, {{7.0, 5.0}})};
  struct Case {
    const char* what;
    double x;
    Complex expected;
  };
  // Real and imaginary parts are interpolated separately and linearly. At 250 the fraction is (250
  // - 200) / 200 = 0.25, giving 3 + 0.25 * 4 = 4 and 1 + 0.25 * 4 = 2. At 600 it is 2, giving 11
  // and 9; at 50 it is -0.5 in the first interval, giving 0 and -2.
  const Case cases[] = {
      {"a file frequency: a copy", 200.0, {3.0, 1.0}},
      {"the first file frequency", 100.0, {1.0, -1.0}},
      {"half-way: the average", 150.0, {2.0, 0.0}},
      {"a quarter into the second interval", 250.0, {4.0, 2.0}},
      {"above the last: from the last two", 600.0, {11.0, 9.0}},
      {"below the first: from the first two", 50.0, {0.0, -2.0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ComplexMatrix m;
    InterpolateAt(points, c.x, m);
    EXPECT_EQ(m.frequency, c.x);
    EXPECT_EQ(m.rows, 1);
    // Exact comparison works because the fractions used, such as 0.25 and -0.5, and their products
    // are all exactly representable in binary.
    EXPECT_EQ(m.At(1, 1).re, c.expected.real());
    EXPECT_EQ(m.At(1, 1).im, c.expected.imag());
  }
  // A single point has no slope, so its value serves at any frequency, while the result carries
  // the frequency asked for.
  ComplexMatrix one;
  InterpolateAt({Point(100.0, {{2.0, 3.0}})}, 1e3, one);
  EXPECT_EQ(one.frequency, 1e3);
  EXPECT_EQ(one.At(1, 1).im, 3.0);
}

TEST(SparamBlocks, DeclarationsFollowTheirMatLine) {
  Task task;
  task.declarations = {"$FREQ LIST 1 2  ", "$MAT S1P one one.s1p  ", "$D1(1+0)(1+0)  ", "$MAT S1P two two.s1p  "};
  task.frequencies = {1.0, 2.0};
  MatBlockList blocks(2);
  blocks[0].name = "one";
  // Declarations are a std::list, so this pointer stays valid while generated lines are inserted
  // around it.
  blocks[0].statement = &*std::next(task.declarations.begin(), 1);
  blocks[0].yPoints = {Point(1.0, {{0.5, -0.25}}), Point(3.0, {{1.5, 0.75}})};
  blocks[1].name = "two";
  blocks[1].statement = &task.declarations.back();
  // Four entries make a 2 by 2 matrix although the statement says S1P: the number of generated
  // lists follows the points, not the type.
  blocks[1].yPoints = {Point(1.0, {1.0, 2.0, 3.0, 4.0})};
  // The order matters: interpolation gives each block one matrix per task frequency, the build
  // step turns those into text, and only then can the text be inserted.
  InterpolateBlocks(task, blocks);
  BuildBlockDeclarations(task, blocks);
  InsertBlockDeclarations(task, blocks);
  // Each CLIST holds one real-imaginary pair per task frequency. Block one at frequency 2 lies
  // half-way between its points at 1 and 3, hence 1.0 and 0.25. Block two has a single point, so
  // its values repeat for both frequencies.
  const std::list<std::string> expected = {
      "$FREQ LIST 1 2  ",
      "$MAT S1P one one.s1p  ",
      "$VAR GMAT11.one  CLIST ",
      " 5.00000000000000E-0001  -2.50000000000000E-0001 ",
      " 1.00000000000000E+0000   2.50000000000000E-0001 ",
      "$D1(1+0)(1+0)  ",
      "$MAT S1P two two.s1p  ",
      "$VAR GMAT11.two  CLIST ",
      " 1.00000000000000E+0000   0.00000000000000E+0000 ",
      " 1.00000000000000E+0000   0.00000000000000E+0000 ",
      "$VAR GMAT12.two  CLIST ",
      " 2.00000000000000E+0000   0.00000000000000E+0000 ",
      " 2.00000000000000E+0000   0.00000000000000E+0000 ",
      "$VAR GMAT21.two  CLIST ",
      " 3.00000000000000E+0000   0.00000000000000E+0000 ",
      " 3.00000000000000E+0000   0.00000000000000E+0000 ",
      "$VAR GMAT22.two  CLIST ",
      " 4.00000000000000E+0000   0.00000000000000E+0000 ",
      " 4.00000000000000E+0000   0.00000000000000E+0000 ",
  };
  EXPECT_EQ(task.declarations, expected);

  Task other;
  other.declarations = {"$MAT S1P one one.s1p  "};  // the same text, another line
  other.frequencies = {1.0};
  // A block's line is found by its address, not by its text, so an equal string in another task
  // does not match and error 23 follows.
  zeltest::ExpectFatal([&] { InsertBlockDeclarations(other, blocks); }, 23, std::string("$MAT S1P one one.s1p  "));
}

// ---- whole runs --------------------------------------------------------

std::string Fixture(const std::string& name) { return std::string(ZEL_TEST_DATA) + "/sparam/" + name; }

// A network of `ports` ports between nodes 1..ports and 0, described by its
// element lines (as in tests/data/sparam/make_fixtures.py) and by its file.
struct Network {
  const char* file;
  const char* type;
  int ports;
  // Inner nodes must be numbered above ports + 1, because Deck uses that number for the source
  // node. The element names must also stay clear of V1, RS and the RLk loads.
  std::vector<std::string> elements;
  std::vector<double> frequencies;  // the file's, in hertz
};

// The driven circuit: a 1 V source at node ports+1 behind 50 ohms into port
// 1, port k >= 2 loaded with 50 + 10k ohms; cofactors of V(k) / V(source).
std::string Deck(const Network& n, bool withBlock, const std::string& tasks) {
  const int source = n.ports + 1;
  std::string deck = "* " + std::string(n.file) + (withBlock ? " as a block\n" : " as elements\n");
  deck += "V1 " + std::to_string(source) + " 0\nRS " + std::to_string(source) + " 1 50\n";
  // The loads differ, 70, 80 and 90 ohms for ports 2 to 4, so mixing up two ports would alter the
  // voltages. A 1-port gets no load.
  for (int k = 2; k <= n.ports; ++k) deck += "RL" + std::to_string(k) + " " + std::to_string(k) + " 0 " + std::to_string(50 + 10 * k) + "\n";
  if (withBlock) {
    // For two ports this writes "BNET 1 2 0 net": the ports in order, the common node, then the
    // name that the $MAT statement must use.
    deck += "BNET";
    for (int k = 1; k <= n.ports; ++k) deck += " " + std::to_string(k);
    deck += " 0 net\n";
  } else {
    for (const std::string& e : n.elements) deck += e + "\n";
  }
  deck += "$END\n" + tasks;
  return deck;
}

// For two ports the source node is 3, which gives $DD(3+0)(3+0), $DN1(3+0)(1+0) and
// $DN2(3+0)(2+0). V(k) / V(source) is then DNk / DD.
std::string Cofactors(const Network& n) {
  const std::string s = std::to_string(n.ports + 1);
  std::string text = "$DD(" + s + "+0)(" + s + "+0)\n";
  for (int k = 1; k <= n.ports; ++k) text += "$DN" + std::to_string(k) + "(" + s + "+0)(" + std::to_string(k) + "+0)\n";
  return text;
}

std::string FrequencyList(const std::vector<double>& frequencies) {
  std::ostringstream list;
  // Seventeen significant digits are enough for any double to be read back unchanged.
  list.precision(17);
  list << "$FREQ LIST";
  for (double f : frequencies) list << " " << f;
  return list.str() + "\n";
}

// The order matters, since a later test picks the 1-port and the 2-port by index. The S2P and YRI
// entries describe the same network, so both file types are held to the same element results.
const Network kNetworks[] = {
    {"oneport.s1p", "S1P", 1, {"R1 1 3 30", "L1 3 0 1e-6", "C1 1 0 10e-12"}, {1e5, 1e6, 1e7, 5e7}},
    {"twoport.s2p", "S2P", 2, {"R1 1 0 50", "C1 1 2 2e-9", "R2 2 0 100", "G1 2 0 1 0 0.02"}, {1e6, 2e6, 5e6, 1e7}},
    {"twoport.yri", "YRI", 2, {"R1 1 0 50", "C1 1 2 2e-9", "R2 2 0 100", "G1 2 0 1 0 0.02"}, {1e6, 2e6, 5e6, 1e7}},
    {"threeport.s3p", "S3P", 3, {"R1 1 5 10", "R2 2 5 20", "R3 3 5 30", "C1 5 0 1e-9", "L1 1 2 1e-6"},
     {1e6, 2e6, 5e6}},
    {"fourport.s4p", "S4P", 4,
     {"R1 1 2 50", "R2 3 4 50", "C1 1 3 10e-12", "R3 2 0 200", "R4 4 0 200", "G1 4 0 1 0 0.005", "L1 2 6 1e-7",
      "R5 6 0 25"},
     {1e7, 2e7, 5e7}},
};

TEST(SparamBlockRuns, FileAndElementsGiveTheSameVoltages) {
  for (const Network& n : kNetworks) {
    SCOPED_TRACE(n.file);
    const std::string mat = "$MAT " + std::string(n.type) + " net " + Fixture(n.file) + "\n";
    // The block's task has no frequency statement: it computes at the file's frequencies.
    zeltest::DeckRun block(Deck(n, true, mat + Cofactors(n) + "$RUN\n"));
    zeltest::DeckRun elements(Deck(n, false, FrequencyList(n.frequencies) + Cofactors(n) + "$RUN\n"));
    // Checked with ASSERT because the loop below indexes the block's frequencies by the same p.
    ASSERT_EQ(block.task().frequencies.size(), n.frequencies.size());
    for (std::size_t p = 0; p < n.frequencies.size(); ++p) {
      SCOPED_TRACE("point " + std::to_string(p));
      EXPECT_NEAR(block.task().frequencies[p], n.frequencies[p], 1e-9 * n.frequencies[p]);
      for (int k = 1; k <= n.ports; ++k) {
        const std::string name = "DN" + std::to_string(k);
        // Only the ratios can be compared. The element deck may have inner nodes that the block
        // deck lacks, so the cofactors themselves can differ by a common factor, which the
        // division removes.
        const Complex expected = elements.Cofactor(name, p) / elements.Cofactor("DD", p);
        const Complex actual = block.Cofactor(name, p) / block.Cofactor("DD", p);
        // The modulus of the complex difference is compared, so an error in phase counts as much
        // as one in magnitude.
        EXPECT_NEAR(std::abs(actual - expected), 0.0, 1e-12 * std::abs(expected)) << name;
      }
    }
  }
}

TEST(SparamBlockRuns, TasksTakeTheCombinedFrequenciesOrTheirOwn) {
  const Network& two = kNetworks[1];
  const Network& one = kNetworks[0];
  // Two blocks in one task; a second task with its own points between the
  // file's, where the admittances are interpolated linearly.
  std::string deck = "* two blocks\nV1 3 0\nRS 3 1 50\nB1 1 2 0 amp\nB2 2 0 load\n$END\n";
  deck += "$MAT S2P amp " + Fixture(two.file) + "\n$MAT S1P load " + Fixture(one.file) + "\n$DD(3+0)(3+0)\n$RUN\n";
  deck += "$FREQ LIST 1.5MEG\n$MAT S2P amp " + Fixture(two.file) + "\n$MAT S1P load " + Fixture(one.file) +
          "\n$DD(3+0)(3+0)\n$RUN\n";
  zeltest::DeckRun run(deck);
  EXPECT_EQ(run.task(1).frequencies,
            (std::vector<double>{1e5, 1e6, 2e6, 5e6, 1e7, 5e7}));  // 1e6 and 1e7 once
  ASSERT_EQ(run.ctx().matBlockList.size(), 4u);
  // Each task adds its own two blocks in statement order, so index 2 is the second task's amp. Its
  // only frequency, 1.5 MHz, is half-way between the file's first two points, 1 and 2 MHz, which
  // gives the equal weights below.
  const MatRecType& amp = run.ctx().matBlockList[2];
  ASSERT_EQ(amp.taskPoints.size(), 1u);
  for (int i = 1; i <= 2; ++i)
    for (int j = 1; j <= 2; ++j) {
      const ComplexEntry a = amp.yPoints[0].At(i, j), b = amp.yPoints[1].At(i, j);
      EXPECT_DOUBLE_EQ(amp.taskPoints[0].At(i, j).re, 0.5 * a.re + 0.5 * b.re);
      EXPECT_DOUBLE_EQ(amp.taskPoints[0].At(i, j).im, 0.5 * a.im + 0.5 * b.im);
    }
  // The second task's declarations hold its own generated lines after each $MAT.
  const std::list<std::string>& d = run.task(2).declarations;
  ASSERT_GE(d.size(), 4u);
  // Entries 0 and 1 are the $FREQ and the first $MAT statement, so the first generated line must
  // be at index 2.
  EXPECT_EQ(*std::next(d.begin(), 2), "$VAR GMAT11.amp  CLIST ");
}

TEST(SparamBlockRuns, ErrorsOfTheRun) {
  const std::string circuit = "* block\nV1 2 0\nRS 2 1 50\nB1 1 0 one\n$END\n";
  struct Case {
    const char* what;
    std::string tasks;
    int error;
    std::optional<std::string> shown;
  };
  // In the last two cases the circuit's generated G element refers to GMAT11.one, which no
  // declaration of the failing task supplies, so error 12 shows the G line. A $MAT serves only the
  // task it stands in; the variables of the first task do not carry over to the second.
  const Case cases[] = {
      {"an unknown type", "$MAT X1P one " + Fixture("oneport.s1p") + "\n$RUN\n", 20,
       "$MAT X1P one " + Fixture("oneport.s1p") + "  "},
      {"a missing file", "$MAT S1P one no_such_file.s1p\n$RUN\n", 2, std::nullopt},
      {"no $MAT in the task that uses the block", "$FREQ LIST 1k\n$RUN\n", 12,
       "GMAT11.B1    1 0 1 0    VAR GMAT11.one "},
      {"a second task without a $MAT of its own", "$MAT S1P one " + Fixture("oneport.s1p") + "\n$RUN\n$FREQ LIST 1k\n$RUN\n",
       12, "GMAT11.B1    1 0 1 0    VAR GMAT11.one "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Constructing DeckRun reads the deck and runs its tasks, so the fatal error has to come out
    // of the constructor.
    zeltest::ExpectFatal([&] { zeltest::DeckRun run(circuit + c.tasks); }, c.error, c.shown);
  }
}

}  // namespace
}  // namespace zel
