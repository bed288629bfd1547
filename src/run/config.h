// The configuration (zel.ini beside the program) and the file names of a run.
//
// zel.ini is read line by line; each line is matched against the keys IN,
// OUT, LIBPATH, SPICE, NUTMEG, MCADEXE, MCADEXT, TICK, GUI, MCADDIR, RAWDIR in
// this order, a key matching when its text occurs anywhere in the line (case
// matters); the first matching key decides how the line is read:
//   extension keys (IN OUT NUTMEG MCADEXT): from the first ".", at most 4 characters;
//   quoted keys (LIBPATH SPICE MCADEXE MCADDIR RAWDIR): from the first apostrophe,
//     trimmed, without its first and last character;
//   number keys (TICK GUI): after the first blank, trimmed, a decimal integer;
//     a TICK outside kMinTick..kMaxTick is ignored like a non-integer one;
//   PLOT: after the first blank, 0 (off, the default), 1 or SVG, PNG: the
//     pictures and the report page of --plot.
#pragma once

#include <string>

namespace zel {

// The pictures of a run: none, SVG or PNG (zel.ini PLOT, --plot).
enum class PlotSetting { kOff, kSvg, kPng };

struct Config {
  std::string inExt = ".in";       // extension of input files
  std::string outExt = ".out";     // extension of a derived output name
  std::string nutmegExt = ".nut";  // extension of the file the nutmeg viewer opens
  std::string mcadExt = ".sci";    // extension of the script Mathcad opens
  std::string libPath;             // directory tried for a library file
  std::string spice;               // the nutmeg viewer program
  std::string mcadExe;             // the Mathcad program
  std::string mcadDir = "_m";      // directory of the Mathcad data files, under the output's
  std::string rawDir = "_r";       // directory of the raw files, under the output's
  int tick = 1;                    // milliseconds; FatalError waits 5 ticks
  bool gui = true;                 // show the window (the console front end has none)
  PlotSetting plot = PlotSetting::kOff;  // pictures and report page beside the output
};

// The TICK values taken; any other keeps the setting (at most a 5 s wait).
inline constexpr int kMinTick = 0;
inline constexpr int kMaxTick = 1000;

// Applies one line of zel.ini.
void ApplyConfigLine(Config& config, const std::string& line);

// Reads the file at `path` into `config`. False when it cannot be opened
// (the defaults stay).
bool ReadConfigFile(Config& config, const std::string& path);

// The name up to, not including, its first "." ("." of leading "./" and
// "../" path components excepted); the whole name when it has none.
std::string NameUpToFirstDot(const std::string& name);

// The output name derived from an input name: NameUpToFirstDot + extension.
std::string DeriveOutputName(const std::string& inputName, const std::string& outExt);

}  // namespace zel
