/*
 * Checks how a single configuration line changes the settings and how output names and directories
 * are derived from a path. The line tests are tables: each case applies its line to a fresh Config
 * and compares the result, so a line that is ignored shows up as the default value. No case
 * depends on another, and no configuration file is read.
 */
#include "run/config.h"

#include <gtest/gtest.h>

#include "output/data_file_names.h"
#include "run/process_runner.h"

namespace zel {
namespace {

TEST(Config, LinesAndTheSettingsTheyChange) {
  // An extension needs its leading dot, which counts among the four characters kept; a path needs
  // its apostrophes. Keys are also found inside values: WINDOWS contains IN, so that MCADEXE line
  // is taken as an IN line, and as its value is no extension, .in stays.
  const struct {
    const char* line;
    const char* what;
    // Lambdas without captures convert to this plain function pointer, so each row can name the
    // setting it checks.
    std::string (*get)(const Config&);
    const char* value;
  } cases[] = {
      {"OUT=.lst", "OUT", [](const Config& c) { return c.outExt; }, ".lst"},
      {"OUT=.list", "OUT cut to four characters", [](const Config& c) { return c.outExt; }, ".lis"},
      {"IN=.cir", "IN", [](const Config& c) { return c.inExt; }, ".cir"},
      {"OUT=lst", "no dot: unchanged", [](const Config& c) { return c.outExt; }, ".out"},
      {"NUTMEG=.raw", "NUTMEG", [](const Config& c) { return c.nutmegExt; }, ".raw"},
      {"MCADEXT=.xmcd", "MCADEXT", [](const Config& c) { return c.mcadExt; }, ".xmc"},
      {"LIBPATH='D:\\lib'", "quoted", [](const Config& c) { return c.libPath; }, "D:\\lib"},
      {"LIBPATH = ' /opt/lib '  ", "trimmed at both ends of the quoted text",
       [](const Config& c) { return c.libPath; }, " /opt/lib "},
      {"LIBPATH=/opt/lib", "no apostrophe: ignored", [](const Config& c) { return c.libPath; }, ""},
      {"SPICE='/usr/bin/ngnutmeg'", "SPICE", [](const Config& c) { return c.spice; }, "/usr/bin/ngnutmeg"},
      {"MCADEXE='/opt/WINDOWS/mcad'", "a key hidden in a path: an IN line",
       [](const Config& c) { return c.inExt; }, ".in"},
      {"MCADDIR='m'", "MCADDIR", [](const Config& c) { return c.mcadDir; }, "m"},
      {"RAWDIR='raw files'", "RAWDIR", [](const Config& c) { return c.rawDir; }, "raw files"},
      {"SPICE='/opt/bin/spice.exe'", "the path holds no earlier key", [](const Config& c) { return c.spice; },
       "/opt/bin/spice.exe"},
      {"# a remark", "no key", [](const Config& c) { return c.outExt; }, ".out"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Config config;
    ApplyConfigLine(config, c.line);
    EXPECT_EQ(c.get(config), c.value);
  }
}

TEST(Config, NumberKeys) {
  // Both settings are compared in every row, so a TICK line that disturbed the other one would
  // fail too. The defaults are 1 and true. A tick is 5 ms, since 1000 of them make 5 s.
  const struct {
    const char* line;
    int tick;
    bool gui;
  } cases[] = {
      {"TICK 50", 50, true},
      {"GUI 0", 1, false},
      {"GUI=0", 1, true},        // no blank: ignored
      {"GUI 2", 1, true},        // any value but 0 is on
      {"TICK fast", 1, true},    // not an integer: the default stays
      {"TICK 5.5", 1, true},
      {"TICK   20  ", 20, true},
      {"TICK 0", 0, true},             // no wait after a fatal error
      {"TICK 1000", 1000, true},       // the longest: a 5 s wait
      {"TICK 1001", 1, true},          // out of range: the default stays
      {"TICK 2147483647", 1, true},    // would wait 124 days
      {"TICK -5", 1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    Config config;
    ApplyConfigLine(config, c.line);
    EXPECT_EQ(config.tick, c.tick);
    EXPECT_EQ(config.gui, c.gui);
  }
}

TEST(Config, OutputNames) {
  // Everything from the first dot is replaced, so filter.in.bak loses both endings, and a name
  // without a dot just gets the extension added.
  const struct {
    const char* input;
    const char* output;
  } cases[] = {
      {"/w/filter.cir", "/w/filter.out"},
      {"/w.old/filter.cir", "/w.out"},  // the first "." anywhere in the path
      {"filter", "filter.out"},
      {"filter.in.bak", "filter.out"},
      {"./filter.in", "./filter.out"},  // leading ./ and ../ are no extension
      {"../decks/filter.in", "../decks/filter.out"},
      {"my deck.in", "my deck.out"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(DeriveOutputName(c.input, ".out"), c.output);
  }
  EXPECT_EQ(DeriveOutputName("a.in", ".lst"), "a.lst");
  // The slash stays at the end, so a file name can be appended directly; with the empty result for
  // a bare name, the same appending gives a path in the current directory.
  EXPECT_EQ(DirectoryPart("/w/filter.nut"), "/w/");
  EXPECT_EQ(DirectoryPart("filter.nut"), "");
}

}  // namespace
}  // namespace zel
