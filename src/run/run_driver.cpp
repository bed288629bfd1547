#include "run/run_driver.h"

#include <cctype>
#include <ctime>

#include "circuit/element_parser.h"
#include "circuit/topology.h"
#include "circuit/variants.h"
#include "engine/cofactor.h"
#include "engine/transfer_function.h"
#include "input/statement.h"
#include "output/mathcad_files.h"
#include "output/raw_files.h"
#include "output/text_results.h"
#include "tasks/par_lists.h"
#include "tasks/task_list.h"
#include "tasks/value_list.h"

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

// Expands models (and the other extended elements) into generated element
// lines and parses them: first pass, then second pass.
void ExpandElements(RunContext& ctx) {
  ExpandModels(ctx.circuit, ctx.tasks, ctx.firstPassLines);
  ParseLineList(ctx.circuit, ctx.scan, ctx.firstPassLines);
  ParseLineList(ctx.circuit, ctx.scan, ctx.secondPassLines);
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
  if (ctx.switches.mcad) WriteMcadTfSens(ctx.mcad, ctx.logs, task, ctx.circuit, ctx.tfState, ctx.tf.name);
  if (ctx.switches.raw) AddRawSens(ctx.raw, task, ctx.circuit, ctx.tfState, ctx.tf.name);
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

void FinishRawFiles(RunContext& ctx) {
  ctx.raw.WriteAll(ctx.output.name(), ctx.config.rawDir, LocalTime("%Y-%m-%d"), LocalTime("%H:%M:%S"), ctx.logs);
}

}  // namespace

std::string RunBanner() {
  return "******************************     ZEL 8_D     ******************************";
}

void ResetRunState(RunContext& ctx) {
  ctx.input = InputLines{};
  ctx.circuit = Circuit{};
  ctx.tasks.clear();
  ctx.scan = Scanner{};
  ctx.switches = RunSwitches{};
  ctx.distortionPassesLeft = 0;
  ctx.converterSensitivityPending = false;
  ctx.probesPresent = false;
  ctx.firstPassLines.clear();
  ctx.secondPassLines.clear();
  ctx.lastCofactorSequence = 0;
  ctx.tf = TfCommand{};
  ctx.mcad.Reset(ctx.output.name(), ctx.config.mcadDir);
  ctx.raw.Reset();
}

void ResetTaskSwitches(RunSwitches& s) {
  s.tf = false;
  s.sens = false;
  s.conv = false;
  s.h = false;
}

void ReadTaskSwitches(RunSwitches& s, Task& task) {
  Scanner sc;
  for (const std::string& line : task.commands) {
    sc.SetLine(line);
    sc.error = false;
    const int p = sc.SkipTo(kPrintableLo, kPrintableHi, 1);
    if (sc.error) continue;
    const std::string upper = UpperCase(line);
    auto contains = [&upper](const char* word) { return upper.find(word) != std::string::npos; };
    switch (UpperAt(line, p + 1)) {
      case 'F':
        s.formatDb = contains("DB");
        s.formatMp = contains("MP");
        s.formatRi = contains("RI");
        if (!s.formatDb && !s.formatMp && !s.formatRi) FatalErrorAtLine(25, line);
        break;
      case 'G':
        s.conv = true;
        if (UpperAt(line, p + 2) == 'R') s.gs = false;
        if (UpperAt(line, p + 2) == 'S') s.gs = true;
        break;
      case 'H':
        s.h = true;
        break;
      case 'M':
        if (UpperAt(line, p + 2) == 'C') s.mcad = true;
        s.val = contains("VAL");
        break;
      case 'R':
        if (UpperAt(line, p + 2) == 'A') s.raw = true;
        break;
      case 'S':
        if (UpperAt(line, p + 3) == 'N') s.sens = true;
        break;
      case 'T': {
        const char next = UpperAt(line, p + 2);
        if (next == 'F') s.tf = true;
        if (next == 'R') s.trace = true;
        if (next == 'N') {
          sc.error = false;
          const int q = sc.SkipTo(kPrintableLo, kPrintableHi, p + 3);
          if (!sc.error) task.name = sc.Rest(q);
        }
        break;
      }
      default:
        break;
    }
  }
}

void PrepareAnalysis(RunContext& ctx, Task& task) {
  const RunSwitches& s = ctx.switches;
  if (s.tf) {
    PrepareTransferFunction(task, ctx.tf, ctx.tfState, ctx.lastCofactorSequence, ctx.circuit, ctx.logs);
    if (s.sens) PrepareSensitivities(task, ctx.tf, ctx.lastCofactorSequence, ctx.circuit, ctx.logs);
  }
}

void ComputeTask(RunContext& ctx, Task& task) {
  const RunSwitches& s = ctx.switches;
  bool pointByPoint = false;
  if (s.tf) {
    pointByPoint = !task.varModels.empty() || !task.tunings.empty();
  } else if (s.conv) {
    pointByPoint = !s.gs;  // RCONV solves point by point
  } else {
    pointByPoint = !task.varModels.empty() || !task.trims.empty();
  }
  if (pointByPoint) {
    ComputePointByPoint(task, ctx.circuit, ctx.matrix, ctx.logs);
  } else {
    ComputeAllPoints(task, ctx.circuit, ctx.matrix, ctx.logs);
  }
}

void WriteTaskResults(RunContext& ctx, Task& task) {
  const RunSwitches& s = ctx.switches;
  MainOutput& out = ctx.output;
  bool plain = true;
  if (s.trace && !(s.conv && s.gs)) {
    out.Checkpoint(ctx.logs);
    WriteGeneralResults(ctx, task);
    out.Checkpoint(ctx.logs);
    plain = false;
  }
  if (s.tf) {
    plain = false;
    out.Checkpoint(ctx.logs);
    WriteTfResults(ctx, task);
    out.Checkpoint(ctx.logs);
    WriteTfDataFiles(ctx, task);
    if (s.sens) {
      out.Checkpoint(ctx.logs);
      if (!ctx.converterSensitivityPending) {
        WriteTfSensitivities(ctx, task);
        WriteSensDataFiles(ctx, task);
      }
      out.Checkpoint(ctx.logs);
      ctx.converterSensitivityPending = false;
    }
  }
  if (plain) {
    out.Checkpoint(ctx.logs);
    WriteGeneralResults(ctx, task);
    out.Checkpoint(ctx.logs);
  }
  if (!s.tf && !s.conv) WriteCofactorDataFiles(ctx, task);
  if (s.val) WriteValueFile(ctx, task);
}

void RunAnalysis(RunContext& ctx) {
  ResetRunState(ctx);
  ReadInputLines(ctx.input, ctx.inputFile, ctx.inputName);
  CloseInput(ctx);
  SpliceIncludes(ctx.input, ctx.logs);
  ExpandSeparatedCommands(ctx.input, ctx.logs);
  ListInput(ctx);
  CollectLists(ctx.input);
  ParseLineList(ctx.circuit, ctx.scan, ctx.input.elementLines);
  ComputeHighestNode(ctx.circuit);
  RaiseHighestNodeForCalls(ctx.circuit, ctx.input.callLines);
  ParseLineList(ctx.circuit, ctx.scan, ctx.input.expandedLines);
  BuildTaskList(ctx.tasks, ctx.input.lineStore);
  ExpandElements(ctx);
  ctx.probesPresent = !ctx.circuit.pList.empty();
  CheckTopology(ctx.circuit, ctx.logs, ctx.output);

  ctx.output.WriteLine(RunBanner());
  ctx.output.WriteLine("DATE:" + LocalTime("%Y-%m-%d"));
  ctx.output.WriteLine("TIME:" + LocalTime("%H:%M:%S"));

  for (auto task = ctx.tasks.begin(); task != ctx.tasks.end(); ++task) {
    ResetTaskSwitches(ctx.switches);
    ReadTaskSwitches(ctx.switches, *task);
    BuildFrequencies(*task, ctx.input, ctx.logs);
    if (task->frequencies.empty()) FatalError(35);
    ApplyDeclarations(*task, ctx.circuit, ctx.input, ctx.logs, ctx.lastCofactorSequence);
    if (task != ctx.tasks.begin()) UpdateModels(*task, ctx.circuit);
    PrepareAnalysis(ctx, *task);
    SetupParLists(*task, ctx.circuit, ctx.input, ctx.logs);
    ApplyLets(*task, ctx.circuit);
    do {
      ClearCofactorMarks(*task);
      ComputeTask(ctx, *task);
      WriteTaskResults(ctx, *task);
    } while (NextParSet(*task, ctx.circuit));
  }
  if (ctx.switches.raw) FinishRawFiles(ctx);

  ctx.output.WriteLine("");
  ctx.output.WriteLine("TIME:" + LocalTime("%H:%M:%S"));
  ctx.output.WriteLine(RunBanner());
  ctx.output.Close(ctx.logs);
}

}  // namespace zel
