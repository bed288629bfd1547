// Library subcircuits and traces through the built program: the logs, the
// output file, the library path of zel.ini, the errors and the null device.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using zeltest::ReadFile;
using zeltest::RunResult;
using zeltest::SplitLines;
using zeltest::TempDir;

// A copy of zel (with a zel.ini of its own when a test writes one) and of
// the decks and libraries under tests/data/library.
class LibraryProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir.File("bin"));
    fs::copy(ZEL_BINARY, dir.File("bin/zel"));
    for (const auto& entry : fs::directory_iterator(std::string(ZEL_TEST_DATA) + "/library"))
      fs::copy(entry.path(), dir.File(entry.path().filename().string()));
  }
  RunResult Run(const std::vector<std::string>& args) {
    return zeltest::RunCommand(dir.File("bin/zel"), args, dir.path());
  }
  // The lines of `text` from the line `first` up to, not including, the line `last`.
  static std::vector<std::string> Section(const std::string& text, const std::string& first, const std::string& last) {
    const auto lines = SplitLines(text);
    const auto from = std::find(lines.begin(), lines.end(), first);
    const auto to = std::find(from, lines.end(), last);
    return from == lines.end() ? std::vector<std::string>{} : std::vector<std::string>(from + 1, to);
  }
  static bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
  TempDir dir;
};

const char kClosingLine[] = "*********************************************************";

TEST_F(LibraryProgram, CallsExpandIntoTracedElementLines) {
  const RunResult r = Run({"two_buffers.in"});
  ASSERT_EQ(r.exitCode, 0) << r.status;
  EXPECT_TRUE(Contains(r.info, "LISTING DATA\nOPENING:buf.lib\nCLOSING FILE:buf.lib\n"));
  EXPECT_TRUE(Contains(r.info, "LISTING LIB FILES\nLISTING LIB CALLS\nLISTING LIB-DEF\nLISTING DATA\nTRACING TASK\n"));
  const std::string out = ReadFile(dir.File("two_buffers.out"));
  // Internal nodes above the circuit's 0..3, disjoint per copy; ports and node 0 shared.
  EXPECT_EQ(Section(out, "****************** LIB--COMPONENTS **********************", kClosingLine),
            (std::vector<std::string>{"R1.X1 1 4 10k  ", "R2.X1 0 4 10k  ", "G1.X1 5 0 4 0 10m  ", "R3.X1 5 0 1k  ",
                                      "R4.X1 5 2 50  ", "R1.X2 2 6 10k  ", "R2.X2 0 6 10k  ", "G1.X2 7 0 6 0 10m  ",
                                      "R3.X2 7 0 1k  ", "R4.X2 7 3 50  "}));
  EXPECT_EQ(Section(out, "name:X2", "* a buffer: input resistors, transconductance, output resistor  "),
            (std::vector<std::string>{"int nodes:2", "parameters:", "INP=2", "INN=0", "OUT=3"}));
}

struct ErrorCase {
  const char* deck;
  int code;
  std::vector<std::string> status;  // the status log: offending line, message
};

TEST_F(LibraryProgram, ErrorsEndTheRunWithTheLineShown) {
  const ErrorCase cases[] = {
      {"error_lib_unknown",
       7,
       {"error_lib_unknown.in:5: error: no library definition of the subcircuit this line calls (or it calls itself)",
        "X1 1 0 2 AMP  ", "07:LIBRARY ERROR- DEFINITION  NOT FOUND"}},
      {"error_lib_loop",
       7,
       {"error_lib_loop.in: error: no library definition of the subcircuit this line calls (or it calls itself)",
        "X1.X1 2 LOOP  ", "07:LIBRARY ERROR- DEFINITION  NOT FOUND"}},
      {"error_lib_nodes",
       8,
       {"error_lib_nodes.in:5: error: a node of this call or of its subcircuit is neither a number nor a port of the "
        "subcircuit",
        "X1 1 2 BUF  ", "08:LIBRARY ERROR- INVALID PARAMETER"}},
      {"error_lib_port",
       8,
       {"error_lib_port.in:5: error: 'C' in the subcircuit line 'R2 3 C 1k' is neither a node number nor a port of "
        "the subcircuit (called by 'X1 1 2 BAD')",
        "R2 3 C 1k  ", "08:LIBRARY ERROR- INVALID PARAMETER"}},
      {"error_lib_missing",
       2,
       {"no_such.lib: error: cannot open the library: no such file", "02:CANNOT OPEN DATA FILE"}},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.deck);
    const std::string deck = std::string(c.deck) + ".in";
    const RunResult r = Run({deck});
    EXPECT_EQ(r.exitCode, c.code);
    EXPECT_EQ(SplitLines(r.status), c.status);
    // The input listing written before the error stays in the output.
    std::string listing;
    for (const std::string& line : SplitLines(ReadFile(dir.File(deck)))) listing += line + "  \n";
    EXPECT_EQ(ReadFile(dir.File(std::string(c.deck) + ".out")), listing);
  }
  const RunResult missing = Run({"error_lib_missing.in"});
  EXPECT_TRUE(Contains(missing.info, "OPENING:no_such.lib\nFAIL OPENING:no_such.lib\nNO LIBPATH:\nCLOSING:"));
}

TEST_F(LibraryProgram, LibraryPathOfTheConfiguration) {
  fs::create_directories(dir.File("libs"));
  fs::rename(dir.File("buf.lib"), dir.File("libs/buf.lib"));
  const std::string libs = dir.File("libs");
  dir.Write("bin/zel.ini", "LIBPATH='" + libs + "'\r\n");
  const RunResult r = Run({"two_buffers.in"});
  ASSERT_EQ(r.exitCode, 0) << r.status;
  EXPECT_TRUE(Contains(r.info, "OPENING:buf.lib\nFAIL OPENING:buf.lib\nTRYING PATH:" + libs + "\nOPENING:" + libs +
                                   "/buf.lib\nCLOSING FILE:" + libs + "/buf.lib\n"));

  const RunResult missing = Run({"error_lib_missing.in"});
  EXPECT_EQ(missing.exitCode, 2);
  EXPECT_TRUE(Contains(missing.info, "OPENING:no_such.lib\nFAIL OPENING:no_such.lib\nTRYING PATH:" + libs +
                                         "\nOPENING:" + libs + "/no_such.lib\nFAIL OPENING:" + libs + "/no_such.lib\n"));
}

// Subcircuits that call the next one twice, 24 levels deep, would make 2^24
// copies: the run stops with error 3 once the copies hold as many lines as
// the largest deck, the call it reached shown.
TEST_F(LibraryProgram, CopiesThatDoubleWithEveryLevelEndTheRun) {
  const int levels = 24;
  std::string deck = "* calls that double with every level\nV1 1 0\nR1 1 2 1k\n";
  for (int i = 0; i <= levels; ++i) {
    const std::string name = "L" + std::to_string(i), next = "L" + std::to_string(i + 1);
    dir.Write(name + ".lib", i < levels ? "# " + name + " A\nX1 A " + next + "\nX2 A " + next + "\n##\n"
                                        : "# " + name + " A\nR1 A 0 1k\n##\n");
    deck += "$LIB " + name + ".lib\n";
  }
  dir.Write("doubling.in", deck + "X1 2 L0\n$END\n$FREQ LIST 1k\n$RUN\n");
  const RunResult r = Run({"doubling.in"});
  EXPECT_EQ(r.exitCode, 3);
  const auto status = SplitLines(r.status);
  ASSERT_EQ(status.size(), 3u);
  EXPECT_EQ(status[0], "doubling.in: error: the copies of the subcircuits would hold more lines or characters than a "
                       "deck may");
  EXPECT_EQ(status[1].substr(0, 3), "X1.");  // a nested call line
  EXPECT_EQ(status[2], "03:ERROR IN DATA FILE");
}

TEST_F(LibraryProgram, ListsOnTheNullDeviceBecomeWarnings) {
  const RunResult r = Run({"two_buffers.in", "NUL"});
  ASSERT_EQ(r.exitCode, 0) << r.status;
  const auto info = SplitLines(r.info);
  // Library files, calls, the definition and its two copies, the expanded
  // lines, the task's declarations, then its commands and declarations.
  EXPECT_EQ(std::count(info.begin(), info.end(), "WARRNING:RESULTS=NUL"), 9);
}

}  // namespace

namespace {

// The shipped library example runs in its own directory, where its $LIB
// files are, and gives the closed-form response of two ideal unity-gain
// Sallen-Key sections within the op amp's finite gain.
TEST(LibraryExample, RunsInItsDirectory) {
  TempDir dir;
  for (const char* name : {"library_lowpass.in", "sallen_key.lib", "opamp.lib"})
    fs::copy(std::string(ZEL_EXAMPLES) + "/" + name, dir.File(name));
  const RunResult r = zeltest::RunZel({"library_lowpass.in"}, dir.path());
  ASSERT_EQ(r.exitCode, 0) << r.status;
  const auto out = SplitLines(ReadFile(dir.File("library_lowpass.out")));
  const auto point = std::find(out.begin(), out.end(), "TF=VOUT  FREQ= 1.0000000E+0004       OMEGA= 6.2831853E+0004");
  ASSERT_NE(point, out.end());
  ASSERT_NE(point + 1, out.end());
  const double db = std::stod((point + 1)->substr(std::string("     TFdB=").size(), 16));
  // H = 1 / (1 - x^2 + j x / Q) per section, x = f / f0.
  const double r1 = 10e3, r2 = 10e3, c1 = 22e-9, c2 = 10e-9, f = 10e3;
  const double w0 = 1.0 / std::sqrt(r1 * r2 * c1 * c2), q = std::sqrt(r1 * r2 * c1 * c2) / (c2 * (r1 + r2));
  const double x = 6.283185307179586 * f / w0;
  const double section = -10.0 * std::log10((1 - x * x) * (1 - x * x) + x * x / (q * q));
  EXPECT_NEAR(db, 2 * section, 0.1);
}

}  // namespace
