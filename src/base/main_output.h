// The main output file: created at start-up, written by the run in sequence,
// closed and reopened for appending around every result section (a
// checkpoint) so that it is complete on disk after each, closed at the end.
//
// Every write is checked; a failed write or close ends the run with error 6,
// a failed reopen with error 4. The name "NUL" is the null device.
#pragma once

#include <cstdio>
#include <string>

namespace zel {

class Logs;

class MainOutput {
 public:
  MainOutput() = default;
  MainOutput(const MainOutput&) = delete;
  MainOutput& operator=(const MainOutput&) = delete;
  ~MainOutput();

  // Creates (or empties) the file. False when it cannot be created. The
  // file is written under `writtenAs` when given (a temporary name that is
  // renamed to `name` when the run ends, base/run_files.h); the logs always
  // show `name`.
  bool Create(const std::string& name, const std::string& writtenAs = std::string());
  // Writes one line (the line end is added). Error 6 on failure.
  void WriteLine(const std::string& text);
  // Writes text without a line end. Error 6 on failure.
  void Write(const std::string& text);
  // "CLOSING:" and the name on the info log; close (error 6); reopen for
  // appending (error 4).
  void Checkpoint(Logs& logs);
  // "CLOSING:" and the name on the info log; close (error 6).
  void Close(Logs& logs);
  // Closes without reporting anything; failures are ignored (error exit).
  void CloseQuietly();

  const std::string& name() const { return name_; }
  bool IsOpen() const { return file_ != nullptr; }
  // True when the output goes to the null device.
  bool IsNullDevice() const;

 private:
  // Error 6 with the output's name and the system's reason (a full disk).
  [[noreturn]] void WriteFailed() const;

  std::string name_;
  std::string writtenAs_;  // the file actually opened
  std::FILE* file_ = nullptr;
};

// The file actually opened for a configured name ("NUL" is the null device).
std::string PhysicalFileName(const std::string& name);

}  // namespace zel
