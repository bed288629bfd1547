// Warnings about the task statements: words the statement table skips or
// takes by their first letters only, numbers a list or a command leaves
// unread, counts written as fractions, a converter option without a
// converter. Each is one status-log line at the statement's place; what the
// run computes stays the same.
#pragma once

#include "base/messages.h"
#include "input/line_store.h"

namespace zel {

// Checks every "$" line after the end statement.
void WarnTaskStatements(InputLines& lines, Logs& logs);

}  // namespace zel
