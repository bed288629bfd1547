#include "run/shell.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "input/places.h"
#include "run/console.h"
#include "run/plots.h"
#include "run/process_runner.h"
#include "run/run_context.h"
#include "run/run_driver.h"
#include "spice/spice_front_end.h"

namespace zel {

namespace {

// The number of warnings of the run, on the info log (none: no line).
void PostWarningCount(RunContext& ctx) {
  const int n = ctx.logs.warningCount();
  if (n > 0) ctx.logs.PostInfo(std::to_string(n) + (n == 1 ? " WARNING" : " WARNINGS"));
}

// The files the run wrote go in place, complete or as far as the run
// came; after a clash between a file read and a file written, none does.
void PutFilesInPlace(RunContext& ctx) {
  if (ctx.files.Clashed())
    ctx.files.Discard();
  else
    ctx.files.PutInPlace(ctx.logs);
}

// What the error routine does once the run has thrown: the place and cause
// of the error, the offending line, close the output, post the numbered
// message, wait five ticks.
void ReportFatalError(RunContext& ctx, const FatalErrorException& error) {
  PostLocatedError(ctx.input, ctx.inputName, ctx.logs, error);
  PostWarningCount(ctx);
  if (error.line()) ctx.logs.PostStatus(*error.line());
  ctx.logs.PostInfo("CLOSING:" + ctx.output.name());
  ctx.output.CloseQuietly();
  PutFilesInPlace(ctx);
  ctx.errorNumber = error.number();
  ctx.logs.PostStatus(ErrorMessage(error.number()));
  if (ctx.config.tick > 0) std::this_thread::sleep_for(std::chrono::milliseconds(5LL * ctx.config.tick));
}

// A run stopped by a signal: the mark at the end of the output, the files
// put in place, the message; the exit code is 128 + the signal.
void ReportStop(RunContext& ctx, int signal) {
  const std::string name = signal == SIGINT ? "SIGINT" : signal == SIGTERM ? "SIGTERM" : std::to_string(signal);
  try {
    if (ctx.output.IsOpen()) {
      ctx.output.WriteLine("");
      ctx.output.WriteLine("*** RUN STOPPED BY " + name + ": THE RESULTS ABOVE ARE INCOMPLETE ***");
    }
  } catch (const FatalErrorException&) {
    // The output cannot take the mark: it is closed as it is.
  }
  ctx.logs.PostInfo("CLOSING:" + ctx.output.name());
  ctx.output.CloseQuietly();
  PutFilesInPlace(ctx);
  ctx.errorNumber = 128 + signal;
  ctx.logs.PostStatus("RUN STOPPED BY " + name);
}

// Creates the output under a temporary name beside it, once the deck is
// noted as read (error 4 when the output cannot be created or is a file
// the run reads).
bool CreateOutput(RunContext& ctx, const std::string& outputName) {
  try {
    ctx.files.NoteRead(ctx.inputName, ctx.logs);
    if (ctx.output.Create(outputName, ctx.files.Stage(PhysicalFileName(outputName), ctx.logs))) return true;
    ctx.logs.LocatedError(SourcePlace{outputName, 0}, "cannot create the output: " + FileCreateReason(outputName));
  } catch (const FatalErrorException&) {
    ctx.files.Discard();
  }
  // The output cannot be created (a missing directory, no permission).
  ctx.logs.PostStatus(ErrorMessage(4));
  ctx.errorNumber = 4;
  return false;
}

// The error exit: close what is open and leave with the error number.
int ErrorExit(RunContext& ctx) {
  if (ctx.errorNumber == 0) return 0;
  ctx.logs.PostInfo("Error exit - Clean up");
  ctx.output.CloseQuietly();
  ctx.inputFile.close();
  ctx.logs.PostInfo("ZelThread killed");
  return ctx.errorNumber;
}

// False when the first read of an opened file fails (an I/O error); an
// empty file is readable.
bool IsReadable(std::ifstream& file) {
  file.peek();
  const bool readable = !file.bad();
  file.clear();
  return readable;
}

// True when both names lead to one existing file (links and other spellings
// of the path included).
bool IsSameFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  return std::filesystem::equivalent(a, b, ec) && !ec;
}

void SettleFileNames(RunContext& ctx, const std::vector<std::string>& args, std::string& outputName) {
  if (args.empty()) return;
  ctx.inputName = args[0].substr(0, 250);
  outputName = args.size() == 1 ? DeriveOutputName(ctx.inputName, ctx.config.outExt) : args[1].substr(0, 250);
}

// Takes the worker option out of the arguments: "--workers N",
// "--workers=N", "-j N" or "-jN", anywhere on the line. False, with the
// offending text, when the count is not a whole number from 1 to the limit.
bool TakeWorkerOption(std::vector<std::string>& args, int& workers, std::string& bad) {
  std::vector<std::string> rest;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    std::string value;
    if (a == "--workers" || a == "-j") {
      if (i + 1 >= args.size()) {
        bad = a;
        return false;
      }
      value = args[++i];
    } else if (a.rfind("--workers=", 0) == 0) {
      value = a.substr(10);
    } else if (a.rfind("-j", 0) == 0 && a.size() > 2) {
      value = a.substr(2);
    } else {
      rest.push_back(a);
      continue;
    }
    const bool digits = !value.empty() && value.size() <= 3 &&
                        value.find_first_not_of("0123456789") == std::string::npos;
    const int count = digits ? std::stoi(value) : 0;
    if (count < 1 || count > CofactorWorkers::kMaxWorkers) {
      bad = value.empty() ? a : value;
      return false;
    }
    workers = count;
  }
  args = std::move(rest);
  return true;
}

// Takes "--spice" out of the arguments; true when it was there.
bool TakeSpiceOption(std::vector<std::string>& args) {
  const auto it = std::find(args.begin(), args.end(), "--spice");
  if (it == args.end()) return false;
  args.erase(it);
  return true;
}

// --spice: translates the netlist named as input into a deck beside the
// output, which becomes the run's input. False after an error (reported).
bool TranslateSpiceInput(RunContext& ctx, const std::string& outputName) {
  const std::string netlist = ctx.inputName;
  ctx.inputFile.close();
  // "filter.cir" gives "filter.spice.in" beside "filter.out" (beside the
  // netlist when the output is the null device); never the netlist or the
  // output itself. The stem is the file's own name up to its first dot: a
  // dot in a directory's name ("/tmp/run.1/filter.out") is not the
  // extension's, or runs in different directories would share one deck.
  const bool nullOutput = outputName == "NUL" || outputName == "/dev/null";
  const std::filesystem::path beside(nullOutput ? netlist : outputName);
  const std::string stem =
      (beside.parent_path() / NameUpToFirstDot(beside.filename().string())).string();
  std::string deckName = stem + ".spice" + ctx.config.inExt;
  const auto taken = [&](const std::string& name) {
    return name == netlist || name == outputName || IsSameFile(name, netlist) || IsSameFile(name, outputName);
  };
  if (taken(deckName)) deckName = stem + ".spice_zel" + ctx.config.inExt;
  std::string deck;
  try {
    std::vector<std::string> filesRead;
    deck = spice::TranslateNetlist(netlist, ctx.logs, filesRead);
    // No output may replace the netlist or a file it includes.
    for (const std::string& name : filesRead) ctx.files.NoteRead(name, ctx.logs);
  } catch (const FatalErrorException& error) {
    // Nothing is open yet: the located error, then the numbered message.
    if (error.line()) ctx.logs.PostStatus(*error.line());
    ctx.logs.PostStatus(ErrorMessage(error.number()));
    ctx.errorNumber = error.number();
    return false;
  }
  std::ofstream out(deckName, std::ios::binary | std::ios::trunc);
  out << deck;
  out.close();
  if (!out) {
    ctx.logs.PostStatus("CANNOT WRITE THE DECK: " + deckName);
    ctx.logs.PostStatus(ErrorMessage(4));
    ctx.errorNumber = 4;
    return false;
  }
  ctx.logs.PostInfo("SPICE NETLIST " + netlist + " TRANSLATED INTO " + deckName);
  ctx.inputName = deckName;
  ctx.inputFile.open(deckName, std::ios::binary);
  return true;
}

}  // namespace

std::string ProgramDirectory(const char* argv0) {
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) exe = std::filesystem::absolute(argv0, ec);
  return exe.parent_path().string();
}

int RunProgram(const std::vector<std::string>& arguments, const std::string& configPath,
               std::ostream& info, std::ostream& status, const DeckLimits& limits, const Console& console) {
  RunContext ctx(info, status);
  ctx.input.limits = limits;
  ctx.logs.progress().SetStopSignal(console.stopSignal);
  ctx.logs.SetTerminal(console.statusTerminal);

  std::vector<std::string> args = arguments;
  int workers = 0;  // one per processor core
  std::string badCount;
  if (!TakeWorkerOption(args, workers, badCount)) {
    ctx.logs.PostStatus("INVALID NUMBER OF WORKERS: " + badCount);
    ctx.errorNumber = 1;
    return ErrorExit(ctx);
  }
  ctx.workers.SetCount(workers);
  const bool spice = TakeSpiceOption(args);
  // --strict: the first warning ends the run (error 46).
  if (const auto strict = std::find(args.begin(), args.end(), "--strict"); strict != args.end()) {
    args.erase(strict);
    ctx.logs.SetStrict(true);
  }
  bool plot = false, png = false;  // --plot, --plot=png
  if (!TakePlotOption(args, plot, png, badCount)) {
    ctx.logs.PostStatus("INVALID PLOT FORMAT: " + badCount);
    ctx.errorNumber = 1;
    return ErrorExit(ctx);
  }

  if (!ReadConfigFile(ctx.config, configPath))
    ctx.logs.PostInfo("NO CONFIG FILE - USING DEFAULTS");
  else
    ctx.files.NoteRead(configPath, ctx.logs);  // no output may replace it
  ctx.plots.on = plot || ctx.config.plot != PlotSetting::kOff;
  ctx.plots.png = plot ? png : ctx.config.plot == PlotSetting::kPng;
  std::optional<StatusRecorder> recorded;  // the warnings and errors the report page shows
  if (ctx.plots.on) recorded.emplace(status);
  if (ctx.config.inExt == ctx.config.outExt) ctx.errorNumber = 5;

  std::string outputName;
  SettleFileNames(ctx, args, outputName);
  std::error_code ec;
  if (!ctx.inputName.empty() && !std::filesystem::is_directory(ctx.inputName, ec))
    ctx.inputFile.open(ctx.inputName, std::ios::binary);
  if (ctx.inputName.empty() || !ctx.inputFile.is_open() || !IsReadable(ctx.inputFile)) {
    ctx.errorNumber = 1;
    if (ctx.inputName.empty())
      ctx.logs.LocatedError(SourcePlace{}, "no input file named");
    else
      ctx.logs.LocatedError(SourcePlace{ctx.inputName, 0}, "cannot open the input: " + FileOpenReason(ctx.inputName));
    ctx.logs.PostInfo(StartupErrorLine(ctx.errorNumber));
    return ErrorExit(ctx);
  }
  if (ctx.errorNumber != 0) {
    ctx.logs.PostInfo(StartupErrorLine(ctx.errorNumber));
    return ErrorExit(ctx);
  }
  if (spice && !TranslateSpiceInput(ctx, outputName)) return ErrorExit(ctx);
  if (IsSameFile(ctx.inputName, PhysicalFileName(outputName))) {
    // Creating the output would empty the deck before it is read.
    ctx.logs.PostStatus("OUTPUT FILE IS THE INPUT FILE: " + outputName);
    ctx.logs.PostStatus(ErrorMessage(4));
    ctx.errorNumber = 4;
    return ErrorExit(ctx);
  }
  if (!CreateOutput(ctx, outputName)) return ErrorExit(ctx);

  ctx.logs.PostInfo("ZEL runs as ZelThread");
  std::optional<ProgressTicker> ticker;
  if (console.statusTerminal) ticker.emplace(ctx.logs);
  // From the end of the run on, a stop request is no longer taken up.
  auto settle = [&ctx, &ticker] {
    ctx.logs.progress().Arm(false);
    ticker.reset();
  };
  ctx.logs.progress().Arm(true);
  try {
    // The helper threads get ready while the deck is read.
    ctx.workers.Start();
    RunAnalysis(ctx);
  } catch (const RunStopped& stop) {
    settle();
    ReportStop(ctx, stop.signal());
    return ErrorExit(ctx);
  } catch (const FatalErrorException& error) {
    settle();
    ReportFatalError(ctx, error);
    if (recorded) FinishPlots(ctx, recorded->Lines(), ctx.errorNumber);
    return ErrorExit(ctx);
  } catch (const std::exception& fault) {
    // Any other fault of the run ends it in order, like a fatal error.
    settle();
    ReportFatalError(ctx, FatalErrorException(31, std::string("INTERNAL ERROR: ") + fault.what()));
    if (recorded) FinishPlots(ctx, recorded->Lines(), ctx.errorNumber);
    return ErrorExit(ctx);
  }
  settle();
  if (recorded) FinishPlots(ctx, recorded->Lines(), 0);

  StartViewers(ctx.config, ctx.output.name(), ctx.switches.raw, ctx.switches.mcad, ctx.logs);
  PostWarningCount(ctx);
  ctx.logs.PostStatus("*** THIS IS THE END ***");
  ctx.logs.PostInfo("*** THIS IS THE END ***");
  return 0;
}

}  // namespace zel
