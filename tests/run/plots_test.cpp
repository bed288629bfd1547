// Runs of the built zel with --plot: the pictures' data read back and
// compared with the numbers of the text results, the files of every shipped
// example, the page, and the runs where gnuplot is missing or the deck fails.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "run/config.h"
#include "run/plots.h"
#include "run/run_context.h"
#include "run/run_driver.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using zeltest::ReadFile;
using zeltest::RunResult;
using zeltest::RunZel;
using zeltest::SplitLines;
using zeltest::TempDir;

using Rows = std::vector<std::vector<double>>;

// The blocks of a data file (two blank lines apart), comments skipped.
std::vector<Rows> ReadBlocks(const std::string& path) {
  std::vector<Rows> blocks(1);
  int blanks = 0;
  for (const std::string& line : SplitLines(ReadFile(path))) {
    if (line.empty()) {
      if (++blanks == 2 && !blocks.back().empty()) blocks.emplace_back();
      continue;
    }
    blanks = 0;
    if (line[0] == '#') continue;
    std::vector<double> row;
    const char* p = line.c_str();
    char* end = nullptr;
    for (double v = std::strtod(p, &end); end != p; v = std::strtod(p, &end)) {
      row.push_back(v);
      p = end;
    }
    blocks.back().push_back(row);
  }
  if (blocks.back().empty()) blocks.pop_back();
  return blocks;
}

// The number after `key` in every line of `text` that holds it, in order.
std::vector<double> NumbersAfter(const std::string& text, const std::string& key) {
  std::vector<double> values;
  for (const std::string& line : SplitLines(text)) {
    const auto at = line.find(key);
    if (at != std::string::npos) values.push_back(std::strtod(line.c_str() + at + key.size(), nullptr));
  }
  return values;
}

// The one file of the folder whose name ends in `suffix`.
std::string FileEndingIn(const std::string& folder, const std::string& suffix) {
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
      found.push_back(entry.path().string());
  }
  EXPECT_EQ(found.size(), 1u) << suffix;
  return found.empty() ? std::string() : found.front();
}

bool GnuplotInstalled() { return std::system("command -v gnuplot >/dev/null 2>&1") == 0; }

// A temporary directory holding a copy of the examples.
class PlotRun : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const auto& entry : fs::directory_iterator(ZEL_EXAMPLES))
      fs::copy(entry.path(), dir.File(entry.path().filename().string()));
  }
  RunResult Run(const std::vector<std::string>& args) { return RunZel(args, dir.path()); }
  TempDir dir;
};

// |T|, phase and level of every parameter set equal the printed lines.
TEST_F(PlotRun, TransferFunctionDataEqualTheTextResults) {
  const RunResult r = Run({"--plot", "par_sweep_var.in"});
  ASSERT_EQ(r.exitCode, 0) << r.status;
  const std::string text = ReadFile(dir.File("par_sweep_var.out"));
  const std::vector<double> magnitude = NumbersAfter(text, "|TF|=");
  const std::vector<double> phase = NumbersAfter(text, "deg(TF)=");  // dB line, then MP line, per point
  const std::vector<double> level = NumbersAfter(text, "TFdB=");
  const std::vector<Rows> blocks = ReadBlocks(dir.File("par_sweep_var.plots/t1_tf.dat"));
  ASSERT_EQ(blocks.size(), 3u);  // the three values of R1, overlaid
  std::size_t k = 0;
  for (const Rows& block : blocks) {
    ASSERT_EQ(block.size(), 4u);
    for (const std::vector<double>& row : block) {
      SCOPED_TRACE(k);
      ASSERT_LT(k, magnitude.size());
      EXPECT_NEAR(row[1], magnitude[k], 0.5e-8);
      EXPECT_NEAR(row[2], level[k], 0.5e-5);
      EXPECT_NEAR(row[3], phase[2 * k + 1], 0.5e-5);
      ++k;
    }
  }
  EXPECT_EQ(k, magnitude.size());
  const std::string script = ReadFile(dir.File("par_sweep_var.plots/t1_tf.gp"));
  EXPECT_NE(script.find("title \"R1=2200\""), std::string::npos);  // labelled with the PAR value
  EXPECT_NE(script.find("set logscale x"), std::string::npos);
  EXPECT_NE(script.find("'phase (degrees)'"), std::string::npos);
  EXPECT_NE(script.find("\"level (dB)\""), std::string::npos);
  EXPECT_NE(script.find("'frequency (Hz)'"), std::string::npos);
}

// The heat map holds |S| of every block of every parameter set.
TEST_F(PlotRun, SensitivityDataEqualTheTextResults) {
  const RunResult r = Run({"--plot", "data_files.in"});
  ASSERT_EQ(r.exitCode, 0) << r.status;
  const std::string text = ReadFile(dir.File("data_files.out"));
  const std::vector<double> re = NumbersAfter(text, "RE[S]=");
  const std::vector<double> im = NumbersAfter(text, "IM[S]=");
  std::size_t k = 0;
  for (const char* set : {"t1.1.0", "t1.2.0", "t1.3.0"}) {
    const std::vector<Rows> map = ReadBlocks(dir.File(std::string("data_files.plots/") + set + "_sens_map.dat"));
    ASSERT_EQ(map.size(), 1u);
    ASSERT_EQ(map[0].size(), 4u);  // R1, C1, R2, C2
    for (const std::vector<double>& row : map[0]) {
      ASSERT_EQ(row.size(), 28u);  // LOG 100 100k: 100 to 900, 1k to 9k, 10k to 90k, 100k
      for (const double s : row) {
        ASSERT_LT(k, re.size());
        const double printed = std::hypot(re[k], im[k]);
        EXPECT_NEAR(s, printed, printed * 2e-7 + 1e-300) << set << " value " << k;
        ++k;
      }
    }
  }
  EXPECT_EQ(k, re.size());
  const std::string page = ReadFile(dir.File("data_files.html"));
  EXPECT_NE(page.find("href=\"_m/data_files.m0\""), std::string::npos);  // the data files the run wrote
  EXPECT_NE(page.find("href=\"_r/\""), std::string::npos);
}

// The solved values of both converters and the distortion coefficients.
TEST_F(PlotRun, ConverterAndDistortionDataEqualTheTextResults) {
  struct Case {
    const char* deck;
    const char* first;   // the first solved value's key in the text
    const char* second;  // the second's
  };
  const Case cases[] = {
      {"wien_rconv", "RX=", "GY="},
      {"lc_sensor_sconv", "t=", "RG="},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.deck);
    const RunResult r = Run({"--plot", std::string(c.deck) + ".in"});
    ASSERT_EQ(r.exitCode, 0) << r.status;
    const std::string text = ReadFile(dir.File(std::string(c.deck) + ".out"));
    const std::vector<double> first = NumbersAfter(text, c.first), second = NumbersAfter(text, c.second);
    const std::vector<Rows> data = ReadBlocks(FileEndingIn(dir.File(std::string(c.deck) + ".plots"), "_conv.dat"));
    ASSERT_EQ(data.size(), 1u);
    ASSERT_EQ(data[0].size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_NEAR(data[0][i][1], first.at(i), std::fabs(first.at(i)) * 1e-7);
      EXPECT_NEAR(data[0][i][2], second.at(i), std::fabs(second.at(i)) * 1e-7);
    }
    const std::string script = ReadFile(FileEndingIn(dir.File(std::string(c.deck) + ".plots"), "_conv.gp"));
    EXPECT_NE(script.find("SOLUTION IS PROBABLE - TRUE"), std::string::npos);
  }
  const RunResult r = Run({"--plot", "lc_sensor_distortion.in"});
  ASSERT_EQ(r.exitCode, 0) << r.status;
  const std::vector<double> ah = NumbersAfter(ReadFile(dir.File("lc_sensor_distortion.out")), "AH=");
  const std::vector<Rows> data = ReadBlocks(FileEndingIn(dir.File("lc_sensor_distortion.plots"), "_disto.dat"));
  ASSERT_EQ(data.size(), 1u);
  ASSERT_EQ(data[0].size(), 3u);  // three fundamentals, harmonics 2 to 4 in columns
  ASSERT_EQ(ah.size(), 9u);
  for (std::size_t i = 0; i < 3; ++i)
    for (std::size_t h = 0; h < 3; ++h) EXPECT_NEAR(data[0][i][1 + h], ah[3 * i + h], std::fabs(ah[3 * i + h]) * 1e-7);
}

// The cofactor tables: Re and Im of every definition at every point.
TEST_F(PlotRun, CofactorDataEqualTheTextResults) {
  dir.Write("cof.in", "V1 1 0\nR1 1 2 1k\nC1 2 0 100n\nL1 2 3 1m\nR2 3 0 50\n$END\n$FREQ LOG 10 1MEG\n"
                      "$DNUM(1+0)(3+0)\n$DDEN(1+0)(1+0)\n$RUN\n");
  const RunResult r = Run({"--plot", "cof.in"});
  ASSERT_EQ(r.exitCode, 0) << r.status;
  const std::string text = ReadFile(dir.File("cof.out"));
  const std::vector<Rows> blocks = ReadBlocks(dir.File("cof.plots/t1.0.0_cof.dat"));
  ASSERT_EQ(blocks.size(), 2u);
  const char* names[] = {"DNUM=(", "DDEN=("};
  for (std::size_t k = 0; k < 2; ++k) {
    const std::vector<double> re = NumbersAfter(text, names[k]), im = NumbersAfter(text, ")+i(");
    ASSERT_EQ(blocks[k].size(), re.size());
    for (std::size_t i = 0; i < re.size(); ++i) {
      SCOPED_TRACE(std::string(names[k]) + std::to_string(i));
      EXPECT_NEAR(blocks[k][i][1], re[i], std::fabs(re[i]) * 1e-14);
      EXPECT_NEAR(blocks[k][i][2], im[2 * i + k], std::fabs(im[2 * i + k]) * 1e-14);  // NUM, DEN per point
      EXPECT_NEAR(blocks[k][i][3], 20 * std::log10(std::hypot(re[i], im[2 * i + k])), 1e-9);
    }
  }
}

// Every shipped example: its data, scripts, pictures under 1 MB and a page
// that shows them inline and loads nothing from a network.
TEST_F(PlotRun, EveryExampleGivesPicturesAndAPage) {
  const bool drawn = GnuplotInstalled();
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    if (entry.path().extension() != ".in") continue;
#if defined(__SANITIZE_ADDRESS__)
    // The large sweep takes minutes in the sanitizer build; the other decks cover the same code.
    if (fs::file_size(entry.path()) > 8192) continue;
#endif
    const std::string stem = entry.path().stem().string();
    SCOPED_TRACE(stem);
    const RunResult r = Run({"--plot", stem + ".in"});
    EXPECT_EQ(r.exitCode, 0) << r.status;
    const std::string folder = dir.File(stem + ".plots");
    int scripts = 0;
    for (const auto& file : fs::directory_iterator(folder)) {
      if (file.path().extension() != ".gp") continue;
      ++scripts;
      fs::path data = file.path(), picture = file.path();
      EXPECT_TRUE(fs::exists(data.replace_extension(".dat"))) << data;
      if (!drawn) continue;
      ASSERT_TRUE(fs::exists(picture.replace_extension(".svg"))) << picture;
      EXPECT_LT(fs::file_size(picture), 1u << 20) << picture;
    }
    EXPECT_GT(scripts, 0);
    const std::string page = ReadFile(dir.File(stem + ".html"));
    EXPECT_NE(page.find("href=\"" + stem + ".out\""), std::string::npos);
    EXPECT_EQ(page.find("http:"), std::string::npos);
    EXPECT_EQ(page.find("https:"), std::string::npos);
    if (drawn) {
      EXPECT_NE(page.find("data:image/svg+xml;base64,"), std::string::npos);
    }
    EXPECT_NE(r.info.find("WRITING REPORT:"), std::string::npos);
  }
}

// A transfer function of exactly zero (no level) and sensitivities that
// are not finite: every picture is still drawn, its empty panel framed.
TEST_F(PlotRun, ResultsWithoutFiniteValuesStillGivePictures) {
  if (!GnuplotInstalled()) GTEST_SKIP() << "gnuplot is not installed";
  fs::copy(std::string(ZEL_TEST_DATA) + "/golden/zero_values.in", dir.File("zero_values.in"));
  const RunResult r = Run({"--plot", "zero_values.in"});
  ASSERT_EQ(r.exitCode, 0) << r.status;
  EXPECT_EQ(r.info.find("GNUPLOT FAILED"), std::string::npos) << r.info;
  for (const char* picture : {"t1_tf.svg", "t1.0.0_sens_map.svg", "t1.0.0_sens_top.svg"})
    EXPECT_TRUE(fs::exists(dir.File(std::string("zero_values.plots/") + picture))) << picture;
  EXPECT_NE(ReadFile(dir.File("zero_values.plots/t1_tf.gp")).find("no finite values"), std::string::npos);
}

TEST_F(PlotRun, WithoutPlotNothingIsAdded) {
  const RunResult r = Run({"rc_lowpass.in"});
  ASSERT_EQ(r.exitCode, 0);
  EXPECT_FALSE(fs::exists(dir.File("rc_lowpass.plots")));
  EXPECT_FALSE(fs::exists(dir.File("rc_lowpass.html")));
  EXPECT_EQ(r.info.find("PLOT"), std::string::npos);
}

// A second run replaces the figures of the first; other files stay.
TEST_F(PlotRun, EarlierFiguresAreReplaced) {
  ASSERT_EQ(Run({"--plot", "rc_lowpass.in"}).exitCode, 0);
  dir.Write("rc_lowpass.plots/t9_old.svg", "<svg/>");
  dir.Write("rc_lowpass.plots/notes.txt", "mine");
  ASSERT_EQ(Run({"--plot", "rc_lowpass.in"}).exitCode, 0);
  EXPECT_FALSE(fs::exists(dir.File("rc_lowpass.plots/t9_old.svg")));
  EXPECT_TRUE(fs::exists(dir.File("rc_lowpass.plots/notes.txt")));
  EXPECT_TRUE(fs::exists(dir.File("rc_lowpass.plots/t1_tf.gp")));
}

TEST_F(PlotRun, PngOnRequest) {
  if (!GnuplotInstalled()) GTEST_SKIP() << "gnuplot is not installed";
  const RunResult r = Run({"--plot=png", "rc_lowpass.in"});
  ASSERT_EQ(r.exitCode, 0) << r.status;
  EXPECT_EQ(ReadFile(dir.File("rc_lowpass.plots/t1_tf.png")).substr(0, 4), "\x89PNG");
  EXPECT_NE(ReadFile(dir.File("rc_lowpass.html")).find("data:image/png;base64,"), std::string::npos);
}

// No gnuplot on the path: an info line, the scripts and data still
// written, a page that says so, and the analysis's own exit code.
TEST_F(PlotRun, MissingGnuplotLeavesTheExitCode) {
  const RunResult r = zeltest::RunCommand("/usr/bin/env", {"PATH=/nonexistent", ZEL_BINARY, "--plot", "rc_lowpass.in"},
                                          dir.path());
  EXPECT_EQ(r.exitCode, 0) << r.status;
  EXPECT_NE(r.info.find("GNUPLOT NOT FOUND - PICTURES NOT DRAWN"), std::string::npos) << r.info;
  EXPECT_TRUE(fs::exists(dir.File("rc_lowpass.plots/t1_tf.gp")));
  EXPECT_TRUE(fs::exists(dir.File("rc_lowpass.plots/t1_tf.dat")));
  EXPECT_FALSE(fs::exists(dir.File("rc_lowpass.plots/t1_tf.svg")));
  EXPECT_NE(ReadFile(dir.File("rc_lowpass.html")).find("Picture not drawn: gnuplot was not found"), std::string::npos);
}

// A deck that ends with an error: its exit code, and a page that shows the error.
TEST_F(PlotRun, FailedRunKeepsItsErrorAndShowsIt) {
  dir.Write("bad.in", "V1 1 0\nR1 1 2 1k\nR2 2 0\n$END\n$FREQ LIST 1k\n$TF DL(1+0)(2+0)/DM(1+0)(1+0)\n$RUN\n");
  const RunResult plain = Run({"bad.in"});
  ASSERT_NE(plain.exitCode, 0);
  const RunResult r = Run({"--plot", "bad.in"});
  EXPECT_EQ(r.exitCode, plain.exitCode);
  const std::string page = ReadFile(dir.File("bad.html"));
  EXPECT_NE(page.find("ended with error " + std::to_string(plain.exitCode)), std::string::npos) << page;
}

// An output named like the page is kept; the page is not written.
TEST_F(PlotRun, PageNeverReplacesTheOutput) {
  const RunResult r = Run({"--plot", "rc_lowpass.in", "rc_lowpass.html"});
  ASSERT_EQ(r.exitCode, 0) << r.status;
  EXPECT_NE(r.info.find("PLOTS NOT WRITTEN: A FILE OF THE RUN HAS THEIR NAME"), std::string::npos) << r.info;
  EXPECT_EQ(ReadFile(dir.File("rc_lowpass.html")).rfind("* RLC low-pass", 0), 0u);
}

TEST_F(PlotRun, UnknownPictureFormatIsRefused) {
  const RunResult r = Run({"--plot=jpg", "rc_lowpass.in"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.status.find("INVALID PLOT FORMAT: --plot=jpg"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir.File("rc_lowpass.out")));
}

// The recorder keeps the warnings and errors (and the line shown before a
// numbered error) while every line still reaches the stream.
TEST(StatusRecorder, KeepsWarningsAndErrors) {
  std::ostringstream status;
  std::vector<std::string> kept;
  {
    zel::StatusRecorder recorder(status);
    status << "PREPARING:DL   PROGRESS:1 OF 2\n"
           << "deck.in:3: warning: node 4 has a single connection\n"
           << "R2 1 0  \n"
           << "03:ERROR IN DATA FILE\n"
           << "deck.in:9: error: no value\n";
    kept = recorder.Lines();
  }
  status << "after\n";
  EXPECT_EQ(kept, (std::vector<std::string>{"deck.in:3: warning: node 4 has a single connection", "R2 1 0  ",
                                            "03:ERROR IN DATA FILE", "deck.in:9: error: no value"}));
  EXPECT_EQ(status.str(),
            "PREPARING:DL   PROGRESS:1 OF 2\ndeck.in:3: warning: node 4 has a single connection\nR2 1 0  \n"
            "03:ERROR IN DATA FILE\ndeck.in:9: error: no value\nafter\n");
}

// A run with more results than the pictures hold keeps those of its first
// parameter sets, says so, and collects nothing after.
TEST(PlotBook, ManyResultsAreBounded) {
  std::string deck = "V1 1 0\nR1 1 2 PAR r\nC1 2 0 100n\n$END\n$FREQ LOG 100 100k\n$PAR r LIST";
  for (int i = 0; i < 150; ++i) deck += " " + std::to_string(100 + i);
  deck += "\n$TF DL(1+0)(2+0)/DM(1+0)(1+0)\n$SENS\n$RUN\n";
  TempDir dir;
  std::stringstream info, status;
  zel::RunContext ctx(info, status);
  ctx.inputName = dir.Write("deck.in", deck);
  ctx.inputFile.open(ctx.inputName, std::ios::binary);
  ctx.output.Create(dir.File("deck.out"));
  ctx.plots.on = true;
  zel::RunAnalysis(ctx);
  EXPECT_TRUE(ctx.plots.full);
  EXPECT_LE(ctx.plots.figures, 203u);  // two per set after the transfer function's
  ASSERT_EQ(ctx.plots.notes.size(), 1u);
  EXPECT_NE(ctx.plots.notes[0].find("those from task 1.101.0 NO_NAME on are not drawn"), std::string::npos)
      << ctx.plots.notes[0];
  EXPECT_NE(info.str().find("PLOTS: TOO MANY RESULTS - THE LATER ONES ARE NOT DRAWN"), std::string::npos);
  ASSERT_NE(ctx.plots.FindFigure("t1_tf"), nullptr);
  EXPECT_EQ(ctx.plots.FindFigure("t1_tf")->series.size(), 100u);  // the sets before the limit
}

TEST(PlotSetting, ReadFromZelIni) {
  struct Case {
    const char* line;
    zel::PlotSetting expected;  // starting from kSvg
  };
  const Case cases[] = {
      {"PLOT 0", zel::PlotSetting::kOff},   {"PLOT 1", zel::PlotSetting::kSvg},
      {"PLOT png", zel::PlotSetting::kPng}, {"PLOT PNG", zel::PlotSetting::kPng},
      {"PLOT=0", zel::PlotSetting::kSvg},   // no blank: ignored
      {"PLOT bmp", zel::PlotSetting::kSvg},  // unknown: unchanged
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    zel::Config config;
    config.plot = zel::PlotSetting::kSvg;
    zel::ApplyConfigLine(config, c.line);
    EXPECT_EQ(config.plot, c.expected);
  }
  EXPECT_EQ(zel::Config{}.plot, zel::PlotSetting::kOff);
}

}  // namespace
