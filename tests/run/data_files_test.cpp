// Mathcad and raw files through the built program: the order of the writers
// within a task, the directories of zel.ini, a new run, long names, and the
// failures: a directory that cannot be made, a fatal error after results
// were collected.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>

#include "base/number_format.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using zeltest::FileExists;
using zeltest::ReadFile;
using zeltest::RunResult;
using zeltest::SplitLines;
using zeltest::TempDir;

const char kFilter[] =
    "* filter\nV1 1 0\nR1 1 2 1k\nL1 2 3 10m\nC1 3 0 100n\n$END\n"
    "$FREQ LIST 1k 5k 10k\n$TF H=DL(1+0)(3+0)/DM(1+0)(1+0)\n$SENS\n$MCAD\n$RAW\n$RUN\n";

class DataFilesTest : public ::testing::Test {
 protected:
  RunResult Run(const std::vector<std::string>& args) { return zeltest::RunZel(args, dir.path()); }
  std::vector<std::string> Info(const RunResult& r) {
    auto info = SplitLines(r.info);
    if (!info.empty() && info.front() == "NO CONFIG FILE - USING DEFAULTS") info.erase(info.begin());
    return info;
  }
  TempDir dir;
};

TEST_F(DataFilesTest, WritersRunInTheirOrderAndRawFilesAtTheEnd) {
  dir.Write("filter.in", kFilter);
  const RunResult r = Run({"filter.in"});
  ASSERT_EQ(r.exitCode, 0) << r.status;
  const std::vector<std::string> expected = {
      "ZEL runs as ZelThread",
      "CLOSING:filter.in",
      "EXPAND_SEPARATED_COMMANDS",
      "LISTING DATA",
      "PREPARING TRANSFER FUNCTION ANALYSIS",
      "PREPARING SENSITIVITY ANALYSIS OF TRANSFER FUNCTION",
      "CALCULATING COFFACTORS FOR 3 DISCRETE FREQUENCY POINTS",
      "CLOSING:filter.out",
      "WRITING TRANSFER FUNCTION RESULTS",
      "CLOSING:filter.out",
      "OPENING MCAD TF:_m/filter.m1",
      "CLOSING:_m/filter.m1",
      "CLOSING:filter.out",
      "WRITING TRANSFER FUNCTION SENSITIVITIES",
      "OPENING MCAD TF SENS :_m/filter.m2",
      "CLOSING:_m/filter.m2",
      "OPENING MCAD TF SENS :_m/filter.m3",
      "CLOSING:_m/filter.m3",
      "OPENING MCAD TF SENS :_m/filter.m4",
      "CLOSING:_m/filter.m4",
      "CLOSING:filter.out",
      "OPENING:_r/filter.r1",  // after the last task, before the closing banner
      "CLOSING:_r/filter.r1",
      "CLOSING:filter.out",
      "$RAW BUT NO NUTMEG :filter.nut",
      "$MCAD BUT NO SCRIPT :filter.sci",
      "*** THIS IS THE END ***",
  };
  EXPECT_EQ(Info(r), expected);
  // The table holds the values of the text results, E23 rounded to E16.
  std::vector<std::string> text, table;
  for (const std::string& line : SplitLines(ReadFile(dir.File("filter.out"))))
    if (line.rfind("   Re(TF)=", 0) == 0) text.push_back(line.substr(10, 16) + " " + line.substr(39, 16));
  for (const std::string& row : SplitLines(ReadFile(dir.File("_m/filter.m1")))) {
    ASSERT_EQ(row.size(), 3 * 23 + 4u);
    table.push_back(zel::FormatE16(std::stod(row.substr(25, 23))) + " " + zel::FormatE16(std::stod(row.substr(50, 23))));
  }
  EXPECT_EQ(table, text);
  EXPECT_EQ(text.size(), 3u);
}

TEST_F(DataFilesTest, ANewRunRecreatesTheIndexFiles) {
  dir.Write("filter.in", kFilter);
  ASSERT_EQ(Run({"filter.in"}).exitCode, 0);
  const std::string first = ReadFile(dir.File("_m/filter.m0"));
  ASSERT_EQ(Run({"filter.in"}).exitCode, 0);
  EXPECT_EQ(ReadFile(dir.File("_m/filter.m0")), first);
  EXPECT_FALSE(FileExists(dir.File("_m/filter.m5")));
}

TEST_F(DataFilesTest, LongNamesAreNotCut) {
  // An output name of 250 characters: the data file names pass 250.
  std::string sub = "d";
  while ((sub + "/filter.out").size() < 249) sub += "/d";
  fs::create_directories(dir.File(sub));
  dir.Write(sub + "/filter.in", kFilter);
  const RunResult r = Run({sub + "/filter.in"});
  ASSERT_EQ(r.exitCode, 0) << r.status;
  EXPECT_GT((sub + "/_m/filter.m4").size(), 250u);
  for (const char* name : {"_m/filter.m0", "_m/filter.m1", "_m/filter.m4", "_r/filter.r1"})
    EXPECT_TRUE(FileExists(dir.File(sub + "/" + name))) << name;
}

struct FailureCase {
  const char* what;
  const char* deck;
  const char* blocker;  // a plain file where a directory is wanted, or ""
  int code;
  const char* kept;     // a data file still there after the error, or ""
};

TEST_F(DataFilesTest, FailuresEndTheRunInOrder) {
  const FailureCase cases[] = {
      // The Mathcad directory cannot be made: error 4 at the first table.
      {"mcad directory", kFilter, "_m", 4, ""},
      // The raw directory cannot be made: error 4 at the end, the tables stay.
      {"raw directory", kFilter, "_r", 4, "_m/filter.m4"},
      // A value file does not make the directory: a task without cofactor
      // definitions writes no table before it.
      {"value file", "* v\nR1 1 0 1k\n$END\n$FREQ LIST 1k\n$MCAD VAL\n$RUN\n", "", 4, ""},
      // A fatal error in a later task: no raw file at all, the tables stay.
      {"later error", "* e\nR1 1 0 1k\n$END\n$FREQ LIST 1k\n$DD(1+0)(1+0)\n$RAW\n$MCAD\n$RUN\n$FREQ LIST 1k\n$FORMAT\n$RUN\n",
       "", 25, "_m/filter.m1"},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir run;
    run.Write("filter.in", c.deck);
    if (*c.blocker != '\0') run.Write(c.blocker, "not a directory");
    const RunResult r = zeltest::RunZel({"filter.in"}, run.path());
    EXPECT_EQ(r.exitCode, c.code);
    const auto info = SplitLines(r.info);
    ASSERT_GE(info.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(info.end() - 3, info.end()),
              (std::vector<std::string>{"CLOSING:filter.out", "Error exit - Clean up", "ZelThread killed"}));
    EXPECT_EQ(SplitLines(r.status).back(), c.code == 4 ? "04:CANNOT OPEN OUTPUT FILE" : "25:$FORMAT - NOTHING RECOGNIZED");
    EXPECT_FALSE(fs::is_directory(run.File("_r")) && !fs::is_empty(run.File("_r")));
    if (*c.kept != '\0') {
      EXPECT_TRUE(FileExists(run.File(c.kept)));
    }
    // The output holds the results written before the error.
    EXPECT_NE(ReadFile(run.File("filter.out")).find("RESULTS OF TASK:1.0.0"), std::string::npos);
  }
}

// The numbers of a data file, row by row.
std::vector<std::vector<double>> Rows(const std::string& text) {
  std::vector<std::vector<double>> rows;
  for (const std::string& line : SplitLines(text)) {
    std::istringstream in(line);
    std::vector<double> row;
    for (double v; in >> v;) row.push_back(v);
    rows.push_back(row);
  }
  return rows;
}

// The lines of `text` that begin with `prefix`.
std::vector<std::string> LinesStarting(const std::string& text, const std::string& prefix) {
  std::vector<std::string> lines;
  for (const std::string& line : SplitLines(text))
    if (line.rfind(prefix, 0) == 0) lines.push_back(line);
  return lines;
}

constexpr double kTwoPi = 6.283185307179586;

struct ConverterCase {
  const char* what;
  const char* deck;
  std::vector<std::string> steps;     // the info lines of the writers, in order
  const char* valuePrefix;            // the text lines of the solved values
  const char* sensHeading;            // the heading of the sensitivity blocks
};

// A converter task writes its table after its text results and before its
// follow-up is prepared; the follow-up writes the sensitivity table and no
// transfer-function table or raw data: its transfer function is only the
// means to the converter's sensitivities.
TEST_F(DataFilesTest, ConverterTablesHoldTheNumbersOfTheTextResults) {
  const ConverterCase cases[] = {
      {"RCONV",
       "* two-node converter\nC1 1 0 1u\nL1 2 0 1m\nR12 1 2 10\nRX 1 0 GEN\nGY 2 0 2 0 GEN\n$END\n"
       "$FREQ LIST 1k 2k 3k\n$GR RX GY\n$SENS\n$MCAD\n$RAW\n$RUN\n",
       {"WRITING RESULTS OF RCONV ANALYSIS", "OPENING OUTPUT:_m/filter.m1", "CLOSING:_m/filter.m1",
        "PREPARING RCONV CONVERTER SENSITIVITY ANALYSIS", "WRITING TRANSFER FUNCTION RESULTS",
        "WRITING GENERATOR GR SENSITIVITIES", "OPENING MCAD GR SENS:_m/filter.m2", "CLOSING:_m/filter.m2"},
       "RX=", "RX"},
      {"SCONV",
       "* tuned tank\nL1 1 0 1m\nC1 1 0 TUN ct\nR1 1 0 1k\nRG 1 0 GEN\n$END\n$FREQ LIST 10k 20k 50k\n"
       "$TRIM t LIST 250 60 10\n$TUN ct t LIN 0 1n\n$GS t RG 1e-12 20\n$SENS\n$MCAD\n$RAW\n$RUN\n",
       {"WRITING RESULTS OF SCONV ANALYSIS", "OPENING MCAD SCONV:_m/filter.m1", "CLOSING:_m/filter.m1",
        "PREPARING SCONV CONVERTER SENSITIVITY ANALYSIS", "WRITING TRANSFER FUNCTION RESULTS",
        "WRITING GENERATOR GS SENSITIVITIES", "OPENING MCAD GS SENS:_m/filter.m2", "CLOSING:_m/filter.m2"},
       "t=", "t"},
  };
  for (const ConverterCase& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir run;
    run.Write("filter.in", c.deck);
    const RunResult r = zeltest::RunZel({"filter.in"}, run.path());
    ASSERT_EQ(r.exitCode, 0) << r.status;
    std::vector<std::string> steps;
    for (const std::string& line : SplitLines(r.info))
      if (line.rfind("WRITING", 0) == 0 || line.find("CONVERTER SENSITIVITY") != std::string::npos ||
          line.find("_m/") != std::string::npos || line.find("_r/") != std::string::npos)
        steps.push_back(line);
    EXPECT_EQ(steps, c.steps);
    EXPECT_FALSE(fs::exists(run.File("_r")));  // no raw data from either task
    EXPECT_FALSE(FileExists(run.File("_m/filter.m3")));

    // The solved values: each table row shows the text line's numbers.
    const std::string output = ReadFile(run.File("filter.out"));
    const auto frequencies = LinesStarting(output, "FREQUENCY=");
    const auto values = LinesStarting(output, c.valuePrefix);
    const auto table = Rows(ReadFile(run.File("_m/filter.m1")));
    ASSERT_EQ(table.size(), 3u);
    ASSERT_EQ(values.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
      ASSERT_EQ(table[i].size(), 3u);
      const std::string& line = values[i];
      const std::size_t second = line.find("     ") + 5;
      EXPECT_EQ(zel::FormatE16(table[i][0]), frequencies[i].substr(10, 16));
      EXPECT_EQ(zel::FormatE16(table[i][1]), line.substr(line.find('=') + 1, 16));
      EXPECT_EQ(zel::FormatE16(table[i][2]), line.substr(line.find('=', second) + 1, 16));
    }

    // The sensitivities: the blocks in the order of the text, each element's
    // rows after the previous element's.
    const auto headings = LinesStarting(output, std::string(c.sensHeading) + " SENS OF [");
    const auto sens = LinesStarting(output, "F=");
    const auto sensRows = Rows(ReadFile(run.File("_m/filter.m2")));
    ASSERT_EQ(headings.size(), 3u);
    ASSERT_EQ(sensRows.size(), 9u);
    ASSERT_EQ(sens.size(), 9u);
    for (std::size_t i = 0; i < 9; ++i) {
      ASSERT_EQ(sensRows[i].size(), 2u);
      EXPECT_EQ("F=" + zel::FormatE16(sensRows[i][0]) + "     S=" + zel::FormatE16(sensRows[i][1]), sens[i]);
    }
    const auto entries = LinesStarting(ReadFile(run.File("_m/filter.m0")), "DATA: [");
    ASSERT_EQ(entries.size(), 4u);
    for (std::size_t k = 0; k < 3; ++k) {
      const std::string element = headings[k].substr(headings[k].find('[') + 1);
      EXPECT_EQ(entries[k + 1], "DATA: [" + std::to_string(3 * k + 1) + ".." + std::to_string(3 * k + 3) +
                                    ",1..2][F,S(" + c.sensHeading + ")]|" + element.substr(0, element.size() - 1));
    }
  }
}

// The tables against the closed forms of the two decks above.
TEST_F(DataFilesTest, ConverterTablesMatchTheClosedForms) {
  // RCONV, two nodes: (x + g)^2 = w (g^2 - w k) / k, y + g = (k / w)(x + g),
  // w = 2 pi f C1, k = 1 / (2 pi f L1), g = 1 / R12; RX shown as 1 / x.
  dir.Write("rconv.in",
            "* two-node converter\nC1 1 0 1u\nL1 2 0 1m\nR12 1 2 10\nRX 1 0 GEN\nGY 2 0 2 0 GEN\n$END\n"
            "$FREQ LIST 1k 2k 3k\n$GR RX GY\n$MCAD\n$RUN\n");
  ASSERT_EQ(Run({"rconv.in"}).exitCode, 0);
  const auto rconv = Rows(ReadFile(dir.File("_m/rconv.m1")));
  ASSERT_EQ(rconv.size(), 3u);
  for (const auto& row : rconv) {
    const double w = kTwoPi * row[0] * 1e-6, k = 1 / (kTwoPi * row[0] * 1e-3), g = 0.1;
    const double x = -g + std::sqrt(w * (g * g - w * k) / k);
    EXPECT_NEAR(row[1], 1 / x, 1e-12 * std::fabs(1 / x)) << row[0];
    EXPECT_NEAR(row[2], -g + k / w * (x + g), 1e-12) << row[0];
  }
  // SCONV, an LC tank tuned by C1 = t * 1n: t = 1 / (w^2 L1 1n), RG = -R1;
  // the GS sensitivities of t: -1 to C1 and L1, 0 to R1.
  dir.Write("sconv.in",
            "* tuned tank\nL1 1 0 1m\nC1 1 0 TUN ct\nR1 1 0 1k\nRG 1 0 GEN\n$END\n$FREQ LIST 10k 20k 50k\n"
            "$TRIM t LIST 250 60 10\n$TUN ct t LIN 0 1n\n$GS t RG 1e-12 20\n$SENS\n$MCAD\n$RUN\n");
  ASSERT_EQ(Run({"sconv.in"}).exitCode, 0);
  const auto sconv = Rows(ReadFile(dir.File("_m/sconv.m1")));
  ASSERT_EQ(sconv.size(), 3u);
  for (const auto& row : sconv) {
    const double w = kTwoPi * row[0];
    EXPECT_NEAR(row[1], 1 / (w * w * 1e-3 * 1e-9), 1e-9) << row[0];
    EXPECT_NEAR(row[2], -1e3, 1e-9) << row[0];
  }
  const auto index = SplitLines(ReadFile(dir.File("_m/sconv.m0")));
  const auto sens = Rows(ReadFile(dir.File("_m/sconv.m2")));
  ASSERT_EQ(sens.size(), 9u);
  std::vector<std::string> elements;
  for (const std::string& line : index)
    if (line.rfind("DATA: [", 0) == 0 && line.find('|') != std::string::npos) elements.push_back(line.substr(line.find('|') + 1));
  ASSERT_EQ(elements.size(), 3u);
  for (std::size_t i = 0; i < 9; ++i) {
    const std::string& element = elements[i / 3];
    EXPECT_NEAR(sens[i][1], element == "R1" ? 0.0 : -1.0, 1e-9) << element;
  }
}

TEST(DataFilesConfig, DirectoriesFromZelIni) {
  TempDir dir;
  fs::create_directories(dir.File("bin"));
  fs::copy(ZEL_BINARY, dir.File("bin/zel"));
  dir.Write("bin/zel.ini", "MCADDIR='tables'\nRAWDIR='spice/raw files'\n");
  dir.Write("out/filter.in", kFilter);
  const RunResult r = zeltest::RunCommand(dir.File("bin/zel"), {"out/filter.in"}, dir.path());
  ASSERT_EQ(r.exitCode, 0) << r.status;
  EXPECT_TRUE(FileExists(dir.File("out/tables/filter.m0")));
  EXPECT_TRUE(FileExists(dir.File("out/tables/filter.m4")));
  EXPECT_TRUE(FileExists(dir.File("out/spice/raw files/filter.r1")));
  EXPECT_NE(r.info.find("OPENING:out/spice/raw files/filter.r1\n"), std::string::npos);
}

}  // namespace
