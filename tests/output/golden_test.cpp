// Golden outputs: every deck under tests/data/golden runs to the end and its
// output (DATE and TIME masked) equals <deck>.expected. The data files the
// deck writes beside its output — Mathcad tables under _m, raw files under
// _r, all named after the deck — equal the files under <deck>.files/_m and
// <deck>.files/_r (the raw files' Date line masked), and no file is missing
// or extra. With ZEL_UPDATE_GOLDEN=1 the expected files are rewritten for
// review in git diff.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

const char* const kDataDirectories[] = {"_m", "_r"};

// "_m/deck.m1" -> contents (masked), for every data file of the deck under `root`.
std::map<std::string, std::string> DataFiles(const fs::path& root, const std::string& deck) {
  std::map<std::string, std::string> files;
  for (const char* sub : kDataDirectories) {
    if (!fs::is_directory(root / sub)) continue;
    for (const auto& entry : fs::directory_iterator(root / sub)) {
      const std::string name = entry.path().filename().string();
      if (name.rfind(deck + ".", 0) != 0) continue;
      files[std::string(sub) + "/" + name] = zeltest::MaskDateTime(zeltest::ReadFile(entry.path().string()));
    }
  }
  return files;
}

TEST(Golden, DecksGiveTheirExpectedOutputs) {
  const fs::path source = fs::path(ZEL_TEST_DATA) / "golden";
  zeltest::TempDir dir;
  std::vector<std::string> decks;
  for (const auto& entry : fs::directory_iterator(source)) {
    if (entry.is_directory() || entry.path().extension() == ".expected") continue;
    fs::copy(entry.path(), fs::path(dir.path()) / entry.path().filename());
    if (entry.path().extension() == ".in") decks.push_back(entry.path().stem().string());
  }
  ASSERT_FALSE(decks.empty());
  const bool update = std::getenv("ZEL_UPDATE_GOLDEN") != nullptr;
  for (const std::string& deck : decks) {
    SCOPED_TRACE(deck);
    const zeltest::RunResult r = zeltest::RunZel({deck + ".in"}, dir.path());
    EXPECT_EQ(r.exitCode, 0) << r.status;
    const std::string output = zeltest::MaskDateTime(zeltest::ReadFile(dir.File(deck + ".out")));
    const fs::path expected = source / (deck + ".expected");
    const auto written = DataFiles(dir.path(), deck);
    const fs::path expectedFiles = source / (deck + ".files");
    if (update) {
      std::ofstream(expected, std::ios::binary) << output;
      fs::remove_all(expectedFiles);
      for (const auto& [name, text] : written) {
        fs::create_directories((expectedFiles / name).parent_path());
        std::ofstream(expectedFiles / name, std::ios::binary) << text;
      }
      continue;
    }
    EXPECT_EQ(output, zeltest::ReadFile(expected.string())) << "golden file " << expected;
    const auto wanted = DataFiles(expectedFiles, deck);
    for (const auto& [name, text] : wanted) {
      const auto found = written.find(name);
      if (found == written.end()) {
        ADD_FAILURE() << "missing data file " << name;
      } else {
        EXPECT_EQ(found->second, text) << "golden file " << (expectedFiles / name);
      }
    }
    for (const auto& entry : written)
      if (wanted.count(entry.first) == 0) ADD_FAILURE() << "unexpected data file " << entry.first;
  }
}

}  // namespace
