// The main output file: created at start-up, written by the run in sequence,
// closed and reopened for appending around every result section (a
// checkpoint) so that it is complete on disk after each, closed at the end.
//
// Every write is checked; a failed write or close ends the run with error 6,
// a failed reopen with error 4. The name "NUL" is the null device.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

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
  void WriteLine(std::string_view text);
  // Writes text without a line end. Error 6 on failure.
  void Write(std::string_view text);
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
  // The open stream takes buffer_ (allocated on first use).
  void Buffer();

  std::string name_;
  std::string writtenAs_;  // the file actually opened
  std::FILE* file_ = nullptr;
  std::unique_ptr<char[]> buffer_;  // the stream's buffer, kept across reopening
};

// The stream buffer of the main output and the data files: a large one
// takes fewer system calls per result section than the C library's page.
inline constexpr std::size_t kFileBufferSize = std::size_t{1} << 16;

// The file actually opened for a configured name ("NUL" is the null device).
std::string PhysicalFileName(const std::string& name);

}  // namespace zel
