// The line store and the reading of input, included and data files.
//
// Every stored line is the text of one file line (its line end removed, CR LF
// and LF alike) followed by two blanks, so that the scanner always finds a
// blank after the last token. The run reads the input into the line store,
// splices the included files, cuts separated commands into one line per
// command, and collects the element, library and call lines (in that order).
#pragma once

#include <cstddef>
#include <iosfwd>
#include <list>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/messages.h"

#include "input/deck_limits.h"
#include "input/file_lookup.h"

namespace zel {

class Logs;

// One line of the line store. `origin` names the file it came from (an
// index into InputLines::files), which lets the splicer see include cycles;
// `line` is its line number in that file (1-based), which warnings and
// located errors show.
struct StoredLine {
  std::string text;
  int origin = 0;
  int line = 0;
};

// A file whose lines are in the store, and the file that included it.
struct SourceFile {
  std::string name;
  int parent = -1;    // -1 for the input file itself
  std::string shown;  // the name as the $INC line wrote it (empty: `name`), for warnings and errors
};

// The input side of the run: the line store and the lists collected from it.
struct InputLines {
  std::list<StoredLine> lineStore;             // the whole input, in file order
  std::vector<SourceFile> files;               // the input file and every included file
  std::vector<std::string> elementLines;       // lines beginning with an element letter
  std::vector<std::string> libraryStatements;  // $LIB lines
  std::vector<std::string> callLines;          // X lines (subcircuit calls)
  std::vector<std::string> expandedLines;      // element lines from subcircuit calls
  std::vector<SourcePlace> expandedPlaces;     // the library file's line each of expandedLines comes from
  std::string dataFileName = "NUL";            // the data file open or read last
  std::vector<SourcePlace> elementPlaces;      // where each of elementLines stands
  DeckLimits limits;                           // how much the deck and its files may hold
  FileLookup lookup;                           // where files the deck names are found; the run's files
  std::size_t pointsComputed = 0;              // points times parameter sets of the tasks so far
  std::size_t pointsQueued = 0;                // points of converter follow-ups queued, not yet run
  std::size_t generatedLines = 0;              // declaration lines generated for the tasks so far
  std::size_t includesSpliced = 0;             // include statements replaced so far
  std::size_t newtonEvaluations = 0;           // SCONV evaluations of the run so far
  // Where lines come from (places.h): an index of the store by text, built
  // when first asked; generated lines and the user's lines they come from;
  // the warnings already posted (each is posted once). A text may stand on
  // several lines (the same $TF in every task): the index keeps each with
  // its position in the store, and the lines of the task being run, from
  // scopeBegin up to scopeEnd, are preferred.
  std::unordered_map<std::string, std::vector<std::pair<std::size_t, SourcePlace>>> placeIndex;
  bool placeIndexBuilt = false;
  std::size_t scopeBegin = 0;
  std::size_t scopeEnd = 0;
  std::unordered_map<std::string, SourcePlace> generatedPlaces;
  std::set<std::string> warned;
};

// What a file being read may still add: lines and characters.
struct TextBudget {
  std::size_t lines = 0;
  std::size_t characters = 0;
};

// Reads every line of `in`, two blanks appended to each (CR LF and LF line
// ends alike), taking each line from `budget`. Error 3 at a line longer than
// limits.lineLength or at the first line the budget cannot take, the start of
// that line shown; error `readError` when the file cannot be read (a
// directory, an I/O error). Reading stops there: memory stays bounded. With
// the file's `name`, the located error names the file and the line.
std::vector<std::string> ReadTextLines(std::istream& in, const DeckLimits& limits, TextBudget& budget,
                                       int readError, const std::string& name = std::string());
// The same for one whole file within `limits`; a read error is error 2.
std::vector<std::string> ReadTextLines(std::istream& in, const DeckLimits& limits = DeckLimits{},
                                       const std::string& name = std::string());

// Reads the already opened input file `in`, named `inputName`, into the store
// (within lines.limits; a read error is error 1).
void ReadInputLines(InputLines& lines, std::istream& in, const std::string& inputName);

// Replaces every include statement ($INC name) by the lines of its file,
// nested includes included. Error 3 for a statement without a name, for a
// file that includes itself, directly or through others, or when the deck
// would grow beyond lines.limits; 2 when a file cannot be opened or read; 5
// when it cannot be closed.
void SpliceIncludes(InputLines& lines, Logs& logs);

// Cuts "$" lines at ";" into one line per command (error 3, the line's start
// shown, when the store would exceed limits.lines).
void ExpandSeparatedCommands(InputLines& lines, Logs& logs);

// Builds elementLines, libraryStatements and callLines from the store.
void CollectLists(InputLines& lines);

// The data file named on a statement: from position `from` of `line`, the
// first word starting with a character in "!".."~"; "NULL" when there is none.
std::string TakeDataFileName(const std::string& line, int from);

// Reads a whole data file (frequency lists, Touchstone files) with its
// "READING DATA :" and "CLOSING:" info lines, within lines.limits. Error 2
// when it cannot be opened or read (the data file name then reads "NUL"), 5
// when it cannot be closed, 3 for a file beyond the limits.
std::vector<std::string> ReadDataFile(InputLines& lines, Logs& logs, const std::string& name);

}  // namespace zel
