// Messages, progress and the numbered fatal errors.
//
// The run talks to its user through two logs: the info log (file activity,
// phase names, start-up and end messages) and the status log (per-item
// progress, offending input lines, the fatal error message). On the console
// the info log is standard output and the status log standard error; a test
// gives the logs streams of its own.
//
// Every fatal condition ends the run through FatalError(number): it throws
// a FatalErrorException, which only the run shell catches (run/shell.h). The
// shell then does what the error routine and the error exit prescribe: it
// shows the offending line, closes the output, posts the numbered message and
// makes the number the exit code.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <iosfwd>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "base/run_progress.h"

namespace zel {

// A place in the user's input: a file as the user named it and a line in it
// (1-based; 0 when the whole file is meant). No file: no place is known.
struct SourcePlace {
  std::string file;
  int line = 0;
};

// "FILE:LINE", "FILE" without a line, "zel" without a file: the start of a
// warning or a located error, in the form compilers and editors use.
std::string PlaceText(const SourcePlace& place);

// The two logs. Each posted text becomes one line of its log. The lines go
// to the streams; the logs themselves keep only the last kLogTail lines of
// each, so that a long run does not hold every progress line in memory.
class Logs {
 public:
  static constexpr std::size_t kLogTail = 200;

  Logs(std::ostream& info, std::ostream& status) : info_(&info), status_(&status) {}
  Logs(const Logs&) = delete;
  Logs& operator=(const Logs&) = delete;
  ~Logs();  // writes the progress lines still held

  void PostInfo(const std::string& text);    // one line on the info log
  void PostStatus(const std::string& text);  // one line on the status log
  // Per-item progress ("COMPUTING:..."): a status-log line, or, when the
  // status log is a terminal, nothing (the progress line shows the stage).
  // Lines posted in quick succession are written together, a few at a
  // time: never after a line posted later, and at the latest with the next
  // line of either log or Flush.
  void PostProgress(const std::string& text);
  // Writes the progress lines still held.
  void Flush();

  // The status log goes to a terminal: the progress line is drawn there
  // (DrawProgress, from any thread) and cleared before every posted line.
  void SetTerminal(bool terminal) { terminal_ = terminal; }
  void DrawProgress();
  // Clears the progress line from the terminal.
  void ClearProgress();
  // The stages of the run and the request to stop it. Every posted line
  // first checks for a stop (RunProgress::CheckStop).
  RunProgress& progress() { return progress_; }

  // "PLACE: warning: TEXT" on the status log, counted. A warning never
  // changes a computed number; in strict mode it ends the run (error 46).
  void Warning(const SourcePlace& place, const std::string& text);
  // "PLACE: error: TEXT" on the status log: the place and cause of the
  // numbered error that follows.
  void LocatedError(const SourcePlace& place, const std::string& text);

  int warningCount() const { return warnings_; }        // warnings posted so far
  void SetStrict(bool strict) { strict_ = strict; }     // --strict: a warning is fatal
  bool strict() const { return strict_; }

  // The last lines posted (at most kLogTail), oldest first. A test that needs
  // every line reads the stream it gave the logs.
  std::vector<std::string> InfoLines() const { return {infoTail_.begin(), infoTail_.end()}; }
  std::vector<std::string> StatusLines() const { return {statusTail_.begin(), statusTail_.end()}; }

 private:
  std::ostream* info_;
  std::ostream* status_;
  std::deque<std::string> infoTail_;
  std::deque<std::string> statusTail_;
  int warnings_ = 0;
  bool strict_ = false;
  RunProgress progress_;
  bool terminal_ = false;     // the status log is a terminal
  bool lineShown_ = false;    // the progress line is on the terminal now
  std::mutex streamMutex_;    // the streams: posted lines and the progress line

  // Progress lines held for writing together (PostProgress).
  static constexpr std::chrono::milliseconds kQuickProgress{10};  // a line this soon after the last is held
  static constexpr std::chrono::milliseconds kHoldAtMost{50};     // held lines wait no longer than this
  static constexpr std::size_t kHeldLimit = 8192;                 // nor fill more than this
  void WriteHeld();  // under streamMutex_
  void WriteLine(std::ostream& stream, const std::string& text);  // text and line end, one write; under streamMutex_
  std::string held_;                           // held lines, each with its line end
  std::string line_;                           // the line being written
  bool progressPosted_ = false;                // a progress line was posted before
  RunProgress::Clock::time_point lastProgress_;  // when the last was posted
  RunProgress::Clock::time_point heldSince_;     // when the first held line was posted
};

// The message of a fatal error number, "STRANGE ERROR NUMBER" outside 1..47.
std::string ErrorMessage(int number);

// The category line the start-up appends to the info log for an error it
// finds itself ("FILE CAN NOT BE OPENED" for 1, "CONFIG ERROR " for 5, ...).
std::string StartupErrorLine(int number);

// Thrown by FatalError; carries the error number and, when the error was
// raised at an input line, the text to show on the status log first.
class FatalErrorException : public std::runtime_error {
 public:
  FatalErrorException(int number, std::optional<std::string> line);
  int number() const { return number_; }
  const std::optional<std::string>& line() const { return line_; }
  // Why the line failed (the token, what was expected), for the located
  // error line; empty when the raising rule gives none.
  const std::string& reason() const { return reason_; }
  // The place, when the raising rule knows it (a data file's own line);
  // otherwise the run finds the place of line() among its input lines.
  const std::optional<SourcePlace>& place() const { return place_; }
  // The input line whose place the located error names, when the shown
  // line is a text of its own (a topology message, a renumbered line).
  const std::optional<std::string>& placeLine() const { return placeLine_; }
  FatalErrorException& WithReason(std::string reason) { reason_ = std::move(reason); return *this; }
  FatalErrorException& WithPlace(SourcePlace place) { place_ = std::move(place); return *this; }
  FatalErrorException& WithPlaceLine(std::string line) { placeLine_ = std::move(line); return *this; }

 private:
  int number_;
  std::optional<std::string> line_;
  std::string reason_;
  std::optional<SourcePlace> place_;
  std::optional<std::string> placeLine_;
};

// The system's words for an errno value, in lower case ("no space left on
// device"); "a write failed" for 0.
std::string SystemReason(int error);

// Ends the run with the given error number.
[[noreturn]] void FatalError(int number);

// Ends the run with the given error number after showing `line` (normally the
// scanner's current line) on the status log.
[[noreturn]] void FatalErrorAtLine(int number, const std::string& line);

// The same with the reason the located error line gives ("FILE:LINE: error:
// REASON" before the numbered message).
[[noreturn]] void FatalErrorAtLine(int number, const std::string& line, const std::string& reason);

// Error `number` at a known place (a data file's own line, a file that
// cannot be opened); `line`, when not empty, is shown as the offending line.
[[noreturn]] void FatalErrorAtPlace(int number, const SourcePlace& place, const std::string& reason,
                                    const std::string& line = std::string());

}  // namespace zel
