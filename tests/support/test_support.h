// Helpers shared by the tests: temporary directories, file contents, and
// running the built zel program.
#pragma once

#include <string>
#include <vector>

namespace zeltest {

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes away.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  // Writes `content` to the file `name` in the directory; returns its path.
  std::string Write(const std::string& name, const std::string& content) const;
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

std::string ReadFile(const std::string& path);
bool FileExists(const std::string& path);
std::vector<std::string> SplitLines(const std::string& text);

// The outcome of one run of the built program.
struct RunResult {
  int exitCode = -1;
  std::string info;    // standard output: the info log
  std::string status;  // standard error: the status log
};

// Runs `program` with `args` in the directory `cwd`.
RunResult RunCommand(const std::string& program, const std::vector<std::string>& args,
                     const std::string& cwd);

// Runs the built zel with `args` in `cwd`.
RunResult RunZel(const std::vector<std::string>& args, const std::string& cwd);

// The status-log lines without the located error lines ("FILE:LINE: error:
// REASON") that precede a numbered error, for tests of what follows them.
std::vector<std::string> WithoutLocatedErrors(const std::vector<std::string>& lines);

// The text with the DATE: and TIME: lines (main output) and the Date: line
// (raw files) masked.
std::string MaskDateTime(const std::string& output);

}  // namespace zeltest
