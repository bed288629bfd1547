/*
 * Turns a task's computed values into the lines of the main output. The general and
 * transfer-function writers build each line in one reused string and write it at once. The
 * sensitivity writer forms the frequency fields once, has pieces of the block list formatted into
 * strings, by several threads if there are workers, and writes the strings in block order, so the
 * text is the same with and without helpers. Where a value list is shorter than the list of
 * points, default values are printed instead of reading past its end.
 */
#include "output/text_results.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <string_view>

#include "base/messages.h"
#include "engine/admittance_matrix.h"
#include "engine/cofactor_workers.h"
#include "base/number_format.h"

namespace zel {

namespace {

std::string Banner() {
  return "******************************     ZEL 8_D     ******************************";
}

}  // namespace

std::string ResultBanner() { return Banner(); }

// Task 2, parameter set 3, copy 0 with the name AMP gives "2.3.0 AMP".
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
    // 14 gives the E23 form; the 7 passed for the transfer function and the sensitivities gives
    // E16.
    AppendE(line, f, 14);
    line += "     OMEGA=";
    AppendE(line, ExtendedOmega(f), 14);
    out.WriteLine(line);
    for (const CofactorDef& def : task.cofactorDefs) {
      // A definition with fewer results than there are points still gets a line at every point, so
      // all points list the same cofactors.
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

// The format switches are tested independently, so a point gives its frequency line and then none
// to three more. The dB and MP lines read `polar` (magnitude, degrees), the RI line reads `rect`
// (real, imaginary).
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
      // The logarithm of zero is not finite, so a zero magnitude gets a fixed text, and its phase
      // is left out.
      if (p.first == 0.0) {
        out.WriteLine("     TFdB=-INF (|TF|=0.0)");
      } else {
        // 20*log10(|TF|) by way of the natural logarithm: |TF|=10 gives 20.00000, |TF|=0.5 gives
        // -6.02060.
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
  // Without PAR lists `parListing` is ignored, and the heading ends after the task's name.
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
  // Lays the fields end to end in one array. ends_ starts with 0 and then takes the end of each
  // field, so field i runs from ends_[i] to ends_[i + 1]; with numbers 16 characters wide the ends
  // are 0, 18, 36 and so on.
  explicit PointFields(const std::vector<double>& points) {
    // Sized for the widest number plus "F=" before the loop, because WriteE writes through a raw
    // pointer that a growing vector would invalidate.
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
  // One less than the stored ends because of the leading 0; no points give 0.
  std::size_t size() const { return ends_.size() - 1; }
  // The view points into text_ and is valid only while this object lives.
  std::string_view operator[](std::size_t i) const {
    return std::string_view(text_.data() + ends_[i], ends_[i + 1] - ends_[i]);
  }

 private:
  std::vector<char> text_;
  std::vector<std::size_t> ends_;
};

// One block's lines into `text`: "TF SENS OF [name]", then a line per point.
void AppendSensLines(std::string& text, const PointFields& points, const std::string& name,
                     const std::vector<ValuePair>& sens) {
  text += "TF SENS OF [";
  text += name;
  text += "]\n";
  // One line at a time in a buffer of its own: nothing allocated per line.
  char line[3 * kMaxFormWidth + 32];
  // Copies `size` characters and returns the place behind them. The sizes passed below are the
  // literals' lengths without the terminating null and must change with the text. The fixed
  // characters of a line come to 22 (2 for "F=", 11, 8 and the line end), which fit in the 32 that
  // `line` has beyond its three numbers.
  auto put = [](char* p, const char* from, std::size_t size) {
    std::memcpy(p, from, size);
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
    *p++ = '\n';
    text.append(line, static_cast<std::size_t>(p - line));
  }
}

// The blocks' text, formed in pieces of a few blocks by the workers and
// written in order: a window of a few pieces at a time, whose strings are
// used again for the next window (no memory touched anew per window).
class SensText {
 public:
  // Only references are kept, so the fields and the blocks must outlive this object.
  SensText(const PointFields& points, const std::vector<SensBlock>& blocks) : points_(points), blocks_(blocks) {}

  // Cuts the block list into pieces of `perPiece` neighbouring blocks and handles one window of
  // pieces at a time, which keeps memory at the size of a window however many blocks there are.
  // The calling thread formats along with the helpers and is the only one that writes to `out`.
  void Write(MainOutput& out, CofactorWorkers* workers) {
    constexpr std::size_t kWindowBytes = std::size_t{512} << 10;
    const std::size_t lineBytes = 3 * 17 + 22 + 1;  // the width of a point's line, about
    const std::size_t blockBytes = lineBytes * (points_.size() + 1);
    // With 100 points a block is taken as 74 * 101 = 7474 bytes, so 65536 / 7474 gives 8 blocks a
    // piece. A block larger than a piece would give 0, hence the lower bound of 1.
    const std::size_t perPiece = std::max<std::size_t>(1, kPieceBytes / blockBytes);
    // Rounded up: 20 blocks at 8 a piece make 3 pieces. No blocks make 0 pieces, and nothing is
    // written.
    const std::size_t pieces = (blocks_.size() + perPiece - 1) / perPiece;
    // 512 KiB / 64 KiB = 8 pieces.
    const std::size_t window = std::max<std::size_t>(1, kWindowBytes / kPieceBytes);
    texts_.resize(std::min(pieces, window));
    // The width is an estimate; a string whose blocks turn out longer simply grows.
    for (std::string& text : texts_) text.reserve(perPiece * blockBytes + 256);
    // The calling thread takes a share itself, so it is taken off the count.
    const int helpers = workers != nullptr ? workers->count() - 1 : 0;
    for (std::size_t first = 0; first < pieces; first += window) {
      // These fields are plain data that Run reads without a lock, so they are set before Launch,
      // while no helper is at work. next_ has to be set back too: every Run ends by drawing a
      // number at or beyond last_.
      first_ = first;
      last_ = std::min(pieces, first + window);
      perPiece_ = perPiece;
      next_ = first;
      // A single piece leaves nothing to share, so the calling thread forms it alone.
      if (helpers > 0 && last_ - first_ > 1) {
        // The lambda captures nothing; the object reaches it through the context pointer.
        workers->Launch(helpers, [](void* context, int, AdmittanceMatrix&) { static_cast<SensText*>(context)->Run(); },
                        this);
        Run();
        // The strings may be read, and the next window set up, only after every helper has
        // finished.
        workers->Wait();
      } else {
        Run();
      }
      for (std::size_t piece = first_; piece < last_; ++piece) out.Write(texts_[piece - first_]);
    }
  }

 private:
  static constexpr std::size_t kPieceBytes = std::size_t{64} << 10;

  // Runs on several threads at once. fetch_add hands each piece number to exactly one of them, so
  // each string has one writer and needs no lock. In the window that starts at piece 8, piece 9
  // fills texts_[1].
  void Run() {
    for (std::size_t piece = next_.fetch_add(1); piece < last_; piece = next_.fetch_add(1)) {
      std::string& text = texts_[piece - first_];
      // Drops the previous window's text but in practice keeps its memory.
      text.clear();
      // The last piece may be short: with 20 blocks at 8 a piece, piece 2 covers blocks 16 to 19.
      const std::size_t end = std::min(blocks_.size(), (piece + 1) * perPiece_);
      for (std::size_t b = piece * perPiece_; b < end; ++b)
        AppendSensLines(text, points_, blocks_[b].name, blocks_[b].values);
    }
  }

  const PointFields& points_;
  const std::vector<SensBlock>& blocks_;
  std::vector<std::string> texts_;  // the pieces of the current window
  std::size_t first_ = 0, last_ = 0, perPiece_ = 1;
  std::atomic<std::size_t> next_{0};
};

}  // namespace

// Forms the frequency fields for this one block. For many blocks over the same points
// WriteTfSensitivities forms them just once.
void WriteSensBlock(MainOutput& out, const std::vector<double>& points, const std::string& name,
                    const std::vector<ValuePair>& sens) {
  std::string text;
  AppendSensLines(text, PointFields(points), name, sens);
  out.Write(text);
}

void WriteTfSensitivities(MainOutput& out, Logs& logs, const Task& task, const std::vector<SensBlock>& blocks,
                          CofactorWorkers* workers) {
  logs.PostInfo("WRITING TRANSFER FUNCTION SENSITIVITIES");
  out.WriteLine(ResultBanner());
  const PointFields points(task.frequencies);
  SensText(points, blocks).Write(out, workers);
  out.WriteLine(ResultBanner());
}

}  // namespace zel
