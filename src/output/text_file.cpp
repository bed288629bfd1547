/*
 * Wraps one C stdio stream that has a buffer of its own. Create and Append both go through Open,
 * which closes a stream still open, opens the new one and keeps the name that error messages show.
 * Write, WriteLine and Close need a successful open first and end in error 6 without one.
 */
#include "output/text_file.h"

#include <cerrno>

#include "base/main_output.h"
#include "base/messages.h"

namespace zel {

TextFile::~TextFile() {
  // Closed here, while buffer_ still exists, because fclose flushes from it.
  if (file_ != nullptr) std::fclose(file_);
}

bool TextFile::Open(const std::string& name, const std::string& shown, const char* mode) {
  if (file_ != nullptr) std::fclose(file_);
  file_ = std::fopen(name.c_str(), mode);
  shown_ = shown.empty() ? name : shown;
  if (file_ == nullptr) return false;
  if (!buffer_) buffer_ = std::make_unique_for_overwrite<char[]>(kFileBufferSize);
  // Must come before any other operation on the new stream.
  std::setvbuf(file_, buffer_.get(), _IOFBF, kFileBufferSize);
  return true;
}

bool TextFile::Create(const std::string& name, const std::string& shown) { return Open(name, shown, "w"); }

bool TextFile::Append(const std::string& name, const std::string& shown) { return Open(name, shown, "a"); }

void TextFile::WriteFailed() const {
  FatalErrorAtPlace(6, SourcePlace{shown_, 0}, "cannot write the file: " + SystemReason(errno));
}

void TextFile::Write(std::string_view text) {
  if (file_ == nullptr) FatalError(6);
  if (!text.empty() && std::fwrite(text.data(), 1, text.size(), file_) != text.size()) WriteFailed();
}

void TextFile::WriteLine(std::string_view text) {
  Write(text);
  if (std::fputc('\n', file_) == EOF) WriteFailed();
}

void TextFile::Close() {
  std::FILE* file = file_;
  // Cleared before fclose, which ends the stream even when it fails, so that the destructor cannot
  // close it a second time.
  file_ = nullptr;
  if (file == nullptr) FatalError(6);
  if (std::fclose(file) != 0) WriteFailed();
}

}  // namespace zel
