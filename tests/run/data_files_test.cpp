// Mathcad and raw files through the built program: the order of the writers
// within a task, the directories of zel.ini, a new run, long names, and the
// failures: a directory that cannot be made, a fatal error after results
// were collected.
#include <gtest/gtest.h>

#include <filesystem>

#include "output/number_format.h"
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
