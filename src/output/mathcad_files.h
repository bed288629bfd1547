// Mathcad data files: every result table as a plain file of numbers, with
// a running index file that describes each table, and the element values
// of each task and parameter set as Mathcad assignments.
//
// All files lie in the MCADDIR directory under the output file's directory
// and are named after the output (data_file_names.h): base + "m0" is the
// index, base + "m" + sequence number a data file; base + "v0" and base +
// "v" + number the value index and value files. Sequence numbers run
// through the run; the first table of a run creates the index anew.
//
// A data file holds rows only: E23 numbers separated by two blanks. An
// index entry reads, line by line (the lines a table kind uses):
//   TASK:1.0.0 NO_NAME                        task heading
//   FILE: filter.m1                           file part, or the full name
//   DATANAME: H
//   DATA: [1..25,1..3][F,RE(TF),IM(TF)]       rows a..b, columns 1..c, names
//   PARAMETERS:                               the PAR values, when the task varies them
//           R1 =  1.00000000000000E+0003
//   EOF
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "circuit/elements.h"
#include "engine/converter.h"
#include "engine/transfer_function.h"
#include "tasks/task.h"

namespace zel {

class Logs;
class RunFiles;

// One block of rows of a data file and the DATA line of the index that
// describes it.
struct McadTable {
  std::vector<std::string> columns;  // column names, e.g. F, RE(TF), IM(TF)
  std::vector<long double> values;   // the rows one after another, columns.size() values each
  std::string label;                 // "" or the text after "|" on the DATA line (an element name)

  // Appends one row (as many values as there are columns).
  void AddRow(std::initializer_list<long double> row) { values.insert(values.end(), row); }
  std::size_t RowCount() const { return columns.empty() ? 0 : values.size() / columns.size(); }
};

// One data file and its index entry.
struct McadEntry {
  std::string openingLine;                             // info line, followed by the data name
  std::optional<std::string> taskHeading;              // the TASK: line (none for converter tables)
  bool fullName = false;                               // FILE: shows the full name, else the file part
  std::string dataName;                                // DATANAME
  std::vector<McadTable> tables;                       // the blocks of rows, in file order
  std::optional<std::vector<std::string>> parameters;  // the PARAMETERS: block
  bool endLine = true;                                 // the entry ends with EOF
};

// The Mathcad files of one run.
class McadFiles {
 public:
  // Starts a run: the files go to `dir` under the directory of
  // `outputName`; sequence numbers 1, no index file yet, no value file yet.
  // With `files`, every file is staged there (written under a temporary
  // name, put in place when the run ends; base/run_files.h).
  void Reset(const std::string& outputName, const std::string& dir, RunFiles* files = nullptr);

  // Writes one data file and appends its entry to the index: info line
  // (the entry's opening line and the data name), the directory created
  // when missing, the data file created and the index created or appended
  // to (error 4 on failure), the rows and the entry, "CLOSING:" and the
  // data name, both files closed (error 6).
  void Write(const McadEntry& entry, Logs& logs);

  // True when the task's number and parameter set differ from those of the
  // value file written last.
  bool ValuesDue(const Task& task) const;

  // Writes the value file of the task ("OPENING MCAD VAL FILE:") and its
  // entry in the value index; remembers the task's pair. The directory is
  // not created: it must exist (error 4).
  void WriteValues(const Task& task, const std::vector<std::string>& valueLines,
                   const std::optional<std::vector<std::string>>& parameters, Logs& logs);

  const std::string& indexName() const { return indexName_; }
  const std::string& dataName() const { return dataName_; }  // "NUL" between tables
  const std::string& valueIndexName() const { return valueIndexName_; }
  const std::string& valueName() const { return valueName_; }

 private:
  // The name a file is created under, and the one it is appended to later.
  std::string CreatedName(const std::string& name, Logs& logs);
  std::string AppendedName(const std::string& name) const;

  std::string outputName_;          // the main output file
  RunFiles* files_ = nullptr;       // where the files are staged (none: written directly)
  std::string dir_ = "_m";          // MCADDIR
  int mathcadSeq_ = 1;              // number of the next data file
  int valueSeq_ = 1;                // number of the next value file
  bool mathcadIndexOpened_ = false; // the index was created in this run
  bool valueIndexOpened_ = false;   // the value index was created in this run
  int lastValueTask_ = 0;           // number of the task of the last value file
  int lastValueParSet_ = 0;         // its parameter set
  std::string indexName_;           // current names
  std::string dataName_;
  std::string valueIndexName_;
  std::string valueName_;
};

// The PARAMETERS: block of a task: the Mathcad listing of the PAR values,
// or none when the task has no PAR lists.
std::optional<std::vector<std::string>> McadParameters(const Task& task, const Circuit& circuit);

// The value-file lines: "name = value;" for the Y, G, Z elements of kind
// plain or PAR (a non-zero imaginary part as "+%i*" and its value) and the
// R, C, L elements of kind plain, PAR or MOD, lists Y, G, Z, R, C, L.
std::vector<std::string> McadValueLines(const Circuit& circuit);

// The writers of the transfer-function tables and of the cofactor tables.

// TF: f, Re TF, Im TF per point ("OPENING MCAD TF:").
void WriteMcadTf(McadFiles& files, Logs& logs, const Task& task, const Circuit& circuit, const std::string& tfName,
                 const std::vector<ValuePair>& rect);

// S(TF): one data file per element of the sensitivity walk, named
// DATANAME: S_<tfName>_<element> ("OPENING MCAD S(TF) :" for Y elements,
// "OPENING MCAD TF SENS :" for the others).
void WriteMcadTfSens(McadFiles& files, Logs& logs, const Task& task, const Circuit& circuit,
                     const std::vector<SensBlock>& blocks, const std::string& tfName);

// D: one data file per cofactor definition, in list order ("OPENING MCAD D:").
void WriteMcadCofactors(McadFiles& files, Logs& logs, Task& task, const Circuit& circuit);

// The value file of the task and its parameter set.
void WriteMcadValues(McadFiles& files, Logs& logs, const Task& task, const Circuit& circuit);

// The converter tables: no task line and no parameters, the data file by
// its full name; the values as the converter text results show them.

// RCONV: f and the two solved values per point, a value named after a
// resistor as a resistance ("OPENING OUTPUT:", DATANAME: RCONV,
// DATA: [1..n,1..3][F,x,y], EOF).
void WriteMcadRconv(McadFiles& files, Logs& logs, const Task& task, const ConverterState& conv);

// SCONV: f, the accepted value of the trim parameter `trimName` and the
// solved value ("OPENING MCAD SCONV:", DATANAME: SCONV,
// DATA: [1..n,1..3][F,trim,y], EOF).
void WriteMcadSconv(McadFiles& files, Logs& logs, const Task& task, const std::string& trimName,
                    const ConverterState& conv);

// The converter sensitivities of the follow-up task, one data file for all
// the elements of the text blocks: per element its rows f, -Im(S)/Im(D) and
// a line DATA: [a..b,1..2][F,S(heading)]|element; no EOF.
// GR: "OPENING MCAD GR SENS:", divided by the reference element's sensitivity.
void WriteMcadGrSens(McadFiles& files, Logs& logs, const Task& task, const ConverterState& conv);
// GS: "OPENING MCAD GS SENS:", divided by the trim parameter's sensitivity.
void WriteMcadGsSens(McadFiles& files, Logs& logs, const Task& task, const ConverterState& conv);

}  // namespace zel
