/*
 * Writes the listing sections of the main output: library expansion, generated component lines,
 * matrix blocks and the varying values and declarations of a task. Each public writer sends its
 * text to MainOutput in call order, and all but the task trace header also post a short progress
 * message to Logs. Stored statement lines go through PrintLines, while computed values are
 * formatted here, line by line. The writers take their data by const reference and keep no state
 * between calls, so the order of the sections is set by the caller.
 */
#include "output/listings.h"

#include "circuit/constants.h"
#include "output/number_format.h"
#include "output/text_results.h"

namespace zel {

namespace {

// Prints one device, either a library's definition or one of its expanded copies, in the same
// layout: name, highest internal node, one port=node line per port, then the body lines.
void WriteDevice(MainOutput& out, Logs& logs, const Device& device) {
  out.WriteLine("name:" + device.name);
  out.WriteLine("int nodes:" + FormatInt(device.highestNode));
  out.WriteLine("parameters:");
  for (const LibraryPort& port : device.ports) out.WriteLine(port.name + "=" + FormatInt(port.node));
  PrintLines(out, logs, device.lines);
}

// Common frame of the three component listings, which differ only in their message and heading.
// Heading and closing line are written even when the list is empty, so an empty section still
// shows up in the output.
void WriteGeneratedLines(MainOutput& out, Logs& logs, const char* info, const char* heading,
                         const std::vector<std::string>& lines) {
  logs.PostInfo(info);
  out.WriteLine(heading);
  PrintLines(out, logs, lines);
  out.WriteLine(ClosingLine());
}

// "name=" and the value at `point` in E23, or "NOT DEFINED" past the list's end.
std::string ValueAt(const std::string& name, const ValueList& values, std::size_t point, bool complex) {
  // The index is zero-based: with three items, point 2 prints the third and point 3 gives NOT
  // DEFINED. An empty list is therefore NOT DEFINED at every point, and the check must stay ahead
  // of the element access below.
  if (point >= values.items.size()) return name + "=" + "NOT DEFINED";
  const ComplexItem& v = values.items[point];
  if (!complex) return name + "=" + FormatE23(v.re);
  return name + "=" + FormatE23(v.re) + " + i(" + FormatE23(v.im) + ")";
}

// The 51 stars that open and close each block of the matrix listing.
const char* const kBlockStars = "***************************************************";

// An index of a matrix entry, right-aligned in 2 characters.
std::string RightAligned2(int value) {
  std::string text = FormatInt(value);
  // The size test also keeps the unsigned subtraction from wrapping round. 7 becomes " 7" and 12
  // is unchanged; 123 keeps its three characters and widens the entry.
  if (text.size() < 2) text.insert(0, 2 - text.size(), ' ');
  return text;
}

// Per matrix: "Freq = " and its frequency, then every entry, row by row,
// as "M[ i, j] = (re) + j*( im) ".
void WriteMatrixList(MainOutput& out, const std::string& label, const MatrixSeries& points) {
  for (const ComplexMatrix& m : points) {
    out.WriteLine("Freq = " + FormatE16(m.frequency));
    // Row and column numbers start at 1, both for At and in the printed indices.
    for (int i = 1; i <= m.rows; ++i) {
      for (int j = 1; j <= m.columns; ++j) {
        const ComplexEntry& e = m.At(i, j);
        out.WriteLine(label + "[" + RightAligned2(i) + "," + RightAligned2(j) + "] = (" + FormatE16(e.re) +
                      ") + j*( " + FormatE16(e.im) + ") ");
      }
    }
  }
}

// Turns a format code into its two-letter name; a code outside the three cases is printed as its
// number.
std::string FormatName(int format) {
  switch (format) {
    case kFormatDb: return "DB";
    case kFormatMa: return "MA";
    case kFormatRi: return "RI";
    default: return FormatInt(format);  // rejected when the file was read
  }
}

// Lists the same block at four successive stages, from the raw points through the converted and Y
// points to the task points, so a wrong value can be traced to the step where it first appears.
void WriteTouchstoneBlock(MainOutput& out, const MatRecType& block) {
  const std::string& m = block.name;
  out.WriteLine(kBlockStars);
  out.WriteLine(m + " TYPE=S" + FormatInt(block.ports) + "P");
  out.WriteLine(m + " FORMAT=" + FormatName(block.format));
  out.WriteLine(m + " Rref=" + FormatE10(block.reference));
  out.WriteLine("****************** SnP-MATRIX *********************");
  WriteMatrixList(out, m, block.rawPoints);
  out.WriteLine("****************** S-MATRIX ***********************");
  WriteMatrixList(out, m, block.convertedPoints);
  out.WriteLine("****************** Y-MATRIX ***********************");
  WriteMatrixList(out, m, block.yPoints);
  out.WriteLine("****************** Y-MATRIX interpolated **********");
  WriteMatrixList(out, m, block.taskPoints);
  out.WriteLine(kBlockStars);
}

// The shorter form for blocks with a port count of 0: only the Y points and the task points are
// listed, with no type, format or reference lines.
void WriteYriBlock(MainOutput& out, const MatRecType& block) {
  out.WriteLine(kBlockStars);
  out.WriteLine("****************** Y-MATRIX ***********************");
  WriteMatrixList(out, block.name, block.yPoints);
  out.WriteLine("****************** Y-MATRIX interpolated **********");
  WriteMatrixList(out, block.name, block.taskPoints);
  out.WriteLine(kBlockStars);
}

}  // namespace

std::string ClosingLine() { return "*********************************************************"; }

void WriteLibraryTrace(MainOutput& out, Logs& logs, const std::vector<std::string>& libraryStatements,
                       const std::vector<std::string>& callLines, const LibraryList& libraries,
                       const std::vector<std::string>& expandedLines) {
  out.WriteLine("*********************** TRACE_LIB *********************");

  logs.PostInfo("LISTING LIB FILES");
  out.WriteLine("******************** LIB--FILES *************************");
  PrintLines(out, logs, libraryStatements);
  out.WriteLine(ClosingLine());

  logs.PostInfo("LISTING LIB CALLS");
  out.WriteLine("******************** LIB--CALLS *************************");
  PrintLines(out, logs, callLines);

  logs.PostInfo("LISTING LIB-DEF");
  out.WriteLine("******************* LIB--DEFINITIONS ********************");
  // Each library gives its definition first and then its copies, so the node numbers of a copy can
  // be compared with the definition just above them.
  for (const Library& library : libraries) {
    WriteDevice(out, logs, library.definition);
    for (const Device& copy : library.copies) WriteDevice(out, logs, copy);
  }
  out.WriteLine(ClosingLine());

  logs.PostInfo("LISTING DATA");
  out.WriteLine("****************** LIB--COMPONENTS **********************");
  PrintLines(out, logs, expandedLines);
  out.WriteLine(ClosingLine());

  // The second closing line in a row ends the whole trace opened by the TRACE_LIB heading; the one
  // before it ends only the components section.
  out.WriteLine(ClosingLine());
}

void WriteFirstPassLines(MainOutput& out, Logs& logs, const std::vector<std::string>& lines) {
  WriteGeneratedLines(out, logs, "LISTING EXTENDED COMP", "****************** EXTENDED_COMP ************************",
                      lines);
}

void WriteSecondPassLines(MainOutput& out, Logs& logs, const std::vector<std::string>& lines) {
  WriteGeneratedLines(out, logs, "LISTING EXPANDED COMP", "****************** EXPANDED_COMP ************************",
                      lines);
}

void WriteBlockElementLines(MainOutput& out, Logs& logs, const std::vector<std::string>& lines) {
  WriteGeneratedLines(out, logs, "LISTING MAT COMP", "****************** MAT-COMPONENTS ***********************",
                      lines);
}

void WriteMatrices(MainOutput& out, Logs& logs, const MatBlockList& blocks) {
  logs.PostInfo("LISTING MATRIX");
  out.WriteLine(ClosingLine());
  out.WriteLine("********************** MATRIXES *************************");
  out.WriteLine(ClosingLine());
  for (const MatRecType& block : blocks) {
    // The port count selects the layout: 1 to 9 gives the full listing, 0 the Y-only one. A
    // negative count or one of 10 and above gets just the error line, and the loop goes on with
    // the next block.
    if (block.ports >= 1 && block.ports <= 9) {
      WriteTouchstoneBlock(out, block);
    } else if (block.ports == 0) {
      WriteYriBlock(out, block);
    } else {
      out.WriteLine("!!! ---- UNKNOWN_MAT_ERROR ------ !!!");
    }
  }
  out.WriteLine(ClosingLine());
  out.WriteLine("******************** END OF MATRIXES ********************");
  out.WriteLine(ClosingLine());
}

void WriteVaryingListing(MainOutput& out, Logs& logs, const Task& task) {
  // Trims are not tested here: a task that has trims but neither models nor tunings gets no
  // listing at all, not even the heading.
  if (task.varModels.empty() && task.tunings.empty()) return;
  logs.PostInfo("LISTING VARYING COMPONENTS");
  out.WriteLine("****************** VARYING COMPONENTS *********************");
  out.WriteLine("TASK:" + TaskHeading(task));
  // The task's frequencies drive the loop, and the same index is used in every value list. A list
  // shorter than the sweep prints NOT DEFINED for the remaining points instead of ending the
  // listing.
  for (std::size_t point = 0; point < task.frequencies.size(); ++point) {
    const double f = task.frequencies[point];
    out.WriteLine("FREQENCY=" + FormatE23(f) + "     " + "OMEGA=" + FormatE23(ExtendedOmega(f)));
    for (const VarModel& model : task.varModels) out.WriteLine(ValueAt(model.name, model.values, point, model.isComplex));
    // Trims and tunings are printed as real values; only a model can have an imaginary part.
    for (const TrimParameter& trim : task.trims) out.WriteLine(ValueAt(trim.name, trim.values, point, false));
    for (const TunDecl& tun : task.tunings) out.WriteLine(ValueAt(tun.name, tun.values, point, false));
  }
  out.WriteLine("******************* END OF VARYING COMPONENTS *************");
}

void WriteTaskListing(MainOutput& out, Logs& logs, const Task& task) {
  logs.PostInfo("TRACING TASK");
  // May write nothing, whereas the declarations below are listed for every task.
  WriteVaryingListing(out, logs, task);
  out.WriteLine("************** TRACE_TASK [job^.CDEF_PT] ****************");
  PrintLines(out, logs, task.declarations);
  out.Checkpoint(logs);
  out.WriteLine(ClosingLine());
}

// Opens a task's trace with the result banner, the task heading, its commands and its
// declarations. No closing line is written, so whatever the caller writes next follows directly.
void WriteTaskTraceHeader(MainOutput& out, Logs& logs, const Task& task) {
  out.WriteLine(ResultBanner());
  out.WriteLine("TASK:" + TaskHeading(task));
  out.WriteLine("COMMANDS:");
  PrintLines(out, logs, task.commands);
  out.WriteLine("DECLARATIONS:");
  PrintLines(out, logs, task.declarations);
}

}  // namespace zel
