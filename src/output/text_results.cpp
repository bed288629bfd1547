#include "output/text_results.h"

#include <cmath>

#include "engine/admittance_matrix.h"
#include "output/number_format.h"
#include "tasks/par_lists.h"

namespace zel {

namespace {

std::string Banner() {
  return "******************************     ZEL 8_D     ******************************";
}

}  // namespace

std::string ResultBanner() { return Banner(); }

std::string TaskHeading(const Task& task) {
  return FormatInt(task.number) + "." + FormatInt(task.parSetNumber) + "." + FormatInt(task.copyNumber) + " " +
         task.name;
}

void WriteGeneralResults(RunContext& ctx, Task& task) {
  ctx.logs.PostInfo("WRITING RESULTS");
  MainOutput& out = ctx.output;
  out.WriteLine(ResultBanner());
  out.WriteLine("RESULTS OF TASK:" + TaskHeading(task));
  for (CofactorDef& def : task.cofactorDefs) def.readPosition = 0;
  for (const CofactorDef& def : task.cofactorDefs)
    out.WriteLine(def.name + "-COUNTABLE=" + FormatBool(def.nonZeroFrequency.valid));
  for (double f : task.frequencies) {
    out.WriteLine("FREQENCY=" + FormatE23(f) + "     " + "OMEGA=" + FormatE23(ExtendedOmega(f)));
    for (CofactorDef& def : task.cofactorDefs) {
      const CofactorValue v = def.readPosition < def.results.size() ? def.results[def.readPosition] : CofactorValue{};
      ++def.readPosition;
      out.WriteLine(def.name + "=(" + FormatE23(v.re) + ")+i(" + FormatE23(v.im) + ")");
    }
  }
  for (CofactorDef& def : task.cofactorDefs) def.readPosition = 0;
  out.WriteLine(ResultBanner());
}

void WriteTfPoints(MainOutput& out, const RunSwitches& switches, const std::string& tfName,
                   const std::vector<double>& points, const std::vector<ValuePair>& polar,
                   const std::vector<ValuePair>& rect) {
  for (std::size_t i = 0; i < points.size(); ++i) {
    const double f = points[i];
    const ValuePair p = i < polar.size() ? polar[i] : ValuePair{};
    const ValuePair r = i < rect.size() ? rect[i] : ValuePair{};
    const std::string omega = FormatE16(ExtendedOmega(f));
    if (!tfName.empty()) {
      out.WriteLine("TF=" + tfName + "  FREQ=" + FormatE16(f) + "     " + "  OMEGA=" + omega);
    } else {
      out.WriteLine("FREQUENCY=" + FormatE16(f) + "     " + "  OMEGA=" + omega);
    }
    if (switches.formatDb) {
      if (p.first == 0.0) {
        out.WriteLine("     TFdB=-INF (|TF|=0.0)");
      } else {
        const long double level = 20.0L * std::log(static_cast<long double>(p.first)) / std::log(10.0L);
        out.WriteLine("     TFdB=" + FormatF16_5(level) + "     " + "deg(TF)=" + FormatF16_5(p.second));
      }
    }
    if (switches.formatMp)
      out.WriteLine("     |TF|=" + FormatF16_8(p.first) + "     " + "deg(TF)=" + FormatF16_5(p.second));
    if (switches.formatRi)
      out.WriteLine("   Re(TF)=" + FormatE16(r.first) + "     " + " Im(TF)=" + FormatE16(r.second));
  }
}

void WriteTfResults(RunContext& ctx, Task& task) {
  ctx.logs.PostInfo("WRITING TRANSFER FUNCTION RESULTS");
  MainOutput& out = ctx.output;
  out.WriteLine(ResultBanner());
  const bool varies = !task.parLists.empty();
  out.WriteLine("RESULTS OF TASK:" + TaskHeading(task) + (varies ? "  FOR PAR:" : ""));
  if (varies) {
    ctx.logs.PostInfo("LISTING PAR COMPONENTS");
    for (const std::string& line : ParListingLines(ctx.circuit, false)) out.WriteLine(line);
  }
  if (task.cofactorDefs.size() >= 2) {
    const CofactorDef& num = task.cofactorDefs.front();
    const CofactorDef& den = *std::next(task.cofactorDefs.begin());
    ComputeTransferFunction(task.frequencies, num, den, ctx.tfState.y0, ctx.tfState);
  }
  WriteTfPoints(out, ctx.switches, ctx.tf.name, task.frequencies, ctx.tfState.polar, ctx.tfState.rect);
}

void WriteSensBlock(MainOutput& out, const std::vector<double>& points, const std::string& name,
                    const std::vector<ValuePair>& sens) {
  out.WriteLine("TF SENS OF [" + name + "]");
  for (std::size_t i = 0; i < points.size(); ++i) {
    const ValuePair s = i < sens.size() ? sens[i] : ValuePair{};
    out.WriteLine("F=" + FormatE16(points[i]) + "     " + "RE[S]=" + FormatE16(s.first) + "  " + "IM[S]=" +
                  FormatE16(s.second));
  }
}

void WriteTfSensitivities(RunContext& ctx, Task& task) {
  ctx.logs.PostInfo("WRITING TRANSFER FUNCTION SENSITIVITIES");
  MainOutput& out = ctx.output;
  out.WriteLine(ResultBanner());
  WalkSensitivities(task, ctx.circuit, ctx.tfState, [&](const std::string& name, char) {
    WriteSensBlock(out, task.frequencies, name, ctx.tfState.sens);
  });
  out.WriteLine(ResultBanner());
}

}  // namespace zel
