#include "input/touchstone.h"

#include <cmath>
#include <cstdio>

#include "base/messages.h"
#include "input/scanner.h"
#include "input/statement.h"

namespace zel {

namespace {

// The $MAT line of the block (shown with its errors).
std::string StatementText(const MatRecType& block) {
  return block.statement != nullptr ? *block.statement : "$MAT " + block.type + " " + block.name + " " + block.file;
}

// Where a refusal points and how it is told: the data file's line (index
// into the file's lines, or npos for the whole file) and the logs, when the
// run has them.
struct FileReader {
  const MatRecType& block;
  const std::vector<std::string>& lines;
  Logs* logs;

  // "FILE:LINE: error: WHY" on the status log, then the numbered error with
  // the line shown (or none for the whole file).
  [[noreturn]] void Refuse(std::size_t at, int number, const std::string& why) const {
    const bool located = at < lines.size();
    if (logs != nullptr) logs->LocatedError({block.file, located ? static_cast<int>(at) + 1 : 0}, why);
    // The option-line errors name the line only in the located error, as
    // their numbered messages never showed it.
    if (located && number != 36 && number != 37) FatalErrorAtLine(number, lines[at]);
    FatalError(number);
  }
  // The same with another line shown (the $MAT statement).
  [[noreturn]] void RefuseShowing(std::size_t at, int number, const std::string& why, const std::string& shown) const {
    if (logs != nullptr) logs->LocatedError({block.file, at < lines.size() ? static_cast<int>(at) + 1 : 0}, why);
    FatalErrorAtLine(number, shown);
  }
};

bool BeginsWith(const std::string& line, char c) {
  const int p = FirstPrintable(line, kVisibleHi);
  return p != 0 && line[static_cast<std::size_t>(p - 1)] == c;
}

bool BeginsWithNumber(const std::string& line) {
  const int p = FirstPrintable(line);
  return p != 0 && IsNumberStart(line[static_cast<std::size_t>(p - 1)]);
}

// Appends the numbers of line `at` to `values`, up to its end or to a "!"
// that starts a comment, from character position `from`; anything else that
// does not read as a number is error 3. Returns how many were read.
int ReadNumbers(const FileReader& file, std::size_t at, std::vector<double>& values, int from = 1) {
  const std::string& line = file.lines[at];
  Scanner sc;
  sc.SetLine(line);
  int count = 0;
  sc.end = from;
  for (;;) {
    sc.error = false;
    const int p = sc.SkipTo(kPrintableLo, kVisibleHi, sc.end);
    if (sc.error || sc.At(p) == '!') break;
    const int stop = sc.SkipTo(kBlank, kBlank, p);
    const std::string token = sc.Text(p, stop);
    if (!IsNumberStart(sc.At(p)))
      file.Refuse(at, 3, "`" + token + "` is not a number: a data line holds numbers only (\"!\" starts a comment)");
    sc.error = false;
    sc.end = p;
    sc.ReadReal();
    if (sc.error) file.Refuse(at, 3, "`" + token + "` does not read as a number");
    values.push_back(sc.real);
    ++count;
  }
  return count;
}

// The first line of a row: the frequency and at least one pair (error 3).
void ReadFirstLine(const FileReader& file, std::size_t at, std::vector<double>& values) {
  values.clear();
  if (ReadNumbers(file, at, values) < 3)
    file.Refuse(at, 3, "a frequency row needs the frequency and at least one pair of values");
}

std::string PortText(int order) { return "S" + std::to_string(order) + "P"; }

// Appends the row `values` (frequency, then pairs) as a square matrix to the
// block's raw points; error 21 when the values make no whole pairs, or the
// pairs no square of order 1..9 (or, with `order` above 0, not of that order).
void StoreRow(const FileReader& file, MatRecType& block, const std::vector<double>& values, int order,
              std::size_t at) {
  const int c = static_cast<int>(values.size());
  const int p = (c - 1) / 2;
  const double root = std::sqrt(static_cast<double>(p));
  const int n = static_cast<int>(std::lround(root));
  if ((c - 1) % 2 != 0 || p < 1 || std::fabs(root - n) > 0.001 || n > kMatOrder || (order > 0 && n != order)) {
    std::string why = "the row holds " + std::to_string(c) + " numbers";
    if (order > 0 && block.ports == 0) {
      why += ": every row of a YRI file keeps the order of the first (" + std::to_string(order) + ")";
    } else if (order > 0) {
      why += " where " + PortText(order) + " needs " + std::to_string(1 + 2 * order * order) +
             " (the frequency and " + std::to_string(order * order) + (order == 1 ? " pair)" : " pairs)");
      why += ": give $MAT the file's port count, or mend the row";
    } else {
      why += ": the frequency and pairs of a square matrix of order 1 to 9 are needed";
    }
    file.Refuse(at, 21, why);
  }
  ComplexMatrix m;
  m.frequency = values[0];
  m.rows = n;
  m.columns = n;
  for (int k = 0; k < n * n; ++k)
    m.At(k / n + 1, k % n + 1) = {values[static_cast<std::size_t>(1 + 2 * k)], values[static_cast<std::size_t>(2 + 2 * k)]};
  block.rawPoints.push_back(m);
  ++block.rowsRead;
  block.rowLines.push_back(static_cast<int>(at) + 1);
}

// A frequency that is not above the previous row's (the rows must ascend).
bool NotAscending(const MatRecType& block, double frequency) {
  return !block.rawPoints.empty() && !(frequency > block.rawPoints.back().frequency);
}

void RefuseDescending(const FileReader& file, const MatRecType& block, std::size_t at, double frequency) {
  file.Refuse(at, 3,
              "frequency " + FormatShort(frequency) + " is not above the previous row's " +
                  FormatShort(block.rawPoints.back().frequency) + ": the rows must ascend in frequency");
}

// The factor from the file's unit to hertz.
double UnitScale(int unit) {
  switch (unit) {
    case kUnitGhz: return 1e9;
    case kUnitMhz: return 1e6;
    case kUnitKhz: return 1e3;
    default: return 1.0;
  }
}

// A frequency that is no finite number of hertz in the file's unit
// (1e300 GHz) is error 3 at its row.
void CheckFrequencyRange(const FileReader& file, const MatRecType& block, double frequency, std::size_t at) {
  if (std::isfinite(frequency * UnitScale(block.unit))) return;
  file.Refuse(at, 3, "frequency " + FormatShort(frequency) + " in the file's unit is beyond the range of a number in hertz");
}

// The option line up to a "!" that starts a comment (a remark such as
// "! measured" must not choose the format). Without an R the line's first
// number is the reference; a 2.0 file may leave the reference to its
// [Reference] keyword (`referenceOptional`).
bool ReadOptionLine(const FileReader& file, MatRecType& block, std::size_t at, bool referenceOptional) {
  const std::string& text = file.lines[at];
  const std::string line = text.substr(0, text.find('!'));
  const std::string upper = UpperCase(line);
  auto has = [&upper](const char* text) { return upper.find(text) != std::string::npos; };
  if (has("GHZ")) {
    block.unit = kUnitGhz;
  } else if (has("MHZ")) {
    block.unit = kUnitMhz;
  } else if (has("KHZ")) {
    block.unit = kUnitKhz;
  } else if (has("HZ")) {
    block.unit = kUnitHz;
  } else {
    block.unit = kUnitGhz;
  }
  if (!has("S") && (has("Y") || has("Z") || has("H") || has("G")))
    file.Refuse(at, 37,
                "the option line names no S-parameters: only S-parameter files are read; convert the data to S "
                "(the line must say S, as in \"# GHZ S MA R 50\")");
  block.kind = 0;
  if (has("MA")) {
    block.format = kFormatMa;
  } else if (has("DB")) {
    block.format = kFormatDb;
  } else if (has("RI")) {
    block.format = kFormatRi;
  } else {
    block.format = kFormatMa;
  }
  Scanner sc;
  sc.SetLine(line);
  const auto r = upper.find("R ");
  sc.end = r == std::string::npos ? 1 : static_cast<int>(r) + 2;
  sc.ReadReal();
  if (!sc.error) {
    block.reference = sc.real;
    return true;
  }
  if (referenceOptional) return false;
  sc.error = false;
  const int p = sc.SkipTo(kPrintableLo, kVisibleHi, r == std::string::npos ? 1 : static_cast<int>(r) + 2);
  if (r != std::string::npos && !sc.error && sc.At(p) == '(')
    file.Refuse(at, 37,
                "the reference `" + sc.Text(p, sc.SkipTo(kBlank, kBlank, p)) +
                    "` is complex: only real reference resistances are read; convert the data to a real "
                    "reference such as `R 50`");
  if (r == std::string::npos)
    file.Refuse(at, 37, "the option line has no R: add `R 50` if the data are referred to 50 ohm");
  file.Refuse(at, 37, "the reference resistance after R does not read as a number: write it as `R 50`");
}

// The option line's index: the first line beginning with "#"; error 36 when none.
std::size_t FindOptionLine(const FileReader& file) {
  for (std::size_t i = 0; i < file.lines.size(); ++i)
    if (BeginsWith(file.lines[i], '#')) return i;
  file.Refuse(file.lines.size(), 36,
              "the file has no option line: add one before the data, such as \"# GHZ S MA R 50\"");
}

// Version 1.x: rows of a fixed line count per port number.
void ReadVersion1(const FileReader& file, MatRecType& block) {
  const std::vector<std::string>& lines = file.lines;
  std::size_t i = FindOptionLine(file);
  ReadOptionLine(file, block, i, false);

  const int more = ContinuationLines(block.ports);
  std::vector<double> values;
  for (++i; i < lines.size(); ++i) {
    if (!BeginsWithNumber(lines[i])) continue;
    const std::size_t first = i;
    ReadFirstLine(file, first, values);
    for (int k = 0; k < more; ++k) {
      do {
        if (++i == lines.size())
          file.Refuse(first, 21,
                      "the file ends inside this row: an " + PortText(block.ports) + " row takes " +
                          std::to_string(more + 1) + " lines; give $MAT the file's port count, or mend the row");
      } while (!BeginsWithNumber(lines[i]));
      ReadNumbers(file, i, values);
    }
    if (NotAscending(block, values[0])) {
      if (block.ports == 2 && values.size() == 5) break;  // the noise parameters follow
      RefuseDescending(file, block, first, values[0]);
    }
    CheckFrequencyRange(file, block, values[0], first);
    StoreRow(file, block, values, block.ports, first);
  }
}

// --- Version 2.0 ---------------------------------------------------------

// What the keywords of a 2.0 file declare.
struct Version2Header {
  int ports = 0;                 // [Number of Ports]
  long frequencies = -1;         // [Number of Frequencies]; -1 when not given
  long noiseFrequencies = -1;    // [Number of Noise Frequencies]
  bool orderGiven = false;       // [Two-Port Data Order] seen
  bool order12 = false;          // 12_21
  enum { kFull, kLower, kUpper } matrix = kFull;
  bool optionSeen = false;
  bool optionReference = false;  // the option line gave R
};

// The keyword of a line that begins with "[", upper-cased with single blanks,
// and the position after its "]".
std::string KeywordOf(const std::string& line, int& after) {
  const std::size_t open = line.find('['), close = line.find(']');
  if (open == std::string::npos || close == std::string::npos || close < open) {
    after = static_cast<int>(line.size()) + 1;
    return std::string();
  }
  after = static_cast<int>(close) + 2;
  std::string word;
  for (char c : UpperCase(line.substr(open, close - open + 1)))
    if (c != ' ' || (!word.empty() && word.back() != ' ')) word += c;
  return word;
}

// The words after a keyword's "]", up to a "!" comment.
std::string ArgumentText(const std::string& line, int after) {
  std::string rest = after - 1 < static_cast<int>(line.size()) ? line.substr(static_cast<std::size_t>(after - 1)) : "";
  rest = rest.substr(0, rest.find('!'));
  const int p = FirstPrintable(rest, kVisibleHi);
  if (p == 0) return std::string();
  std::string word = rest.substr(static_cast<std::size_t>(p - 1));
  while (!word.empty() && word.back() == ' ') word.pop_back();
  return word;
}

// A whole non-negative count after a keyword (error 37 otherwise).
long ReadCount(const FileReader& file, std::size_t at, int after, const std::string& keyword) {
  const std::string text = ArgumentText(file.lines[at], after);
  double value = 0.0;
  if (!ConvertReal(text, value) || value < 0 || value != std::floor(value) || value > 1e9)
    file.Refuse(at, 37, keyword + " needs a whole number, as in \"" + keyword + " 2\"");
  return static_cast<long>(value);
}

// [Reference]: one real resistance per port, on the keyword's line and as
// many following lines as needed. Returns the index of the last line read.
std::size_t ReadReferences(const FileReader& file, MatRecType& block, std::size_t at, int after, int ports) {
  block.references.clear();
  std::size_t i = at;
  int from = after;
  for (;;) {
    const std::string& line = file.lines[i];
    const std::string cut = line.substr(0, line.find('!'));
    Scanner sc;
    sc.SetLine(cut);
    sc.end = from;
    for (;;) {
      sc.error = false;
      const int p = sc.SkipTo(kPrintableLo, kVisibleHi, sc.end);
      if (sc.error) break;
      const int stop = sc.SkipTo(kBlank, kBlank, p);
      const std::string token = sc.Text(p, stop);
      double value = 0.0;
      if (!ConvertReal(token, value)) {
        if (token.find_first_of("()jJiI,") != std::string::npos && IsNumberStart(token[0] == '(' ? token[1] : token[0]))
          file.Refuse(i, 37,
                      "the reference `" + token + "` is complex: only real reference resistances are read; "
                      "renormalise the data to real references");
        file.Refuse(i, 37, "the reference `" + token + "` is not a number: [Reference] lists one resistance per port");
      }
      if (!(value > 0.0))
        file.Refuse(i, 37, "the reference `" + token + "` is not a positive resistance: write one in ohms per port");
      if (static_cast<int>(block.references.size()) == ports)
        file.Refuse(i, 37,
                    "[Reference] lists more than " + std::to_string(ports) + " resistances: give one per port");
      block.references.push_back(value);
      sc.end = stop;
    }
    if (static_cast<int>(block.references.size()) == ports) return i;
    do {
      if (++i == file.lines.size() || BeginsWith(file.lines[i], '[') || BeginsWith(file.lines[i], '#'))
        file.Refuse(at, 37,
                    "[Reference] lists " + std::to_string(block.references.size()) + " resistances where the " +
                        std::to_string(ports) + " ports need one each");
    } while (FirstPrintable(file.lines[i], kVisibleHi) == 0 || BeginsWith(file.lines[i], '!'));
    from = 1;
  }
}

// The entries one frequency point of the network data holds.
int EntriesPerPoint(const Version2Header& h) {
  return h.matrix == Version2Header::kFull ? h.ports * h.ports : h.ports * (h.ports + 1) / 2;
}

// Stores one point of the network data: `values` holds the frequency and
// the pairs in the file's order.
void StoreVersion2Point(const FileReader& file, MatRecType& block, const Version2Header& h,
                        const std::vector<double>& values, std::size_t at) {
  const int n = h.ports;
  if (h.matrix == Version2Header::kFull) {
    StoreRow(file, block, values, n, at);
    return;
  }
  // Lower: row i holds columns 1..i; Upper: row i holds columns i..n. The
  // matrix is symmetric, both halves are filled.
  ComplexMatrix m;
  m.frequency = values[0];
  m.rows = n;
  m.columns = n;
  std::size_t k = 1;
  for (int i = 1; i <= n; ++i) {
    const int from = h.matrix == Version2Header::kLower ? 1 : i;
    const int to = h.matrix == Version2Header::kLower ? i : n;
    for (int j = from; j <= to; ++j, k += 2) {
      m.At(i, j) = {values[k], values[k + 1]};
      m.At(j, i) = m.At(i, j);
    }
  }
  block.rawPoints.push_back(m);
  ++block.rowsRead;
  block.rowLines.push_back(static_cast<int>(at) + 1);
}

// The header keywords up to [Network Data]; returns the index of that line.
std::size_t ReadVersion2Header(const FileReader& file, MatRecType& block, Version2Header& h, std::size_t i) {
  const std::vector<std::string>& lines = file.lines;
  for (; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (BeginsWith(line, '#')) {
      if (!h.optionSeen) h.optionReference = ReadOptionLine(file, block, i, true);
      h.optionSeen = true;
      continue;
    }
    if (BeginsWithNumber(line))
      file.Refuse(i, 3, "numbers before [Network Data]: a 2.0 file gives its data after that keyword");
    if (!BeginsWith(line, '[')) continue;
    int after = 0;
    const std::string keyword = KeywordOf(line, after);
    const std::string argument = UpperCase(ArgumentText(line, after));
    if (keyword == "[NUMBER OF PORTS]") {
      h.ports = static_cast<int>(ReadCount(file, i, after, "[Number of Ports]"));
      if (h.ports != block.ports)
        file.Refuse(i, 21,
                    "the file has " + std::to_string(h.ports) + " ports and $MAT reads it as " +
                        PortText(block.ports) + ": write $MAT " + PortText(h.ports));
    } else if (keyword == "[TWO-PORT DATA ORDER]") {
      if (argument != "12_21" && argument != "21_12")
        file.Refuse(i, 37, "[Two-Port Data Order] is `" + argument + "`: it must be 12_21 or 21_12");
      h.orderGiven = true;
      h.order12 = argument == "12_21";
    } else if (keyword == "[NUMBER OF FREQUENCIES]") {
      h.frequencies = ReadCount(file, i, after, "[Number of Frequencies]");
    } else if (keyword == "[NUMBER OF NOISE FREQUENCIES]") {
      h.noiseFrequencies = ReadCount(file, i, after, "[Number of Noise Frequencies]");
    } else if (keyword == "[REFERENCE]") {
      if (h.ports == 0) file.Refuse(i, 37, "[Reference] before [Number of Ports]: give the port count first");
      i = ReadReferences(file, block, i, after, h.ports);
    } else if (keyword == "[MATRIX FORMAT]") {
      if (argument == "FULL") {
        h.matrix = Version2Header::kFull;
      } else if (argument == "LOWER") {
        h.matrix = Version2Header::kLower;
      } else if (argument == "UPPER") {
        h.matrix = Version2Header::kUpper;
      } else {
        file.Refuse(i, 37, "[Matrix Format] is `" + argument + "`: it must be Full, Lower or Upper");
      }
    } else if (keyword == "[MIXED-MODE ORDER]") {
      file.Refuse(i, 37,
                  "mixed-mode (differential and common-mode) data are not read: convert the file to "
                  "single-ended S-parameters");
    } else if (keyword == "[BEGIN INFORMATION]") {
      while (i + 1 < lines.size() && KeywordOf(lines[i + 1], after) != "[END INFORMATION]") ++i;
      ++i;
    } else if (keyword == "[NETWORK DATA]") {
      return i;
    } else if (keyword == "[END]") {
      break;
    }
  }
  file.Refuse(i < lines.size() ? i : lines.size(), 21, "the file has no [Network Data]: the data follow that keyword");
}

// Checks what the header must give before the data.
void CheckVersion2Header(const FileReader& file, MatRecType& block, const Version2Header& h, std::size_t at) {
  if (!h.optionSeen)
    file.Refuse(at, 36, "the file has no option line before [Network Data]: add one, such as \"# GHZ S MA R 50\"");
  if (h.ports == 0)
    file.Refuse(at, 37, "the file has no [Number of Ports]: a 2.0 file declares it, as in \"[Number of Ports] 2\"");
  if (h.ports == 2 && h.matrix == Version2Header::kFull && !h.orderGiven)
    file.Refuse(at, 37,
                "a 2-port 2.0 file must declare its [Two-Port Data Order]: add \"[Two-Port Data Order] 21_12\" "
                "(rows N11 N21 N12 N22) or 12_21 (N11 N12 N21 N22)");
  if (block.references.empty() && !h.optionReference) {
    const std::size_t option = FindOptionLine(file);
    file.Refuse(option, 37,
                "the option line has no R and there is no [Reference]: add `R 50` if the data are referred to 50 ohm");
  }
}

// Version 2.0: keywords, then the network data as a stream of numbers, one
// point every 1 + 2 * entries values, then optional noise data.
void ReadVersion2(const FileReader& file, MatRecType& block) {
  const std::vector<std::string>& lines = file.lines;
  block.version = 2;
  Version2Header h;
  std::size_t i = ReadVersion2Header(file, block, h, 0);
  CheckVersion2Header(file, block, h, i);
  if (!block.references.empty()) block.reference = block.references.front();
  block.matrixOrder = h.matrix != Version2Header::kFull || (h.ports == 2 && h.order12);

  const std::size_t need = 1 + 2 * static_cast<std::size_t>(EntriesPerPoint(h));
  std::vector<double> values, point;
  std::size_t pointLine = 0;
  long noiseRows = 0;
  bool noise = false;
  for (++i; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (BeginsWith(line, '[')) {
      int after = 0;
      const std::string keyword = KeywordOf(line, after);
      if (keyword == "[END]") break;
      if (keyword == "[NOISE DATA]") {
        noise = true;
        continue;
      }
      file.Refuse(i, 37, "the keyword " + keyword + " cannot follow [Network Data]");
    }
    if (noise) {
      if (BeginsWithNumber(line)) ++noiseRows;
      continue;
    }
    if (FirstPrintable(line, kVisibleHi) == 0 || BeginsWith(line, '!')) continue;
    const std::size_t before = values.size();
    ReadNumbers(file, i, values);
    if (before == 0 && !values.empty()) pointLine = i;
    while (values.size() >= need) {
      point.assign(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(need));
      values.erase(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(need));
      if (NotAscending(block, point[0])) RefuseDescending(file, block, pointLine, point[0]);
      CheckFrequencyRange(file, block, point[0], pointLine);
      StoreVersion2Point(file, block, h, point, pointLine);
      if (!values.empty()) pointLine = i;
    }
  }
  if (!values.empty())
    file.Refuse(pointLine, 21,
                "the last point holds " + std::to_string(values.size()) + " numbers where " + std::to_string(need) +
                    " are needed (the frequency and " + std::to_string(EntriesPerPoint(h)) + " pairs)");
  if (h.frequencies >= 0 && h.frequencies != static_cast<long>(block.rawPoints.size()))
    file.Refuse(block.rowLines.empty() ? lines.size() : static_cast<std::size_t>(block.rowLines.back() - 1), 21,
                "[Number of Frequencies] says " + std::to_string(h.frequencies) + " but the data hold " +
                    std::to_string(block.rawPoints.size()) + " points: mend the count or the data");
  if (h.noiseFrequencies >= 0 && h.noiseFrequencies != noiseRows)
    file.Refuse(lines.size(), 21,
                "[Number of Noise Frequencies] says " + std::to_string(h.noiseFrequencies) + " but the noise data hold " +
                    std::to_string(noiseRows) + " rows: mend the count or the data");
}

// A file is read as version 2.0 when its first line other than comments and
// blank lines is the [Version] keyword with a version of 2 or more.
bool IsVersion2(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    if (FirstPrintable(line, kVisibleHi) == 0 || BeginsWith(line, '!')) continue;
    if (!BeginsWith(line, '[')) return false;
    int after = 0;
    if (KeywordOf(line, after) != "[VERSION]") return false;
    double version = 0.0;
    return ConvertReal(ArgumentText(line, after), version) && version >= 2.0;
  }
  return false;
}

}  // namespace

std::string FormatShort(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.10g", value);
  return text;
}

int ContinuationLines(int ports) {
  static constexpr int kLines[] = {0, 0, 0, 2, 3, 9, 11, 13, 15, 26};
  return ports >= 1 && ports <= kMatOrder ? kLines[ports] : 0;
}

void ReadTouchstone(MatRecType& block, const std::vector<std::string>& lines, Logs* logs) {
  const std::string type = UpperCase(block.type);
  if (type.size() != 3 || type[0] != 'S' || type[1] < '1' || type[1] > '9' || type[2] != 'P')
    FatalErrorAtLine(20, StatementText(block));
  block.ports = type[1] - '0';
  block.rowLines.clear();
  const FileReader file{block, lines, logs};
  if (IsVersion2(lines)) {
    ReadVersion2(file, block);
  } else {
    ReadVersion1(file, block);
  }
  if (block.rawPoints.empty())
    file.RefuseShowing(lines.size(), 21, "the file holds no frequency rows", StatementText(block));
}

void ReadYri(MatRecType& block, const std::vector<std::string>& lines, Logs* logs) {
  block.ports = 0;
  block.rowLines.clear();
  const FileReader file{block, lines, logs};
  std::vector<double> values;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!BeginsWithNumber(lines[i])) continue;
    ReadFirstLine(file, i, values);
    if (NotAscending(block, values[0])) RefuseDescending(file, block, i, values[0]);
    StoreRow(file, block, values, block.size, i);
    block.size = block.rawPoints.back().rows;
  }
  if (block.rawPoints.empty())
    file.RefuseShowing(lines.size(), 21, "the file holds no frequency rows", StatementText(block));
}

}  // namespace zel
