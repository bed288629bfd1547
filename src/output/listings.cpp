#include "output/listings.h"

#include "circuit/constants.h"
#include "output/number_format.h"
#include "output/text_results.h"

namespace zel {

namespace {

void WriteDevice(MainOutput& out, Logs& logs, const Device& device) {
  out.WriteLine("name:" + device.name);
  out.WriteLine("int nodes:" + FormatInt(device.highestNode));
  out.WriteLine("parameters:");
  for (const LibraryPort& port : device.ports) out.WriteLine(port.name + "=" + FormatInt(port.node));
  PrintLines(out, logs, device.lines);
}

void WriteGeneratedLines(MainOutput& out, Logs& logs, const char* info, const char* heading,
                         const std::vector<std::string>& lines) {
  logs.PostInfo(info);
  out.WriteLine(heading);
  PrintLines(out, logs, lines);
  out.WriteLine(ClosingLine());
}

// "name=" and the value at `point` in E23, or "NOT DEFINED" past the list's end.
std::string ValueAt(const std::string& name, const ValueList& values, std::size_t point, bool complex) {
  if (point >= values.items.size()) return name + "=" + "NOT DEFINED";
  const ComplexItem& v = values.items[point];
  if (!complex) return name + "=" + FormatE23(v.re);
  return name + "=" + FormatE23(v.re) + " + i(" + FormatE23(v.im) + ")";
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
  for (const Library& library : libraries) {
    WriteDevice(out, logs, library.definition);
    for (const Device& copy : library.copies) WriteDevice(out, logs, copy);
  }
  out.WriteLine(ClosingLine());

  logs.PostInfo("LISTING DATA");
  out.WriteLine("****************** LIB--COMPONENTS **********************");
  PrintLines(out, logs, expandedLines);
  out.WriteLine(ClosingLine());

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

void WriteVaryingListing(MainOutput& out, Logs& logs, const Task& task) {
  if (task.varModels.empty() && task.tunings.empty()) return;
  logs.PostInfo("LISTING VARYING COMPONENTS");
  out.WriteLine("****************** VARYING COMPONENTS *********************");
  out.WriteLine("TASK:" + TaskHeading(task));
  for (std::size_t point = 0; point < task.frequencies.size(); ++point) {
    const double f = task.frequencies[point];
    out.WriteLine("FREQENCY=" + FormatE23(f) + "     " + "OMEGA=" + FormatE23(ExtendedOmega(f)));
    for (const VarModel& model : task.varModels) out.WriteLine(ValueAt(model.name, model.values, point, model.isComplex));
    for (const TrimParameter& trim : task.trims) out.WriteLine(ValueAt(trim.name, trim.values, point, false));
    for (const TunDecl& tun : task.tunings) out.WriteLine(ValueAt(tun.name, tun.values, point, false));
  }
  out.WriteLine("******************* END OF VARYING COMPONENTS *************");
}

void WriteTaskListing(MainOutput& out, Logs& logs, const Task& task) {
  logs.PostInfo("TRACING TASK");
  WriteVaryingListing(out, logs, task);
  out.WriteLine("************** TRACE_TASK [job^.CDEF_PT] ****************");
  PrintLines(out, logs, task.declarations);
  out.Checkpoint(logs);
  out.WriteLine(ClosingLine());
}

void WriteTaskTraceHeader(MainOutput& out, Logs& logs, const Task& task) {
  out.WriteLine(ResultBanner());
  out.WriteLine("TASK:" + TaskHeading(task));
  out.WriteLine("COMMANDS:");
  PrintLines(out, logs, task.commands);
  out.WriteLine("DECLARATIONS:");
  PrintLines(out, logs, task.declarations);
}

}  // namespace zel
