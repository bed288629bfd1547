/*
 * Runs the handling of output files against real temporary directories, then the progress line and
 * the stop request. An output is written under a staged name and reaches its real name through
 * PutInPlace, while Discard drops it. The same RunFiles object notes what is read and written, so
 * that a run cannot overwrite its own input. The progress tests pass clock times and a signal
 * value in by hand, so they need not wait or raise a real signal.
 */
#include "base/run_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/messages.h"
#include "support/test_support.h"

namespace zel {
namespace {

using zeltest::ReadFile;
using zeltest::TempDir;

// The temporary stream is closed at the end of the statement, so the text is on disk before the
// caller reads or renames the file.
void Put(const std::string& name, const std::string& text) { std::ofstream(name, std::ios::binary) << text; }

TEST(RunFiles, AStagedFileReplacesItsNameOnlyWhenPutInPlace) {
  TempDir dir;
  std::stringstream info, status;
  Logs logs(info, status);
  const std::string out = dir.Write("deck.out", "old\n");
  // Mode 0640 differs from the 0644 a new file gets under the common umask 022, so the check at
  // the end shows that the mode was carried over.
  chmod(out.c_str(), 0640);
  RunFiles files;
  const std::string staged = files.Stage(out, logs);
  EXPECT_NE(staged, out);
  // A staged file in the same directory can normally be renamed over the old one without crossing
  // file systems.
  EXPECT_EQ(std::filesystem::path(staged).parent_path(), std::filesystem::path(out).parent_path());
  Put(staged, "new\n");
  EXPECT_EQ(ReadFile(out), "old\n");
  EXPECT_EQ(files.StagedName(out), staged);
  ASSERT_TRUE(files.PutInPlace(logs));
  EXPECT_EQ(ReadFile(out), "new\n");
  EXPECT_FALSE(zeltest::FileExists(staged));
  struct stat st {};
  ASSERT_EQ(stat(out.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);  // the file keeps its permissions
}

TEST(RunFiles, DiscardLeavesEveryNameAsItWas) {
  TempDir dir;
  std::stringstream info, status;
  Logs logs(info, status);
  RunFiles files;
  const std::string staged = files.Stage(dir.File("new.out"), logs);
  Put(staged, "half");
  files.Discard();
  EXPECT_FALSE(zeltest::FileExists(dir.File("new.out")));
  EXPECT_FALSE(zeltest::FileExists(staged));
}

TEST(RunFiles, ALinkIsFollowedAndKept) {
  TempDir dir;
  std::stringstream info, status;
  Logs logs(info, status);
  dir.Write("real.out", "old\n");
  // The relative target is resolved from the directory of the link, not from the working
  // directory.
  std::filesystem::create_symlink("real.out", dir.File("link.out"));
  RunFiles files;
  Put(files.Stage(dir.File("link.out"), logs), "new\n");
  ASSERT_TRUE(files.PutInPlace(logs));
  // Replacing the link's own name would leave a plain file here and the old text in real.out.
  EXPECT_TRUE(std::filesystem::is_symlink(dir.File("link.out")));
  EXPECT_EQ(ReadFile(dir.File("real.out")), "new\n");
}

TEST(RunFiles, TemporaryFilesOfRunsNoLongerAliveAreRemoved) {
  TempDir dir;
  std::stringstream info, status;
  Logs logs(info, status);
  const std::string dead = dir.Write(".deck.out.zel-99999999-0.tmp", "killed\n");  // above any pid
  // This process's own id is certain to belong to a live run, so the file must survive.
  const std::string alive = dir.Write(".deck.out.zel-" + std::to_string(getpid()) + "-7.tmp", "running\n");
  RunFiles files;
  // Staging does the cleanup as a side effect; the returned name is not needed.
  files.Stage(dir.File("deck.out"), logs);
  EXPECT_FALSE(zeltest::FileExists(dead));
  EXPECT_TRUE(zeltest::FileExists(alive));
}

TEST(RunFiles, NoDeviceIsStaged) {
  std::stringstream info, status;
  Logs logs(info, status);
  RunFiles files;
  // A device is written directly under its own name, since putting a regular file in its place
  // would destroy it.
  EXPECT_EQ(files.Stage("/dev/null", logs), "/dev/null");
}

// Each row: what is noted, in order; the last note clashes with an earlier one.
struct ClashCase {
  const char* what;
  std::vector<std::pair<char, std::string>> notes;  // 'r' read, 'w' written; names in the directory
};

TEST(RunFiles, AFileWrittenThatIsAFileReadOrWrittenIsErrorFour) {
  // Comparing names as text would miss the last three rows: two differ in spelling, and the hard
  // link is a second name for the same file. In the last row no file exists yet, so the paths
  // themselves have to be matched.
  const ClashCase cases[] = {
      {"write what was read", {{'r', "a.in"}, {'w', "a.in"}}},
      {"read what is written", {{'w', "a.in"}, {'r', "a.in"}}},
      {"another spelling", {{'r', "a.in"}, {'w', "./sub/../a.in"}}},
      {"a hard link", {{'r', "a.in"}, {'w', "hard.in"}}},
      {"a file not there yet, twice", {{'w', "new.out"}, {'w', "sub/../new.out"}}},
  };
  for (const ClashCase& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    // The spellings through "sub/.." resolve on disk only if this directory exists.
    std::filesystem::create_directory(dir.File("sub"));
    dir.Write("a.in", "deck\n");
    std::filesystem::create_hard_link(dir.File("a.in"), dir.File("hard.in"));
    std::stringstream info, status;
    Logs logs(info, status);
    RunFiles files;
    // Notes before the last must pass; an exception here is outside the try block and fails the
    // test.
    for (std::size_t i = 0; i + 1 < c.notes.size(); ++i) {
      const auto& [kind, name] = c.notes[i];
      if (kind == 'r') files.NoteRead(dir.File(name), logs);
      if (kind == 'w') files.Stage(dir.File(name), logs);
    }
    const auto& [kind, name] = c.notes.back();
    try {
      if (kind == 'r') files.NoteRead(dir.File(name), logs);
      if (kind == 'w') files.Stage(dir.File(name), logs);
      // Unlike FAIL, this does not return, so the remaining rows still run.
      ADD_FAILURE() << "no clash";
    } catch (const FatalErrorException& e) {
      EXPECT_EQ(e.number(), 4);
    }
    EXPECT_TRUE(files.Clashed());
    EXPECT_NE(status.str().find(": error: "), std::string::npos);
    files.Discard();
    EXPECT_EQ(ReadFile(dir.File("a.in")), "deck\n");
  }
}

TEST(RunProgress, TheLineShowsPointsElapsedAndWhatIsLeft) {
  RunProgress progress;
  EXPECT_EQ(progress.Line(RunProgress::Clock::now()), "");
  progress.Begin("TASK 1.0.0 NO_NAME", 100);
  const auto start = RunProgress::Clock::now();
  // 50 of 200 expected steps is a quarter, shown as 25 of 100 points; a quarter in 30 seconds
  // leaves 90 seconds, or 1:30.
  progress.Expect(200);  // two sweeps of the points
  progress.Advance(50);
  EXPECT_EQ(progress.Line(start + std::chrono::seconds(30)),
            "TASK 1.0.0 NO_NAME   25 OF 100 POINTS   0:30 ELAPSED   1:30 LEFT");
  progress.End();
  EXPECT_EQ(progress.Line(start), "");
  // 3725 seconds is 3600 + 2 * 60 + 5; minutes take two digits once hours are shown.
  EXPECT_EQ(FormatDuration(3725), "1:02:05");
}

TEST(RunProgress, OnATerminalItemsGiveWayToTheProgressLine) {
  std::stringstream info, status;
  Logs logs(info, status);
  logs.SetTerminal(true);
  logs.PostProgress("COMPUTING:DL   PROGRESS:1 OF 2");
  logs.progress().Begin("TASK 1.0.0 NO_NAME", 10);
  logs.DrawProgress();
  logs.PostStatus("03:ERROR IN DATA FILE");
  // The item posted first is absent. The status line is preceded by a carriage return and an erase
  // to the end of the line, so no rest of the progress line stays behind it.
  EXPECT_EQ(status.str(), "\rTASK 1.0.0 NO_NAME   0:00 ELAPSED\x1b[K\r\x1b[K03:ERROR IN DATA FILE\n");

  std::stringstream info2, plain;
  // Without SetTerminal the item is written as an ordinary line, free of control sequences.
  Logs pipe(info2, plain);
  pipe.PostProgress("COMPUTING:DL   PROGRESS:1 OF 2");
  pipe.DrawProgress();
  EXPECT_EQ(plain.str(), "COMPUTING:DL   PROGRESS:1 OF 2\n");
}

TEST(RunProgress, AStopRequestEndsAnArmedRunOnce) {
  std::atomic<int> signal{0};
  RunProgress progress;
  progress.SetStopSignal(&signal);
  progress.Arm(true);
  // The signal is still zero, so an armed run passes this check.
  progress.CheckStop();
  signal = 2;
  EXPECT_THROW(progress.CheckStop(), RunStopped);
  // The signal still holds 2 here; a second throw would interrupt the work of ending the run.
  EXPECT_NO_THROW(progress.CheckStop());  // the run is ending already
}

}  // namespace
}  // namespace zel
