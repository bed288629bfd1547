// zel --spice against ngspice on the netlists of tests/data/spice: both
// programs run the same file, and every response zel writes to its raw
// files agrees with ngspice's raw file (the ASCII form, 16 digits).
#include <gtest/gtest.h>

#include <algorithm>
#include <complex>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "support/test_support.h"

namespace {

using Complex = std::complex<double>;
using Vectors = std::map<std::string, std::vector<Complex>>;

// The vectors of plot `plot` (0 the first) of an ASCII raw file.
Vectors ReadRaw(const std::string& path, int plot = 0) {
  // The header is scanned line by line up to the wanted plot, whose names and counts then steer
  // the reading of its values. If there is no such plot the map comes back empty, so callers check
  // for a vector or let at() throw.
  std::istringstream in(zeltest::ReadFile(path));
  std::string line;
  std::vector<std::string> names;
  std::size_t variables = 0, points = 0;
  Vectors vectors;
  while (std::getline(in, line)) {
    // The decrement runs only on Plotname lines, thanks to the short circuit. With plot = 1 the
    // first such line brings it to 0 and the second to -1, and a negative count means that the
    // wanted plot has been reached.
    if (line.rfind("Plotname:", 0) == 0 && plot-- == 0) names.clear();
    if (plot >= 0) continue;
    if (line.rfind("No. Variables:", 0) == 0) variables = std::stoul(line.substr(14));
    if (line.rfind("No. Points:", 0) == 0) points = std::stoul(line.substr(11));
    if (line.rfind("Variables:", 0) == 0) {
      // Each line holds index, name and type; the type is left unread.
      for (std::size_t k = 0; k < variables && std::getline(in, line); ++k) {
        std::istringstream fields(line);
        std::string index, name;
        fields >> index >> name;
        names.push_back(name);
      }
    }
    if (line.rfind("Values:", 0) == 0) {
      std::string rest;
      // One line is expected for each value, with the point's index on the line of its first
      // value. Three variables at five points are thus 15 lines.
      for (std::size_t k = 0; k < points * names.size() && std::getline(in, line); ++k) rest += line + "\n";
      // A value is written as re,im; blanks in place of the commas let the stream split both
      // parts. Each value must therefore be complex, as a purely real plot would fall out of step.
      for (char& c : rest)
        if (c == ',') c = ' ';
      std::istringstream values(rest);
      for (std::size_t p = 0; p < points; ++p) {
        std::string index;
        values >> index;
        for (const std::string& name : names) {
          std::string re, im;
          values >> re >> im;
          // strtod: ngspice writes denormal garbage as the imaginary part of frequencies.
          vectors[name].emplace_back(std::strtod(re.c_str(), nullptr), std::strtod(im.c_str(), nullptr));
        }
      }
      break;
    }
  }
  return vectors;
}

struct NetlistCase {
  const char* file;
  const char* what;
};

// GoogleTest finds this overload through the argument's namespace and uses it to print the
// parameter; without it the raw bytes of the struct would be shown.
void PrintTo(const NetlistCase& c, std::ostream* os) { *os << c.file; }

class SpiceAgainstNgspice : public testing::TestWithParam<NetlistCase> {};

TEST_P(SpiceAgainstNgspice, SameResponses) {
  const std::string dataDir = std::string(ZEL_TEST_DATA) + "/spice";
  const std::string netlist = dataDir + "/" + GetParam().file;
  // The name up to the first dot also names zel's output, so the raw files are found below as
  // _r/STEM.r1, _r/STEM.r2 and so on.
  const std::string stem = std::string(GetParam().file).substr(0, std::string(GetParam().file).find('.'));
  zeltest::TempDir dir;
  // The output is directed into the temporary directory, so that the deck and raw files do not
  // land among the test data.
  const auto zel = zeltest::RunZel({"--spice", netlist, dir.File(stem + ".out")}, dir.path());
  ASSERT_EQ(zel.exitCode, 0) << zel.status;
  // The environment variable selects the text form that ReadRaw can parse, and timeout turns a
  // hanging ngspice into a nonzero exit code, which the next check reports.
  const auto ng = zeltest::RunCommand(
      "/usr/bin/env", {"SPICE_ASCIIRAWFILE=1", "timeout", "60", "ngspice", "-b", "-r", dir.File("ngspice.raw"), netlist},
      dataDir);
  ASSERT_EQ(ng.exitCode, 0) << ng.info << ng.status;
  const Vectors spice = ReadRaw(dir.File("ngspice.raw"));
  ASSERT_TRUE(spice.count("frequency"));
  const std::vector<Complex>& frequencies = spice.at("frequency");

  int compared = 0;
  // The raw files are numbered without gaps from 1, and the first missing number ends the loop.
  for (int r = 1; zeltest::FileExists(dir.File("_r/" + stem + ".r" + std::to_string(r))); ++r) {
    const Vectors ours = ReadRaw(dir.File("_r/" + stem + ".r" + std::to_string(r)));
    const auto& f = ours.at("frequency");
    const bool sensitivities = std::any_of(ours.begin(), ours.end(), [](const auto& v) { return v.first.rfind("S_", 0) == 0; });
    if (sensitivities) continue;  // a .sens task: a sweep of its own, relative sensitivities
    ASSERT_EQ(f.size(), frequencies.size()) << "raw file " << r;
    for (std::size_t p = 0; p < f.size(); ++p) EXPECT_NEAR(f[p].real(), frequencies[p].real(), 1e-14 * f[p].real());
    for (const auto& [name, values] : ours) {
      if (name == "frequency") continue;
      SCOPED_TRACE(name);
      // v(a) and i(vx) are ngspice's vectors; v(a,b) is v(a) - v(b).
      std::vector<Complex> expected;
      // For v(a,b) the first part is cut between "v(" and the comma. The second runs to the end of
      // the name and brings its own closing parenthesis, so only "v(" is put in front of it.
      const auto comma = name.find(',');
      if (name[0] == 'v' && comma != std::string::npos) {
        const auto& a = spice.at("v(" + name.substr(2, comma - 2) + ")");
        const auto& b = spice.at("v(" + name.substr(comma + 1));
        for (std::size_t p = 0; p < a.size(); ++p) expected.push_back(a[p] - b[p]);
      } else {
        ASSERT_TRUE(spice.count(name)) << "ngspice has no " << name;
        expected = spice.at(name);
      }
      ASSERT_EQ(values.size(), expected.size());
      // The peak over the sweep sets an absolute allowance, because a relative one alone is too
      // strict where the response almost vanishes. With a peak of 1 and a value of 1e-6 the limit
      // is about 1e-12, while the relative term by itself would allow 1e-15.
      double scale = 0;
      for (const Complex& x : expected) scale = std::max(scale, std::abs(x));
      for (std::size_t p = 0; p < values.size(); ++p)
        EXPECT_LE(std::abs(values[p] - expected[p]), 1e-9 * std::abs(expected[p]) + 1e-12 * scale + 1e-15)
            << "at " << frequencies[p].real() << " Hz: zel " << values[p] << ", ngspice " << expected[p];
      ++compared;
    }
  }
  // Without this the test would pass when zel wrote no raw files, or only sensitivities.
  EXPECT_GT(compared, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Netlists, SpiceAgainstNgspice,
    testing::Values(
        NetlistCase{"sallen_key.cir", "active filter with E, .param expressions, a DC supply shorted, dec, vdb, v(a,b)"},
        NetlistCase{"lc_ladder.cir", "LC ladder, lin sweep, the current of the driving source"},
        NetlistCase{"opamp_macro.cir", "op-amp macro model with G E F H in an included .subckt with parameters, oct"},
        NetlistCase{"transformer.cir", "couplings by K, two and three windings, sources with a phase, an I source"},
        NetlistCase{"quarter_wave.cir", "lossless lines by td and by f and nl, a port with its own reference"},
        NetlistCase{"params_subckt.cir", "nested subcircuits with parameters from a .lib section, .sens"},
        NetlistCase{"current_drive.cir", "one I source as the port, F and H sensing one source, a sensed DC source"},
        NetlistCase{"sens_coupled.cir", "a coupled pair with .sens"}),
    [](const testing::TestParamInfo<NetlistCase>& info) {
      // Test names may hold only letters, digits and underscores, so the extension with its dot is
      // cut off. The remaining names must differ from each other.
      std::string name = info.param.file;
      return name.substr(0, name.find('.'));
    });

// zel's relative sensitivities (x/T)·dT/dx against ngspice's .sens ac,
// which gives dT/dx: resistors, capacitor, and coupled inductors, whose
// sensitivities both programs take with M fixed. One frequency: ngspice 39
// perturbs the elements at the first point of a .sens sweep only, and its
// later points are not derivatives.
TEST(SpiceSensitivities, AgainstNgspice) {
  const std::string dataDir = std::string(ZEL_TEST_DATA) + "/spice";
  const std::string netlist = dataDir + "/sens_coupled.cir";
  zeltest::TempDir dir;
  ASSERT_EQ(zeltest::RunZel({"--spice", netlist, dir.File("s.out")}, dir.path()).exitCode, 0);
  const auto ng = zeltest::RunCommand(
      "/usr/bin/env", {"SPICE_ASCIIRAWFILE=1", "timeout", "60", "ngspice", "-b", "-r", dir.File("ngspice.raw"), netlist},
      dataDir);
  ASSERT_EQ(ng.exitCode, 0) << ng.info << ng.status;
  // Index 1 picks the second plot, that of .sens; the first belongs to the ordinary .ac run.
  const Vectors spice = ReadRaw(dir.File("ngspice.raw"), 1);
  const Vectors ours = ReadRaw(dir.File("_r/s.r2"));  // the .sens task
  const std::vector<Complex>& t = ours.at("v(c)");
  // These values have to match the elements in the netlist, as they supply the x in the conversion
  // below. An element changed there but not here makes the comparison fail.
  const std::pair<const char*, double> elements[] = {{"r1", 10}, {"lp", 1e-3}, {"ls", 4e-3}, {"rl", 100}, {"cl", 1e-6}};
  for (const auto& [name, value] : elements) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(spice.count(std::string("v(") + name + ")"));
    // In this plot v(r1) is not a node voltage but the derivative with respect to element r1.
    const auto& absolute = spice.at(std::string("v(") + name + ")");
    const auto& relative = ours.at(std::string("S_v(c)_") + name);
    ASSERT_EQ(absolute.size(), t.size());
    for (std::size_t p = 0; p < t.size(); ++p) {
      // This turns dT/dx into the relative form: a derivative of 0.01 with x = 10 and T = 0.5
      // gives 0.2. T comes from zel's own .sens file, so that it belongs to the same frequency.
      const Complex expected = absolute[p] * value / t[p];
      // ngspice differentiates numerically: a relative perturbation of 1e-6.
      EXPECT_LE(std::abs(relative[p] - expected), 1e-5 * std::abs(expected) + 1e-9)
          << "zel " << relative[p] << ", ngspice " << expected;
    }
  }
}

}  // namespace
