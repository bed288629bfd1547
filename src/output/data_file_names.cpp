/*
 * Builds the names of an output's data files by string work alone, and finds such files again on
 * disk. The search takes its directory and base from the same functions as the name builder, so
 * both agree on which names belong to an output. A file is listed only if its name and then its
 * first line fit.
 */
#include "output/data_file_names.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace zel {

std::string DirectoryPart(const std::string& name) {
  const auto slash = name.rfind('/');
  // The slash stays with the directory, so both parts joined give the name back: "/w/filter.out"
  // splits into "/w/" and "filter.out".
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

namespace {

// True when `suffix` is a letter of `letters` and a number without leading zeros.
bool IsDataSuffix(const std::string& suffix, const std::string& letters) {
  // The length test comes first: it keeps suffix[0] valid and refuses a letter without a number.
  if (suffix.size() < 2 || letters.find(suffix[0]) == std::string::npos) return false;
  const std::string number = suffix.substr(1);
  // A lone zero passes, so "m0" is accepted and "m01" is not.
  if (number.size() > 1 && number[0] == '0') return false;
  return number.find_first_not_of("0123456789") == std::string::npos;
}

// True when the file begins as a data file of kind `letter` does.
bool LooksWritten(const std::string& name, char letter) {
  std::ifstream file(name, std::ios::binary);
  std::string first;
  if (!std::getline(file, first)) return true;  // empty
  // A raw file is judged by its title alone; the tests below are for the other letters.
  if (letter == 'r') return first.rfind("Title: Zel AC analysis results", 0) == 0;
  if (first.rfind("TASK:", 0) == 0 || first.rfind("FILE:", 0) == 0) return true;  // an index
  if (!first.empty() && (first[0] == ' ' || first[0] == '-')) return true;         // a row of numbers
  return letter == 'v' && first.find(" = ") != std::string::npos;                 // a value
}

}  // namespace

std::vector<std::string> DataFilesOf(const std::string& outputName, const std::string& dir,
                                     const std::string& letters) {
  std::vector<std::string> names;
  const std::string directory = DataDirectory(outputName, dir);
  const std::string base = DataFileBase(outputName);
  std::error_code ec;
  // A directory that is missing or cannot be read sets ec instead of throwing, and the list comes
  // back empty.
  for (std::filesystem::directory_iterator it(directory.empty() ? "." : directory, ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string file = it->path().filename().string();
    // At least one character must follow the base, so the suffix is not empty.
    if (file.size() <= base.size() || file.compare(0, base.size(), base) != 0) continue;
    const std::string suffix = file.substr(base.size());
    if (!IsDataSuffix(suffix, letters) || !it->is_regular_file(ec)) continue;
    const std::string name = (directory.empty() ? std::string() : directory + "/") + file;
    if (LooksWritten(name, suffix[0])) names.push_back(name);
  }
  // Directory order is unspecified. The sort compares text, which puts filter.m10 before
  // filter.m2.
  std::sort(names.begin(), names.end());
  return names;
}

bool EnsureDirectory(const std::string& dir) {
  if (dir.empty()) return true;
  std::error_code ec;
  if (std::filesystem::is_directory(dir, ec)) return true;
  std::filesystem::create_directories(dir, ec);
  // The disk decides, since create_directories also returns false when the directory already
  // exists.
  return std::filesystem::is_directory(dir, ec);
}

}  // namespace zel
