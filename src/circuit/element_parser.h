// The element-line parser: one element line becomes one record in the list
// of its letter (elements.h).
//
// Use: ParseLineList over a list of element lines (the input's, the library
// expansions', the generated ones), in that order. A malformed line ends the
// run with error 3 and an unknown probe type with error 17, the line shown; a
// node number above 200 with error 29 (the number and the element named), so
// that every line, generated ones included, is checked before its nodes are
// used; a line whose letter names no element is skipped.
#pragma once

#include <string>
#include <vector>

#include "base/messages.h"
#include "circuit/elements.h"
#include "input/scanner.h"

namespace zel {

// Whether the parser has a row for the (upper-case) letter; the rows are
// the letters IsElementLetter (scanner.h) accepts.
bool HasElementParser(char letter);

// Parses the scanner's current line, whose `start` stands on the element
// letter. Appends exactly one record, or none for a letter that names no
// element.
void ParseElementLine(Circuit& circuit, Scanner& scan);

// For each line: clear the error flag, load the line, put `start` on its
// first character in "A".."z", and parse it.
void ParseLineList(Circuit& circuit, Scanner& scan, const std::vector<std::string>& lines);

// ParseLineList for the user's own element lines, `places[i]` the place of
// lines[i]: a line that leaves words unread (R1 1 2 10 k) gets a warning.
void ParseUserLines(Circuit& circuit, Scanner& scan, const std::vector<std::string>& lines,
                    const std::vector<SourcePlace>& places, Logs& logs);

}  // namespace zel
