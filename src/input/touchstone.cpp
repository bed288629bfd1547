#include "input/touchstone.h"

#include <cmath>

#include "base/messages.h"
#include "input/scanner.h"
#include "input/statement.h"

namespace zel {

namespace {

// The $MAT line of the block (shown with its errors).
std::string StatementText(const MatFileData& block) {
  return block.statement != nullptr ? *block.statement : "$MAT " + block.type + " " + block.name + " " + block.file;
}

bool BeginsWithNumber(const std::string& line) {
  const int p = FirstPrintable(line);
  return p != 0 && IsNumberStart(line[static_cast<std::size_t>(p - 1)]);
}

// Appends the numbers of `line` to `values`, up to its end or to a "!" that
// starts a comment; anything else that does not read as a number is error 3
// (the line shown). Returns how many were read.
int ReadNumbers(const std::string& line, std::vector<double>& values) {
  Scanner sc;
  sc.SetLine(line);
  int count = 0;
  for (;;) {
    sc.error = false;
    const int p = sc.SkipTo(kPrintableLo, kVisibleHi, sc.end);
    if (sc.error || sc.At(p) == '!') break;
    if (!IsNumberStart(sc.At(p))) FatalErrorAtLine(3, line);
    sc.end = p;
    sc.ReadReal();
    if (sc.error) FatalErrorAtLine(3, line);
    values.push_back(sc.real);
    ++count;
  }
  return count;
}

// The first line of a row: the frequency and at least one pair (error 3).
void ReadFirstLine(const std::string& line, std::vector<double>& values) {
  values.clear();
  if (ReadNumbers(line, values) < 3) FatalErrorAtLine(3, line);
}

// Appends the row `values` (frequency, then pairs) as a square matrix to the
// block's raw points; error 21 when the values make no whole pairs, or the
// pairs no square of order 1..9 (or, with `order` above 0, not of that order).
void StoreRow(MatFileData& block, const std::vector<double>& values, int order, const std::string& line) {
  const int c = static_cast<int>(values.size());
  const int p = (c - 1) / 2;
  const double root = std::sqrt(static_cast<double>(p));
  const int n = static_cast<int>(std::lround(root));
  if ((c - 1) % 2 != 0 || p < 1 || std::fabs(root - n) > 0.001 || n > kMatOrder || (order > 0 && n != order))
    FatalErrorAtLine(21, line);
  ComplexMatrix& m = block.rawPoints.emplace_back();
  m.frequency = values[0];
  m.rows = n;
  m.columns = n;
  for (int k = 0; k < n * n; ++k)
    m.At(k / n + 1, k % n + 1) = {values[static_cast<std::size_t>(1 + 2 * k)], values[static_cast<std::size_t>(2 + 2 * k)]};
  ++block.rowsRead;
}

// A frequency that is not above the previous row's (the rows must ascend).
bool NotAscending(const MatFileData& block, double frequency) {
  return !block.rawPoints.empty() && !(frequency > block.rawPoints.back().frequency);
}

// The option line up to a "!" that starts a comment (a remark such as
// "! measured" must not choose the format).
void ReadOptionLine(MatFileData& block, const std::string& text) {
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
  if (!has("S") && (has("Y") || has("Z") || has("H") || has("G"))) FatalError(37);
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
  if (sc.error) FatalError(37);
  block.reference = sc.real;
}

}  // namespace

int ContinuationLines(int ports) {
  static constexpr int kLines[] = {0, 0, 0, 2, 3, 9, 11, 13, 15, 26};
  return ports >= 1 && ports <= kMatOrder ? kLines[ports] : 0;
}

void ReadTouchstone(MatFileData& block, const std::vector<std::string>& lines) {
  const std::string type = UpperCase(block.type);
  if (type.size() != 3 || type[0] != 'S' || type[1] < '1' || type[1] > '9' || type[2] != 'P')
    FatalErrorAtLine(20, StatementText(block));
  block.ports = type[1] - '0';

  std::size_t i = 0;
  for (; i < lines.size(); ++i) {
    const int p = FirstPrintable(lines[i]);
    if (p != 0 && lines[i][static_cast<std::size_t>(p - 1)] == '#') break;
  }
  if (i == lines.size()) FatalError(36);
  ReadOptionLine(block, lines[i]);

  const int more = ContinuationLines(block.ports);
  std::vector<double> values;
  for (++i; i < lines.size(); ++i) {
    if (!BeginsWithNumber(lines[i])) continue;
    const std::string& first = lines[i];
    ReadFirstLine(first, values);
    for (int k = 0; k < more; ++k) {
      do {
        if (++i == lines.size()) FatalErrorAtLine(21, first);
      } while (!BeginsWithNumber(lines[i]));
      ReadNumbers(lines[i], values);
    }
    if (NotAscending(block, values[0])) {
      if (block.ports == 2 && values.size() == 5) break;  // the noise parameters follow
      FatalErrorAtLine(3, first);
    }
    StoreRow(block, values, block.ports, first);
  }
  if (block.rawPoints.empty()) FatalErrorAtLine(21, StatementText(block));
}

void ReadYri(MatFileData& block, const std::vector<std::string>& lines) {
  block.ports = 0;
  std::vector<double> values;
  for (const std::string& line : lines) {
    if (!BeginsWithNumber(line)) continue;
    ReadFirstLine(line, values);
    if (NotAscending(block, values[0])) FatalErrorAtLine(3, line);
    StoreRow(block, values, block.size, line);
    block.size = block.rawPoints.back().rows;
  }
  if (block.rawPoints.empty()) FatalErrorAtLine(21, StatementText(block));
}

}  // namespace zel
