/*
 * Writes posted lines to two streams, gathers quick progress lines into fewer writes, and turns
 * error numbers into texts and exceptions. An info or status post adds to its tail, then takes
 * streamMutex_, writes the held progress lines, wipes a drawn progress line and writes its own, so
 * lines appear in the order posted. The mutex does not cover the tails or the warning count: posts
 * must come from one thread at a time, while DrawProgress, which touches neither, may run on
 * another. The fatal error functions write nothing; they throw.
 */
#include "base/messages.h"

#include <array>
#include <cctype>
#include <cstring>
#include <ostream>

namespace zel {

namespace {

// The tail grows by one line a call, so testing for equality is enough: the 201st line pushes out
// the first.
void KeepTail(std::deque<std::string>& tail, const std::string& text) {
  if (tail.size() == Logs::kLogTail) tail.pop_front();
  tail.push_back(text);
}

}  // namespace

// The progress line goes away before a posted line takes its place.
constexpr char kClearLine[] = "\r\x1b[K";

// Lines held after the last post would otherwise be lost. The streams are only pointed to, so they
// must outlive the logs.
Logs::~Logs() {
  std::lock_guard<std::mutex> lock(streamMutex_);
  WriteHeld();
}

void Logs::Flush() {
  std::lock_guard<std::mutex> lock(streamMutex_);
  WriteHeld();
}

// Takes no lock itself: the callers hold streamMutex_, and one thread cannot lock a std::mutex
// twice.
void Logs::WriteHeld() {
  if (held_.empty()) return;
  status_->write(held_.data(), static_cast<std::streamsize>(held_.size()));
  status_->flush();
  held_.clear();
}

void Logs::WriteLine(std::ostream& stream, const std::string& text) {
  line_.assign(text);
  line_ += '\n';
  stream.write(line_.data(), static_cast<std::streamsize>(line_.size()));
  stream.flush();
}

void Logs::PostInfo(const std::string& text) {
  progress_.CheckStop();
  KeepTail(infoTail_, text);
  std::lock_guard<std::mutex> lock(streamMutex_);
  WriteHeld();
  // The wipe goes to another stream than the text, so it is flushed here; left in a buffer, it
  // could reach the terminal after the text and erase it. PostStatus uses one stream for both and
  // needs no flush.
  if (lineShown_) *status_ << kClearLine << std::flush;
  lineShown_ = false;
  WriteLine(*info_, text);
}

void Logs::PostStatus(const std::string& text) {
  progress_.CheckStop();
  KeepTail(statusTail_, text);
  std::lock_guard<std::mutex> lock(streamMutex_);
  WriteHeld();
  if (lineShown_) *status_ << kClearLine;
  lineShown_ = false;
  WriteLine(*status_, text);
}

void Logs::PostProgress(const std::string& text) {
  progress_.CheckStop();
  KeepTail(statusTail_, text);
  if (terminal_) return;
  // A line that follows the one before it closely is held, and the held
  // lines go out together: when a line comes after a pause, when they have
  // waited kHoldAtMost or fill kHeldLimit, and before any other line.
  const RunProgress::Clock::time_point now = RunProgress::Clock::now();
  std::lock_guard<std::mutex> lock(streamMutex_);
  // Measured from the previous progress line, not from the last write; the first line is never
  // quick. Of lines at 0, 4 and 8 ms the first goes out at once and two are held; one at 30 ms
  // takes them along.
  const bool quick = progressPosted_ && now - lastProgress_ < kQuickProgress;
  progressPosted_ = true;
  lastProgress_ = now;
  if (held_.empty()) heldSince_ = now;
  held_ += text;
  held_ += '\n';
  // No timer runs: the limits are tested only as a line arrives, so the end of a burst stays held
  // until another post, Flush or the destructor. With a line every 4 ms, held from 4 ms on, the
  // write comes at 56 ms.
  if (!quick || now - heldSince_ >= kHoldAtMost || held_.size() >= kHeldLimit) WriteHeld();
}

void Logs::DrawProgress() {
  // One line of a narrow terminal: a longer one would wrap, and the next
  // redraw would start a new line.
  const std::string line = progress_.Line(RunProgress::Clock::now()).substr(0, 79);
  std::lock_guard<std::mutex> lock(streamMutex_);
  // An empty line still passes while one is on the terminal, to erase it once.
  if (!terminal_ || (line.empty() && !lineShown_)) return;
  *status_ << '\r' << line << "\x1b[K" << std::flush;
  lineShown_ = !line.empty();
}

void Logs::ClearProgress() {
  std::lock_guard<std::mutex> lock(streamMutex_);
  if (lineShown_) *status_ << kClearLine << std::flush;
  lineShown_ = false;
}

std::string PlaceText(const SourcePlace& place) {
  if (place.file.empty()) return "zel";
  if (place.line <= 0) return place.file;
  return place.file + ":" + std::to_string(place.line);
}

void Logs::Warning(const SourcePlace& place, const std::string& text) {
  ++warnings_;
  PostStatus(PlaceText(place) + ": warning: " + text);
  // Thrown after the post, so the warning that ends the run is on the log.
  if (strict_) FatalError(46);
}

void Logs::LocatedError(const SourcePlace& place, const std::string& text) {
  PostStatus(PlaceText(place) + ": error: " + text);
}

namespace {

// Numbered messages 1..47, exactly as posted.
constexpr std::array<const char*, 47> kMessages = {
    "01:CONSOLE CAN NOT BE INPUT",
    "02:CANNOT OPEN DATA FILE",
    "03:ERROR IN DATA FILE",
    "04:CANNOT OPEN OUTPUT FILE",
    "05:CANNOT CLOSE DATA FILE",
    "06:CANNOT CLOSE OUTPUT FILE",
    "07:LIBRARY ERROR- DEFINITION  NOT FOUND",
    "08:LIBRARY ERROR- INVALID PARAMETER",
    "09:NO $END STATEMENT",
    "10:WRONG CONFIG",
    "11:NO MATCHING TRIM PARAMETER FOR TUNED ELEMENT",
    "12:NO MATCHING MODEL FOR VAR ELEMENT",
    "13:COMPLEX VAR NOT ALLOWED FOR RLC",
    "14:NO MATCHING MODEL FOR TUN ELEMENT",
    "15:NO MATCHING MODEL FOR GEN",
    "16:NO MATCHING TRIM PARAMETER FOR GEN",
    "17:PROBE TYPE UNKNOWN",
    "18:NO $MAT DEFINITION FOR B COMPONENTS",
    "19:NO B COMPONENTS FOR $MAT DEFINITION",
    "20:UNKNOWN $MAT TYPE",
    "21:$MAT SIZE ERROR",
    "22:$MAT AND $FREQ ARE NOT ALLOWED",
    "23:$MAT DOES NOT HAVE A MATCHING COMPONENT",
    "24:$MAT FREQ LISTS ARE NOT CONSISTENT",
    "25:$FORMAT - NOTHING RECOGNIZED",
    "26:NO MATCHING $MOD FOR COMPONENT IN ROOT TASK",
    "27:MOD FQ F=0.0 or Q=0.0 ",
    "28:NO MATCHING L FOR K",
    "29:INVALID NODE NUMBER",
    "30:NO CONECTION AT NODE",
    "31:INTERNAL ERROR :-(",
    "32:INVALID MOD",
    "33:UNEQUAL NUMBER OF PAR VALUES",
    "34:NO MATCHING PAR FOR COMPONENT",
    "35:EMPTY FREQ LIST",
    "36:NO_S_OPTION",
    "37:TOUCHSTONE_FORMAT_ERROR",
    "38:MATRIX_TOOLBOX_DIM_ERROR",
    "39:MATRIX_TOOLBOX_NIL_ERROR",
    "40:MATRIX_TOOLBOX_CANNOT_INVERT_ERROR",
    "41:MATRIX_TOOLBOX_CONVERSION_ERROR",
    "42:RAW_POINTS_ERROR",
    "43:NO MATCHING ELEMENT FOR LET",
    "44:NO MATCHING ELEMENT FOR MOD IN LET",
    "45:$GR - NO REAL SOLUTION, THE CIRCUIT CANNOT OSCILLATE",
    "46:STRICT - A WARNING ENDS THE RUN",
    "47:NETLIST CONSTRUCT NOT SUPPORTED",
};

}  // namespace

std::string ErrorMessage(int number) {
  if (number < 1 || number > static_cast<int>(kMessages.size())) return "STRANGE ERROR NUMBER";
  return kMessages[number - 1];
}

std::string StartupErrorLine(int number) {
  switch (number) {
    case 1: return "FILE CAN NOT BE OPENED";
    case 2: return "SYNTAX ERROR ";
    case 4: return "TOPOLOGY ERROR ";
    case 5: return "CONFIG ERROR ";
    default: return "STRANGE ERROR";
  }
}

FatalErrorException::FatalErrorException(int number, std::optional<std::string> line)
    : std::runtime_error(ErrorMessage(number)), number_(number), line_(std::move(line)) {}

std::string SystemReason(int error) {
  if (error == 0) return "a write failed";
  std::string text = std::strerror(error);
  // The cast is needed because tolower is undefined for a negative char.
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}

void FatalError(int number) { throw FatalErrorException(number, std::nullopt); }

void FatalErrorAtLine(int number, const std::string& line) {
  throw FatalErrorException(number, line);
}

void FatalErrorAtLine(int number, const std::string& line, const std::string& reason) {
  // WithReason returns a reference, so the throw copies the finished exception before the
  // temporary ends.
  throw FatalErrorException(number, line).WithReason(reason);
}

void FatalErrorAtPlace(int number, const SourcePlace& place, const std::string& reason, const std::string& line) {
  std::optional<std::string> shown;
  // An empty text becomes no line at all, where FatalErrorAtLine passes on an empty one.
  if (!line.empty()) shown = line;
  throw FatalErrorException(number, shown).WithReason(reason).WithPlace(place);
}

}  // namespace zel
