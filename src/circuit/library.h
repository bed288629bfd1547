// Library subcircuits: the library files named by $LIB statements and the
// expansion of X call lines into element lines.
//
// A library file holds one subcircuit:
//   # NAME PORT1 PORT2 ...     header: the name, then the port names
//   R1 PORT1 1 10k             element and call lines; a node field is a
//   X2 1 PORT2 OTHER           number (an internal node, 0 is ground) or a
//   ...                        port name
//   ##                         end line: everything after it is ignored
// Other lines (comments) stay in the definition and produce nothing.
//
// Expansion works on text: a call "X1 3 4 0 NAME" copies the definition's
// lines, adds HighestNode to every internal node above 0, puts the call's node
// numbers in place of the port names and appends ".X1" to every element name.
// The element lines go to ExpandedLines, which the element parser reads
// afterwards; nested call lines are expanded the same way, so their elements
// carry both instance names (R1.X2.X1).
//
// Use, once per run after the circuit's own lines are parsed and HighestNode
// covers the call lines: LoadLibraries, ParseDefinitions, ExpandCalls.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/messages.h"
#include "input/deck_limits.h"
#include "input/file_lookup.h"

namespace zel {

class Logs;

// A port of a subcircuit; `node` is set by a call.
struct LibraryPort {
  std::string name;      // at most 32 characters
  std::int32_t node = 0;
};

// A subcircuit definition or one placed copy of it.
struct Device {
  std::string name;                 // subcircuit name, or the copy's instance name
  std::uint32_t highestNode = 0;    // highest internal node number of the definition
  std::vector<std::string> lines;   // the definition's lines, or the copy's rewritten lines
  std::vector<LibraryPort> ports;   // the port names, with a copy's node numbers
};

// One library file: its definition and the copies made of it, in order of expansion.
struct Library {
  std::string file;  // the file name as its library statement wrote it (for warnings and errors)
  Device definition;
  std::vector<Device> copies;
};

using LibraryList = std::vector<Library>;

// The file name on a library statement: the rest of the line after the word
// that holds the "$", blanks trimmed, at most 250 characters; "NUL" when
// there is none.
std::string LibraryFileName(const std::string& statement);

// Reads the file of every library statement into a new library at the end
// of `libraries` ("OPENING:", "CLOSING FILE:" on the info log). A relative
// name not found in the working directory is looked up beside the deck
// (input/file_lookup.h); a file that cannot be opened so is tried as
// `libPath` + "/" + name; error 2 when that fails too or `libPath` is
// empty, error 5 when a file cannot be closed. All library files together
// hold at most limits.lines lines and limits.characters characters (error 3
// beyond, the start of the line shown). Each library is named "NUL" and
// five blanks until its header is read. Every file read is noted in
// lookup.files (error 4 when the run writes it).
void LoadLibraries(LibraryList& libraries, const std::vector<std::string>& statements, const std::string& libPath,
                   Logs& logs, const DeckLimits& limits = DeckLimits{}, const FileLookup& lookup = FileLookup{});

// Reads every definition's header lines (name and ports) and its highest
// internal node.
void ParseDefinitions(LibraryList& libraries);

// Expands every call line, in order, into element lines appended to
// `expanded`; `highestNode` is raised by the internal nodes of every copy.
// Error 7 for a call of an unknown subcircuit or of a subcircuit that is
// already being expanded (a subcircuit calling itself, directly or through
// others), or a call nested inside 1000 others; error 8 for a call without a node number for every port, a
// definition line naming no port, or a nested call line without node
// fields; the offending line is shown. Error 3, the call shown, when the
// copies would hold more lines or characters in all than `limits` allows a
// deck (subcircuits that call others several times multiply their lines
// with every level).
// With `places`, each expanded line's place is appended to it: the library
// file's line it was copied from.
void ExpandCalls(LibraryList& libraries, const std::vector<std::string>& callLines, int& highestNode,
                 std::vector<std::string>& expanded, const DeckLimits& limits = DeckLimits{},
                 std::vector<SourcePlace>* places = nullptr);

}  // namespace zel
