/*
 * Gives tests scratch directories and whole-file reads, and runs a program as a child process
 * whose exit code and two output streams come back in one RunResult. RunCommand sends the child's
 * streams to files in a directory of its own and reads them only after the child has ended. The
 * line-based functions at the end prepare captured text for comparison.
 */
#include "support/test_support.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace zeltest {

TempDir::TempDir() {
  // mkdtemp replaces the six X in place, so it needs a writable buffer, which afterwards holds the
  // real name.
  std::string pattern = (std::filesystem::temp_directory_path() / "zeltest.XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // The error_code overload reports a failed removal here instead of throwing out of the
  // destructor, which would end the process.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string TempDir::Write(const std::string& name, const std::string& content) const {
  const std::string file = File(name);
  // A name such as "sub/a.in" gets its directory first, since ofstream creates none.
  std::filesystem::create_directories(std::filesystem::path(file).parent_path());
  std::ofstream out(file, std::ios::binary);
  out << content;
  return file;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool FileExists(const std::string& path) { return std::filesystem::exists(path); }

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // A final newline adds no empty line: "a\n\nb\n" gives "a", "" and "b".
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

RunResult RunCommand(const std::string& program, const std::vector<std::string>& args,
                     const std::string& cwd) {
  TempDir capture;
  const std::string out = capture.File("stdout"), err = capture.File("stderr");
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // In the child, failures leave through _exit, so the buffers and exit handlers copied from the
    // parent by fork do not run twice.
    if (chdir(cwd.c_str()) != 0) _exit(127);
    const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (o < 0 || e < 0) _exit(127);
    dup2(o, 1);
    dup2(e, 2);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  RunResult result;
  // A child ended by a signal has no exit code and gives -1.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.info = ReadFile(out);
  result.status = ReadFile(err);
  return result;
}

RunResult RunZel(const std::vector<std::string>& args, const std::string& cwd) {
  return RunCommand(ZEL_BINARY, args, cwd);
}

std::string MaskDateTime(const std::string& output) {
  std::string masked;
  for (const std::string& line : SplitLines(output)) {
    if (line.rfind("DATE:", 0) == 0) {
      masked += "DATE:<masked>\n";
    } else if (line.rfind("TIME:", 0) == 0) {
      masked += "TIME:<masked>\n";
    } else if (line.rfind("Date:", 0) == 0) {
      masked += "Date:<masked>\n";
    } else {
      masked += line + "\n";
    }
  }
  return masked;
}

std::vector<std::string> WithoutLocatedErrors(const std::vector<std::string>& lines) {
  std::vector<std::string> kept;
  for (const std::string& line : lines) {
    const std::size_t at = line.find(": error: ");
    if (at != std::string::npos && line.find(' ') > at) continue;  // the place is one word
    kept.push_back(line);
  }
  return kept;
}

}  // namespace zeltest
