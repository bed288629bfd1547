/*
 * Writes result tables as rows of bare numbers into numbered data files and describes each file in
 * a running index; element values go into value files with an index of their own. The free writers
 * at the end build an McadEntry from a task or a converter state, and McadFiles::Write turns it
 * into a data file and an index entry, deriving the row ranges on the way. McadFiles holds the
 * state of the run: the sequence numbers, the flags that choose between creating and appending to
 * an index, and the task and parameter set of the last value file. Reset clears all of that, so it
 * comes before the first table of a run.
 */
#include "output/mathcad_files.h"

#include <type_traits>
#include <utility>

#include "base/messages.h"
#include "base/number_format.h"
#include "base/run_files.h"
#include "circuit/element_walk.h"
#include "input/places.h"
#include "output/converter_results.h"
#include "output/data_file_names.h"
#include "output/text_file.h"
#include "output/text_results.h"
#include "tasks/par_lists.h"

namespace zel {

namespace {

// "DATA: [a..b,1..c]" and the column names in brackets, "|label" when given.
std::string DataLine(std::size_t first, std::size_t last, const McadTable& table) {
  // Row numbers start at 1, include both ends and count through the whole data file: a second
  // block of 25 rows and 2 columns reads [26..50,1..2].
  std::string line = "DATA: [" + FormatInt(static_cast<long long>(first)) + ".." +
                     FormatInt(static_cast<long long>(last)) + ",1.." +
                     FormatInt(static_cast<long long>(table.columns.size())) + "][";
  for (std::size_t i = 0; i < table.columns.size(); ++i) line += (i > 0 ? "," : "") + table.columns[i];
  line += "]";
  if (!table.label.empty()) line += "|" + table.label;
  return line;
}

void WriteRows(TextFile& data, const McadTable& table) {
  // The values are one flat list, cut into rows by the column count. The loop takes whole rows
  // only, so a partial row at the end is dropped, just as the integer division in RowCount leaves
  // it out; file and DATA line therefore agree.
  const std::size_t width = table.columns.size();
  std::string row;
  for (std::size_t i = 0; i + width <= table.values.size(); i += width) {
    row.clear();
    for (std::size_t c = 0; c < width; ++c) {
      if (c > 0) row += "  ";
      AppendE(row, table.values[i + c], 14);  // E23
    }
    data.WriteLine(row);
  }
}

void WriteParameters(TextFile& index, const std::optional<std::vector<std::string>>& parameters) {
  // Without a list the heading is left out too, whereas a list that is present but empty still
  // writes it.
  if (!parameters) return;
  index.WriteLine("PARAMETERS:");
  for (const std::string& line : *parameters) index.WriteLine(line);
}

// One row f, re, im per point; a missing value counts as 0.
template <typename Value>
McadTable PointTable(std::vector<std::string> columns, const std::vector<double>& points,
                     const std::vector<Value>& values) {
  McadTable table{std::move(columns), {}, {}};
  table.values.reserve(points.size() * 3);
  for (std::size_t i = 0; i < points.size(); ++i) {
    // The points decide the number of rows: 25 points with 20 values still give 25 rows, and
    // values beyond the last point are ignored.
    const Value v = i < values.size() ? values[i] : Value{};
    // The choice is made at compile time, because a pair is read through its two members and the
    // other value type through ExtendedRe and ExtendedIm; with an ordinary if, both branches would
    // have to compile for both types.
    if constexpr (std::is_same_v<Value, ValuePair>) {
      table.AddRow({points[i], v.first, v.second});
    } else {
      table.AddRow({points[i], ExtendedRe(v), ExtendedIm(v)});
    }
  }
  return table;
}

// A table of a task: task line, file part, parameter block, end line.
McadEntry TaskEntry(const char* openingLine, const Task& task, const Circuit& circuit, std::string dataName,
                    McadTable table) {
  // fullName and endLine keep their defaults, so the index shows the file part only and the entry
  // closes with EOF.
  McadEntry entry;
  entry.openingLine = openingLine;
  entry.taskHeading = TaskHeading(task);
  entry.dataName = std::move(dataName);
  entry.tables.push_back(std::move(table));
  entry.parameters = McadParameters(task, circuit);
  return entry;
}

// A converter table: the full name, no task line, no parameter block.
McadEntry ConverterEntry(const char* openingLine, std::string dataName, bool endLine) {
  // taskHeading and parameters stay unset, which is what makes Write skip their lines. The caller
  // still has to add the tables.
  McadEntry entry;
  entry.openingLine = openingLine;
  entry.fullName = true;
  entry.dataName = std::move(dataName);
  entry.endLine = endLine;
  return entry;
}

// f and the two solved values per point, as the text results show them.
McadEntry SolvedValuesEntry(const char* openingLine, const char* dataName, const Task& task,
                            const std::string& firstName, bool firstReciprocal, const ConverterState& conv,
                            const std::vector<ValuePair>& results) {
  // The first column's name and reciprocal flag come from the caller, since RCONV puts conv.x
  // there and SCONV the trim parameter; the second solved value is conv.y for both.
  McadEntry entry = ConverterEntry(openingLine, dataName, true);
  McadTable table{{"F", firstName, conv.y.name}, {}, {}};
  table.values.reserve(task.frequencies.size() * 3);
  for (std::size_t i = 0; i < task.frequencies.size(); ++i) {
    const ValuePair v = i < results.size() ? results[i] : ValuePair{};
    table.AddRow({task.frequencies[i], ShownSolvedValue(v.first, firstReciprocal),
                  ShownSolvedValue(v.second, conv.y.reciprocal)});
  }
  entry.tables.push_back(std::move(table));
  return entry;
}

// One block of rows f, -Im(S)/Im(D) per element of the text blocks.
McadEntry ConverterSensEntry(const char* openingLine, const Task& task, const ConverterState& conv,
                             const std::vector<ValuePair>& divisor) {
  McadEntry entry = ConverterEntry(openingLine, "SENS(" + conv.sensHeading + ")", false);
  const std::vector<double>& points = task.frequencies;
  // All elements share one data file, one table each, and the label on the DATA line is what tells
  // their rows apart. With 25 points the third element has rows 51..75.
  for (const SensBlock& block : conv.sensBlocks) {
    McadTable table{{"F", "S(" + conv.sensHeading + ")"}, {}, block.name};
    table.values.reserve(points.size() * 2);
    for (std::size_t i = 0; i < points.size(); ++i) {
      const ValuePair s = i < block.values.size() ? block.values[i] : ValuePair{};
      // The same divisor list serves every block and is read at the same point index as the
      // sensitivity.
      const ValuePair d = i < divisor.size() ? divisor[i] : ValuePair{};
      table.AddRow({points[i], ConverterSensValue(s, d)});
    }
    entry.tables.push_back(std::move(table));
  }
  return entry;
}

}  // namespace

// Assigning a fresh object restores the member initialisers, including both sequence numbers and
// both index flags. It has to stand before the other assignments, which it would otherwise wipe
// out.
void McadFiles::Reset(const std::string& outputName, const std::string& dir, RunFiles* files) {
  *this = McadFiles{};
  outputName_ = outputName;
  dir_ = dir;
  files_ = files;
}

// For a file being created. Later additions to an index go through AppendedName instead, so that
// they reach the file already staged for this name.
std::string McadFiles::CreatedName(const std::string& name, Logs& logs) {
  return files_ == nullptr ? name : files_->Stage(name, logs);
}

std::string McadFiles::AppendedName(const std::string& name) const {
  return files_ == nullptr ? name : files_->StagedName(name);
}

void McadFiles::Write(const McadEntry& entry, Logs& logs) {
  // The names: the index, and the next data file.
  indexName_ = DataFileName(outputName_, dir_, "m0");
  // The number is used up here, before anything is opened, so a failed attempt does not give it
  // back.
  dataName_ = DataFileName(outputName_, dir_, "m" + FormatInt(mathcadSeq_++));
  logs.PostInfo(entry.openingLine + dataName_);

  // Open: the directory, the data file, the index (created once per run).
  TextFile data, index;
  // Evaluation stops at the first failure: the data file is not tried without its directory, and
  // the index is not touched unless the data file is open.
  bool opened = EnsureDirectory(DataDirectory(outputName_, dir_)) && data.Create(CreatedName(dataName_, logs), dataName_);
  if (opened) {
    // The first table of the run creates the index and later ones add to it. The flag is set only
    // after a successful opening, because appending relies on an index created in this run.
    opened = mathcadIndexOpened_ ? index.Append(AppendedName(indexName_), indexName_)
                                 : index.Create(CreatedName(indexName_, logs), indexName_);
    if (opened) mathcadIndexOpened_ = true;
  }
  if (!opened) FatalErrorAtPlace(4, SourcePlace{dataName_, 0}, "cannot create the data file: " + FileCreateReason(dataName_));

  // The entry and the rows.
  if (entry.taskHeading) index.WriteLine("TASK:" + *entry.taskHeading);
  index.WriteLine("FILE: " + (entry.fullName ? dataName_ : FilePart(dataName_)));
  index.WriteLine("DATANAME: " + entry.dataName);
  std::size_t row = 0;
  for (const McadTable& table : entry.tables) {
    // The range continues from the tables before it: after 25 rows, a table of 25 more gets first
    // = 26 and row = 50. Rows and DATA line are written in the same pass, which keeps both files
    // in the same block order.
    const std::size_t first = row + 1;
    row += table.RowCount();
    WriteRows(data, table);
    index.WriteLine(DataLine(first, row, table));
  }
  WriteParameters(index, entry.parameters);
  if (entry.endLine) index.WriteLine("EOF");

  // Close; the data channel rests on the null device until the next table.
  logs.PostInfo("CLOSING:" + dataName_);
  data.Close();
  index.Close();
  dataName_ = "NUL";
}

// A change in either number is enough. Only the last pair is remembered, so after set 1 and set 2
// of a task, a return to set 1 is due again.
bool McadFiles::ValuesDue(const Task& task) const {
  return task.number != lastValueTask_ || task.parSetNumber != lastValueParSet_;
}

void McadFiles::WriteValues(const Task& task, const std::vector<std::string>& valueLines,
                            const std::optional<std::vector<std::string>>& parameters, Logs& logs) {
  // The pair is recorded here and not in ValuesDue, so asking changes nothing.
  lastValueTask_ = task.number;
  lastValueParSet_ = task.parSetNumber;
  valueIndexName_ = DataFileName(outputName_, dir_, "v0");
  valueName_ = DataFileName(outputName_, dir_, "v" + FormatInt(valueSeq_++));
  logs.PostInfo("OPENING MCAD VAL FILE:" + valueName_);

  // The directory is not created here.
  TextFile values, index;
  bool opened = values.Create(CreatedName(valueName_, logs), valueName_);
  if (opened) {
    // The value index has a flag of its own, because the first value file must create "v0" even
    // when tables have already created "m0".
    opened = valueIndexOpened_ ? index.Append(AppendedName(valueIndexName_), valueIndexName_)
                               : index.Create(CreatedName(valueIndexName_, logs), valueIndexName_);
    if (opened) valueIndexOpened_ = true;
  }
  if (!opened)
    FatalErrorAtPlace(4, SourcePlace{valueName_, 0}, "cannot create the value file: " + FileCreateReason(valueName_));

  // This entry has no DATA line, since a value file holds assignments and not numbered rows.
  index.WriteLine("TASK:" + TaskHeading(task));
  index.WriteLine("FILE: " + FilePart(valueName_));
  WriteParameters(index, parameters);
  index.WriteLine("EOF");
  for (const std::string& line : valueLines) values.WriteLine(line);

  logs.PostInfo("CLOSING:" + valueName_);
  values.Close();
  index.Close();
  valueName_ = "NUL";
}

std::optional<std::vector<std::string>> McadParameters(const Task& task, const Circuit& circuit) {
  // Returning none, and not an empty list, is what keeps the PARAMETERS: heading out of the index.
  if (task.parLists.empty()) return std::nullopt;
  return ParListingLines(circuit, true);
}

std::vector<std::string> McadValueLines(const Circuit& circuit) {
  std::vector<std::string> lines;
  // The generic parameter lets one lambda take every element type, and the compile-time test asks
  // each type only for the fields it has: re and im, or value.
  ElementWalk(circuit, [&](char, std::size_t, const auto& e) {
    if constexpr (kComplexValued<std::remove_reference_t<decltype(e)>>) {
      if (e.kind != VariantKind::kPlain && e.kind != VariantKind::kPar) return;
      std::string line = e.name + " = " + FormatE23(e.re);
      // The plus sign is fixed and the number brings its own sign, so an imaginary part of -2 is
      // written as "+%i*" followed by the negative number.
      if (e.im != 0.0) line += "+%i*" + FormatE23(e.im);
      lines.push_back(line + ";");
    } else {
      // kMod passes here but not in the complex branch above.
      if (e.kind != VariantKind::kPlain && e.kind != VariantKind::kPar && e.kind != VariantKind::kMod) return;
      lines.push_back(e.name + " = " + FormatE23(e.value) + ";");
    }
  });
  return lines;
}

void WriteMcadTf(McadFiles& files, Logs& logs, const Task& task, const Circuit& circuit, const std::string& tfName,
                 const std::vector<ValuePair>& rect) {
  files.Write(TaskEntry("OPENING MCAD TF:", task, circuit, tfName,
                        PointTable({"F", "RE(TF)", "IM(TF)"}, task.frequencies, rect)),
              logs);
}

void WriteMcadTfSens(McadFiles& files, Logs& logs, const Task& task, const Circuit& circuit,
                     const std::vector<SensBlock>& blocks, const std::string& tfName) {
  // Each block uses its own sequence number and index entry; with the name H and the element R1
  // the entry reads DATANAME: S_H_R1. An empty list writes nothing.
  for (const SensBlock& block : blocks) {
    files.Write(TaskEntry(block.letter == 'Y' ? "OPENING MCAD S(TF) :" : "OPENING MCAD TF SENS :", task, circuit,
                          "S_" + tfName + "_" + block.name,
                          PointTable({"F", "RE(S(TF))", "IM(S(TF))"}, task.frequencies, block.values)),
                logs);
  }
}

void WriteMcadCofactors(McadFiles& files, Logs& logs, Task& task, const Circuit& circuit) {
  // The tables below take the results by index and leave readPosition alone; the resets before and
  // after leave each definition at its start, and they are why the task is not const.
  for (CofactorDef& def : task.cofactorDefs) def.readPosition = 0;
  for (const CofactorDef& def : task.cofactorDefs) {
    files.Write(TaskEntry("OPENING MCAD D:", task, circuit, def.name,
                          PointTable({"F", "RE(D)", "IM(D)"}, task.frequencies, def.results)),
                logs);
  }
  for (CofactorDef& def : task.cofactorDefs) def.readPosition = 0;
}

void WriteMcadValues(McadFiles& files, Logs& logs, const Task& task, const Circuit& circuit) {
  // ValuesDue is not consulted here, so a second call for the same pair writes a second file.
  files.WriteValues(task, McadValueLines(circuit), McadParameters(task, circuit), logs);
}

void WriteMcadRconv(McadFiles& files, Logs& logs, const Task& task, const ConverterState& conv) {
  files.Write(SolvedValuesEntry("OPENING OUTPUT:", "RCONV", task, conv.x.name, conv.x.reciprocal, conv,
                                conv.rconvResults),
              logs);
}

void WriteMcadSconv(McadFiles& files, Logs& logs, const Task& task, const std::string& trimName,
                    const ConverterState& conv) {
  // The fixed false passes the trim value on without the reciprocal flag, while the y value still
  // follows its own.
  files.Write(SolvedValuesEntry("OPENING MCAD SCONV:", "SCONV", task, trimName, false, conv, conv.sconvResults),
              logs);
}

void WriteMcadGrSens(McadFiles& files, Logs& logs, const Task& task, const ConverterState& conv) {
  files.Write(ConverterSensEntry("OPENING MCAD GR SENS:", task, conv, conv.referenceSens), logs);
}

void WriteMcadGsSens(McadFiles& files, Logs& logs, const Task& task, const ConverterState& conv) {
  // Same layout as the GR table; the heading and blocks are shared and the divisor is the trim
  // parameter's sensitivity.
  files.Write(ConverterSensEntry("OPENING MCAD GS SENS:", task, conv, conv.trimSens), logs);
}

}  // namespace zel
