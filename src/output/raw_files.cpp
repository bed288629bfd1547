/*
 * Collects the complex result vectors of a run and writes them as SPICE3 raw files, one per task
 * number and parameter set. AddTf or AddCofactors selects or creates the descriptor and leaves it
 * in current_; AddToCurrent and AddRawSens then append to that one, so they must follow the
 * matching call. Names and columns are appended in pairs, which keeps variables[i] the name of
 * columns[i]. WriteAll numbers and writes the descriptors at the end without changing them.
 */
#include "output/raw_files.h"

#include <type_traits>

#include "base/messages.h"
#include "base/number_format.h"
#include "base/run_files.h"
#include "circuit/element_walk.h"
#include "input/places.h"
#include "output/data_file_names.h"
#include "output/text_file.h"

namespace zel {

namespace {

// A number of a value line, appended to `line`: E23 without the padding
// that follows INF and NAN.
void AppendRawNumber(std::string& line, long double value) {
  char field[kMaxFormWidth];
  // Trailing blanks go because the reader needs the comma directly after the number; the leading
  // sign place stays.
  char* end = WriteE(field, value, 14);
  while (end > field && end[-1] == ' ') --end;
  line.append(field, end);
}

// A PAR value of the title: 8 significant digits, no sign place.
std::string ParValue(double value) {
  // 1000 is formatted as " 1.0000000E+0003" and returned without the blank. A minus sign is kept,
  // since only a blank is removed from the front.
  std::string text = FormatE16(value);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  if (!text.empty() && text.front() == ' ') text.erase(0, 1);
  return text;
}

// AddColumn: the first column sets the points; a later one is walked in
// step with them and ends with the shorter of the two.
void AddColumn(RawFile& raw, std::vector<CofactorValue> values) {
  // Cutting a longer column to the first one's length makes the first column the longest, and
  // WriteRawFile relies on it for the number of rows. A shorter column is not padded.
  if (!raw.columns.empty() && values.size() > raw.columns.front().size())
    values.resize(raw.columns.front().size());
  raw.columns.push_back(std::move(values));
}

std::vector<CofactorValue> Column(const std::vector<ValuePair>& values) {
  std::vector<CofactorValue> column;
  column.reserve(values.size());
  for (const ValuePair& v : values) column.push_back({v.first, v.second});
  return column;
}

// Frequencies get a zero imaginary part because the file is flagged complex, which applies to the
// frequency vector too.
std::vector<CofactorValue> FrequencyColumn(const std::vector<double>& frequencies) {
  std::vector<CofactorValue> column;
  column.reserve(frequencies.size());
  for (double f : frequencies) column.push_back({f, 0.0});
  return column;
}

}  // namespace

// current_ points into files_, so it must be cleared together with it.
void RawFiles::Reset() {
  files_.clear();
  current_ = nullptr;
}

RawFile* RawFiles::Find(const Task& task) {
  for (RawFile& raw : files_)
    if (raw.taskNumber == task.number && raw.parSetNumber == task.parSetNumber) return &raw;
  return nullptr;
}

RawFile& RawFiles::Create(const Task& task, const Circuit& circuit) {
  // Appending to a deque leaves references to its elements valid, so the returned reference and
  // current_ survive later additions; a vector would not guarantee that.
  RawFile& raw = files_.emplace_back();
  raw.taskNumber = task.number;
  raw.parSetNumber = task.parSetNumber;
  raw.taskName = task.name;
  // Parameter set 0 means no variation, so its title gets no PAR values.
  if (task.parSetNumber > 0) raw.parameterText = RawParameterText(circuit);
  raw.pointCount = static_cast<int>(task.frequencies.size());
  raw.variables.push_back("frequency");
  AddColumn(raw, FrequencyColumn(task.frequencies));
  return raw;
}

void RawFiles::AddTf(const Task& task, const Circuit& circuit, const std::string& tfName,
                     const std::vector<ValuePair>& rect) {
  // Probe copies of a task find the descriptor of the first one and add their vectors to it. They
  // share its frequency column, hence the demand for an equal number of points.
  current_ = Find(task);
  if (current_ == nullptr) {
    current_ = &Create(task, circuit);
  } else if (task.frequencies.size() != static_cast<std::size_t>(current_->pointCount)) {
    FatalError(42);
  }
  AddToCurrent(tfName, rect);
}

void RawFiles::AddToCurrent(const std::string& name, const std::vector<ValuePair>& values) {
  // Without a selected descriptor the vector is dropped silently.
  if (current_ == nullptr) return;
  current_->variables.push_back(name);
  AddColumn(*current_, Column(values));
}

void RawFiles::AddCofactors(Task& task, const Circuit& circuit) {
  // Rewinding the read positions is the one change made to the task, and the reason it is not
  // const here.
  for (CofactorDef& def : task.cofactorDefs) def.readPosition = 0;
  current_ = Find(task);
  if (current_ == nullptr) {
    current_ = &Create(task, circuit);
  } else if (task.frequencies.size() != static_cast<std::size_t>(current_->pointCount)) {
    FatalError(42);
  }
  for (const CofactorDef& def : task.cofactorDefs) {
    current_->variables.push_back(def.name);
    AddColumn(*current_, def.results);
  }
}

void RawFiles::WriteAll(const std::string& outputName, const std::string& dir, const std::string& date,
                        const std::string& time, Logs& logs, RunFiles* files) const {
  int k = 0;
  for (const RawFile& raw : files_) {
    // k counts from 1 in order of creation, so the file names depend on the order in which results
    // arrived.
    const std::string name = DataFileName(outputName, dir, "r" + FormatInt(++k));
    logs.PostInfo("OPENING:" + name);
    TextFile file;
    // The directory is ensured inside the loop, so a run without descriptors creates none.
    if (!EnsureDirectory(DataDirectory(outputName, dir)))
      FatalErrorAtPlace(4, SourcePlace{name, 0}, "cannot create the raw file: " + FileCreateReason(name));
    // With staging the data goes to the path that Stage returns, while log and error texts keep
    // the final name.
    if (!file.Create(files == nullptr ? name : files->Stage(name, logs), name))
      FatalErrorAtPlace(4, SourcePlace{name, 0}, "cannot create the raw file: " + FileCreateReason(name));
    WriteRawFile(file, raw, date, time);
    logs.PostInfo("CLOSING:" + name);
    file.Close();
  }
}

void AddRawSens(RawFiles& raw, const std::vector<SensBlock>& blocks, const std::string& tfName) {
  for (const SensBlock& block : blocks) raw.AddToCurrent("S_" + tfName + "_" + block.name, block.values);
}

std::string RawParameterText(const Circuit& circuit) {
  std::string text = "@PAR: ";
  // The lists hold different element types. The compile-time branch keeps e.re and e.im out of the
  // instances for types that have only e.value; each return ends the visit of one element, not the
  // walk.
  ElementWalk(circuit, [&](char, std::size_t, const auto& e) {
    if (e.kind != VariantKind::kPar) return;
    if constexpr (kComplexValued<std::remove_reference_t<decltype(e)>>) {
      if (e.parLink != nullptr && e.parLink->isComplex) {
        text += e.name + " = (" + ParValue(e.re) + " + i(" + ParValue(e.im) + ")) ";
        return;
      }
      text += e.name + " = (" + ParValue(e.re) + ") ";
    } else {
      text += e.name + " = (" + ParValue(e.value) + ") ";
    }
  });
  // The limit counts characters, so a long list can end in the middle of a value.
  return text.substr(0, 250);
}

void WriteRawFile(TextFile& file, const RawFile& raw, const std::string& date, const std::string& time) {
  file.WriteLine("Title: Zel AC analysis results for Tasks = (" + FormatInt(raw.taskNumber) + "." +
                 FormatInt(raw.parSetNumber) + ".* ):" + raw.taskName + " " + raw.parameterText);
  file.WriteLine("Date:" + date + " at " + time);
  file.WriteLine("Plotname: AC Analysis");
  file.WriteLine("Flags: complex");
  file.WriteLine("Option: sckt_naming=from_bottom_to_top");
  file.WriteLine("No. Variables: " + FormatInt(static_cast<long long>(raw.variables.size())));
  file.WriteLine("No. Points: " + FormatInt(raw.pointCount));
  file.WriteLine("Variables:");
  for (std::size_t i = 0; i < raw.variables.size(); ++i) {
    const std::string& name = raw.variables[i];
    file.WriteLine("\t" + FormatInt(static_cast<long long>(i)) + "\t" + (name.empty() ? "TF" : name) + "\t" +
                   (name == "frequency" ? "frequency" : "notype"));
  }
  file.WriteLine("Values:");
  // Rows follow the stored frequency column, while the header's point count comes from pointCount;
  // Create sets both from the same vector.
  const std::size_t points = raw.columns.empty() ? 0 : raw.columns.front().size();
  std::string line;
  for (std::size_t p = 0; p < points; ++p) {
    // The point index has no line end of its own: the first column's tab and number complete the
    // line, and the other columns follow on lines starting with a tab.
    file.Write(FormatInt(static_cast<long long>(p)));
    for (const std::vector<CofactorValue>& column : raw.columns) {
      // A column that ended early is left out of this point, which then has fewer lines.
      if (p >= column.size()) continue;
      line = "\t";
      AppendRawNumber(line, ExtendedRe(column[p]));
      line += ",";
      AppendRawNumber(line, ExtendedIm(column[p]));
      file.WriteLine(line);
    }
  }
}

}  // namespace zel
