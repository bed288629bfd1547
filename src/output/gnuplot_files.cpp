#include "output/gnuplot_files.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

namespace zel {

namespace {

// A number of a data file: the double with `digits` significant digits, NaN
// when it is not finite.
std::string Num(double v, int digits = 17) {
  if (!std::isfinite(v)) return "NaN";
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%.*g", digits, v);
  return buffer;
}

double At(const std::vector<double>& v, std::size_t i) { return i < v.size() ? v[i] : std::nan(""); }

// A text inside double quotes of a gnuplot script.
std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    if (c == '\n' || c == '\r') continue;
    out += c;
  }
  return out + "\"";
}

// A label with its unit in parentheses, when it has one.
std::string WithUnit(const std::string& name, const std::string& unit) {
  return unit.empty() ? name : name + " (" + unit + ")";
}

// Level in dB of a magnitude, as the text results compute it; NaN for 0.
double Level(double magnitude) {
  if (!(magnitude > 0)) return std::nan("");
  return static_cast<double>(20.0L * std::log(static_cast<long double>(magnitude)) / std::log(10.0L));
}

bool AllAboveZero(const std::vector<double>& x) {
  return std::all_of(x.begin(), x.end(), [](double f) { return f > 0; });
}

// The frequencies of the figure are all above zero and span a decade or
// more: the axis is logarithmic.
bool LogFrequencies(const PlotFigure& figure) {
  double low = INFINITY, high = 0;
  for (const PlotSeries& s : figure.series) {
    if (!AllAboveZero(s.x)) return false;
    for (const double f : s.x) low = std::min(low, f), high = std::max(high, f);
  }
  return high >= 10 * low;
}

// Decimals of the engineering tics of a linear frequency axis: enough to
// tell tics a fifth of the span apart.
int LinearTicDecimals(const PlotFigure& figure) {
  double low = INFINITY, high = -INFINITY;
  for (const PlotSeries& s : figure.series)
    for (const double f : s.x)
      if (std::isfinite(f)) low = std::min(low, f), high = std::max(high, f);
  if (!(high > low)) return 0;
  const double unit = std::pow(1000.0, std::floor(std::log10(std::max(std::fabs(high), std::fabs(low))) / 3));
  const double decimals = std::ceil(-std::log10((high - low) / 5 / unit));
  return std::isfinite(decimals) ? static_cast<int>(std::clamp(decimals, 0.0, 6.0)) : 0;
}

// --- Data files ----------------------------------------------------------

void DataHeader(std::ostream& out, const PlotFigure& figure, const char* columns) {
  out << "# zel plot data: " << figure.title << "\n# columns: " << columns << "\n";
}

// One block per series, two blank lines apart, each row written by `row`
// (a single blank line inside a block only breaks the curve).
template <typename Row>
void SeriesBlocks(std::ostream& out, const PlotFigure& figure, Row row) {
  for (std::size_t k = 0; k < figure.series.size(); ++k) {
    const PlotSeries& s = figure.series[k];
    if (k > 0) out << "\n\n";
    out << "# block " << k << ": " << s.label << "\n";
    for (std::size_t i = 0; i < s.x.size(); ++i) row(s, i);
  }
}

// A blank line where the phase wraps (a step of more than 180 degrees
// between neighbours), so that no line is drawn across the picture.
void BreakAtPhaseWrap(std::ostream& out, const PlotSeries& s, std::size_t i) {
  if (i > 0 && std::fabs(At(s.b, i) - At(s.b, i - 1)) > 180) out << '\n';
}

void BodeData(std::ostream& out, const PlotFigure& figure) {
  DataHeader(out, figure, "frequency(Hz) |T| level(dB) phase(deg) Re(T) Im(T)");
  SeriesBlocks(out, figure, [&](const PlotSeries& s, std::size_t i) {
    BreakAtPhaseWrap(out, s, i);
    out << Num(s.x[i]) << ' ' << Num(At(s.a, i)) << ' ' << Num(Level(At(s.a, i))) << ' ' << Num(At(s.b, i)) << ' '
        << Num(At(s.c, i)) << ' ' << Num(At(s.d, i)) << '\n';
  });
}

void GroupDelayData(std::ostream& out, const PlotFigure& figure) {
  DataHeader(out, figure, "frequency(Hz) group-delay(s)");
  SeriesBlocks(out, figure,
               [&](const PlotSeries& s, std::size_t i) { out << Num(s.x[i]) << ' ' << Num(At(s.c, i)) << '\n'; });
}

void CofactorData(std::ostream& out, const PlotFigure& figure) {
  DataHeader(out, figure, "frequency(Hz) Re(D) Im(D) level(dB) phase(deg)");
  SeriesBlocks(out, figure, [&](const PlotSeries& s, std::size_t i) {
    BreakAtPhaseWrap(out, s, i);
    out << Num(s.x[i]) << ' ' << Num(At(s.c, i)) << ' ' << Num(At(s.d, i)) << ' ' << Num(At(s.a, i)) << ' '
        << Num(At(s.b, i)) << '\n';
  });
}

// The heat map: a row per element, a column per point, |S| with 9 digits.
void SensMapData(std::ostream& out, const PlotFigure& figure) {
  DataHeader(out, figure, "one per frequency point (the frequencies below); one row per element: |S|");
  const std::vector<double> none;
  const std::vector<double>& x = figure.series.empty() ? none : figure.series.front().x;
  out << "# frequencies(Hz):";
  for (const double f : x) out << ' ' << Num(f);
  out << "\n";
  for (std::size_t r = 0; r < figure.series.size(); ++r) out << "# row " << r << ": " << figure.series[r].label << "\n";
  for (const PlotSeries& s : figure.series) {
    for (std::size_t i = 0; i < x.size(); ++i) out << (i ? " " : "") << Num(At(s.a, i), 9);
    out << '\n';
  }
}

// One row per point: the frequency, then the first value of each series.
void ColumnsData(std::ostream& out, const PlotFigure& figure, const std::string& what) {
  std::string columns = "frequency(Hz)";
  for (const PlotSeries& s : figure.series) columns += " " + what + "[" + s.label + "]";
  DataHeader(out, figure, columns.c_str());
  const std::size_t points = figure.series.empty() ? 0 : figure.series.front().x.size();
  for (std::size_t i = 0; i < points; ++i) {
    out << Num(figure.series.front().x[i]);
    for (const PlotSeries& s : figure.series) out << ' ' << Num(At(s.a, i));
    out << '\n';
  }
}

void SensTopData(std::ostream& out, const PlotFigure& figure) { ColumnsData(out, figure, "|S|"); }
void DistortionData(std::ostream& out, const PlotFigure& figure) { ColumnsData(out, figure, "AH"); }

void ConverterData(std::ostream& out, const PlotFigure& figure) {
  const std::string columns = "frequency(Hz) " + figure.aName + " " + figure.bName;
  DataHeader(out, figure, columns.c_str());
  if (figure.series.empty()) return;
  const PlotSeries& s = figure.series.front();
  for (std::size_t i = 0; i < s.x.size(); ++i)
    out << Num(s.x[i]) << ' ' << Num(At(s.a, i)) << ' ' << Num(At(s.b, i)) << '\n';
}

// --- Scripts -------------------------------------------------------------

// The terminal, the output and the common settings; `height` in pixels.
void ScriptHeader(std::ostream& out, const PlotFigure& figure, const FigureFiles& files, bool png, int height) {
  out << "# zel picture: " << figure.title << "\n"
      << "# Draws " << files.picture << " from " << files.data << "; run in this folder: gnuplot " << files.script
      << "\n"
      << "set encoding utf8\n";
  if (png)
    out << "set terminal pngcairo size 900," << height << " noenhanced font 'Sans,10' background '#ffffff'\n";
  else
    out << "set terminal svg size 900," << height << " dynamic noenhanced font 'Sans,11' background '#ffffff'\n";
  out << "set output " << Quoted(files.picture) << "\n"
      << "set datafile missing NaN\n"
      << "set grid xtics mxtics ytics lc rgb '#dddddd'\n"
      << "set key outside right top vertical Left reverse noautotitle\n";
}

// The frequency axis: logarithmic over a decade or more, else linear and
// fitted to the points; engineering tics.
void FrequencyAxis(std::ostream& out, const PlotFigure& figure) {
  if (LogFrequencies(figure)) {
    out << "set logscale x 10\nset mxtics 10\nset format x '%.0s%c'\n";
  } else {
    out << "set autoscale xfix\nset offsets graph 0.03, graph 0.03, 0, 0\nset format x '%." << LinearTicDecimals(figure)
        << "s%c'\n";
  }
  out << "set xlabel 'frequency (Hz)'\n";
}

// A panel whose values are all missing gets fixed ranges, since gnuplot
// stops at a plot without a valid point, and says so; true when it did
// (EndGuardedPanel then undoes the ranges).
template <typename Value>
bool GuardEmptyPanel(std::ostream& out, const PlotFigure& figure, Value value) {
  double low = INFINITY, high = -INFINITY;
  for (const PlotSeries& s : figure.series) {
    for (std::size_t i = 0; i < s.x.size(); ++i) {
      if (std::isfinite(value(s, i))) return false;
      if (std::isfinite(s.x[i])) low = std::min(low, s.x[i]), high = std::max(high, s.x[i]);
    }
  }
  if (!(low < high)) {  // one point or none: a range around it
    const double f = std::isfinite(low) && low > 0 ? low : 0;
    low = f > 0 ? f / 2 : 0;
    high = f > 0 ? f * 2 : 1;
  }
  out << "set xrange [" << Num(low) << ":" << Num(high) << "]\nset yrange [-1:1]\n"
      << "set label 9 'no finite values' at graph 0.5, graph 0.5 center\n";
  return true;
}

void EndGuardedPanel(std::ostream& out, bool guarded) {
  if (guarded) out << "set autoscale y\nunset label 9\n";
}

// Curves named in a picture's key; further curves are drawn unnamed.
constexpr std::size_t kMaxKeyEntries = 16;

// "plot" with one entry per series: block k of the data, columns `using`.
void PlotBlocks(std::ostream& out, const PlotFigure& figure, const FigureFiles& files, const std::string& using_,
                const char* style) {
  out << "plot ";
  for (std::size_t k = 0; k < figure.series.size(); ++k) {
    if (k) out << ", \\\n     ";
    out << Quoted(files.data) << " index " << k << " using " << using_ << " with " << style << " lw 1.5 ";
    if (k < kMaxKeyEntries) {
      out << "title " << Quoted(figure.series[k].label);
    } else {
      out << "notitle";
    }
  }
  if (figure.series.empty()) out << "NaN notitle";
  out << "\n";
}

// "plot" with one entry per series: column k + 2 of the one block.
void PlotColumns(std::ostream& out, const PlotFigure& figure, const FigureFiles& files, const char* style) {
  out << "plot ";
  for (std::size_t k = 0; k < figure.series.size(); ++k) {
    if (k) out << ", \\\n     ";
    out << Quoted(files.data) << " using 1:" << k + 2 << " with " << style << " lw 1.5 title "
        << Quoted(figure.series[k].label);
  }
  if (figure.series.empty()) out << "NaN notitle";
  out << "\n";
}

// Lines alone for long sweeps, lines and points for a few points.
const char* CurveStyle(const PlotFigure& figure) {
  const std::size_t points = figure.series.empty() ? 0 : figure.series.front().x.size();
  return points > 40 ? "lines" : "linespoints pt 7 ps 0.6";
}

// Level over phase, one curve per block: the transfer functions and the cofactors.
// `levelOfMagnitude`: the first values are magnitudes (a transfer
// function), else levels already (the cofactors).
void LevelAndPhaseScript(std::ostream& out, const PlotFigure& figure, const FigureFiles& files, bool png,
                         const std::string& levelColumn, const std::string& phaseColumn, const char* levelLabel,
                         bool levelOfMagnitude) {
  ScriptHeader(out, figure, files, png, 680);
  FrequencyAxis(out, figure);
  out << "set multiplot layout 2,1 title " << Quoted(figure.title) << "\n"
      << "set ylabel " << Quoted(levelLabel) << "\nunset xlabel\n";
  const bool guarded = GuardEmptyPanel(out, figure, [&](const PlotSeries& s, std::size_t i) {
    return levelOfMagnitude ? Level(At(s.a, i)) : At(s.a, i);
  });
  PlotBlocks(out, figure, files, "1:" + levelColumn, CurveStyle(figure));
  EndGuardedPanel(out, guarded);
  out << "set ylabel 'phase (degrees)'\nset xlabel 'frequency (Hz)'\n";
  GuardEmptyPanel(out, figure, [](const PlotSeries& s, std::size_t i) { return At(s.b, i); });
  out << "set yrange [-180:180]\nset ytics 45\n";
  PlotBlocks(out, figure, files, "1:" + phaseColumn, CurveStyle(figure));
  out << "unset multiplot\n";
}

void BodeScript(std::ostream& out, const PlotFigure& figure, const FigureFiles& files, bool png) {
  LevelAndPhaseScript(out, figure, files, png, "3", "4", "level (dB)", true);
}

void CofactorScript(std::ostream& out, const PlotFigure& figure, const FigureFiles& files, bool png) {
  LevelAndPhaseScript(out, figure, files, png, "4", "5", "|D| (dB)", false);
}

void GroupDelayScript(std::ostream& out, const PlotFigure& figure, const FigureFiles& files, bool png) {
  ScriptHeader(out, figure, files, png, 420);
  FrequencyAxis(out, figure);
  out << "set title " << Quoted(figure.title) << "\nset ylabel 'group delay (s)'\nset format y '%.1s%c'\n";
  GuardEmptyPanel(out, figure, [](const PlotSeries& s, std::size_t i) { return At(s.c, i); });
  PlotBlocks(out, figure, files, "1:2", CurveStyle(figure));
}

// A frequency with its engineering prefix: 1.5k, 10M.
std::string FrequencyLabel(double f) {
  static constexpr const char* kPrefixes[] = {"p", "n", "µ", "m", "", "k", "M", "G", "T"};
  int index = 4;
  double v = f;
  while (std::fabs(v) >= 1000 && index < 8) v /= 1000, ++index;
  while (std::fabs(v) < 1 && v != 0 && index > 0) v *= 1000, --index;
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.3g%s", v, kPrefixes[index]);
  return buffer;
}

// The column tics of a heat map: the points nearest the decades when the
// sweep is logarithmic enough (`decades` set), else seven points evenly spread.
std::vector<std::size_t> FrequencyTicColumns(const std::vector<double>& x, bool& decades) {
  std::vector<std::size_t> columns;
  decades = false;
  if (x.size() >= 2 && AllAboveZero(x)) {
    auto distance = [&x](std::size_t i) { return std::fabs(std::log10(x[i]) - std::round(std::log10(x[i]))); };
    for (std::size_t i = 0; i < x.size(); ++i) {
      if (distance(i) >= 0.02) continue;
      const bool sameDecade =
          !columns.empty() && std::round(std::log10(x[columns.back()])) == std::round(std::log10(x[i]));
      if (!sameDecade) {
        columns.push_back(i);
      } else if (distance(i) < distance(columns.back())) {
        columns.back() = i;
      }
    }
  }
  decades = columns.size() >= 3;
  if (decades) return columns;
  columns.clear();
  const std::size_t n = x.size();
  const std::size_t count = std::min<std::size_t>(n, 7);
  for (std::size_t k = 0; k < count; ++k) columns.push_back(count == 1 ? 0 : k * (n - 1) / (count - 1));
  return columns;
}

// Heat maps of at most this many cells are drawn cell by cell.
constexpr std::size_t kMaxDrawnCells = 20000;

// The rows of `top` (largest first) whose names fit at the y axis of a map
// of `rows` rows in a picture `height` pixels high: a row closer than a line
// of text to one already named stays unnamed there.
std::vector<std::size_t> SpacedRows(const std::vector<std::size_t>& top, std::size_t rows, int height) {
  const double pixelsPerRow = rows ? (height - 140.0) / static_cast<double>(rows) : 1;
  std::vector<std::size_t> named;
  for (const std::size_t r : top) {
    bool apart = true;
    for (const std::size_t n : named)
      if (std::fabs((static_cast<double>(r) - static_cast<double>(n)) * pixelsPerRow) < 13) apart = false;
    if (apart) named.push_back(r);
  }
  return named;
}

// The heat map of |S|: points along x, elements down y, a logarithmic
// colour scale over six decades below the largest value (smaller values
// take its lowest colour, zeros stay white); the largest rows named at the
// y axis as far as their names fit.
void SensMapScript(std::ostream& out, const PlotFigure& figure, const FigureFiles& files, bool png) {
  const std::size_t rows = figure.series.size();
  double largest = 0;
  for (const PlotSeries& s : figure.series)
    for (const double v : s.a)
      if (std::isfinite(v)) largest = std::max(largest, v);
  if (!(largest > 0)) largest = 1;
  const double smallest = largest * 1e-6;
  const int height = static_cast<int>(std::clamp<std::size_t>(300 + 2 * rows, 480, 1100));
  ScriptHeader(out, figure, files, png, height);
  const std::vector<double> none;
  const std::vector<double>& x = rows ? figure.series.front().x : none;
  out << "set title " << Quoted(figure.title) << "\n"
      << "set xlabel 'frequency (Hz)'\nset ylabel 'element'\nset cblabel " << Quoted(figure.aName) << " offset 2,0\n"
      << "set logscale cb 10\nset cbrange [" << Num(smallest, 6) << ":" << Num(largest, 6) << "]\n"
      << "set format cb '%.0e'\nunset grid\nunset key\n"
      << "set palette defined (0 '#440154', 1 '#3b528b', 2 '#21918c', 3 '#5ec962', 4 '#fde725')\n"
      << "set xrange [-0.5:" << Num(x.empty() ? 0.5 : x.size() - 0.5) << "]\n"
      << "set yrange [" << Num(rows ? rows - 0.5 : 0.5) << ":-0.5]\n";
  out << "set xtics (";
  bool decades = false;
  const std::vector<std::size_t> ticColumns = FrequencyTicColumns(x, decades);
  for (std::size_t k = 0; k < ticColumns.size(); ++k) {
    const double f = x[ticColumns[k]];
    // A decade's tic sits at its nearest point and is named after the decade.
    const double shown = decades ? std::pow(10.0, std::round(std::log10(f))) : f;
    out << (k ? ", " : "") << Quoted(FrequencyLabel(shown)) << " " << ticColumns[k];
  }
  out << ")\nset ytics (";
  const std::vector<std::size_t> named = SpacedRows(figure.top, rows, height);
  for (std::size_t k = 0; k < named.size(); ++k)
    out << (k ? ", " : "") << Quoted(figure.series[named[k]].label) << " " << named[k];
  out << ")\n";
  // A small map is drawn cell by cell (sharp in any viewer), a large one as one embedded image.
  const bool cells = rows * x.size() <= kMaxDrawnCells;
  out << "plot " << Quoted(files.data) << " matrix with image" << (cells ? " pixels" : "") << "\n";
}

void SensTopScript(std::ostream& out, const PlotFigure& figure, const FigureFiles& files, bool png) {
  ScriptHeader(out, figure, files, png, 420);
  FrequencyAxis(out, figure);
  out << "set title " << Quoted(figure.title) << "\nset ylabel " << Quoted(figure.aName) << "\n";
  GuardEmptyPanel(out, figure, [](const PlotSeries& s, std::size_t i) { return At(s.a, i); });
  PlotColumns(out, figure, files, CurveStyle(figure));
}

void DistortionScript(std::ostream& out, const PlotFigure& figure, const FigureFiles& files, bool png) {
  ScriptHeader(out, figure, files, png, 420);
  FrequencyAxis(out, figure);
  out << "set title " << Quoted(figure.title) << "\nset ylabel " << Quoted(figure.aName)
      << "\nset xlabel 'fundamental frequency (Hz)'\n";
  GuardEmptyPanel(out, figure, [](const PlotSeries& s, std::size_t i) { return At(s.a, i); });
  PlotColumns(out, figure, files, "linespoints pt 7 ps 0.8");
}

// Both solved values over frequency, with the state of the solution.
void ConverterScript(std::ostream& out, const PlotFigure& figure, const FigureFiles& files, bool png) {
  ScriptHeader(out, figure, files, png, 640);
  FrequencyAxis(out, figure);
  const char* colour = figure.noteIsAlarm ? "#c00000" : "#006000";
  const char* point = figure.noteIsAlarm ? "pt 6 ps 1.2" : "pt 7 ps 0.8";
  out << "set multiplot layout 2,1 title " << Quoted(figure.title) << "\n"
      << "set label 1 " << Quoted(figure.note) << " at graph 0.01, graph 0.92 left tc rgb '" << colour << "'\n"
      << "set ylabel " << Quoted(WithUnit(figure.aName, figure.aUnit)) << "\nunset xlabel\n";
  const bool guarded = GuardEmptyPanel(out, figure, [](const PlotSeries& s, std::size_t i) { return At(s.a, i); });
  out << "plot " << Quoted(files.data) << " using 1:2 with linespoints " << point << " lw 1.5 lc rgb '" << colour
      << "' title " << Quoted(figure.aName) << "\n"
      << "unset label 1\nset xlabel 'frequency (Hz)'\n"
      << "set ylabel " << Quoted(WithUnit(figure.bName, figure.bUnit)) << "\n";
  EndGuardedPanel(out, guarded);
  GuardEmptyPanel(out, figure, [](const PlotSeries& s, std::size_t i) { return At(s.b, i); });
  out << "plot " << Quoted(files.data) << " using 1:3 with linespoints " << point << " lw 1.5 lc rgb '#1f5fbf' title "
      << Quoted(figure.bName) << "\n"
      << "unset multiplot\n";
}

// How each kind of figure is written.
struct FigureWriter {
  FigureKind kind;
  const char* what;
  void (*data)(std::ostream&, const PlotFigure&);
  void (*script)(std::ostream&, const PlotFigure&, const FigureFiles&, bool png);
};

constexpr FigureWriter kFigureWriters[] = {
    {FigureKind::kBode, "transfer functions: level and phase", BodeData, BodeScript},
    {FigureKind::kGroupDelay, "transfer functions: group delay", GroupDelayData, GroupDelayScript},
    {FigureKind::kSensMap, "sensitivities as a heat map", SensMapData, SensMapScript},
    {FigureKind::kSensTop, "the largest sensitivities as curves", SensTopData, SensTopScript},
    {FigureKind::kConverter, "converter solutions", ConverterData, ConverterScript},
    {FigureKind::kDistortion, "distortion coefficients", DistortionData, DistortionScript},
    {FigureKind::kCofactors, "cofactors: level and phase", CofactorData, CofactorScript},
};

bool WriteFile(const std::string& name, const std::string& text) {
  std::ofstream file(name, std::ios::binary | std::ios::trunc);
  file << text;
  file.close();
  return !file.fail();
}

}  // namespace

FigureFiles FigureFileNames(const PlotFigure& figure, bool png) {
  return {figure.stem + ".dat", figure.stem + ".gp", figure.stem + (png ? ".png" : ".svg")};
}

bool WriteFigureFiles(const PlotFigure& figure, const std::string& directory, bool png) {
  const FigureFiles files = FigureFileNames(figure, png);
  for (const FigureWriter& writer : kFigureWriters) {
    if (writer.kind != figure.kind) continue;
    std::ostringstream data, script;
    writer.data(data, figure);
    writer.script(script, figure, files, png);
    return WriteFile(directory + "/" + files.data, data.str()) &&
           WriteFile(directory + "/" + files.script, script.str());
  }
  return false;
}

}  // namespace zel
