// ngspice loads every raw file that zel writes and reads back exactly the
// values of zel's text results.
//
// Every deck with "$RAW" under tests/data/golden and examples/ is run; each
// raw file is loaded by ngspice in batch mode and written back in its own
// ASCII raw form (16 significant digits). Checked per file: ngspice reports
// no error, it sees the same vectors and points, every value it read equals
// the E23 number in zel's file, and every vector equals its text result
// (E16 transfer functions and sensitivities, E23 cofactors).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>

#include "base/number_format.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using zeltest::ReadFile;
using zeltest::SplitLines;

using Pair = std::pair<std::string, std::string>;  // real and imaginary part as written

std::string Trim(const std::string& text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// An ASCII raw file: title, vectors (name, type) and values per vector.
struct Raw {
  std::string title;
  int points = 0;
  std::vector<std::pair<std::string, std::string>> variables;
  std::vector<std::vector<Pair>> values;  // per vector, per point
};

Raw ParseRaw(const std::string& text) {
  Raw raw;
  const auto lines = SplitLines(text);
  std::size_t i = 0;
  int count = 0;
  for (; i < lines.size() && lines[i] != "Variables:"; ++i) {
    if (lines[i].rfind("Title:", 0) == 0) raw.title = Trim(lines[i].substr(6));
    if (lines[i].rfind("No. Variables:", 0) == 0) count = std::stoi(lines[i].substr(14));
    if (lines[i].rfind("No. Points:", 0) == 0) raw.points = std::stoi(lines[i].substr(11));
  }
  for (++i; i < lines.size() && lines[i] != "Values:"; ++i) {
    std::istringstream fields(lines[i]);
    std::string index, name, type;
    fields >> index >> name >> type;
    raw.variables.emplace_back(name, type);
  }
  EXPECT_EQ(static_cast<int>(raw.variables.size()), count);
  raw.values.assign(raw.variables.size(), {});
  std::size_t v = 0;
  for (++i; i < lines.size(); ++i) {
    if (Trim(lines[i]).empty()) continue;
    // The value follows the last tab; before it the point number or nothing.
    const std::string value = lines[i].substr(lines[i].rfind('\t') + 1);
    const auto comma = value.find(',');
    raw.values[v].emplace_back(Trim(value.substr(0, comma)), Trim(value.substr(comma + 1)));
    v = (v + 1) % raw.variables.size();
  }
  return raw;
}

// The text results of one task number and parameter set.
struct TextResults {
  std::vector<Pair> tf;                                  // Re(TF), Im(TF) lines
  std::map<std::string, std::vector<Pair>> sens;         // TF SENS OF [name] blocks
  std::map<std::string, std::vector<Pair>> cofactors;    // general results
};

// "n.p" -> results, from the main output.
std::map<std::string, TextResults> ParseOutput(const std::string& text) {
  std::map<std::string, TextResults> results;
  TextResults* current = nullptr;
  std::vector<Pair>* block = nullptr;
  auto field = [](const std::string& line, const std::string& key, std::size_t width) {
    return Trim(line.substr(line.find(key) + key.size(), width));
  };
  for (const std::string& line : SplitLines(text)) {
    if (line.rfind("RESULTS OF TASK:", 0) == 0) {
      const std::string numbers = line.substr(16, line.find(' ', 16) - 16);
      current = &results[numbers.substr(0, numbers.rfind('.'))];
    } else if (current == nullptr) {
      continue;
    } else if (line.rfind("   Re(TF)=", 0) == 0) {
      current->tf.emplace_back(field(line, "Re(TF)=", 16), field(line, "Im(TF)=", 16));
    } else if (line.rfind("TF SENS OF [", 0) == 0) {
      block = &current->sens[line.substr(12, line.size() - 13)];
    } else if (line.rfind("F=", 0) == 0 && block != nullptr) {
      block->emplace_back(field(line, "RE[S]=", 16), field(line, "IM[S]=", 16));
    } else if (line.find("=(") != std::string::npos && line.find(")+i(") != std::string::npos) {
      const auto open = line.find("=(");
      current->cofactors[line.substr(0, open)].emplace_back(field(line, "=(", 23), field(line, ")+i(", 23));
    }
  }
  return results;
}

std::string E(int digits, const std::string& ngspiceNumber) {
  return Trim(zel::FormatE(std::strtod(ngspiceNumber.c_str(), nullptr), digits));
}

// Loads `rawPath` into ngspice and returns what ngspice writes back.
std::string NgspiceRoundTrip(const zeltest::TempDir& dir, const std::string& rawPath) {
  const std::string back = dir.File("back.raw");
  fs::remove(back);
  dir.Write("load.cir", "* load a raw file\n.control\nset filetype=ascii\nload " + rawPath + "\nwrite " + back +
                            "\nquit\n.endc\n.end\n");
  const zeltest::RunResult ng = zeltest::RunCommand("/usr/bin/ngspice", {"-b", "load.cir"}, dir.path());
  EXPECT_EQ(ng.exitCode, 0);
  const std::string log = Lower(ng.info + ng.status);
  for (const char* trouble : {"error", "abort", "strange", "no data", "warning"})
    EXPECT_EQ(log.find(trouble), std::string::npos) << "ngspice: " << ng.info << ng.status;
  return ReadFile(back);
}

void CheckRawFile(const zeltest::TempDir& dir, const std::string& rawPath,
                  const std::map<std::string, TextResults>& text) {
  SCOPED_TRACE(rawPath);
  const Raw zel = ParseRaw(ReadFile(rawPath));
  const Raw ng = ParseRaw(NgspiceRoundTrip(dir, rawPath));
  EXPECT_EQ(ng.title, zel.title);
  ASSERT_EQ(ng.points, zel.points);
  ASSERT_EQ(ng.variables.size(), zel.variables.size());
  ASSERT_GE(zel.variables.size(), 2u);
  EXPECT_EQ(zel.variables[0], (std::pair<std::string, std::string>{"frequency", "frequency"}));

  // The task and parameter set of the file, from its title: "(n.p.* ):".
  const auto open = zel.title.find('(');
  const std::string numbers = zel.title.substr(open + 1, zel.title.find(".*") - open - 1);
  const auto found = text.find(numbers);
  ASSERT_NE(found, text.end()) << numbers;
  const TextResults& results = found->second;

  std::size_t tfSeen = 0;
  for (std::size_t v = 0; v < zel.variables.size(); ++v) {
    const std::string& name = zel.variables[v].first;
    SCOPED_TRACE(name);
    // ngspice lists its vectors sorted and in lower case.
    std::size_t w = 0;
    while (w < ng.variables.size() && ng.variables[w].first != Lower(name)) ++w;
    ASSERT_LT(w, ng.variables.size());
    EXPECT_EQ(ng.variables[w].second, zel.variables[v].second);
    ASSERT_EQ(zel.values[v].size(), static_cast<std::size_t>(zel.points));
    ASSERT_EQ(ng.values[w].size(), static_cast<std::size_t>(zel.points));
    // What ngspice read is what zel wrote.
    for (int p = 0; p < zel.points; ++p) {
      EXPECT_EQ(E(14, ng.values[w][p].first), zel.values[v][p].first) << "point " << p;
      EXPECT_EQ(E(14, ng.values[w][p].second), zel.values[v][p].second) << "point " << p;
    }
    if (v == 0) continue;
    // ... and what the text results show.
    const std::vector<Pair>* expected = nullptr;
    int digits = 7;
    std::size_t offset = 0;
    if (results.cofactors.count(name) != 0) {
      expected = &results.cofactors.at(name);
      digits = 14;
    } else if (name.rfind("S_", 0) == 0) {
      for (const auto& [element, values] : results.sens)
        if (name.size() > element.size() && name.compare(name.size() - element.size() - 1, std::string::npos,
                                                          "_" + element) == 0)
          expected = &values;
    } else {
      expected = &results.tf;  // the transfer functions of the task's copies, one after another
      offset = tfSeen++ * static_cast<std::size_t>(zel.points);
    }
    ASSERT_NE(expected, nullptr);
    ASSERT_GE(expected->size(), offset + zel.points);
    for (int p = 0; p < zel.points; ++p) {
      EXPECT_EQ(E(digits, ng.values[w][p].first), (*expected)[offset + p].first) << "point " << p;
      EXPECT_EQ(E(digits, ng.values[w][p].second), (*expected)[offset + p].second) << "point " << p;
    }
  }
}

TEST(RawNgspice, EveryRawFileLoadsAndReadsBackTheTextResults) {
  zeltest::TempDir dir;
  std::vector<std::string> decks;
  for (const char* source : {ZEL_TEST_DATA "/golden", ZEL_EXAMPLES}) {
    for (const auto& entry : fs::directory_iterator(source)) {
      if (entry.path().extension() != ".in") continue;
      const std::string deck = ReadFile(entry.path().string());
      if (Lower(deck).find("$raw") == std::string::npos) continue;
      fs::copy(entry.path(), dir.File(entry.path().filename().string()));
      decks.push_back(entry.path().stem().string());
    }
  }
  ASSERT_GE(decks.size(), 3u);
  int files = 0;
  for (const std::string& deck : decks) {
    SCOPED_TRACE(deck);
    const zeltest::RunResult r = zeltest::RunZel({deck + ".in"}, dir.path());
    ASSERT_EQ(r.exitCode, 0) << r.status;
    const auto text = ParseOutput(ReadFile(dir.File(deck + ".out")));
    for (int k = 1; zeltest::FileExists(dir.File("_r/" + deck + ".r" + std::to_string(k))); ++k, ++files)
      CheckRawFile(dir, dir.File("_r/" + deck + ".r" + std::to_string(k)), text);
  }
  EXPECT_GE(files, 6);
}

}  // namespace
