// Listings and traces in the main output: what the run made of its input.
//
// With $TRACE on, the first task of the list is preceded by the library trace
// (files, calls, definitions with their copies, expanded components), the
// generated element lines of the expansions and of the S-parameter blocks,
// and the blocks' matrices; every task then gets its task
// listing (the values of its varying components at every point, its
// declarations) and its trace header (commands and declarations).
//
// Lists go through PrintLines: with the output on the null device ("NUL")
// each list is replaced by "WARRNING:RESULTS=NUL" on the info log. Banners,
// the matrices and the varying listing are written like any other output.
#pragma once

#include <string>

#include "base/main_output.h"
#include "base/messages.h"
#include "circuit/library.h"
#include "circuit/mat_block.h"
#include "tasks/task.h"

namespace zel {

// Writes every line of `lines` unchanged, one output line each; on the null
// device posts "WARRNING:RESULTS=NUL" instead.
template <typename Lines>
void PrintLines(MainOutput& out, Logs& logs, const Lines& lines) {
  if (out.IsNullDevice()) {
    logs.PostInfo("WARRNING:RESULTS=NUL");
    return;
  }
  for (const std::string& line : lines) out.WriteLine(line);
}

// The line of 57 stars that closes most sections.
std::string ClosingLine();

// "TRACE_LIB": the library statements, the call lines, every definition
// followed by its copies (name, internal nodes, ports, lines) and the
// expanded element lines.
void WriteLibraryTrace(MainOutput& out, Logs& logs, const std::vector<std::string>& libraryStatements,
                       const std::vector<std::string>& callLines, const LibraryList& libraries,
                       const std::vector<std::string>& expandedLines);

// "EXTENDED_COMP": the generated lines of the first expansion pass.
void WriteFirstPassLines(MainOutput& out, Logs& logs, const std::vector<std::string>& lines);

// "EXPANDED_COMP": the generated lines of the second expansion pass.
void WriteSecondPassLines(MainOutput& out, Logs& logs, const std::vector<std::string>& lines);

// "MAT-COMPONENTS": the G element lines generated for the B elements.
void WriteBlockElementLines(MainOutput& out, Logs& logs, const std::vector<std::string>& lines);

// "MATRIXES": for every S-parameter block in order, its type, format and
// reference resistance and its matrices as read, in complex form, as
// admittances and at the points of the most recent interpolation (a YRI
// block: the admittances and the interpolated points only). Written
// directly, on the null device too.
void WriteMatrices(MainOutput& out, Logs& logs, const MatBlockList& blocks);

// "VARYING COMPONENTS": per frequency point, the value of every VAR model,
// TRIM list and TUN declaration of the task ("NOT DEFINED" once a list has
// run out). Written only when the task has VAR models or TUN declarations.
void WriteVaryingListing(MainOutput& out, Logs& logs, const Task& task);

// "TRACING TASK": the varying listing, the task's declarations, a checkpoint.
void WriteTaskListing(MainOutput& out, Logs& logs, const Task& task);

// The banner, "TASK:" with the task heading, then its commands and declarations.
void WriteTaskTraceHeader(MainOutput& out, Logs& logs, const Task& task);

}  // namespace zel
