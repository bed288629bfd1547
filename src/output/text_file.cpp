#include "output/text_file.h"

#include "base/messages.h"

namespace zel {

TextFile::~TextFile() {
  if (file_ != nullptr) std::fclose(file_);
}

bool TextFile::Open(const std::string& name, const char* mode) {
  if (file_ != nullptr) std::fclose(file_);
  file_ = std::fopen(name.c_str(), mode);
  return file_ != nullptr;
}

bool TextFile::Create(const std::string& name) { return Open(name, "w"); }

bool TextFile::Append(const std::string& name) { return Open(name, "a"); }

void TextFile::Write(const std::string& text) {
  if (file_ == nullptr) FatalError(6);
  if (!text.empty() && std::fwrite(text.data(), 1, text.size(), file_) != text.size()) FatalError(6);
}

void TextFile::WriteLine(const std::string& text) {
  Write(text);
  if (std::fputc('\n', file_) == EOF) FatalError(6);
}

void TextFile::Close() {
  std::FILE* file = file_;
  file_ = nullptr;
  if (file == nullptr || std::fclose(file) != 0) FatalError(6);
}

}  // namespace zel
