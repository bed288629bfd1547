// Golden outputs: every deck under tests/data/golden runs to the end and its
// output (DATE and TIME masked) equals <deck>.expected. With
// ZEL_UPDATE_GOLDEN=1 the expected files are rewritten for review in git diff.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

TEST(Golden, DecksGiveTheirExpectedOutputs) {
  const fs::path source = fs::path(ZEL_TEST_DATA) / "golden";
  zeltest::TempDir dir;
  std::vector<std::string> decks;
  for (const auto& entry : fs::directory_iterator(source)) {
    if (entry.path().extension() == ".expected") continue;
    fs::copy(entry.path(), fs::path(dir.path()) / entry.path().filename());
    if (entry.path().extension() == ".in") decks.push_back(entry.path().stem().string());
  }
  ASSERT_FALSE(decks.empty());
  for (const std::string& deck : decks) {
    SCOPED_TRACE(deck);
    const zeltest::RunResult r = zeltest::RunZel({deck + ".in"}, dir.path());
    EXPECT_EQ(r.exitCode, 0) << r.status;
    const std::string output = zeltest::MaskDateTime(zeltest::ReadFile(dir.File(deck + ".out")));
    const fs::path expected = source / (deck + ".expected");
    if (std::getenv("ZEL_UPDATE_GOLDEN") != nullptr) {
      std::ofstream(expected, std::ios::binary) << output;
      continue;
    }
    EXPECT_EQ(output, zeltest::ReadFile(expected.string())) << "golden file " << expected;
  }
}

}  // namespace
