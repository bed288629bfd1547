// Warnings about what the reading rules leave unread or read otherwise than
// a user coming from other tools expects.
//
// The rules themselves stay as they are: a warning only adds a line to the
// status log (`deck.in:7: warning: ...`); the numbers computed are the same.
#pragma once

#include "base/messages.h"
#include "input/line_store.h"

namespace zel {

// Warns, over the stored lines of the deck and its included files, of
// literals whose characters after the scale letter look like another
// notation (1meg, 4k7, 1u5), and of circuit-section lines that no collector
// takes: unknown element letters (Q1, D1, M1, ...) and "$" statements
// before the end statement.
void WarnReadingRules(InputLines& lines, Logs& logs);

// Warns of the literals of one line (of the deck or a data file) at `place`
// whose characters after the scale letter look like another notation.
void WarnLiterals(InputLines& lines, Logs& logs, const std::string& text, const SourcePlace& place);

}  // namespace zel
