#include "output/data_file_names.h"

#include <filesystem>

namespace zel {

std::string DirectoryPart(const std::string& name) {
  const auto slash = name.rfind('/');
  return slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
}

std::string FilePart(const std::string& name) {
  const auto slash = name.rfind('/');
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

std::string DataFileBase(const std::string& outputName) {
  const std::string file = FilePart(outputName);
  const auto dot = file.find('.');
  return dot == std::string::npos ? file + "." : file.substr(0, dot + 1);
}

std::string DataDirectory(const std::string& outputName, const std::string& dir) {
  return DirectoryPart(outputName) + dir;
}

std::string DataFileName(const std::string& outputName, const std::string& dir, const std::string& suffix) {
  const std::string directory = DataDirectory(outputName, dir);
  return (directory.empty() ? std::string() : directory + "/") + DataFileBase(outputName) + suffix;
}

bool EnsureDirectory(const std::string& dir) {
  if (dir.empty()) return true;
  std::error_code ec;
  if (std::filesystem::is_directory(dir, ec)) return true;
  std::filesystem::create_directories(dir, ec);
  return std::filesystem::is_directory(dir, ec);
}

}  // namespace zel
