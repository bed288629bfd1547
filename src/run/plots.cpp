#include "run/plots.h"

#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <streambuf>

#include "base/constants.h"
#include "engine/response_measures.h"
#include "output/converter_results.h"
#include "output/data_file_names.h"
#include "output/gnuplot_files.h"
#include "output/report_page.h"
#include "output/text_results.h"
#include "run/process_runner.h"
#include "run/run_context.h"
#include "tasks/par_lists.h"

namespace zel {

namespace {

constexpr std::size_t kTopCount = 5;           // sensitivities named and drawn as curves
constexpr std::size_t kMaxCofactorCurves = 12;  // cofactors drawn in one picture
constexpr int kGnuplotSeconds = 60;            // the longest a picture may take
constexpr std::size_t kMaxRecordedLines = 500;  // warnings and errors kept for the page
constexpr std::size_t kMaxPlotValues = 16u << 20;  // numbers collected for the pictures (128 MiB)
constexpr std::size_t kMaxFigures = 200;           // pictures of one run

// --- What a task adds ----------------------------------------------------

// A PAR listing line ("        R1= 1.00000000000000E+0003") as "R1=1000".
std::string CompactParValue(const std::string& line) {
  std::string text = line.substr(std::min(line.find_first_not_of(' '), line.size()));
  const auto eq = text.find('=');
  if (eq == std::string::npos || text.find(" + i(") != std::string::npos) return text;
  char* end = nullptr;
  const double value = std::strtod(text.c_str() + eq + 1, &end);
  if (end == text.c_str() + eq + 1) return text;
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.6g", value);
  return text.substr(0, eq + 1) + buffer;
}

// The label of the curve of the set now loaded: the probe's transfer
// function, the PAR values, or the transfer function's name.
std::string SeriesLabel(const RunContext& ctx, const Task& task) {
  std::string label;
  if (task.copyNumber > 0) label = ctx.tf.name;
  if (!task.parLists.empty())
    for (const std::string& line : ParListingLines(ctx.circuit, false))
      label += (label.empty() ? "" : " ") + CompactParValue(line);
  if (label.empty()) label = ctx.tf.name.empty() ? "T" : ctx.tf.name;
  return label;
}

std::string TaskStem(const Task& task) { return "t" + std::to_string(task.number); }

std::string SetStem(const Task& task) {
  return TaskStem(task) + "." + std::to_string(task.parSetNumber) + "." + std::to_string(task.copyNumber);
}

// Appends a series to a figure, counting its values against the budget.
void Append(PlotBook& book, PlotFigure& figure, PlotSeries series) {
  book.values += series.x.size() + series.a.size() + series.b.size() + series.c.size() + series.d.size();
  figure.series.push_back(std::move(series));
}

// A figure named `stem` (made unique) appended to the task's section.
PlotFigure& NewFigure(PlotBook& book, const Task& task, FigureKind kind, std::string stem, const std::string& title) {
  const std::string base = stem;
  for (int n = 2; book.FindFigure(stem) != nullptr; ++n) stem = base + "_" + std::to_string(n);
  PlotSection& section = book.SectionFor(TaskHeading(task));
  section.figures.push_back(PlotFigure{});
  PlotFigure& figure = section.figures.back();
  ++book.figures;
  figure.kind = kind;
  figure.stem = stem;
  figure.title = title;
  return figure;
}

// The figure of the whole task (its sets and copies overlaid), made at its first set.
PlotFigure& TaskFigure(PlotBook& book, const Task& task, FigureKind kind, const std::string& suffix,
                       const std::string& title) {
  if (PlotFigure* figure = book.FindFigure(TaskStem(task) + suffix)) return *figure;
  return NewFigure(book, task, kind, TaskStem(task) + suffix, title);
}

// The heading without the blanks a task name may end in.
std::string TaskTitle(const Task& task) {
  std::string title = "task " + TaskHeading(task);
  while (!title.empty() && title.back() == ' ') title.pop_back();
  return title;
}

// The title of a picture of one parameter set: the heading and, when the
// task varies parameters, their values.
std::string SetTitle(const RunContext& ctx, const Task& task) {
  std::string values;
  if (!task.parLists.empty())
    for (const std::string& line : ParListingLines(ctx.circuit, false))
      values += (values.empty() ? "" : " ") + CompactParValue(line);
  return values.empty() ? TaskTitle(task) : TaskTitle(task) + " (" + values + ")";
}

// Level and phase of the task's transfer function, and its group delay.
void CollectTransferFunction(RunContext& ctx, const Task& task) {
  const TfState& tf = ctx.tfState;
  if (tf.polar.empty()) return;
  PlotSeries series{SeriesLabel(ctx, task), task.frequencies, {}, {}, {}, {}};
  for (std::size_t i = 0; i < tf.polar.size(); ++i) {
    series.a.push_back(tf.polar[i].first);
    series.b.push_back(tf.polar[i].second);
    series.c.push_back(i < tf.rect.size() ? tf.rect[i].first : std::nan(""));
    series.d.push_back(i < tf.rect.size() ? tf.rect[i].second : std::nan(""));
  }
  std::string what = "task " + std::to_string(task.number) + " " + task.name;
  while (what.back() == ' ') what.pop_back();
  what += ": transfer function";
  const std::vector<double> delay = GroupDelay(series.x, series.b);
  Append(ctx.plots, TaskFigure(ctx.plots, task, FigureKind::kBode, "_tf", what), series);
  if (delay.empty()) return;
  series.c = delay;
  Append(ctx.plots, TaskFigure(ctx.plots, task, FigureKind::kGroupDelay, "_gd", what + ": group delay"), series);
}

// The heat map of |S| (one row per element) and the largest five as curves.
void AddSensitivityFigures(RunContext& ctx, const Task& task, const std::string& title, const std::string& quantity,
                           std::vector<PlotSeries> rows) {
  if (rows.empty()) return;
  std::vector<const std::vector<double>*> magnitudes;
  for (const PlotSeries& row : rows) magnitudes.push_back(&row.a);
  const std::vector<std::size_t> top = LargestRows(magnitudes, kTopCount);
  PlotFigure& curves = NewFigure(ctx.plots, task, FigureKind::kSensTop, SetStem(task) + "_sens_top",
                                 title + ": the " + std::to_string(top.size()) + " largest");
  curves.aName = quantity;
  for (const std::size_t r : top) Append(ctx.plots, curves, rows[r]);
  std::string names;
  for (const std::size_t r : top) names += (names.empty() ? "" : ", ") + rows[r].label;
  PlotFigure& map = NewFigure(ctx.plots, task, FigureKind::kSensMap, SetStem(task) + "_sens_map",
                              title + " (" + std::to_string(rows.size()) + " elements; largest " + names + ")");
  map.aName = quantity;
  for (PlotSeries& row : rows) Append(ctx.plots, map, std::move(row));
  map.top = top;
}

// The transfer function's relative sensitivities: |S| of every block.
void CollectTfSensitivities(RunContext& ctx, const Task& task) {
  std::vector<PlotSeries> rows;
  for (const SensBlock& block : ctx.tfState.sensBlocks) {
    PlotSeries row{block.name, task.frequencies, {}, {}, {}, {}};
    for (const ValuePair& v : block.values) row.a.push_back(std::hypot(v.first, v.second));
    rows.push_back(std::move(row));
  }
  AddSensitivityFigures(ctx, task, TaskTitle(task) + ": |relative sensitivity| of " + SeriesLabel(ctx, task),
                        "|relative sensitivity|", std::move(rows));
}

// A converter's sensitivities as its blocks show them, in magnitude.
void CollectConverterSensitivities(RunContext& ctx, const Task& task) {
  const ConverterState& conv = ctx.converter;
  const std::vector<ValuePair>& divisor = conv.trimSensitivity ? conv.trimSens : conv.referenceSens;
  std::vector<PlotSeries> rows;
  for (const SensBlock& block : conv.sensBlocks) {
    PlotSeries row{block.name, task.frequencies, {}, {}, {}, {}};
    for (std::size_t i = 0; i < block.values.size(); ++i)
      row.a.push_back(std::fabs(ConverterSensValue(block.values[i], i < divisor.size() ? divisor[i] : ValuePair{})));
    rows.push_back(std::move(row));
  }
  AddSensitivityFigures(ctx, task, SetTitle(ctx, task) + ": |sensitivity| of " + conv.sensHeading,
                        "|sensitivity of " + conv.sensHeading + "|", std::move(rows));
}

// The unit of a solved value: ohms when it is shown as a resistance.
std::string SolvedUnit(bool reciprocal) { return reciprocal ? "Ω" : "S"; }

// RCONV: both solved values; SCONV: the trim value and the generator.
void CollectConverter(RunContext& ctx, const Task& task) {
  const ConverterState& conv = ctx.converter;
  const bool sconv = ctx.switches.gs;
  const std::vector<ValuePair>& results = sconv ? conv.sconvResults : conv.rconvResults;
  if (results.empty()) return;
  PlotFigure& figure = NewFigure(ctx.plots, task, FigureKind::kConverter, SetStem(task) + "_conv",
                                 SetTitle(ctx, task) + (sconv ? ": SCONV solution" : ": RCONV solution"));
  figure.aName = sconv ? (task.trims.empty() ? std::string() : task.trims.front().name) : conv.x.name;
  figure.aUnit = sconv ? "" : SolvedUnit(conv.x.reciprocal);
  figure.bName = conv.y.name;
  figure.bUnit = SolvedUnit(conv.y.reciprocal);
  figure.note = "SOLUTION IS PROBABLE - " + std::string(conv.solutionProbable ? "TRUE" : "FALSE");
  figure.noteIsAlarm = !conv.solutionProbable;
  PlotSeries series{figure.aName, task.frequencies, {}, {}, {}, {}};
  for (const ValuePair& v : results) {
    series.a.push_back(ShownSolvedValue(v.first, !sconv && conv.x.reciprocal));
    series.b.push_back(ShownSolvedValue(v.second, conv.y.reciprocal));
  }
  Append(ctx.plots, figure, std::move(series));
}

// After the third distortion pass: AH of every harmonic over the fundamentals.
void CollectDistortion(RunContext& ctx, const Task& task) {
  const DistortionResults& results = ctx.distortion.results;
  if (results.analysis == nullptr || results.analysis->harmonicCount < 2) return;
  const std::size_t perPoint = static_cast<std::size_t>(results.analysis->harmonicCount) - 1;
  PlotFigure& figure =
      NewFigure(ctx.plots, task, FigureKind::kDistortion, SetStem(task) + "_disto",
                SetTitle(ctx, task) + ": distortion coefficients, " +
                    (results.analysis->sconv ? "de/e=SUM(AH*hu^2)" : "dYx/Yx=SUM(AH*hu^2)") + " of " +
                    results.analysis->solvedName);
  figure.aName = "AH";
  for (std::size_t h = 0; h < perPoint; ++h) {
    PlotSeries series{"h=" + std::to_string(h + 2), results.pass1Points, {}, {}, {}, {}};
    for (std::size_t i = 0; i < results.pass1Points.size(); ++i) {
      const std::size_t k = i * perPoint + h;
      series.a.push_back(k < results.coefficients.size() ? results.coefficients[k] : std::nan(""));
    }
    Append(ctx.plots, figure, std::move(series));
  }
}

// Level (dB) of a cofactor value of any exponent range; NaN for zero.
double CofactorLevel(const CofactorValue& v) {
  const double m = std::hypot(v.re, v.im);
  if (!(m > 0)) return std::nan("");
  return 20.0 * (std::log10(m) + static_cast<double>(v.scale) * std::log10(2.0));
}

// The cofactor tables: every definition's level and phase (the first few).
void CollectCofactors(RunContext& ctx, const Task& task) {
  if (task.cofactorDefs.empty()) return;
  PlotFigure& figure = NewFigure(ctx.plots, task, FigureKind::kCofactors, SetStem(task) + "_cof",
                                 SetTitle(ctx, task) + ": cofactors");
  for (const CofactorDef& def : task.cofactorDefs) {
    if (figure.series.size() == kMaxCofactorCurves) break;
    PlotSeries series{def.name, task.frequencies, {}, {}, {}, {}};
    for (const CofactorValue& v : def.results) {
      series.a.push_back(CofactorLevel(v));
      series.b.push_back(static_cast<double>(std::atan2(v.im, v.re) * 360.0L / kTwoPi));
      series.c.push_back(static_cast<double>(ExtendedRe(v)));
      series.d.push_back(static_cast<double>(ExtendedIm(v)));
    }
    Append(ctx.plots, figure, std::move(series));
  }
}

// --- Drawing and the page ------------------------------------------------

bool IsSameFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  return std::filesystem::equivalent(a, b, ec) && !ec;
}

std::string ReadWholeFile(const std::string& name) {
  std::ifstream file(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Removes what an earlier run left in the folder: gnuplot.log and the
// files named like a figure's ("t" and a digit first; .dat, .gp, .svg,
// .png). Other files stay.
void RemoveEarlierFigures(const std::string& folder) {
  std::error_code ec;
  std::vector<std::filesystem::path> earlier;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    const std::string ext = entry.path().extension().string();
    const bool figure = name.size() > 1 && name[0] == 't' && std::isdigit(static_cast<unsigned char>(name[1])) &&
                        (ext == ".dat" || ext == ".gp" || ext == ".svg" || ext == ".png");
    if (figure || name == "gnuplot.log") earlier.push_back(entry.path());
  }
  for (const auto& path : earlier) std::filesystem::remove(path, ec);
}

// Writes every figure's files and draws it; the pictures go to the page.
void DrawFigures(RunContext& ctx, const std::string& folder, ReportPage& page) {
  const bool png = ctx.plots.png;
  const std::string linkFolder = FilePart(folder) + "/";
  const std::string log = folder + "/gnuplot.log";
  RemoveEarlierFigures(folder);
  bool gnuplotMissing = false;
  int drawn = 0;
  const auto start = std::chrono::steady_clock::now();
  for (const PlotSection& section : ctx.plots.sections) {
    page.sections.push_back({section.heading, {}});
    for (const PlotFigure& figure : section.figures) {
      const FigureFiles files = FigureFileNames(figure, png);
      ReportPicture picture{figure.title,
                            "",
                            png,
                            "",
                            linkFolder + files.picture,
                            linkFolder + files.data,
                            linkFolder + files.script};
      if (!WriteFigureFiles(figure, folder, png)) {
        picture.missing = "its data or script could not be written";
      } else if (gnuplotMissing) {
        picture.missing = "gnuplot was not found";
      } else {
        const RunOutcome outcome = RunAndWait({"gnuplot", files.script}, folder, log, kGnuplotSeconds);
        if (!outcome.started || outcome.exitCode == 127) {
          gnuplotMissing = true;
          ctx.logs.PostInfo("GNUPLOT NOT FOUND - PICTURES NOT DRAWN");
          picture.missing = "gnuplot was not found";
        } else if (outcome.timedOut || outcome.exitCode != 0) {
          ctx.logs.PostInfo("GNUPLOT FAILED:" + folder + "/" + files.script);
          picture.missing = outcome.timedOut ? "gnuplot took too long" : "gnuplot failed (see gnuplot.log)";
        } else {
          picture.content = ReadWholeFile(folder + "/" + files.picture);
          if (picture.content.empty()) picture.missing = "gnuplot wrote no picture";
          drawn += picture.content.empty() ? 0 : 1;
        }
      }
      page.sections.back().pictures.push_back(std::move(picture));
    }
  }
  if (gnuplotMissing)
    page.notes.push_back("gnuplot was not found: the pictures are not drawn. Their data and scripts are in " +
                         linkFolder + "; install gnuplot and run each script there (gnuplot NAME.gp).");
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.2f", seconds);
  ctx.logs.PostInfo("PLOTS DRAWN:" + std::to_string(drawn) + " PICTURES IN " + buffer + " S");
}

// The output, the data files the run wrote (the Mathcad index, the raw
// files' folder), the plots folder.
void FileLinks(const RunContext& ctx, const std::string& folder, ReportPage& page) {
  const std::string output = ctx.output.name();
  page.links.push_back({"main output: " + FilePart(output), FilePart(output)});
  if (!ctx.mcad.indexName().empty()) {
    const std::string index = ctx.config.mcadDir + "/" + FilePart(ctx.mcad.indexName());
    page.links.push_back({"Mathcad data files, their index: " + index, index});
  }
  if (!ctx.raw.files().empty())
    page.links.push_back({"raw files: " + ctx.config.rawDir + "/", ctx.config.rawDir + "/"});
  page.links.push_back({"pictures, their data and gnuplot scripts: " + FilePart(folder) + "/", FilePart(folder) + "/"});
}

// --- The status recorder -------------------------------------------------

bool IsWarningOrError(const std::string& line) {
  const bool numbered = line.size() >= 3 && std::isdigit(static_cast<unsigned char>(line[0])) &&
                        std::isdigit(static_cast<unsigned char>(line[1])) && line[2] == ':';
  return numbered || line.find(": warning: ") != std::string::npos || line.find(": error: ") != std::string::npos;
}

}  // namespace

// Passes every character on and keeps the lines the page shows.
class StatusRecorder::Buffer : public std::streambuf {
 public:
  explicit Buffer(std::streambuf* next) : next_(next) {}
  std::streambuf* next() const { return next_; }
  std::vector<std::string> lines;

 protected:
  int overflow(int c) override {
    if (c == traits_type::eof()) return traits_type::not_eof(c);
    if (c == '\n') {
      EndLine();
    } else {
      current_ += static_cast<char>(c);
    }
    return next_ ? next_->sputc(static_cast<char>(c)) : c;
  }
  int sync() override { return next_ ? next_->pubsync() : 0; }

 private:
  void EndLine() {
    if (IsWarningOrError(current_) && lines.size() < kMaxRecordedLines) {
      const bool numbered = std::isdigit(static_cast<unsigned char>(current_[0]));
      if (numbered && !previous_.empty() && !IsWarningOrError(previous_) &&
          (lines.empty() || lines.back() != previous_))
        lines.push_back(previous_);
      lines.push_back(current_);
    }
    previous_ = current_;
    current_.clear();
  }
  std::streambuf* next_;
  std::string current_, previous_;
};

StatusRecorder::StatusRecorder(std::ostream& status)
    : status_(status), buffer_(std::make_unique<Buffer>(status.rdbuf())) {
  status_.rdbuf(buffer_.get());
}

StatusRecorder::~StatusRecorder() { status_.rdbuf(buffer_->next()); }

std::vector<std::string> StatusRecorder::Lines() const { return buffer_->lines; }

bool TakePlotOption(std::vector<std::string>& args, bool& plot, bool& png, std::string& bad) {
  std::vector<std::string> rest;
  for (const std::string& a : args) {
    if (a == "--plot" || a == "--plot=svg") {
      plot = true;
      png = false;
    } else if (a == "--plot=png") {
      plot = true;
      png = true;
    } else if (a.rfind("--plot=", 0) == 0) {
      bad = a;
      return false;
    } else {
      rest.push_back(a);
    }
  }
  args = std::move(rest);
  return true;
}

void CollectPlots(RunContext& ctx, const Task& task, int passesLeft, bool converterPending) {
  PlotBook& book = ctx.plots;
  if (!book.on || book.full) return;
  if (book.values > kMaxPlotValues || book.figures > kMaxFigures) {
    // A run with very many results keeps the pictures of its first ones.
    book.full = true;
    book.notes.push_back("The run has more results than the pictures can hold: those from task " + TaskHeading(task) +
                         " on are not drawn.");
    ctx.logs.PostInfo("PLOTS: TOO MANY RESULTS - THE LATER ONES ARE NOT DRAWN");
    return;
  }
  const RunSwitches& s = ctx.switches;
  if (s.tf && passesLeft <= 0) CollectTransferFunction(ctx, task);
  if (s.tf && s.sens && passesLeft <= 0 && !converterPending) CollectTfSensitivities(ctx, task);
  if (s.tf && s.sens && converterPending) CollectConverterSensitivities(ctx, task);
  if (s.tf && passesLeft == 1) CollectDistortion(ctx, task);
  if (s.conv && !s.tf) CollectConverter(ctx, task);
  if (!s.tf && !s.conv) CollectCofactors(ctx, task);
}

namespace {

void WritePlotsAndPage(RunContext& ctx, const std::vector<std::string>& messages, int errorNumber) {
  const std::string base = NameUpToFirstDot(ctx.output.name());
  const std::string folder = base + ".plots";
  const std::string pageName = base + ".html";
  // Neither may replace a file the run read or wrote (the deck, a library, the output).
  bool taken = base.empty() || ctx.files.Reads(folder) || ctx.files.Reads(pageName) ||
               IsSameFile(pageName, ctx.inputName) || IsSameFile(pageName, ctx.output.name());
  for (const std::string& written : ctx.files.StagedNames())
    taken = taken || IsSameFile(pageName, written) || IsSameFile(folder, written);
  if (taken) {
    ctx.logs.PostInfo("PLOTS NOT WRITTEN: A FILE OF THE RUN HAS THEIR NAME");
    return;
  }
  ReportPage page;
  page.inputName = ctx.inputName;
  page.failed = errorNumber != 0;
  page.outcome = errorNumber == 0 ? "completed (exit code 0)."
                                  : "ended with error " + std::to_string(errorNumber) + ": " + ErrorMessage(errorNumber);
  page.messages = messages;
  page.notes = ctx.plots.notes;
  ctx.logs.PostInfo("WRITING PLOTS:" + folder);
  std::error_code ec;
  if (!EnsureDirectory(folder) || !std::filesystem::is_directory(folder, ec)) {
    ctx.logs.PostInfo("PLOTS NOT WRITTEN: CANNOT CREATE " + folder);
    page.notes.push_back("The folder " + folder + " could not be created: no pictures.");
  } else {
    DrawFigures(ctx, folder, page);
  }
  FileLinks(ctx, folder, page);
  ctx.logs.PostInfo("WRITING REPORT:" + pageName);
  std::ofstream file(pageName, std::ios::binary | std::ios::trunc);
  WriteReportPage(file, page);
  file.close();
  if (file.fail()) ctx.logs.PostInfo("PLOTS NOT WRITTEN: CANNOT WRITE " + pageName);
}

}  // namespace

void FinishPlots(RunContext& ctx, const std::vector<std::string>& messages, int errorNumber) {
  if (!ctx.plots.on) return;
  try {
    WritePlotsAndPage(ctx, messages, errorNumber);
  } catch (const std::exception& fault) {
    // A file-system fault (a folder that vanished, no memory) leaves the
    // analysis and its exit code alone.
    ctx.logs.PostInfo(std::string("PLOTS NOT WRITTEN: ") + fault.what());
  }
}

}  // namespace zel
