// The files of a run as a user meets them: no file the run reads is
// overwritten by one it writes; outputs appear whole, under their names,
// only when the run ends; files beside the deck are found from anywhere;
// data files of an earlier run that this run did not write go away; a
// stopped run leaves a marked output and no temporary file.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>

#include "base/messages.h"
#include "base/run_files.h"
#include "run/shell.h"
#include "support/test_support.h"

namespace {

using zeltest::FileExists;
using zeltest::ReadFile;
using zeltest::RunZel;
using zeltest::TempDir;

const char kTask[] = "$END\n$FREQ LIST 1k 2k\n$TF DL(1+0)(2+0)/DM(1+0)(1+0)\n$RUN\n";

// The temporary files left in `dir` (none after any run).
std::vector<std::string> Leftovers(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name.find(".zel-") != std::string::npos) names.push_back(name);
  }
  return names;
}

// --- B1: the output never replaces a file the run reads -------------------

struct ClashCase {
  const char* what;
  std::vector<std::string> args;  // zel's arguments, in the case's directory
  std::string read;               // the file that must stay as it was
};

TEST(RunFilesProgram, AnOutputThatIsAFileTheRunReadsIsErrorFourAndTouchesNothing) {
  const ClashCase cases[] = {
      {"the output is the included file", {"deck.in", "part.inc"}, "part.inc"},
      {"the same, named ./part.inc", {"deck.in", "./part.inc"}, "part.inc"},
      {"the same through a link", {"deck.in", "link.inc"}, "part.inc"},
      {"the output is the library", {"lib.in", "buf.lib"}, "buf.lib"},
      {"the output is the Touchstone file", {"mat.in", "one.s1p"}, "one.s1p"},
      {"the output is a FILE list", {"list.in", "points.dat"}, "points.dat"},
  };
  for (const ClashCase& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    dir.Write("deck.in", "* include\nR1 1 2 1k\n$INC part.inc\n" + std::string(kTask));
    dir.Write("part.inc", "R2 2 0 1k\n");
    std::filesystem::create_symlink("part.inc", dir.File("link.inc"));
    dir.Write("lib.in", "* library\nR1 1 2 1k\n$LIB buf.lib\nX1 2 0 BUF\n" + std::string(kTask));
    dir.Write("buf.lib", "# BUF A B\nR1 A B 1k\n##\n");
    dir.Write("mat.in", "* block\nR1 1 2 50\nB1 2 0 blk\n$END\n$MAT S1P blk one.s1p\n"
                        "$TF DL(1+0)(2+0)/DM(1+0)(1+0)\n$RUN\n");
    dir.Write("one.s1p", "# MHz S RI R 50\n1 0 0\n2 0 0\n");
    dir.Write("list.in", "* list\nR1 1 2 1k\nC1 2 0 1n\n$END\n$FREQ FILE points.dat\n"
                         "$TF DL(1+0)(2+0)/DM(1+0)(1+0)\n$RUN\n");
    dir.Write("points.dat", "1k 2k\n");
    const std::string before = ReadFile(dir.File(c.read));
    const zeltest::RunResult r = RunZel(c.args, dir.path());
    EXPECT_EQ(r.exitCode, 4) << r.status;
    EXPECT_NE(r.status.find(c.read + ": error: "), std::string::npos) << r.status;
    EXPECT_NE(r.status.find(c.args[1]), std::string::npos) << r.status;  // both files named
    EXPECT_NE(r.status.find("04:CANNOT OPEN OUTPUT FILE"), std::string::npos);
    EXPECT_EQ(ReadFile(dir.File(c.read)), before);
    EXPECT_TRUE(Leftovers(dir.path()).empty());
  }
}

// With the data files in the deck's own directory, their names can be the
// deck's or the output's.
TEST(RunFilesProgram, DataFilesThatWouldReplaceTheDeckOrTheOutputAreErrorFour) {
  TempDir dir;
  const std::string ini = dir.Write("zel.ini", "TICK 0\nMCADDIR='.'\nRAWDIR='.'\n");
  const std::string deck =
      "* mcad\nR1 1 2 1k\nC1 2 0 1n\n$END\n$FREQ LIST 1k\n$TF DL(1+0)(2+0)/DM(1+0)(1+0)\n$MCAD\n$RUN\n";
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string kept;  // a file that must stay as it was (or stay absent)
  } cases[] = {
      // (named outputs: the directory's own name holds a ".")
      {"the deck x.m1 is the first Mathcad table of x.out", {dir.File("x.m1"), dir.File("x.out")}, dir.File("x.m1")},
      {"the output o.m1 is the first Mathcad table", {dir.File("deck.in"), dir.File("o.m1")}, dir.File("o.m1")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dir.Write("x.m1", deck);
    dir.Write("deck.in", deck);
    std::filesystem::remove(dir.File("o.m1"));
    const std::string before = FileExists(c.kept) ? ReadFile(c.kept) : "";
    std::stringstream info, status;
    EXPECT_EQ(zel::RunProgram(c.args, ini, info, status), 4);
    EXPECT_NE(status.str().find(": error: "), std::string::npos) << status.str();
    EXPECT_EQ(FileExists(c.kept) ? ReadFile(c.kept) : "", before);
    EXPECT_FALSE(FileExists(dir.File("x.out")));
    EXPECT_TRUE(Leftovers(dir.path()).empty());
  }
}

// --- Files beside the deck --------------------------------------------------

TEST(RunFilesProgram, FilesBesideTheDeckAreFoundFromAnotherDirectory) {
  TempDir dir;
  std::filesystem::create_directories(dir.File("proj/sub"));
  dir.Write("proj/deck.in",
            "* beside\nR1 1 2 50\n$INC sub/part.inc\n$LIB buf.lib\nX1 3 0 BUF\nB1 2 0 blk\n$END\n"
            "$FREQ FILE points.dat\n$MAT S1P blk one.s1p\n$TF DL(1+0)(3+0)/DM(1+0)(1+0)\n$RUN\n");
  dir.Write("proj/sub/part.inc", "R2 2 3 1k\n");
  dir.Write("proj/buf.lib", "# BUF A B\nR1 A B 1k\n##\n");
  dir.Write("proj/one.s1p", "# MHz S RI R 50\n1 0 0\n2 0 0\n");
  dir.Write("proj/points.dat", "1M 2M\n");
  const zeltest::RunResult far = RunZel({"proj/deck.in"}, dir.path());
  EXPECT_EQ(far.exitCode, 0) << far.status;
  for (const char* found : {"proj/sub/part.inc", "proj/buf.lib", "proj/one.s1p", "proj/points.dat"})
    EXPECT_NE(far.info.find(std::string("FOUND BESIDE THE DECK:") + found), std::string::npos) << found;
  const std::string fromAfar = zeltest::MaskDateTime(ReadFile(dir.File("proj/deck.out")));

  // The same results as from the deck's own directory, where nothing is looked up.
  const zeltest::RunResult near = RunZel({"deck.in"}, dir.File("proj"));
  EXPECT_EQ(near.exitCode, 0) << near.status;
  EXPECT_EQ(near.info.find("FOUND BESIDE THE DECK:"), std::string::npos);
  EXPECT_EQ(zeltest::MaskDateTime(ReadFile(dir.File("proj/deck.out"))), fromAfar);
}

TEST(RunFilesProgram, ShippedExamplesRunFromAnyDirectory) {
  TempDir dir;
  std::filesystem::copy(ZEL_EXAMPLES, dir.File("examples"));
  for (const char* deck : {"sparam_amp.in", "library_lowpass.in", "data_files.in"}) {
    SCOPED_TRACE(deck);
    const zeltest::RunResult r = RunZel({std::string("examples/") + deck}, dir.path());
    EXPECT_EQ(r.exitCode, 0) << r.status;
  }
}

// --- Files of earlier runs -------------------------------------------------

TEST(RunFilesProgram, DataFilesAnEarlierRunWroteAndThisOneDidNotAreRemoved) {
  TempDir dir;
  const std::string head = "* sweep\nR1 1 2 PAR r\nC1 2 0 1n\n$END\n$FREQ LIST 1k\n$TF DL(1+0)(2+0)/DM(1+0)(1+0)\n";
  dir.Write("deck.in", head + "$PAR r LIST 1k 2k 3k\n$MCAD\n$RAW\n$RUN\n");
  ASSERT_EQ(RunZel({"deck.in"}, dir.path()).exitCode, 0);
  for (const char* name : {"_r/deck.r3", "_m/deck.m3"}) ASSERT_TRUE(FileExists(dir.File(name))) << name;
  // Files that only look alike are not the run's.
  dir.Write("_r/deck.r07", "Title: Zel AC analysis results\n");
  dir.Write("_r/deck.r9", "not a raw file\n");
  dir.Write("_r/other.r5", "Title: Zel AC analysis results\n");

  dir.Write("deck.in", head + "$PAR r LIST 1k\n$MCAD\n$RAW\n$RUN\n");
  const zeltest::RunResult r = RunZel({"deck.in"}, dir.path());
  ASSERT_EQ(r.exitCode, 0) << r.status;
  EXPECT_NE(r.info.find("REMOVED OLD DATA FILE:_r/deck.r3"), std::string::npos) << r.info;
  EXPECT_NE(r.info.find("REMOVED OLD DATA FILE:_m/deck.m3"), std::string::npos) << r.info;
  for (const char* gone : {"_r/deck.r2", "_r/deck.r3", "_m/deck.m2", "_m/deck.m3"})
    EXPECT_FALSE(FileExists(dir.File(gone))) << gone;
  for (const char* kept : {"_r/deck.r1", "_m/deck.m0", "_m/deck.m1", "_r/deck.r07", "_r/deck.r9", "_r/other.r5"})
    EXPECT_TRUE(FileExists(dir.File(kept))) << kept;
}

// --- Runs at once, and runs that are stopped -------------------------------

// A deck that computes for seconds: a 40-node mesh at 100 000 points, ten times.
std::string SlowDeck() {
  std::string deck = "* slow\n";
  int n = 0;
  for (int a = 1; a <= 40; ++a)
    for (int b = a + 1; b <= 40; b += 7) deck += "R" + std::to_string(++n) + " " + std::to_string(a) + " " +
                                                 std::to_string(b) + " 1k\n";
  for (int a = 1; a <= 40; ++a) deck += "C" + std::to_string(a) + " " + std::to_string(a) + " 0 1n\n";
  return deck + "RP 40 0 PAR r\n$END\n$TN slow\n$FREQ LIN 1 100k 1\n$PAR r LIST 1 2 3 4 5 6 7 8 9 10\n"
                "$TF DL(1+0)(40+0)/DM(1+0)(1+0)\n$RUN\n";
}

pid_t StartZel(const std::vector<std::string>& args, const std::string& cwd) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(cwd.c_str()) != 0) _exit(127);
    freopen("/dev/null", "w", stdout);
    freopen("/dev/null", "w", stderr);
    std::vector<char*> argv{const_cast<char*>(ZEL_BINARY)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(ZEL_BINARY, argv.data());
    _exit(127);
  }
  return pid;
}

int ExitCode(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(RunFilesProgram, AStoppedRunLeavesAMarkedOutputAndNoTemporaryFile) {
  const struct {
    int signal;
    int exitCode;
    const char* name;
  } cases[] = {{SIGINT, 130, "SIGINT"}, {SIGTERM, 143, "SIGTERM"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.Write("deck.in", SlowDeck());
    dir.Write("deck.out", "the previous result\n");
    const pid_t pid = StartZel({"deck.in"}, dir.path());
    // Stop it once it computes (its output is being written under a temporary name).
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (Leftovers(dir.path()).empty() && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(ReadFile(dir.File("deck.out")), "the previous result\n");  // still in place
    kill(pid, c.signal);
    EXPECT_EQ(ExitCode(pid), c.exitCode);
    const std::string out = ReadFile(dir.File("deck.out"));
    EXPECT_NE(out.find("* slow  \n"), std::string::npos);  // the listing
    EXPECT_NE(out.find(std::string("\n*** RUN STOPPED BY ") + c.name + ": THE RESULTS ABOVE ARE INCOMPLETE ***\n"),
              std::string::npos);
    EXPECT_TRUE(Leftovers(dir.path()).empty());
  }
}

// On a terminal (here a pseudo-terminal) the stage shows as one line that
// is redrawn in place; the per-item lines of the status log give way to it.
TEST(RunFilesProgram, OnATerminalOneProgressLineShowsTheStage) {
  TempDir dir;
  dir.Write("deck.in", SlowDeck());
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (chdir(dir.path().c_str()) != 0) _exit(127);
    execl(ZEL_BINARY, ZEL_BINARY, "deck.in", static_cast<char*>(nullptr));
    _exit(127);
  }
  std::string screen;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  bool stopped = false;
  for (;;) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 100) > 0) {
      char buffer[4096];
      const ssize_t n = read(master, buffer, sizeof buffer);
      if (n <= 0) break;  // the run ended
      screen.append(buffer, static_cast<std::size_t>(n));
    }
    const bool drawn = screen.find(" OF 100000 POINTS") != std::string::npos;
    if (!stopped && (drawn || std::chrono::steady_clock::now() > until)) {
      kill(pid, SIGINT);
      stopped = true;
    }
  }
  EXPECT_EQ(ExitCode(pid), 130);
  close(master);
  EXPECT_NE(screen.find("\rTASK 1.1.0 slow"), std::string::npos) << screen.substr(0, 2000);
  EXPECT_NE(screen.find(" ELAPSED"), std::string::npos);
  EXPECT_EQ(screen.find("COMPUTING:"), std::string::npos);
  EXPECT_NE(screen.find("RUN STOPPED BY SIGINT"), std::string::npos);
}

TEST(RunFilesProgram, RunsOfOneDeckAtOnceEachLeaveACompleteOutput) {
  TempDir dir;
  std::string deck = "* at once\nR1 1 2 1k\nC1 2 0 1n\n$END\n$FREQ LIN 1 20k 1\n$TF DL(1+0)(2+0)/DM(1+0)(1+0)\n$RUN\n";
  dir.Write("deck.in", deck);
  ASSERT_EQ(RunZel({"deck.in"}, dir.path()).exitCode, 0);
  const std::string alone = zeltest::MaskDateTime(ReadFile(dir.File("deck.out")));
  std::vector<pid_t> runs;
  for (int i = 0; i < 4; ++i) runs.push_back(StartZel({"deck.in"}, dir.path()));
  for (pid_t pid : runs) EXPECT_EQ(ExitCode(pid), 0);
  EXPECT_EQ(zeltest::MaskDateTime(ReadFile(dir.File("deck.out"))), alone);
  EXPECT_TRUE(Leftovers(dir.path()).empty());
}

}  // namespace
