#include "run/run_driver.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "circuit/element_parser.h"
#include "circuit/expansions.h"
#include "circuit/library.h"
#include "circuit/sparam_blocks.h"
#include "circuit/topology.h"
#include "engine/cofactor.h"
#include "engine/converter.h"
#include "engine/oscillation.h"
#include "engine/distortion.h"
#include "engine/measurements.h"
#include "engine/measure_tolerances.h"
#include "engine/network_parameters.h"
#include "engine/transfer_function.h"
#include "input/places.h"
#include "input/reading_warnings.h"
#include "input/statement.h"
#include "output/converter_results.h"
#include "output/oscillation_results.h"
#include "output/data_file_names.h"
#include "output/distortion_results.h"
#include "output/listings.h"
#include "output/measure_results.h"
#include "output/mathcad_files.h"
#include "output/network_results.h"
#include "output/tolerance_results.h"
#include "output/touchstone_file.h"
#include "output/raw_files.h"
#include "output/text_results.h"
#include "run/run_warnings.h"
#include "run/plots.h"
#include "tasks/network_ports.h"
#include "tasks/par_lists.h"
#include "tasks/converter_tasks.h"
#include "tasks/measure_request.h"
#include "tasks/probes.h"
#include "tasks/statement_checks.h"
#include "tasks/task_list.h"
#include "tasks/task_switches.h"
#include "tasks/tolerances.h"
#include "tasks/value_list.h"
#include "tasks/variants.h"

namespace zel {

namespace {

std::string LocalTime(const char* format) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buffer[64];
  std::strftime(buffer, sizeof buffer, format, &local);
  return buffer;
}

void CloseInput(RunContext& ctx) {
  ctx.logs.PostInfo("CLOSING:" + ctx.inputName);
  ctx.inputFile.clear();
  ctx.inputFile.close();
  if (ctx.inputFile.fail()) FatalError(5);
}

void ListInput(RunContext& ctx) {
  ctx.logs.PostInfo("LISTING DATA");
  for (const StoredLine& line : ctx.input.lineStore) ctx.output.WriteLine(line.text);
}

// Reads the library files and expands the subcircuit calls into element lines.
void ExpandLibraryCalls(RunContext& ctx) {
  LoadLibraries(ctx.libraries, ctx.input.libraryStatements, ctx.config.libPath, ctx.logs, ctx.input.limits,
                ctx.input.lookup);
  ParseDefinitions(ctx.libraries);
  ExpandCalls(ctx.libraries, ctx.input.callLines, ctx.circuit.highestNode, ctx.input.expandedLines,
              ctx.input.limits, &ctx.input.expandedPlaces);
  WarnLibraryLines(ctx);
}

// The trace of a task: before the first task of the list, the library trace,
// the generated lines and the blocks' matrices; then the task listing and the task trace header.
void TraceTask(RunContext& ctx, const Task& task, bool firstTask) {
  MainOutput& out = ctx.output;
  if (firstTask) {
    if (!ctx.input.libraryStatements.empty())
      WriteLibraryTrace(out, ctx.logs, ctx.input.libraryStatements, ctx.input.callLines, ctx.libraries,
                        ctx.input.expandedLines);
    if (!ctx.firstPassLines.empty()) WriteFirstPassLines(out, ctx.logs, ctx.firstPassLines);
    if (!ctx.secondPassLines.empty()) WriteSecondPassLines(out, ctx.logs, ctx.secondPassLines);
    if (!ctx.blockElementLines.empty()) WriteBlockElementLines(out, ctx.logs, ctx.blockElementLines);
    if (!ctx.matBlockList.empty()) WriteMatrices(out, ctx.logs, ctx.matBlockList);
  }
  WriteTaskListing(out, ctx.logs, task);
  WriteTaskTraceHeader(out, ctx.logs, task);
}

// Models, couplings, controlled sources and transmission lines become
// generated element lines, parsed in two passes.
void ExpandExtendedElements(RunContext& ctx) {
  ExpandModels(ctx.circuit, ctx.tasks, ctx.firstPassLines);
  ExpandElements(ctx.circuit, ctx.scan, ctx.firstPassLines, ctx.secondPassLines);
}

// With P elements: one transfer function per probe and port, and every task
// copied once per transfer function.
void SetUpProbes(RunContext& ctx) {
  if (ctx.circuit.pList.empty()) return;
  ctx.probesPresent = true;
  ctx.probeDefinitions = GenerateProbeDefinitions(ctx.circuit);
  RegisterProbePlaces(ctx);
  CopyTaskForProbes(ctx.tasks, ctx.probeDefinitions, ctx.input.limits);
}

// The S-parameter blocks of the run: the G elements of the B elements, then
// the blocks of the $MAT declarations with their data files.
void SetUpBlocks(RunContext& ctx) {
  if (ctx.circuit.bList.empty()) return;
  SetUpBlockElements(ctx.circuit, ctx.scan, ctx.blockElementLines);
  ctx.matBlockList.clear();
  for (const Task& task : ctx.tasks) CollectMatBlocks(task.declarations, ctx.matBlockList);
  ReadMatBlocks(ctx.matBlockList, ctx.combinedFrequencies, ctx.input, ctx.logs);
}

// A task without frequency statements takes the blocks' frequencies.
void SettleFrequencies(RunContext& ctx, Task& task) {
  if (task.frequencies.empty()) task.frequencies = ctx.combinedFrequencies;
  if (task.frequencies.empty()) RefuseEmptyFrequencies(task);
}

// The blocks' admittances at the task's points, as VAR declarations after
// the task's $MAT lines.
void ApplyBlocks(RunContext& ctx, Task& task) {
  if (ctx.matBlockList.empty()) return;
  CheckBlockLimits(task.number, task.frequencies, task.declarations, ctx.matBlockList, ctx.input.limits, ctx.logs);
  InterpolateBlocks(task.frequencies, ctx.matBlockList);
  BuildBlockDeclarations(task.declarations, ctx.matBlockList);
  InsertBlockDeclarations(task.declarations, ctx.matBlockList);
}

// The transmission lines' models of a task, counted against the lines the
// run may generate.
void LineModels(RunContext& ctx, Task& task) {
  const std::size_t limit = ctx.input.limits.generatedLines;
  std::size_t left = limit - std::min(ctx.input.generatedLines, limit);
  WriteLineModels(task.frequencies, task.declarations, ctx.circuit, left);
  ctx.input.generatedLines = limit - left;
  WarnSwampingLines(ctx, task);
}

void ClearCofactorMarks(Task& task) {
  for (CofactorDef& def : task.cofactorDefs) {
    def.results.clear();
    def.readPosition = 0;
  }
}

// The data files of a transfer function, after its text results: when the
// transfer function gave values and no converter sensitivity is pending.
void WriteTfDataFiles(RunContext& ctx, Task& task) {
  if (ctx.tfState.rect.empty() || ctx.converterSensitivityPending) return;
  if (ctx.switches.mcad) WriteMcadTf(ctx.mcad, ctx.logs, task, ctx.circuit, ctx.tf.name, ctx.tfState.rect);
  if (ctx.switches.raw) ctx.raw.AddTf(task, ctx.circuit, ctx.tf.name, ctx.tfState.rect);
}

// The data files of the transfer function's sensitivities, after their text.
void WriteSensDataFiles(RunContext& ctx, Task& task) {
  if (ctx.switches.mcad) WriteMcadTfSens(ctx.mcad, ctx.logs, task, ctx.circuit, ctx.tfState.sensBlocks, ctx.tf.name);
  if (ctx.switches.raw) AddRawSens(ctx.raw, ctx.tfState.sensBlocks, ctx.tf.name);
}

// The data files of a task with neither a transfer function nor a converter.
void WriteCofactorDataFiles(RunContext& ctx, Task& task) {
  if (ctx.switches.mcad) WriteMcadCofactors(ctx.mcad, ctx.logs, task, ctx.circuit);
  if (ctx.switches.raw) ctx.raw.AddCofactors(task, ctx.circuit);
}

// The element values of each task and parameter set, once.
void WriteValueFile(RunContext& ctx, Task& task) {
  if (ctx.mcad.ValuesDue(task)) WriteMcadValues(ctx.mcad, ctx.logs, task, ctx.circuit);
}

// Data files that an earlier run of this output wrote and this run did
// not: their tables no longer belong to the output beside them.
void RemoveStaleDataFiles(RunContext& ctx) {
  if (ctx.output.IsNullDevice()) return;
  const std::vector<std::string> written = ctx.files.StagedNames();
  auto remove = [&](const std::string& dir, const char* letters) {
    for (const std::string& name : DataFilesOf(ctx.output.name(), dir, letters)) {
      if (std::find(written.begin(), written.end(), name) != written.end() || ctx.files.Reads(name)) continue;
      std::error_code ec;
      if (std::filesystem::remove(name, ec)) ctx.logs.PostInfo("REMOVED OLD DATA FILE:" + name);
    }
  };
  remove(ctx.config.mcadDir, "mv");
  remove(ctx.config.rawDir, "r");
}

// The task as the progress line names it: its heading without trailing blanks.
std::string ProgressName(const Task& task) {
  std::string name = TaskHeading(task);
  name.erase(name.find_last_not_of(' ') + 1);
  return name;
}

// The task's $MEAS command; a warning when the task has no transfer
// function to measure.
void ReadMeasurements(RunContext& ctx, const Task& task) {
  ctx.measure.reset();
  for (const std::string& line : task.commands) {
    if (!IsMeasureLine(line)) continue;
    const SourcePlace place = FindPlace(ctx.input, line);
    ctx.measure = ReadMeasureCommand(task, ctx.logs, [&ctx](const std::string& text) { return FindPlace(ctx.input, text); });
    if (ctx.switches.conv && !ctx.switches.tf) {
      if (!ctx.measure->at)
        WarnOnce(ctx.input, ctx.logs, place,
                 "$MEAS in a converter task measures where the circuit oscillates with its first unknown fixed: "
                 "give its value with AT (as in `$MEAS AT 9.09k`); nothing is measured");
      else if (!ctx.measure->halfPower || !ctx.measure->groupDelay)
        WarnOnce(ctx.input, ctx.logs, place,
                 "$MEAS in a converter task reads only AT and TOL: its level and NODELAY are not used");
    } else if (!ctx.switches.tf) {
      WarnOnce(ctx.input, ctx.logs, place, "$MEAS has no transfer function in its task ($TF or a probe): nothing is measured");
    } else if (ctx.measure->at) {
      WarnOnce(ctx.input, ctx.logs, place, "$MEAS AT is read only in a converter task ($GR or $GS): the value is not used");
    }
    return;
  }
}

void FinishRawFiles(RunContext& ctx) {
  ctx.raw.WriteAll(ctx.output.name(), ctx.config.rawDir, LocalTime("%Y-%m-%d"), LocalTime("%H:%M:%S"), ctx.logs,
                   &ctx.files);
}

}  // namespace

std::string RunBanner() {
  return "******************************     ZEL 8_D     ******************************";
}

void ResetRunState(RunContext& ctx) {
  const DeckLimits limits = ctx.input.limits;  // set by the front end, kept
  ctx.input = InputLines{};
  ctx.input.limits = limits;
  ctx.input.lookup = FileLookup{ctx.inputName, &ctx.files};
  ctx.circuit = Circuit{};
  ctx.libraries.clear();
  ctx.tasks.clear();
  ctx.scan = Scanner{};
  ctx.switches = RunSwitches{};
  ctx.distortionPassesLeft = 0;
  ctx.converterSensitivityPending = false;
  ctx.probesPresent = false;
  ctx.probeDefinitions.clear();
  ctx.firstPassLines.clear();
  ctx.secondPassLines.clear();
  ctx.blockElementLines.clear();
  ctx.matBlockList.clear();
  ctx.combinedFrequencies.clear();
  ctx.lastCofactorSequence = 0;
  ctx.tf = TfCommand{};
  ctx.converter = ConverterState{};
  ctx.distortion = DistortionState{};
  ctx.networkPorts.reset();
  ctx.network = NetworkResults{};
  ctx.measure.reset();
  ctx.measurements = MeasureResults{};
  ctx.oscillations = OscillationResults{};
  ctx.mcad.Reset(ctx.output.name(), ctx.config.mcadDir, &ctx.files);
  ctx.raw.Reset();
}

namespace {

// One row of a dispatch table: the condition on the switches and the task,
// and the step it selects.
struct DispatchRow {
  const char* what;                                  // what the step does
  bool (*applies)(const RunSwitches&, const Task&);  // the row's condition
  void (*step)(RunContext&, Task&);                  // the step
};

// Runs the step of the first row whose condition holds.
void DispatchFirst(const DispatchRow* rows, std::size_t count, RunContext& ctx, Task& task) {
  for (std::size_t i = 0; i < count; ++i) {
    if (rows[i].applies(ctx.switches, task)) {
      rows[i].step(ctx, task);
      return;
    }
  }
}

bool HasNetworkPorts(const Task& task) {
  for (const std::string& line : task.commands)
    if (IsNetworkPortsLine(line)) return true;
  return false;
}

bool VariesPerPoint(const Task& task) { return !task.varModels.empty() || !task.trims.empty(); }

// --- Preparation ---------------------------------------------------------

// $TOL in a transfer-function task without a converter: its worst case
// takes the sensitivities, whether $SENS writes them or not.
bool TolerancesWanted(const RunSwitches& s) { return s.tol && s.tf && !s.conv; }

void PrepareTf(RunContext& ctx, Task& task) {
  PrepareTransferFunction(task, ctx.tf, ctx.tfState, ctx.lastCofactorSequence, ctx.circuit, ctx.logs);
  if (ctx.switches.sens || TolerancesWanted(ctx.switches))
    PrepareSensitivities(task, ctx.tf, ctx.lastCofactorSequence, ctx.circuit, ctx.logs);
  if (TolerancesWanted(ctx.switches)) {
    ctx.toleranceCommand = ReadToleranceCommand(task, ctx.circuit, ctx.input.limits);
    for (const auto& [line, text] : ctx.toleranceCommand.warnings)
      WarnOnce(ctx.input, ctx.logs, FindPlace(ctx.input, line), text);
  }
}

void PrepareSconvStep(RunContext& ctx, Task& task) {
  PrepareSconv(task, ctx.converter, ctx.tf, ctx.lastCofactorSequence, ctx.circuit, ctx.input.limits.newtonIterations,
               ctx.logs);
}

void PrepareRconvStep(RunContext& ctx, Task& task) {
  PrepareRconv(task, ctx.converter, ctx.lastCofactorSequence, ctx.circuit, ctx.logs);
}

constexpr DispatchRow kPrepareRows[] = {
    {"transfer function and its sensitivities", [](const RunSwitches& s, const Task&) { return s.tf; }, PrepareTf},
    {"SCONV converter with sensors", [](const RunSwitches& s, const Task&) { return s.conv && s.gs; },
     PrepareSconvStep},
    {"RCONV generative converter", [](const RunSwitches& s, const Task&) { return s.conv && !s.gs; },
     PrepareRconvStep},
};

// --- Computation ---------------------------------------------------------

void AllPoints(RunContext& ctx, Task& task) {
  ComputeAllPoints(task, ctx.circuit, ctx.matrix, ctx.logs, &ctx.workers);
}
void PointByPoint(RunContext& ctx, Task& task) {
  ComputePointByPoint(task, ctx.circuit, ctx.matrix, ctx.logs, &ctx.workers);
}

// The SCONV frequencies: the Newton search, then its trace.
void NewtonSearch(RunContext& ctx, Task& task) {
  const std::size_t limit = ctx.input.limits.newtonEvaluations;
  ctx.converter.evaluationsLeft = limit - std::min(ctx.input.newtonEvaluations, limit);
  RunNewton(task, ctx.circuit, ctx.matrix, ctx.converter, ctx.tfState, ctx.switches.trace, ctx.logs);
  ctx.input.newtonEvaluations = limit - ctx.converter.evaluationsLeft;
  if (ctx.switches.trace) WriteNewtonTrace(ctx.output, ctx.converter.newtonTrace);
}

constexpr DispatchRow kComputeRows[] = {
    {"TF with VAR or TUN elements",
     [](const RunSwitches& s, const Task& t) { return s.tf && (!t.varModels.empty() || !t.tunings.empty()); },
     PointByPoint},
    {"TF", [](const RunSwitches& s, const Task&) { return s.tf; }, AllPoints},
    {"RCONV", [](const RunSwitches& s, const Task&) { return s.conv && !s.gs; }, PointByPoint},
    {"SCONV", [](const RunSwitches& s, const Task&) { return s.conv && s.gs; }, NewtonSearch},
    {"cofactors with VAR or TRIM lists", [](const RunSwitches&, const Task& t) { return VariesPerPoint(t); },
     PointByPoint},
    {"cofactors", [](const RunSwitches&, const Task&) { return true; }, AllPoints},
};

// --- Results -------------------------------------------------------------

// The result rules run in order; each that applies runs its step, and a
// step that writes a section of its own turns the general results off.
struct ResultRule {
  const char* what;                                  // what the rule writes
  bool (*applies)(const RunSwitches&, const Task&);  // the rule's condition
  void (*step)(RunContext&, Task&, bool& plain);     // the step; clears `plain` when it wrote a section
};

void TraceResults(RunContext& ctx, Task& task, bool& plain) {
  ctx.output.Checkpoint(ctx.logs);
  WriteGeneralResults(ctx.output, ctx.logs, task);
  ctx.output.Checkpoint(ctx.logs);
  plain = false;
}

void TfSensitivities(RunContext& ctx, Task& task) {
  ComputeTfSensitivities(task, ctx.circuit, ctx.tfState, &ctx.workers);
  WarnNonFiniteSensitivities(ctx, task, ctx.tfState.sensBlocks);
  WriteTfSensitivities(ctx.output, ctx.logs, task, ctx.tfState.sensBlocks, &ctx.workers);
  WriteSensDataFiles(ctx, task);
}

void GsSensitivities(RunContext& ctx, Task& task) {
  ComputeGsSensitivities(task, ctx.circuit, ctx.converter, ctx.tfState);
  WriteGsSensitivities(ctx.output, ctx.logs, task, ctx.converter);
  if (ctx.switches.mcad) WriteMcadGsSens(ctx.mcad, ctx.logs, task, ctx.converter);
}

void GrSensitivities(RunContext& ctx, Task& task) {
  ComputeGrSensitivities(task, ctx.circuit, ctx.converter, ctx.tfState);
  WriteGrSensitivities(ctx.output, ctx.logs, task, ctx.converter);
  if (ctx.switches.mcad) WriteMcadGrSens(ctx.mcad, ctx.logs, task, ctx.converter);
}

// Which sensitivities a transfer-function task writes: its own, or those
// of the converter whose follow-up task it is.
struct SensitivityRow {
  const char* what;                                   // what the row writes
  bool (*applies)(bool converterPending, bool gs);    // the row's condition
  void (*step)(RunContext&, Task&);                   // the writer
};

constexpr SensitivityRow kSensitivityRows[] = {
    {"transfer-function sensitivities", [](bool pending, bool) { return !pending; }, TfSensitivities},
    {"GS converter sensitivities", [](bool pending, bool gs) { return pending && gs; }, GsSensitivities},
    {"GR converter sensitivities", [](bool pending, bool gs) { return pending && !gs; }, GrSensitivities},
};

void TfSensitivityResults(RunContext& ctx, Task& task) {
  MainOutput& out = ctx.output;
  out.Checkpoint(ctx.logs);
  for (const SensitivityRow& row : kSensitivityRows) {
    if (row.applies(ctx.converterSensitivityPending, ctx.switches.gs)) {
      row.step(ctx, task);
      break;
    }
  }
  out.Checkpoint(ctx.logs);
  ctx.converterSensitivityPending = false;
}

// $MEAS: the measurements of the transfer function, refined with the
// engine unless element values are given per point; with $SENS their
// sensitivities.
void TfMeasurements(RunContext& ctx, Task& task) {
  std::vector<Complex> samples;
  for (const ValuePair& v : ctx.tfState.rect) samples.emplace_back(v.first, v.second);
  TaskTfEvaluator evaluator(task, ctx.circuit, ctx.tfState.y0, ctx.matrix);
  TfAtFrequency at;
  if (evaluator.CanRefine()) at = [&evaluator](double f) { return evaluator(f); };
  ctx.measurements = MeasureTf(*ctx.measure, task.frequencies, samples, at);
  std::vector<std::string> elements;
  if (ctx.switches.sens && evaluator.CanRefine()) {
    elements = evaluator.ElementNames();
    MeasureSensitivities(ctx.measurements, [&evaluator](double f) { return evaluator.Sensitivities(f); },
                         elements.size());
  }
  const std::vector<std::string> parListing =
      task.parLists.empty() ? std::vector<std::string>{} : ParListingLines(ctx.circuit, false);
  ctx.output.Checkpoint(ctx.logs);
  WriteMeasurements(ctx.output, ctx.logs,
                    MeasurementLines(task, ctx.tf.name, parListing, *ctx.measure, ctx.measurements, task.frequencies,
                                     elements));
  ctx.output.Checkpoint(ctx.logs);
}

// The task's measurements with their sensitivities (which $TOL computes
// whether $SENS writes them or not).
MeasureResults MeasurementsWithSensitivities(RunContext& ctx, const Task& task) {
  MeasureResults r = ctx.measurements;
  TaskTfEvaluator evaluator(task, ctx.circuit, ctx.tfState.y0, ctx.matrix);
  if (!ctx.switches.sens && evaluator.CanRefine())
    MeasureSensitivities(r, [&evaluator](double f) { return evaluator.Sensitivities(f); }, evaluator.ElementCount());
  return r;
}

// $TOL: the worst case from the sensitivities, the Monte Carlo sets, their section.
void ToleranceSection(RunContext& ctx, Task& task) {
  ToleranceResults& results = ctx.tolerances;
  const ToleranceCommand& command = ctx.toleranceCommand;
  results = ToleranceResults{ElementTolerances(command, ctx.circuit), {}, command.sets, command.seed,
                             command.distribution, {}};
  if (!ctx.switches.sens) ComputeTfSensitivities(task, ctx.circuit, ctx.tfState, &ctx.workers);
  ComputeWorstCase(ctx.tfState.sensBlocks, results);
  std::vector<MeasureTolerance> measurements;
  if (ctx.measure) measurements = MeasureWorstCase(MeasurementsWithSensitivities(ctx, task), results.elements);
  const MeasureRequest request = ctx.measure.value_or(MeasureRequest{});
  MeasureSetObserver observer(request, task, measurements, results.sets);
  if (results.sets > 0) {
    ctx.logs.PostInfo("MONTE CARLO: " + std::to_string(results.sets) + " SETS");
    ctx.logs.progress().Begin("TASK " + ProgressName(task) + " MONTE CARLO", results.sets * task.frequencies.size());
    RunMonteCarlo(task, ctx.circuit, ctx.tfState, ctx.matrix, &ctx.workers, ctx.logs.progress(), results,
                  measurements.empty() ? nullptr : &observer);
    observer.Finish();
  }
  ctx.output.Checkpoint(ctx.logs);
  WriteToleranceResults(ctx.output, ctx.logs, task, ctx.tfState.polar, results, measurements);
  ctx.output.Checkpoint(ctx.logs);
}

// The results of a transfer function and, with $SENS, its sensitivities;
// with $MEAS its measurements, with $TOL its tolerances.
void TfResults(RunContext& ctx, Task& task) {
  MainOutput& out = ctx.output;
  out.Checkpoint(ctx.logs);
  ComputeTfResults(task, ctx.tfState);
  WarnSingularPoints(ctx, task);
  const std::vector<std::string> parListing =
      task.parLists.empty() ? std::vector<std::string>{} : ParListingLines(ctx.circuit, false);
  WriteTfResults(out, ctx.logs, ctx.switches, task, ctx.tf.name, parListing, ctx.tfState);
  out.Checkpoint(ctx.logs);
  WriteTfDataFiles(ctx, task);
  const bool converterPending = ctx.converterSensitivityPending;
  if (ctx.switches.sens) TfSensitivityResults(ctx, task);
  if (ctx.measure && !converterPending) TfMeasurements(ctx, task);
  if (TolerancesWanted(ctx.switches)) ToleranceSection(ctx, task);
}

// --- Converter distortion passes -----------------------------------------

void FirstDistortionPassStep(RunContext& ctx, Task& task) {
  FirstDistortionPass(task, ctx.circuit, ctx.distortion, ctx.tfState, ctx.logs);
  if (ctx.switches.trace)
    WriteDistortionTrace(ctx.output, ctx.logs, ctx.switches, 1, ctx.tf.name, ctx.distortion.results, ctx.tfState);
}

void SecondDistortionPassStep(RunContext& ctx, Task& task) {
  SecondDistortionPass(task, ctx.distortion, ctx.tfState, ctx.logs);
  if (ctx.switches.trace)
    WriteDistortionTrace(ctx.output, ctx.logs, ctx.switches, 2, ctx.tf.name, ctx.distortion.results, ctx.tfState);
}

// The last pass: the coefficients, their section and their Mathcad table.
void ThirdDistortionPassStep(RunContext& ctx, Task& task) {
  MainOutput& out = ctx.output;
  DistortionResults& results = ctx.distortion.results;
  ThirdDistortionPass(task, ctx.distortion, ctx.tfState, ctx.logs);
  if (ctx.switches.trace) WriteDistortionTrace(out, ctx.logs, ctx.switches, 3, ctx.tf.name, results, ctx.tfState);
  out.Checkpoint(ctx.logs);
  ComputeHarmonicCoefficients(results, results.analysis != nullptr ? results.analysis->harmonicCount : 0);
  out.Checkpoint(ctx.logs);
  WriteDistortionResults(out, results);
  out.Checkpoint(ctx.logs);
  if (ctx.switches.mcad) WriteMcadDistortion(ctx.mcad, ctx.logs, results);
}

// The step of each distortion pass, by the passes left when it runs.
struct DistortionPassRow {
  int passesLeft;                    // 3 for the first pass
  const char* what;                  // what the pass computes
  void (*step)(RunContext&, Task&);  // the pass's results
};

constexpr DistortionPassRow kDistortionPasses[] = {
    {3, "transfer function and sensitivity at the fundamentals", FirstDistortionPassStep},
    {2, "transfer function at the harmonics", SecondDistortionPassStep},
    {1, "measured voltage at the harmonics, then the coefficients", ThirdDistortionPassStep},
};

// A pass task's transfer function goes to its distortion pass, which
// counts the passes left down.
void DistortionPassResults(RunContext& ctx, Task& task) {
  for (const DistortionPassRow& row : kDistortionPasses) {
    if (row.passesLeft == ctx.distortionPassesLeft) {
      row.step(ctx, task);
      break;
    }
  }
  --ctx.distortionPassesLeft;
}

// What a transfer-function task writes: a distortion pass, or its own results.
struct TfResultRow {
  const char* what;                           // what the row writes
  bool (*applies)(int distortionPassesLeft);  // the row's condition
  void (*step)(RunContext&, Task&);           // the writer
};

constexpr TfResultRow kTfResultRows[] = {
    {"a converter distortion pass", [](int passesLeft) { return passesLeft > 0; }, DistortionPassResults},
    {"transfer function and its sensitivities", [](int passesLeft) { return passesLeft <= 0; }, TfResults},
};

void TransferFunctionResults(RunContext& ctx, Task& task, bool& plain) {
  plain = false;
  for (const TfResultRow& row : kTfResultRows) {
    if (row.applies(ctx.distortionPassesLeft)) {
      row.step(ctx, task);
      break;
    }
  }
}

// --- Converter follow-ups ------------------------------------------------

void SensitivityFollowUp(RunContext& ctx, Task& task) {
  PrepareConverterSensitivity(ctx.tasks, task, ctx.converter, ctx.switches, ctx.switches.gs, ctx.logs);
}

// The points of the three passes of a task's $HA, counted against the
// run's points before they are queued (each parameter set queues its own):
// error 3 at the $HA line when the run cannot take them.
void CountDistortionPoints(RunContext& ctx, const Task& task) {
  const HarmonicCommand ha = ReadHarmonicCommand(task);
  const std::size_t fundamentals = task.frequencies.size();
  const std::size_t perFundamental = static_cast<std::size_t>(std::max(ha.harmonicCount, 1));
  const DeckLimits& limits = ctx.input.limits;
  const std::size_t used = std::min(ctx.input.pointsComputed + ctx.input.pointsQueued, limits.runPoints);
  const std::size_t left = limits.runPoints - used;
  const bool fits = perFundamental <= left / std::max<std::size_t>(fundamentals, 1) / 2 &&
                    fundamentals + 2 * perFundamental * fundamentals <= left;
  if (!fits)
    FatalErrorAtLine(3, ha.line,
                     "the distortion passes of parameter set " + std::to_string(std::max(task.parSetNumber, 1)) +
                         " need " + std::to_string(fundamentals) + " + 2 x " + std::to_string(perFundamental) +
                         " x " + std::to_string(fundamentals) + " points, more than the run's " +
                         std::to_string(limits.runPoints) + " points leave");
  ctx.input.pointsQueued += fundamentals + 2 * perFundamental * fundamentals;
}

// The three distortion passes, before this set's sensitivity follow-up.
void DistortionPasses(RunContext& ctx, Task& task) {
  CountDistortionPoints(ctx, task);
  PrepareDistortion(ctx.tasks, task, ctx.converter, ctx.distortion, ctx.switches, ctx.switches.gs,
                    ctx.switches.sens, ctx.circuit, ctx.input.limits.listEntries, ctx.logs);
  ctx.distortionPassesLeft = 3;
}

// The tasks a converter task inserts after itself, in the order of preparation.
struct FollowUpRow {
  const char* what;                     // what the inserted tasks compute
  bool (*applies)(const RunSwitches&);  // the row's condition
  void (*step)(RunContext&, Task&);     // the preparation
};

constexpr FollowUpRow kConverterFollowUps[] = {
    {"converter sensitivities ($SENS)", [](const RunSwitches& s) { return s.sens; }, SensitivityFollowUp},
    {"converter distortion ($HA)", [](const RunSwitches& s) { return s.h; }, DistortionPasses},
};

void ConverterFollowUps(RunContext& ctx, Task& task) {
  for (const FollowUpRow& row : kConverterFollowUps)
    if (row.applies(ctx.switches)) row.step(ctx, task);
}

// The trim parameter the SCONV results report: the task's first.
std::string SconvTrimName(const Task& task) { return task.trims.empty() ? std::string() : task.trims.front().name; }

// RCONV: the quadratic solved at every point, then its results. A negative
// discriminant ends the run with error 45.
void RconvResults(RunContext& ctx, Task& task, bool& plain) {
  MainOutput& out = ctx.output;
  out.Checkpoint(ctx.logs);
  if (!SolveRconv(task, ctx.converter)) {
    WriteRconvFailure(out, ctx.logs);
    throw FatalErrorException(45, std::nullopt)
        .WithPlaceLine(ctx.converter.command)
        .WithReason("the oscillation condition of $GR has no real solution (its discriminant is below 0): the "
                    "circuit cannot oscillate with these two generators");
  }
  WriteRconvResults(out, ctx.logs, task, ctx.converter);
  out.Checkpoint(ctx.logs);
  plain = false;
}

// The RCONV table, when the quadratic gave values.
void RconvTable(RunContext& ctx, Task& task, bool&) {
  if (!ctx.converter.rconvResults.empty()) WriteMcadRconv(ctx.mcad, ctx.logs, task, ctx.converter);
}

// $MEAS AT value: where the circuit oscillates with the converter's first
// unknown fixed, after its results.
void ConverterOscillations(RunContext& ctx, Task& task, bool&) {
  if (!ctx.measure || !ctx.measure->at) return;
  if (!ctx.switches.gs && ctx.converter.x.reciprocal && !(*ctx.measure->at != 0.0))
    WarnOnce(ctx.input, ctx.logs, FindPlace(ctx.input, ctx.measure->line),
             "$MEAS AT 0 makes the resistor " + ctx.converter.x.name +
                 " a short (an infinite admittance): no frequency can be found");
  OscillationResults& results = ctx.oscillations;
  results =
      ctx.switches.gs ? MeasureSconvOscillation(*ctx.measure, task, ctx.circuit, ctx.matrix)
                      : MeasureRconvOscillation(*ctx.measure, task, ctx.circuit, ctx.matrix, ctx.converter);
  const std::vector<std::string> parListing =
      task.parLists.empty() ? std::vector<std::string>{} : ParListingLines(ctx.circuit, false);
  ctx.output.Checkpoint(ctx.logs);
  WriteMeasurements(ctx.output, ctx.logs, OscillationLines(task, parListing, ctx.converter, results));
  ctx.output.Checkpoint(ctx.logs);
}

// After the RCONV text and table: the follow-ups of $SENS and $HA.
void RconvFollowUps(RunContext& ctx, Task& task, bool&) { ConverterFollowUps(ctx, task); }

// SCONV: the results of the Newton search.
void SconvResults(RunContext& ctx, Task& task, bool& plain) {
  MainOutput& out = ctx.output;
  out.Checkpoint(ctx.logs);
  WriteSconvResults(out, ctx.logs, task, SconvTrimName(task), ctx.converter);
  out.Checkpoint(ctx.logs);
  plain = false;
}

// The SCONV table, when the search gave values.
void SconvTable(RunContext& ctx, Task& task, bool&) {
  if (!ctx.converter.sconvResults.empty())
    WriteMcadSconv(ctx.mcad, ctx.logs, task, SconvTrimName(task), ctx.converter);
}

// After the SCONV text and table: a checkpoint, then the follow-ups of $SENS and $HA.
void SconvFollowUps(RunContext& ctx, Task& task, bool&) {
  ctx.output.Checkpoint(ctx.logs);
  ConverterFollowUps(ctx, task);
}

// The Touchstone file of the network parameters, beside the main output
// (none when the output is the null device); staged like every file the
// run writes, so that it never replaces a file the run reads.
void WriteNetworkFile(RunContext& ctx, const Task& task) {
  if (ctx.output.IsNullDevice()) return;
  const std::string name = NetworkFileName(ctx.output.name(), task, ctx.network.ports);
  ctx.logs.PostInfo("OPENING:" + name);
  const std::string staged = ctx.files.Stage(name, ctx.logs);
  std::ofstream file(staged, std::ios::binary | std::ios::trunc);
  if (!file)
    FatalErrorAtPlace(4, {name, 0}, "cannot create the Touchstone file of $NPORT: " + FileCreateReason(staged));
  WriteTouchstoneFile(file, task, *ctx.networkPorts, ctx.network);
  file.close();
  if (file.fail()) FatalErrorAtPlace(6, {name, 0}, "cannot write the Touchstone file of $NPORT (is the disk full?)");
  ctx.logs.PostInfo("CLOSING:" + name);
}

// $NPORT: Z, Y and S of the named ports, their section and their
// Touchstone file (not in converter tasks and their follow-ups).
void NetworkParameterResults(RunContext& ctx, Task& task, bool& plain) {
  if (ctx.switches.conv || ctx.distortionPassesLeft > 0 || ctx.converterSensitivityPending) return;
  plain = false;
  ComputeNetworkParameters(*ctx.networkPorts, task, ctx.circuit, ctx.matrix, ctx.logs, &ctx.workers, ctx.network);
  const std::vector<std::string> parListing =
      task.parLists.empty() ? std::vector<std::string>{} : ParListingLines(ctx.circuit, false);
  ctx.output.Checkpoint(ctx.logs);
  WriteNetworkResults(ctx.output, ctx.logs, ctx.switches, task, *ctx.networkPorts, parListing, ctx.network);
  ctx.output.Checkpoint(ctx.logs);
  WriteNetworkFile(ctx, task);
}

void CofactorDataFiles(RunContext& ctx, Task& task, bool&) { WriteCofactorDataFiles(ctx, task); }
void ValueFile(RunContext& ctx, Task& task, bool&) { WriteValueFile(ctx, task); }

void PlainResults(RunContext& ctx, Task& task, bool& plain) {
  if (!plain) return;
  WarnNonFiniteCofactors(ctx, task);
  ctx.output.Checkpoint(ctx.logs);
  WriteGeneralResults(ctx.output, ctx.logs, task);
  ctx.output.Checkpoint(ctx.logs);
}

constexpr ResultRule kResultRules[] = {
    {"general results of a traced task", [](const RunSwitches& s, const Task&) { return s.trace && !(s.conv && s.gs); },
     TraceResults},
    {"transfer function and sensitivities, or a distortion pass", [](const RunSwitches& s, const Task&) { return s.tf; },
     TransferFunctionResults},
    // A task with $TF was prepared and computed as a transfer function: its
    // converter command has nothing to solve.
    {"RCONV solution and results", [](const RunSwitches& s, const Task&) { return s.conv && !s.gs && !s.tf; },
     RconvResults},
    {"RCONV Mathcad table", [](const RunSwitches& s, const Task&) { return s.mcad && s.conv && !s.gs && !s.tf; },
     RconvTable},
    {"RCONV oscillation frequencies ($MEAS AT)",
     [](const RunSwitches& s, const Task&) { return s.conv && !s.gs && !s.tf; }, ConverterOscillations},
    {"RCONV sensitivity follow-up", [](const RunSwitches& s, const Task&) { return s.conv && !s.gs && !s.tf; },
     RconvFollowUps},
    {"SCONV results", [](const RunSwitches& s, const Task&) { return s.conv && s.gs && !s.tf; }, SconvResults},
    {"SCONV Mathcad table", [](const RunSwitches& s, const Task&) { return s.mcad && s.conv && s.gs && !s.tf; },
     SconvTable},
    {"SCONV oscillation frequencies ($MEAS AT)",
     [](const RunSwitches& s, const Task&) { return s.conv && s.gs && !s.tf; }, ConverterOscillations},
    {"SCONV sensitivity follow-up", [](const RunSwitches& s, const Task&) { return s.conv && s.gs && !s.tf; },
     SconvFollowUps},
    {"network parameters ($NPORT)", [](const RunSwitches&, const Task& t) { return HasNetworkPorts(t); },
     NetworkParameterResults},
    {"general results when nothing else was written", [](const RunSwitches&, const Task&) { return true; },
     PlainResults},
    {"cofactor data files", [](const RunSwitches& s, const Task&) { return !s.tf && !s.conv; }, CofactorDataFiles},
    {"parameter-value file", [](const RunSwitches& s, const Task&) { return s.val; }, ValueFile},
};

}  // namespace

void PrepareAnalysis(RunContext& ctx, Task& task) {
  DispatchFirst(kPrepareRows, std::size(kPrepareRows), ctx, task);
}

void ComputeTask(RunContext& ctx, Task& task) {
  DispatchFirst(kComputeRows, std::size(kComputeRows), ctx, task);
}

void WriteTaskResults(RunContext& ctx, Task& task) {
  const int passesLeft = ctx.distortionPassesLeft;                 // for the pictures
  const bool converterPending = ctx.converterSensitivityPending;  // for the pictures
  bool plain = true;
  for (const ResultRule& rule : kResultRules)
    if (rule.applies(ctx.switches, task)) rule.step(ctx, task, plain);
  CollectPlots(ctx, task, passesLeft, converterPending);
}

void RunAnalysis(RunContext& ctx) {
  ResetRunState(ctx);
  ReadInputLines(ctx.input, ctx.inputFile, ctx.inputName);
  CloseInput(ctx);
  SpliceIncludes(ctx.input, ctx.logs);
  ExpandSeparatedCommands(ctx.input, ctx.logs);
  ListInput(ctx);
  CollectLists(ctx.input);
  WarnReadingRules(ctx.input, ctx.logs);
  ParseUserLines(ctx.circuit, ctx.scan, ctx.input.elementLines, ctx.input.elementPlaces, ctx.logs);
  ComputeHighestNode(ctx.circuit);
  RaiseHighestNodeForCalls(ctx.circuit, ctx.input.callLines);
  ExpandLibraryCalls(ctx);
  ParseUserLines(ctx.circuit, ctx.scan, ctx.input.expandedLines, ctx.input.expandedPlaces, ctx.logs);
  BuildTaskList(ctx.tasks, ctx.input.lineStore);
  WarnTaskStatements(ctx.input, ctx.logs);
  ExpandExtendedElements(ctx);
  SetUpProbes(ctx);
  SetUpBlocks(ctx);
  CheckTopology(ctx.circuit, ctx.logs, ctx.output);
  WarnFloatingGroups(ctx);
  WarnElementRemarks(ctx);

  ctx.output.WriteLine(RunBanner());
  ctx.output.WriteLine("DATE:" + LocalTime("%Y-%m-%d"));
  ctx.output.WriteLine("TIME:" + LocalTime("%H:%M:%S"));

  for (auto task = ctx.tasks.begin(); task != ctx.tasks.end(); ++task) {
    SetPlaceScope(ctx.input, task->firstStored, task->endStored);  // warnings and errors at this task's lines
    ResetTaskSwitches(ctx.switches);
    ReadTaskSwitches(ctx.switches, *task);
    ctx.networkPorts = ReadNetworkPortsCommand(*task, ctx.circuit.highestNode, ctx.input, ctx.logs);
    ReadMeasurements(ctx, *task);
    ApplyFixedGenerators(ctx.tasks, *task, ctx.circuit);
    ctx.converterSensitivityPending = task->converterSensitivities;
    // A distortion pass task takes its analysis and the passes left with
    // it (each parameter set of a converter has passes of its own).
    ctx.distortionPassesLeft = DistortionPassesAt(ctx.distortion, *task);
    if (ctx.distortionPassesLeft > 0)  // a queued pass runs now: its points count as computed
      ctx.input.pointsQueued -= std::min(ctx.input.pointsQueued, task->frequencies.size());
    if (ctx.distortionPassesLeft > 0 || ctx.converterSensitivityPending) {
      // A follow-up's generated commands stand for the converter's line.
      const SourcePlace converterPlace = FindPlace(ctx.input, ctx.converter.command);
      for (const std::string& line : task->commands) RegisterGenerated(ctx.input, line, converterPlace);
    }
    BuildFrequencies(*task, ctx.input, ctx.logs);
    SettleFrequencies(ctx, *task);
    ApplyBlocks(ctx, *task);
    if (!ctx.circuit.tList.empty()) LineModels(ctx, *task);
    ApplyDeclarations(*task, ctx.circuit, ctx.input, ctx.logs, ctx.lastCofactorSequence);
    if (task != ctx.tasks.begin()) UpdateModels(*task, ctx.circuit);
    PrepareAnalysis(ctx, *task);
    CheckCofactorNodes(*task, ctx.circuit.highestNode);
    SetupParLists(*task, ctx.circuit, ctx.input, ctx.logs);
    ApplyLets(*task, ctx.circuit);
    if (ctx.switches.trace) TraceTask(ctx, *task, task == ctx.tasks.begin());
    do {
      ClearCofactorMarks(*task);
      ctx.logs.progress().Begin("TASK " + ProgressName(*task), task->frequencies.size());
      ComputeTask(ctx, *task);
      WriteTaskResults(ctx, *task);
      ctx.logs.progress().End();
    } while (NextParSet(*task, ctx.circuit));
  }
  if (ctx.switches.raw) FinishRawFiles(ctx);

  // Every result is written: a stop request no longer cuts the run short.
  ctx.logs.progress().Arm(false);
  ctx.output.WriteLine("");
  ctx.output.WriteLine("TIME:" + LocalTime("%H:%M:%S"));
  ctx.output.WriteLine(RunBanner());
  ctx.output.Close(ctx.logs);
  if (!ctx.files.PutInPlace(ctx.logs)) FatalError(6);
  RemoveStaleDataFiles(ctx);
}

}  // namespace zel
