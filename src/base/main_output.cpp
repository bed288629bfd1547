/*
 * Keeps one buffered C stream for the output and turns failed writes and closes into fatal errors.
 * Create empties the file, Write and WriteLine fill it, and Checkpoint reopens it in append mode
 * so that earlier text stays. The open stream borrows buffer_, so it must be closed before that
 * memory is freed.
 */
#include "base/main_output.h"

#include <cerrno>
#include <cstdio>

#include "base/messages.h"

namespace zel {

std::string PhysicalFileName(const std::string& name) {
  return name == "NUL" ? std::string("/dev/null") : name;
}

MainOutput::~MainOutput() { CloseQuietly(); }

bool MainOutput::Create(const std::string& name, const std::string& writtenAs) {
  CloseQuietly();
  name_ = name;
  writtenAs_ = writtenAs.empty() ? PhysicalFileName(name) : writtenAs;
  file_ = std::fopen(writtenAs_.c_str(), "w");
  if (file_ != nullptr) Buffer();
  return file_ != nullptr;
}

namespace {

// The output is written from one thread only: no locking of the stream
// for each piece where the C library offers that.
std::size_t PutText(const char* text, std::size_t size, std::FILE* file) {
#if defined(__GLIBC__)
  return fwrite_unlocked(text, 1, size, file);
#else
  return std::fwrite(text, 1, size, file);
#endif
}

}  // namespace

void MainOutput::Write(std::string_view text) {
  if (file_ == nullptr) FatalError(6);
  if (!text.empty() && PutText(text.data(), text.size(), file_) != text.size()) WriteFailed();
}

void MainOutput::WriteLine(std::string_view text) {
  Write(text);
  if (PutText("\n", 1, file_) != 1) WriteFailed();
}

void MainOutput::Buffer() {
  if (!buffer_) buffer_ = std::make_unique_for_overwrite<char[]>(kFileBufferSize);
  // setvbuf must come before any other operation on the stream, so Create and Checkpoint get here
  // right after fopen.
  std::setvbuf(file_, buffer_.get(), _IOFBF, kFileBufferSize);
}

void MainOutput::WriteFailed() const {
  // errno is read here, so nothing that may change it can come between the failed call and this
  // one.
  FatalErrorAtPlace(6, SourcePlace{name_, 0}, "cannot write the output: " + SystemReason(errno));
}

void MainOutput::Checkpoint(Logs& logs) {
  logs.PostInfo("CLOSING:" + name_);
  std::FILE* file = file_;
  // Cleared before fclose, which ends the stream even when it fails, so that a later CloseQuietly
  // cannot close it twice.
  file_ = nullptr;
  if (file == nullptr) FatalError(6);
  if (std::fclose(file) != 0) WriteFailed();
  file_ = std::fopen(writtenAs_.c_str(), "a");
  if (file_ == nullptr) FatalError(4);
  Buffer();
}

void MainOutput::Close(Logs& logs) {
  logs.PostInfo("CLOSING:" + name_);
  std::FILE* file = file_;
  file_ = nullptr;
  if (file == nullptr) FatalError(6);
  // Text still buffered is written by this close, so a full disk may show up only here.
  if (std::fclose(file) != 0) WriteFailed();
}

void MainOutput::CloseQuietly() {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
}

bool MainOutput::IsNullDevice() const { return name_ == "NUL" || name_ == "/dev/null"; }

}  // namespace zel
