/*
 * Runs external programs through posix_spawnp, with argument vectors and standard input from
 * /dev/null. One path starts a program and returns at once; the other polls the child until it
 * ends or a deadline passes, and reports the outcome in a struct. The viewer start builds on the
 * first path: it derives a data file name from the output name, logs what it finds and launches
 * the program only if that file exists.
 */
#include "run/process_runner.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <cerrno>
#include <filesystem>

#include "base/messages.h"
#include "output/data_file_names.h"
#include "run/config.h"

extern char** environ;

namespace zel {

bool StartDetached(const std::string& program, const std::string& file, const std::string& directory) {
  if (program.empty()) return false;
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return false;
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (!directory.empty()) posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
  std::vector<char*> argv = {const_cast<char*>(program.c_str()), const_cast<char*>(file.c_str()), nullptr};
  // The viewer takes Ctrl-C as usual, whatever signals zel itself waits for.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  // The mask takes effect only with the POSIX_SPAWN_SETSIGMASK flag set below; without it the
  // child would inherit the calling thread's blocked signals.
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
  pid_t pid = 0;
  const int result = posix_spawnp(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return result == 0;
}

RunOutcome RunAndWait(const std::vector<std::string>& argv, const std::string& directory, const std::string& logFile,
                      int timeoutSeconds) {
  RunOutcome outcome;
  if (argv.empty()) return outcome;
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return outcome;
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // File actions run in the child in the order added, so a relative log name is resolved against
  // the caller's directory, before the chdir below.
  posix_spawn_file_actions_addopen(&actions, 1, logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  // Standard error shares the descriptor opened just above, so this must follow that open.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  if (!directory.empty()) posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  // The vector holds pointers into argv's strings, which must outlive the spawn call, and ends
  // with the null that exec requires.
  args.push_back(nullptr);
  pid_t pid = 0;
  const int result = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  // Released before the result is checked, so that both outcomes free it.
  posix_spawn_file_actions_destroy(&actions);
  if (result != 0) return outcome;
  outcome.started = true;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  int status = 0;
  for (;;) {
    // WNOHANG gives 0 while the child still runs. The poll precedes the deadline check, so even a
    // timeout of 0 looks at the child once before killing it.
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) return outcome;
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(pid, SIGKILL);
      // Reaps the killed child so that no zombie remains; its status is not decoded and exitCode
      // stays -1.
      waitpid(pid, &status, 0);
      outcome.timedOut = true;
      return outcome;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // A program that exec cannot find is reported by the child as exit code 127.
  if (WIFEXITED(status)) outcome.exitCode = WEXITSTATUS(status);
  return outcome;
}

namespace {

struct Viewer {
  const char* missing;  // "$RAW BUT NO NUTMEG :"
  const char* found;    // "$RAW NUTMEG:"
  const char* dir;      // "$SPICE Dir:"
  const char* command;  // "$SPICE Command:"
};

void StartViewer(const Viewer& v, const std::string& program, const std::string& extension,
                 const std::string& outputName, Logs& logs) {
  const std::string file = (NameUpToFirstDot(outputName) + extension).substr(0, 250);
  std::error_code ec;
  // With the error code overload a failed check does not throw; it counts as a missing file.
  if (!std::filesystem::exists(file, ec)) {
    logs.PostInfo(v.missing + file);
    return;
  }
  logs.PostInfo(v.found + file);
  std::string directory = DirectoryPart(file);
  while (!directory.empty() && directory.front() == ' ') directory.erase(directory.begin());
  while (!directory.empty() && directory.back() == ' ') directory.pop_back();
  logs.PostInfo(v.dir + directory);
  logs.PostInfo(v.command + program + " " + file);
  // The viewer runs in the file's directory; the file is named as given, so
  // a relative name is made absolute first.
  const std::string argument = std::filesystem::absolute(file, ec).string();
  // If no absolute path can be formed, the name is passed as given.
  StartDetached(program, ec ? file : argument, directory);
}

}  // namespace

void StartViewers(const Config& config, const std::string& outputName, bool raw, bool mcad, Logs& logs) {
  if (raw)
    StartViewer({"$RAW BUT NO NUTMEG :", "$RAW NUTMEG:", "$SPICE Dir:", "$SPICE Command:"}, config.spice,
                config.nutmegExt, outputName, logs);
  if (mcad)
    StartViewer({"$MCAD BUT NO SCRIPT :", "$MCAD SCRIPT:", "$MCAD Dir:", "$MCAD Command:"}, config.mcadExe,
                config.mcadExt, outputName, logs);
}

}  // namespace zel
