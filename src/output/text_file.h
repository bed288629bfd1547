// A text file written beside the main output (Mathcad tables and indexes,
// raw files): lines end with LF, every write is checked.
//
// A failed write or close ends the run with error 6. Opening reports
// failure to the caller, which decides the error (4 for the data files).
// A file still open when the object goes away (the run ended on a fatal
// error) is closed without a check.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace zel {

class TextFile {
 public:
  TextFile() = default;
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;
  ~TextFile();

  // Creates (or empties) the file. False when it cannot be created. A
  // failed write names `shown` (the name the user sees; `name` may be a
  // temporary one), else `name`.
  bool Create(const std::string& name, const std::string& shown = std::string());
  // Opens the file for appending (created when missing). False on failure.
  bool Append(const std::string& name, const std::string& shown = std::string());
  // Writes text without a line end. Error 6 on failure.
  void Write(std::string_view text);
  // Writes one line (the line end is added). Error 6 on failure.
  void WriteLine(std::string_view text);
  // Closes the file. Error 6 on failure.
  void Close();

  bool IsOpen() const { return file_ != nullptr; }

 private:
  bool Open(const std::string& name, const std::string& shown, const char* mode);
  // Error 6 with the file's name and the system's reason (a full disk).
  [[noreturn]] void WriteFailed() const;

  std::FILE* file_ = nullptr;
  std::string shown_;
  std::unique_ptr<char[]> buffer_;  // the stream's buffer (kFileBufferSize), kept across reopening
};

}  // namespace zel
