// Where the lines of a run come from, for warnings and located errors.
//
// A warning or a located error names the file as the user named it and the
// line: `deck.in:12: warning: ...`. Stored lines carry their place; the
// lines that later steps work on are copies of stored texts (element lines,
// task statements), found again by their text, or generated lines, which
// are registered with the user's line they come from (a transmission line's
// models, a converter's follow-up commands).
#pragma once

#include <string>

#include "base/messages.h"
#include "input/line_store.h"

namespace zel {

// The place of a stored line.
SourcePlace PlaceOf(const InputLines& lines, const StoredLine& line);

// The place of a line of the run by its text (trailing blanks aside): the
// stored line with that text among the lines of the scope (the task being
// run), else the first stored line with that text, else the user's line a generated line
// was registered with; no file when neither is known.
SourcePlace FindPlace(InputLines& lines, const std::string& text);

// The stored lines from position `begin` up to `end` (0-based, in store
// order) are the scope FindPlace prefers: the lines of the task being run.
void SetPlaceScope(InputLines& lines, std::size_t begin, std::size_t end);

// Records that the line `text` was generated from the user's line at `place`
// (the first registration of a text holds).
void RegisterGenerated(InputLines& lines, const std::string& text, const SourcePlace& place);

// Posts the warning `text` at `place` once: a task copied for probes or
// run again for another parameter set does not repeat it.
void WarnOnce(InputLines& lines, Logs& logs, const SourcePlace& place, const std::string& text);

// The same at the place of the line `lineText`.
void WarnAtLine(InputLines& lines, Logs& logs, const std::string& lineText, const std::string& text);

// A line as a message quotes it: without its leading and trailing blanks.
std::string TrimmedLine(const std::string& text);

// Why a file cannot be opened, in the system's words: "no such file",
// "it is a directory", "permission denied", ...
std::string FileOpenReason(const std::string& name);

// Why a file cannot be created: its folder is missing, it is a directory,
// permission denied.
std::string FileCreateReason(const std::string& name);

// The located error line of a fatal error, "PLACE: error: REASON", before
// the offending line and the numbered message: at the place the error
// names, else at the place of its line among the run's lines (the input
// file `inputName` when the line is not found). Nothing for an error raised
// without a line, a place or a reason.
void PostLocatedError(InputLines& lines, const std::string& inputName, Logs& logs, const FatalErrorException& error);

}  // namespace zel
