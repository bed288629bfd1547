#include "output/text_results.h"

#include <cmath>
#include <cstring>
#include <string_view>

#include "base/messages.h"
#include "engine/admittance_matrix.h"
#include "base/number_format.h"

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

void WriteGeneralResults(MainOutput& out, Logs& logs, const Task& task) {
  logs.PostInfo("WRITING RESULTS");
  out.WriteLine(ResultBanner());
  out.WriteLine("RESULTS OF TASK:" + TaskHeading(task));
  for (const CofactorDef& def : task.cofactorDefs)
    out.WriteLine(def.name + "-COUNTABLE=" + FormatBool(def.nonZeroFrequency.valid));
  std::string line;  // one buffer for every line
  for (std::size_t i = 0; i < task.frequencies.size(); ++i) {
    const double f = task.frequencies[i];
    line.assign("FREQENCY=");
    AppendE(line, f, 14);
    line += "     OMEGA=";
    AppendE(line, ExtendedOmega(f), 14);
    out.WriteLine(line);
    for (const CofactorDef& def : task.cofactorDefs) {
      const CofactorValue v = i < def.results.size() ? def.results[i] : CofactorValue{};
      line.assign(def.name);
      line += "=(";
      AppendE(line, ExtendedRe(v), 14);
      line += ")+i(";
      AppendE(line, ExtendedIm(v), 14);
      line += ")";
      out.WriteLine(line);
    }
  }
  out.WriteLine(ResultBanner());
}

void WriteTfPoints(MainOutput& out, const RunSwitches& switches, const std::string& tfName,
                   const std::vector<double>& points, const std::vector<ValuePair>& polar,
                   const std::vector<ValuePair>& rect) {
  std::string line;  // one buffer for every line
  line.reserve(96);
  for (std::size_t i = 0; i < points.size(); ++i) {
    const double f = points[i];
    const ValuePair p = i < polar.size() ? polar[i] : ValuePair{};
    const ValuePair r = i < rect.size() ? rect[i] : ValuePair{};
    line.clear();
    if (!tfName.empty()) {
      line += "TF=";
      line += tfName;
      line += "  FREQ=";
    } else {
      line += "FREQUENCY=";
    }
    AppendE(line, f, 7);
    line += "       OMEGA=";
    AppendE(line, ExtendedOmega(f), 7);
    out.WriteLine(line);
    if (switches.formatDb) {
      if (p.first == 0.0) {
        out.WriteLine("     TFdB=-INF (|TF|=0.0)");
      } else {
        const long double level = 20.0L * std::log(static_cast<long double>(p.first)) / std::log(10.0L);
        line.assign("     TFdB=");
        AppendF16(line, level, 5);
        line += "     deg(TF)=";
        AppendF16(line, p.second, 5);
        out.WriteLine(line);
      }
    }
    if (switches.formatMp) {
      line.assign("     |TF|=");
      AppendF16(line, p.first, 8);
      line += "     deg(TF)=";
      AppendF16(line, p.second, 5);
      out.WriteLine(line);
    }
    if (switches.formatRi) {
      line.assign("   Re(TF)=");
      AppendE(line, r.first, 7);
      line += "      Im(TF)=";
      AppendE(line, r.second, 7);
      out.WriteLine(line);
    }
  }
}

void WriteTfResults(MainOutput& out, Logs& logs, const RunSwitches& switches, const Task& task,
                    const std::string& tfName, const std::vector<std::string>& parListing, const TfState& state) {
  logs.PostInfo("WRITING TRANSFER FUNCTION RESULTS");
  out.WriteLine(ResultBanner());
  const bool varies = !task.parLists.empty();
  out.WriteLine("RESULTS OF TASK:" + TaskHeading(task) + (varies ? "  FOR PAR:" : ""));
  if (varies) {
    logs.PostInfo("LISTING PAR COMPONENTS");
    for (const std::string& line : parListing) out.WriteLine(line);
  }
  WriteTfPoints(out, switches, tfName, task.frequencies, state.polar, state.rect);
}

namespace {

// The "F=" fields of a task's points, formed once for all its blocks.
class PointFields {
 public:
  explicit PointFields(const std::vector<double>& points) {
    text_.resize(points.size() * (kMaxFormWidth + 2));
    ends_.reserve(points.size() + 1);
    ends_.push_back(0);
    char* p = text_.data();
    for (double f : points) {
      std::memcpy(p, "F=", 2);
      p = WriteE(p + 2, f, 7);
      ends_.push_back(static_cast<std::size_t>(p - text_.data()));
    }
  }
  std::size_t size() const { return ends_.size() - 1; }
  std::string_view operator[](std::size_t i) const {
    return std::string_view(text_.data() + ends_[i], ends_[i + 1] - ends_[i]);
  }

 private:
  std::vector<char> text_;
  std::vector<std::size_t> ends_;
};

void WriteSensLines(MainOutput& out, const PointFields& points, const std::string& name,
                    const std::vector<ValuePair>& sens) {
  out.WriteLine("TF SENS OF [" + name + "]");
  // One line at a time in a buffer of its own: nothing allocated per line.
  char line[3 * kMaxFormWidth + 32];
  auto put = [](char* p, const char* text, std::size_t size) {
    std::memcpy(p, text, size);
    return p + size;
  };
  for (std::size_t i = 0; i < points.size(); ++i) {
    const ValuePair s = i < sens.size() ? sens[i] : ValuePair{};
    const std::string_view f = points[i];
    char* p = put(line, f.data(), f.size());
    p = put(p, "     RE[S]=", 11);
    p = WriteE(p, s.first, 7);
    p = put(p, "  IM[S]=", 8);
    p = WriteE(p, s.second, 7);
    out.WriteLine(std::string_view(line, static_cast<std::size_t>(p - line)));
  }
}

}  // namespace

void WriteSensBlock(MainOutput& out, const std::vector<double>& points, const std::string& name,
                    const std::vector<ValuePair>& sens) {
  WriteSensLines(out, PointFields(points), name, sens);
}

void WriteTfSensitivities(MainOutput& out, Logs& logs, const Task& task, const std::vector<SensBlock>& blocks) {
  logs.PostInfo("WRITING TRANSFER FUNCTION SENSITIVITIES");
  out.WriteLine(ResultBanner());
  const PointFields points(task.frequencies);
  for (const SensBlock& block : blocks) WriteSensLines(out, points, block.name, block.values);
  out.WriteLine(ResultBanner());
}

}  // namespace zel
