#include "base/main_output.h"

#include "base/messages.h"

namespace zel {

std::string PhysicalFileName(const std::string& name) {
  return name == "NUL" ? std::string("/dev/null") : name;
}

MainOutput::~MainOutput() { CloseQuietly(); }

bool MainOutput::Create(const std::string& name) {
  CloseQuietly();
  name_ = name;
  file_ = std::fopen(PhysicalFileName(name).c_str(), "w");
  return file_ != nullptr;
}

void MainOutput::Write(const std::string& text) {
  if (file_ == nullptr) FatalError(6);
  if (!text.empty() && std::fwrite(text.data(), 1, text.size(), file_) != text.size()) FatalError(6);
}

void MainOutput::WriteLine(const std::string& text) {
  Write(text);
  if (std::fputc('\n', file_) == EOF) FatalError(6);
}

void MainOutput::Checkpoint(Logs& logs) {
  logs.PostInfo("CLOSING:" + name_);
  std::FILE* file = file_;
  file_ = nullptr;
  if (file == nullptr || std::fclose(file) != 0) FatalError(6);
  file_ = std::fopen(PhysicalFileName(name_).c_str(), "a");
  if (file_ == nullptr) FatalError(4);
}

void MainOutput::Close(Logs& logs) {
  logs.PostInfo("CLOSING:" + name_);
  std::FILE* file = file_;
  file_ = nullptr;
  if (file == nullptr || std::fclose(file) != 0) FatalError(6);
}

void MainOutput::CloseQuietly() {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
}

bool MainOutput::IsNullDevice() const { return name_ == "NUL" || name_ == "/dev/null"; }

}  // namespace zel
