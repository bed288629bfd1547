// Start-up, configuration and viewers through the built program. Each test
// runs a copy of zel with a zel.ini of its own beside it.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using zeltest::ReadFile;
using zeltest::RunCommand;
using zeltest::RunResult;
using zeltest::SplitLines;
using zeltest::TempDir;

// Checks how the program takes its settings, derives and guards its output name, and hands result
// files to external viewers. A small resistive deck is the common input, so the outcome depends on
// settings and arguments and not on the circuit. A test first writes its settings and input files
// and then calls Run. A viewer may finish later than the program that started it, so its log is
// waited for.
const char kDeck[] = "* divider\nR1 1 0 1k\nR2 1 0 1k\n$END\n$FREQ LIST 1k\n$RUN\n";

// GoogleTest builds a new fixture object for each test, so directory, program copy and settings
// are not carried over from one test to the next.
class StartupTest : public ::testing::Test {
 protected:
  // The settings file is looked for beside the program, so the program is copied to a place where
  // the test controls what lies next to it.
  void SetUp() override {
    fs::create_directories(dir.File("bin"));
    fs::copy(ZEL_BINARY, dir.File("bin/zel"));
  }
  void Ini(const std::string& text) { dir.Write("bin/zel.ini", text); }
  // The working directory is the one above bin, so deck and output names are relative to dir and
  // not to the program.
  RunResult Run(const std::vector<std::string>& args) { return RunCommand(dir.File("bin/zel"), args, dir.path()); }
  TempDir dir;
};

TEST_F(StartupTest, WithoutConfigTheDefaultsHold) {
  dir.Write("deck.in", kDeck);
  const RunResult r = Run({"deck.in"});
  EXPECT_EQ(r.exitCode, 0);
  const auto info = SplitLines(r.info);
  // The two lines are indexed below, so a shorter log must stop the test here.
  ASSERT_GE(info.size(), 2u);
  EXPECT_EQ(info[0], "NO CONFIG FILE - USING DEFAULTS");
  EXPECT_EQ(info[1], "ZEL runs as ZelThread");
  EXPECT_TRUE(zeltest::FileExists(dir.File("deck.out")));
}

TEST_F(StartupTest, ConfiguredExtensions) {
  // Settings are given both with = and with a blank, and with CR LF line ends. A carriage return
  // kept in the value would give another name than deck.lst.
  Ini("OUT=.lst\r\nGUI 0\r\nTICK 2\r\n");
  dir.Write("deck.in", kDeck);
  const RunResult r = Run({"deck.in"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(SplitLines(r.info).front(), "ZEL runs as ZelThread");
  EXPECT_TRUE(zeltest::FileExists(dir.File("deck.lst")));
}

TEST_F(StartupTest, EqualExtensionsAreAConfigError) {
  Ini("IN=.cir\nOUT=.cir\n");
  dir.Write("deck.in", kDeck);
  // The output is named explicitly and differs from the input, so the equal extensions alone must
  // cause the error.
  const RunResult r = Run({"deck.in", "result.out"});
  EXPECT_EQ(r.exitCode, 5);
  EXPECT_EQ(SplitLines(r.info), (std::vector<std::string>{"CONFIG ERROR ", "Error exit - Clean up", "ZelThread killed"}));
  EXPECT_FALSE(zeltest::FileExists(dir.File("result.out")));
}

TEST_F(StartupTest, OutputNamedAsTheInputIsRefused) {
  // Whatever the spelling, an output that is the input file itself would be
  // emptied before the deck is read: error 4, both names untouched.
  dir.Write("deck.in", kDeck);
  dir.Write("deck.out", kDeck);
  // A hard link is a second name of the same file, and resolving paths does not make the two names
  // equal, so comparing names would not find it.
  fs::create_hard_link(dir.File("deck.in"), dir.File("linked.in"));
  fs::create_symlink("deck.in", dir.File("symlink.in"));
  const struct {
    std::vector<std::string> args;
    std::string shownName;
  } cases[] = {
      {{"deck.in", "deck.in"}, "deck.in"},
      {{"deck.out"}, "deck.out"},  // the derived name is the input itself
      {{"deck.in", "./deck.in"}, "./deck.in"},
      {{"deck.in", "linked.in"}, "linked.in"},
      {{"deck.in", "symlink.in"}, "symlink.in"},
      {{"deck.in", dir.File("deck.in")}, dir.File("deck.in")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back());
    const RunResult r = Run(c.args);
    EXPECT_EQ(r.exitCode, 4);
    EXPECT_EQ(SplitLines(r.status),
              (std::vector<std::string>{"OUTPUT FILE IS THE INPUT FILE: " + c.shownName, "04:CANNOT OPEN OUTPUT FILE"}));
    EXPECT_EQ(SplitLines(r.info).back(), "ZelThread killed");
    EXPECT_EQ(ReadFile(dir.File(c.args.front())), kDeck);
  }
  EXPECT_EQ(ReadFile(dir.File("deck.out")), kDeck);
}

// A viewer that records its arguments and working directory.
std::string RecordingViewer(const TempDir& dir) {
  // The script writes the log under a temporary name and then renames it, so whoever waits for
  // viewer.log finds it complete. The quoted "$@" keeps an argument with blanks on one line.
  const std::string script = dir.Write("viewer.sh",
                                       "#!/bin/sh\n"
                                       "{ pwd; for a in \"$@\"; do echo \"arg:$a\"; done; } > \"" +
                                           dir.File("viewer.log") + ".tmp\"\n"
                                           "mv \"" + dir.File("viewer.log") + ".tmp\" \"" + dir.File("viewer.log") +
                                           "\"\n");
  fs::permissions(script, fs::perms::owner_all);
  return script;
}

std::string WaitForFile(const std::string& path) {
  // Waits at most 200 * 25 ms = 5 s, then reads whatever there is; the caller's check of the line
  // count reports a log that never came.
  for (int i = 0; i < 200 && !zeltest::FileExists(path); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
  return ReadFile(path);
}

TEST_F(StartupTest, RawStartsTheViewerWithTheFileAsOneArgument) {
  const std::string viewer = RecordingViewer(dir);
  Ini("SPICE='" + viewer + "'\n");
  fs::create_directories(dir.File("work dir"));
  // Puts $RAW before $RUN, so that it belongs to the task being run. The position is found in a
  // second string of the same text and so holds for the first.
  dir.Write("work dir/my deck.in", std::string(kDeck).replace(std::string(kDeck).find("$RUN"), 4, "$RAW\n$RUN"));
  dir.Write("work dir/my deck.nut", "");
  const RunResult r = Run({"work dir/my deck.in"});
  EXPECT_EQ(r.exitCode, 0);
  const auto info = SplitLines(r.info);
  const std::vector<std::string> expected = {
      "$RAW NUTMEG:work dir/my deck.nut", "$SPICE Dir:work dir/",
      "$SPICE Command:" + viewer + " work dir/my deck.nut", "*** THIS IS THE END ***"};
  ASSERT_GE(info.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(info.end() - 4, info.end()), expected);
  const auto log = SplitLines(WaitForFile(dir.File("viewer.log")));
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(fs::path(log[0]), fs::canonical(dir.File("work dir")));
  // The viewer starts inside "work dir", where the relative name shown in the info log would not
  // lead to the file, so it receives the absolute one.
  EXPECT_EQ(log[1], "arg:" + fs::absolute(dir.File("work dir/my deck.nut")).string());
}

TEST_F(StartupTest, MissingNutmegFileOrViewerChangesNothing) {
  Ini("SPICE='/no/such/viewer'\n");
  dir.Write("deck.in", std::string(kDeck).replace(std::string(kDeck).find("$RUN"), 4, "$RAW\n$MCAD\n$RUN"));
  RunResult r = Run({"deck.in"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(r.info.find("$RAW BUT NO NUTMEG :deck.nut\n$MCAD BUT NO SCRIPT :deck.sci\n"), std::string::npos);
  dir.Write("deck.nut", "");
  // Now the data file exists but the viewer does not: the command is still logged and the exit
  // code stays 0.
  r = Run({"deck.in"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(r.info.find("$SPICE Command:/no/such/viewer deck.nut\n"), std::string::npos);
}

}  // namespace
