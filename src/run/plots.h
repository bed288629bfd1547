// The pictures and the report page of a run (--plot, or PLOT in zel.ini).
//
// With plotting on, the run collects after the results of every task and
// parameter set what they show (CollectPlots, from the result lists the
// writers have just formatted), and at its end (FinishPlots, after a
// complete run and after a fatal error alike):
//
//   1. writes beside the output, in the folder named after the output up
//      to its first "." plus ".plots", each picture's data and gnuplot
//      script (gnuplot_files.h);
//   2. runs "gnuplot SCRIPT" in that folder for every picture (an argument
//      vector, no shell; its messages in gnuplot.log there);
//   3. writes the report page, the output's name up to its first "." plus
//      ".html" (report_page.h).
//
// gnuplot missing, failing or too slow gives an info line and a page
// without that picture; nothing of it changes the exit code. Info lines:
//   "WRITING PLOTS:" folder, "GNUPLOT NOT FOUND - PICTURES NOT DRAWN",
//   "GNUPLOT FAILED:" script, "PLOTS DRAWN:" count " PICTURES IN " seconds " S",
//   "WRITING REPORT:" page, "PLOTS NOT WRITTEN:" cause.
#pragma once

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

namespace zel {

struct RunContext;
struct Task;

// Takes "--plot" (SVG pictures) or "--plot=svg" / "--plot=png" out of the
// arguments. False, with the offending text, for another format.
bool TakePlotOption(std::vector<std::string>& args, bool& plot, bool& png, std::string& bad);

// Keeps the warnings and errors posted on a status stream while it lives
// (the stream's lines still reach it): "PLACE: warning: ...", "PLACE:
// error: ...", the numbered error messages and the line shown before one.
class StatusRecorder {
 public:
  explicit StatusRecorder(std::ostream& status);
  ~StatusRecorder();
  StatusRecorder(const StatusRecorder&) = delete;
  StatusRecorder& operator=(const StatusRecorder&) = delete;
  std::vector<std::string> Lines() const;

 private:
  class Buffer;
  std::ostream& status_;
  std::unique_ptr<Buffer> buffer_;
};

// What the results of `task` (the parameter set now loaded) add to the
// pictures. `passesLeft` and `converterPending` are the run's distortion
// passes left and converter-sensitivity flag as they were before the
// results were written.
void CollectPlots(RunContext& ctx, const Task& task, int passesLeft, bool converterPending);

// Writes the data, scripts, pictures and the report page; `messages` are
// the run's warnings and errors, `errorNumber` 0 after a complete run.
void FinishPlots(RunContext& ctx, const std::vector<std::string>& messages, int errorNumber);

}  // namespace zel
