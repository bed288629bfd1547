/*
 * Turns multiport data files into circuit elements and the value lists those elements refer to. B
 * elements become G lines whose variants are named by port pair and block. Data files named on
 * $MAT lines are read once per distinct file and type, converted to admittances, and their
 * frequencies merged into one ascending list. For a task, the admittances are interpolated at its
 * points, written as CLIST declarations and spliced in behind its $MAT lines. A block stays tied
 * to its line through the address in `statement`, so the strings of the declaration lists must
 * stay in place from collection to insertion.
 */
#include "circuit/sparam_blocks.h"

#include <algorithm>
#include <cmath>

#include "base/messages.h"
#include "circuit/element_parser.h"
#include "input/line_store.h"
#include "input/statement.h"
#include "input/touchstone.h"
#include "base/number_format.h"

namespace zel {

namespace {

// Matches in either case and anywhere in the line. Collecting and inserting both use this test, so
// they pick the same lines.
bool IsMatLine(const std::string& line) { return UpperCase(line).find("$MAT") != std::string::npos; }

// The next word at or after `from` that begins with a character in lo.."z",
// up to the next blank; `from` moves past it. Empty when there is none.
std::string NextWord(Scanner& sc, int lo, int& from) {
  // Clears a failure left by an earlier search, so that the test below sees only this one.
  sc.error = false;
  const int p = sc.SkipTo(lo, kPrintableHi, from);
  if (sc.error) return std::string();
  from = sc.SkipTo(kBlank, kBlank, p);
  return sc.Text(p, from);
}

// Beyond this condition number of I + S the admittances lose most of their
// digits: the point gets a warning.
constexpr double kIllConditioned = 1e10;

// The Y matrix of point k of a Touchstone block. A singular I + S (error 40)
// and a nearly singular one (a warning) are named with the file's line and
// the frequency.
ComplexMatrix ConvertPoint(const MatRecType& block, std::size_t k, Logs* logs) {
  const ComplexMatrix s = block.convertedPoints[k];
  ComplexMatrix y;
  // Row lines count from 1, so 0 stands for a row whose line is not known.
  const SourcePlace place{block.file, k < block.rowLines.size() ? block.rowLines[k] : 0};
  const std::string at = "at " + FormatShort(s.frequency) + " Hz";
  double condition = 0.0;
  try {
    if (block.references.empty()) {
      MatSToY(y, s, block.reference, &condition);
    } else {
      MatSToYReferences(y, s, block.references.data(), &condition);
    }
  } catch (const FatalErrorException& e) {
    // The place is logged here because only this function knows the row; the exception then goes
    // on unchanged, and other error numbers pass without a message.
    if (e.number() == 40 && logs != nullptr)
      logs->LocatedError(place, "I+S is singular " + at +
                                    ": these S-parameters have no admittance matrix (a port shorted?); "
                                    "check the data or leave the point out");
    if (e.number() == 41 && logs != nullptr)
      logs->LocatedError(place, "the reference resistance is 0: give the file a positive R");
    throw;
  }
  // A conversion can succeed and still overflow to infinity or NaN, which would otherwise spread
  // into the interpolated points and the generated value lists.
  for (int i = 1; i <= y.rows; ++i)
    for (int j = 1; j <= y.columns; ++j)
      if (!std::isfinite(y.At(i, j).re) || !std::isfinite(y.At(i, j).im)) {
        if (logs != nullptr)
          logs->LocatedError(place, "the admittances " + at +
                                        " are no finite numbers (values too large for the S-to-Y conversion): "
                                        "check the row's values");
        if (k < block.rowLines.size() && block.statement != nullptr) FatalErrorAtLine(3, *block.statement);
        FatalError(3);
      }
  // Written as a negated comparison so that a NaN condition number also gets the warning.
  if (logs != nullptr && !(condition <= kIllConditioned))
    logs->Warning(place, "I+S is nearly singular " + at + " (condition number " + FormatShort(condition) +
                             "): the admittances there keep few correct digits");
  return y;
}

// What block `to` takes over from `from`, which read the same file.
void ShareFileData(const MatRecType& from, MatRecType& to) {
  // Works only after `from` has been converted, since the converted and Y lists are taken over
  // too. Assigning a series shares its storage, so the matrices are not duplicated; name,
  // statement and the task lists stay the block's own.
  to.ports = from.ports;
  to.unit = from.unit;
  to.kind = from.kind;
  to.format = from.format;
  to.reference = from.reference;
  to.references = from.references;
  to.version = from.version;
  to.matrixOrder = from.matrixOrder;
  to.size = from.size;
  to.rowsRead = from.rowsRead;
  to.rawPoints = from.rawPoints;
  to.convertedPoints = from.convertedPoints;
  to.yPoints = from.yPoints;
}

}  // namespace

// The last node is the common reference, the others are the ports. A B element B1 with nodes 3 4 0
// and block amp gives four lines, the second being "GMAT12.B1    3 0 4 0    VAR GMAT12.amp ": the
// current at port 1 (node 3) driven by the voltage at port 2 (node 4). With at most 9 ports each
// index is one digit, so the pair stays unambiguous.
std::vector<std::string> BlockElementLinesOf(const BRec& b) {
  std::vector<std::string> lines;
  const int n = b.nodeCount;
  const std::string reference = std::to_string(b.nodes[static_cast<std::size_t>(n - 1)]);
  for (int i = 1; i < n; ++i)
    for (int j = 1; j < n; ++j) {
      const std::string pair = std::to_string(i) + std::to_string(j);
      lines.push_back("GMAT" + pair + "." + b.name + "    " + std::to_string(b.nodes[static_cast<std::size_t>(i - 1)]) +
                      " " + reference + " " + std::to_string(b.nodes[static_cast<std::size_t>(j - 1)]) + " " +
                      reference + "    VAR GMAT" + pair + "." + b.blockName + " ");
    }
  return lines;
}

void SetUpBlockElements(Circuit& circuit, Scanner& scan, std::vector<std::string>& lines) {
  lines.clear();
  for (const BRec& b : circuit.bList) {
    std::vector<std::string> own = BlockElementLinesOf(b);
    lines.insert(lines.end(), own.begin(), own.end());
  }
  // Parsed only after the loop, so bList is not being walked while the parser works on the
  // circuit.
  ParseLineList(circuit, scan, lines);
}

// Takes the words in order after the one holding the "$". Type and name start at the first
// character from kLetterLo up, while a file name may start with any printable one. A missing type
// leaves the name empty as well, so testing name and file covers all three.
void ParseMatStatement(const std::string& line, MatRecType& block) {
  Scanner sc;
  sc.SetLine(line);
  int at = sc.SkipTo('$', '$', 1);
  at = sc.SkipTo(kBlank, kBlank, at);
  block.type = CutName(NextWord(sc, kLetterLo, at));
  block.name = CutName(NextWord(sc, kLetterLo, at));
  block.file = NextWord(sc, kPrintableLo, at).substr(0, 250);
  if (block.name.empty() || block.file.empty())
    FatalErrorAtLine(3, line, "$MAT reads `$MAT type block file`, as in $MAT S2P amp amp.s2p");
}

// Call once after each read: the raw frequencies are scaled in place and the unit is kept, so a
// second call would scale them again. The order is frequencies, complex form, 2-port
// transposition, then admittances, each step using the result of the one before.
void ConvertBlock(MatRecType& block, Logs* logs) {
  // Zero ports marks a YRI block, whose values are admittances already; its frequencies are taken
  // as they are.
  if (block.ports == 0) {
    block.yPoints = block.rawPoints;
    return;
  }
  double scale = 1.0;
  switch (block.unit) {
    case kUnitGhz: scale = 1e9; break;
    case kUnitMhz: scale = 1e6; break;
    case kUnitKhz: scale = 1e3; break;
    case kUnitHz: break;
    default: FatalError(37);
  }
  if (block.unit != kUnitHz)
    for (std::size_t k = 0; k < block.rawPoints.size(); ++k)
      block.rawPoints.SetFrequency(k, block.rawPoints.Frequency(k) * scale);

  block.convertedPoints.clear();
  block.convertedPoints.reserve(block.rawPoints.size());
  for (std::size_t k = 0; k < block.rawPoints.size(); ++k) {
    const ComplexMatrix raw = block.rawPoints[k];
    ComplexMatrix converted;
    switch (block.format) {
      case kFormatDb: MatFromDbAngle(converted, raw); break;
      case kFormatMa: MatFromMagAngle(converted, raw); break;
      case kFormatRi: converted = raw; break;
      default: FatalError(37);
    }
    block.convertedPoints.push_back(converted);
  }
  if (block.ports < 1 || block.ports > kMatOrder) FatalErrorAtLine(20, block.statement ? *block.statement : block.type);
  // Touchstone 1.x lists a 2-port row as S11 S21 S12 S22. Filled in row by row, S21 lands at
  // (1,2), and the transposition moves it to (2,1).
  if (block.ports == 2 && !block.matrixOrder) {
    for (std::size_t k = 0; k < block.convertedPoints.size(); ++k) {
      ComplexMatrix m = block.convertedPoints[k];
      MatTranspose(m, m);
      block.convertedPoints.Set(k, m);
    }
    // An RI file's values are already complex: its converted list is the
    // raw list itself, which therefore shows the transposition too.
    if (block.format == kFormatRi) block.rawPoints = block.convertedPoints;
  }
  block.yPoints.clear();
  block.yPoints.reserve(block.convertedPoints.size());
  for (std::size_t k = 0; k < block.convertedPoints.size(); ++k) block.yPoints.push_back(ConvertPoint(block, k, logs));
}

// Run after ConvertBlock, so that Touchstone frequencies are in hertz. With 1e9 and 2e9 present,
// 2e9 finds its equal just before the insertion point and is skipped, while 1.5e9 goes in between.
// Only exactly equal values count as duplicates.
void MergeFrequencies(const MatRecType& block, std::vector<double>& combined) {
  for (const double x : block.rawPoints.frequencies()) {
    const auto at = std::upper_bound(combined.begin(), combined.end(), x);
    if (at != combined.begin() && *std::prev(at) == x) continue;
    combined.insert(at, x);
  }
}

// Appends to `blocks`, keeping the line order. The stored address stays valid because list nodes
// do not move when other lines are inserted.
void CollectMatBlocks(const std::list<std::string>& declarations, MatBlockList& blocks) {
  for (const std::string& line : declarations) {
    if (!IsMatLine(line)) continue;
    MatRecType& block = blocks.emplace_back();
    block.statement = &line;
    ParseMatStatement(line, block);
  }
}

// Goes through the blocks in separate passes: find sources, read, convert, share, merge. Sharing
// has to wait for the conversion, because the later blocks take over finished Y matrices.
void ReadMatBlocks(MatBlockList& blocks, std::vector<double>& combined, InputLines& input, Logs& logs) {
  combined.clear();
  // A file named by several $MAT lines of one type is read and converted
  // once; the later blocks share its matrices.
  std::vector<std::size_t> source(blocks.size());
  for (std::size_t b = 0; b < blocks.size(); ++b) {
    source[b] = b;
    // Stops at the first match, so a source is always its own source: three blocks with the same
    // file and type get 0, 0, 0. File names must match exactly, types in either case.
    for (std::size_t a = 0; a < b; ++a)
      if (blocks[a].file == blocks[b].file && UpperCase(blocks[a].type) == UpperCase(blocks[b].type)) {
        source[b] = a;
        break;
      }
  }
  for (std::size_t b = 0; b < blocks.size(); ++b) {
    if (source[b] != b) continue;
    MatRecType& block = blocks[b];
    const std::vector<std::string> lines = ReadDataFile(input, logs, block.file);
    block.rawPoints.clear();
    block.convertedPoints.clear();
    block.yPoints.clear();
    if (UpperCase(block.type) == "YRI") {
      ReadYri(block, lines, &logs);
    } else if (!block.type.empty() && (block.type[0] == 'S' || block.type[0] == 's')) {
      ReadTouchstone(block, lines, &logs);
    } else {
      FatalErrorAtLine(20, *block.statement);
    }
  }
  for (std::size_t b = 0; b < blocks.size(); ++b)
    if (source[b] == b) ConvertBlock(blocks[b], &logs);
  for (std::size_t b = 0; b < blocks.size(); ++b)
    if (source[b] != b) ShareFileData(blocks[source[b]], blocks[b]);
  for (const MatRecType& block : blocks) MergeFrequencies(block, combined);
}

void InterpolateAt(const MatrixSeries& points, double x, ComplexMatrix& result) {
  // The points ascend strictly (the readers check it), so the last point
  // not above x is found by bisection; an equal one is copied.
  const std::vector<double>& f = points.frequencies();
  const std::size_t above = static_cast<std::size_t>(std::upper_bound(f.begin(), f.end(), x) - f.begin());
  if (above != 0 && f[above - 1] == x) {
    result = points[above - 1];
    return;
  }
  // Outside the file's range the two nearest points extend the line: with points at 1e9 and 2e9, x
  // = 3e9 gives t = 2 and s = -1, so the result is 2u - l. A single point leaves lower and upper
  // equal, t becomes 0 and its matrix is used at any frequency.
  std::size_t lower = 0, upper = 0;
  if (above == 0) {  // below the first point
    if (f.size() > 1) upper = 1;
  } else if (above == f.size()) {  // above the last point
    upper = f.size() - 1;
    lower = f.size() > 1 ? upper - 1 : upper;
  } else {
    lower = above - 1;
    upper = above;
  }
  const double fl = f[lower], fu = f[upper];
  const double t = fl == fu ? 0.0 : (x - fl) / (fu - fl);
  const double s = 1.0 - t;
  const int n = points.order();
  // Callers may reuse `result` between calls, so nothing of its former contents is kept.
  result = ComplexMatrix{};
  result.frequency = x;
  result.rows = n;
  result.columns = n;
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) {
      const ComplexEntry& l = points.Entry(lower, i, j);
      const ComplexEntry& u = points.Entry(upper, i, j);
      result.At(i, j) = {s * l.re + t * u.re, s * l.im + t * u.im};
    }
}

// Checks sizes before the interpolation allocates anything: first the number of points, then the
// values summed over the blocks this task declares.
void CheckBlockLimits(int taskNumber, const std::vector<double>& frequencies,
                      const std::list<std::string>& declarations, const MatBlockList& blocks,
                      const DeckLimits& limits, Logs& logs) {
  const std::size_t points = frequencies.size();
  if (points > limits.listEntries) {
    FatalErrorException error(3, std::nullopt);
    error.WithReason("task " + std::to_string(taskNumber) + " has " + std::to_string(points) +
                     " frequency points, more than the " + std::to_string(limits.listEntries) +
                     " a task may have: give it a $FREQ list");
    // The error points to the task's first $MAT line, if it has one.
    const auto mat = std::find_if(declarations.begin(), declarations.end(), IsMatLine);
    if (mat != declarations.end()) error.WithPlaceLine(*mat);
    throw error;
  }
  std::size_t values = 0;
  for (const MatRecType& block : blocks) {
    // Compares addresses, not text, since two tasks may hold identical $MAT lines that belong to
    // different blocks.
    const bool declared = std::any_of(declarations.begin(), declarations.end(),
                                      [&block](const std::string& line) { return &line == block.statement; });
    if (!declared) continue;
    const std::size_t n = static_cast<std::size_t>(block.yPoints.order());
    // The total runs over the blocks: 1001 points of a 2-port add 1001 x 2 x 2 = 4004 values.
    values += points * n * n;
    if (values > limits.blockValues) {
      logs.LocatedError({block.file, 0}, "the $MAT blocks of task " + std::to_string(taskNumber) + " would take " +
                                             "more than " + std::to_string(limits.blockValues) +
                                             " values (points x ports x ports): give the task fewer points");
      FatalErrorAtLine(3, *block.statement);
    }
  }
}

// Replaces the points of the previous task. Blocks of other tasks are interpolated too, so each
// block needs at least one Y point.
void InterpolateBlocks(const std::vector<double>& frequencies, MatBlockList& blocks) {
  ComplexMatrix m;
  for (MatRecType& block : blocks) {
    block.taskPoints.clear();
    block.taskPoints.reserve(frequencies.size());
    for (std::size_t k = 0; k < frequencies.size(); ++k) {
      InterpolateAt(block.yPoints, frequencies[k], m);
      block.taskPoints.push_back(m);
    }
  }
}

// Writes one heading line per matrix entry and then one line per point, so a 2-port at 3 points
// gives 4 x (1 + 3) = 16 lines. The GMATij.block names must match those BlockElementLinesOf puts
// after VAR. Lists left from an earlier task are cleared even for blocks that get none now.
void BuildBlockDeclarations(const std::list<std::string>& declarations, MatBlockList& blocks) {
  for (MatRecType& block : blocks) {
    block.declarations.clear();
    const bool declared = std::any_of(declarations.begin(), declarations.end(),
                                      [&block](const std::string& line) { return &line == block.statement; });
    if (!declared || block.taskPoints.empty()) continue;
    const MatrixSeries& points = block.taskPoints;
    for (int i = 1; i <= points.order(); ++i)
      for (int j = 1; j <= points.order(); ++j) {
        block.declarations.push_back("$VAR GMAT" + std::to_string(i) + std::to_string(j) + "." + block.name +
                                     "  CLIST ");
        for (std::size_t k = 0; k < points.size(); ++k) {
          const ComplexEntry& e = points.Entry(k, i, j);
          block.declarations.push_back(FormatE23(e.re) + "  " + FormatE23(e.im) + " ");
        }
      }
  }
}

// Splicing moves the lines, leaving the block's own list empty until it is built again.
void InsertBlockDeclarations(std::list<std::string>& declarations, MatBlockList& blocks) {
  for (auto it = declarations.begin(); it != declarations.end(); ++it) {
    if (!IsMatLine(*it)) continue;
    const auto block = std::find_if(blocks.begin(), blocks.end(),
                                     [&it](const MatRecType& b) { return b.statement == &*it; });
    if (block == blocks.end()) FatalErrorAtLine(23, *it);
    // Taken before the splice, when it still marks the line after $MAT. Stepping back from it
    // afterwards lands on the last inserted line, or on the $MAT line if nothing was inserted, so
    // the loop does not scan the generated lines.
    const auto next = std::next(it);
    declarations.splice(next, block->declarations);
    it = std::prev(next);
  }
}

}  // namespace zel
