#include "engine/cofactor.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <atomic>
#include <exception>
#include <mutex>
#include <utility>
#include <thread>
#include <unordered_map>

#include "base/messages.h"
#include "base/lu_determinant.h"
#include "engine/structural_zero.h"
#include "engine/window_share.h"

namespace zel {

namespace {

// The row and column pairs of one regime, before the reduction.
struct RegimePairs {
  PairList rows;
  PairList columns;
};

// Fills the pair lists of one regime from the groups, the nullors and (at
// zero frequency) the inductors.
void FillPairs(const CofactorDef& def, const Circuit& circuit, bool zeroFrequency, RegimePairs& pairs, int& m) {
  m = 0;
  auto add = [&](int r1, int r2, int c1, int c2) {
    if (m >= kMaxGroups) return;  // the lists hold 201 pairs
    ++m;
    pairs.rows.first[m] = r1;
    pairs.rows.second[m] = r2;
    pairs.columns.first[m] = c1;
    pairs.columns.second[m] = c2;
  };
  for (int t = 1; t <= def.groupCount; ++t) add(def.rowFrom[t], def.rowTo[t], def.colFrom[t], def.colTo[t]);
  for (const ARec& a : circuit.aList) add(a.node1, a.node2, a.node4, a.node3);
  if (zeroFrequency)
    for (const LRec& l : circuit.lList) add(l.node1, l.node2, l.node1, l.node2);
}

void PrepareRegime(const CofactorDef& def, const Circuit& circuit, bool zeroFrequency, RegimeMaps& regime) {
  int m = 0;
  RegimePairs pairs;
  FillPairs(def, circuit, zeroFrequency, pairs, m);
  int s = 0;
  bool e = false;
  int rowCount = m, columnCount = m;
  PairReduction(pairs.rows, rowCount, s, e);
  PairReduction(pairs.columns, columnCount, s, e);
  regime.valid = !e && rowCount == columnCount;
  regime.signCount = s;
  regime.count = rowCount;
  if (regime.valid) {
    regime.rowMap = MapBuild(pairs.rows, rowCount);
    regime.columnMap = MapBuild(pairs.columns, columnCount);
  }
}

// Both regimes of one definition (no allocation: the workers that run it
// wait for nobody's allocator lock). Without `zeroFrequency` no value at
// f = 0 is asked for: that regime is left invalid unreduced (with many
// inductors its reduction is most of a sensitivity run's preparation).
void PrepareDefinition(CofactorDef& def, const Circuit& circuit, bool zeroFrequency) {
  PrepareRegime(def, circuit, false, def.nonZeroFrequency);
  // Without inductors both regimes reduce the same pairs.
  if (circuit.lList.empty())
    def.zeroFrequency = def.nonZeroFrequency;
  else if (zeroFrequency)
    PrepareRegime(def, circuit, true, def.zeroFrequency);
  else
    def.zeroFrequency = RegimeMaps{};
}

// Loads the working matrix, adds the frequency part and takes the
// determinant (the reference elimination assembles again if it needs to).
ScaledComplex Assembled(AdmittanceMatrix& matrix, const RegimeMaps& r, int n, double f,
                               const Circuit& circuit) {
  auto assemble = [&] {
    matrix.LoadWorking(n);
    matrix.AddFrequencyPart(circuit, r.rowMap, r.columnMap, f);
  };
  assemble();
  return matrix.Determinant(n, r.signCount, assemble);
}

// One cofactor value at frequency f.
ScaledComplex CofactorAt(const CofactorDef& def, double f, const Circuit& circuit, AdmittanceMatrix& matrix,
                         bool& constantValid) {
  const int highest = circuit.highestNode;
  if (f == 0.0) {
    const RegimeMaps& r = def.zeroFrequency;
    if (!r.valid) return {};
    const int n = highest - r.count;
    matrix.BuildConstantPart(circuit, r.rowMap, r.columnMap, n);
    constantValid = false;
    return Assembled(matrix, r, n, f, circuit);
  }
  const RegimeMaps& r = def.nonZeroFrequency;
  if (!r.valid) return {};
  const int n = highest - r.count;
  if (!constantValid) {
    matrix.BuildConstantPart(circuit, r.rowMap, r.columnMap, n);
    constantValid = true;
  }
  return Assembled(matrix, r, n, f, circuit);
}

std::string Progress(const char* what, const CofactorDef& def, const Task& task) {
  // Built in place: a sensitivity posts two such lines per definition.
  const std::string sequence = std::to_string(def.sequence), last = std::to_string(task.cofactorDefs.back().sequence);
  std::string line;
  line.reserve(std::strlen(what) + def.name.size() + sequence.size() + last.size() + 16);
  line.append(what).append(def.name).append("   PROGRESS:").append(sequence).append(" OF ").append(last);
  return line;
}

template <typename Rec>
void LoadComplexList(std::deque<Rec>& list, std::size_t point) {
  for (Rec& e : list) {
    if (e.kind != VariantKind::kVar && e.kind != VariantKind::kTun) continue;
    const ComplexItem v = ComplexValueAt(e, point);
    e.re = v.re;
    e.im = v.im;
  }
}

template <typename Rec>
void LoadRealList(std::deque<Rec>& list, std::size_t point) {
  for (Rec& e : list)
    if (e.kind == VariantKind::kVar || e.kind == VariantKind::kTun) e.value = RealValueAt(e, point);
}

// Spreads the pieces of work of `source` over the workers: each thread,
// the calling one included, takes pieces until none is left and runs them
// in its own matrix. `Source` gives the pieces (Next, safe to call from
// several threads at once; `Piece` is also the taker's memory of what it
// took before), runs one (Run) and tells how many definitions have been
// taken up (TakenUp). announce(i) runs on the calling thread, in order of
// i, for every definition taken up before the caller's next piece (all of
// them before the function returns).
template <typename Source, typename Announce>
void Share(Source& source, std::size_t definitions, std::size_t pieces, AdmittanceMatrix& matrix,
           CofactorWorkers* workers, Announce announce) {
  using Piece = typename Source::Piece;
  const int threads = workers == nullptr ? 1 : static_cast<int>(std::min<std::size_t>(workers->count(), pieces));
  std::size_t announced = 0;
  auto announceUpTo = [&](std::size_t upTo) {
    for (; announced < std::min(upTo, definitions); ++announced) announce(announced);
  };
  if (threads <= 1) {
    Piece piece;
    while (source.Next(piece)) {
      announceUpTo(source.TakenUp());
      source.Run(matrix, piece);
    }
    announceUpTo(definitions);
    return;
  }
  struct Shared {
    Source* source;
    std::atomic<bool> failed{false};
    std::array<std::exception_ptr, CofactorWorkers::kMaxWorkers> faults;
  } shared;
  shared.source = &source;
  auto work = [](void* context, int w, AdmittanceMatrix& own) {
    Shared& s = *static_cast<Shared*>(context);
    try {
      Piece piece;
      while (!s.failed && s.source->Next(piece)) s.source->Run(own, piece);
    } catch (...) {
      s.faults[static_cast<std::size_t>(w)] = std::current_exception();
      s.failed = true;
    }
  };
  workers->Launch(threads - 1, work, &shared);
  try {
    Piece piece;
    while (!shared.failed && source.Next(piece)) {
      announceUpTo(source.TakenUp());
      source.Run(matrix, piece);
    }
  } catch (...) {
    shared.faults[0] = std::current_exception();
    shared.failed = true;
  }
  workers->Wait();
  for (const std::exception_ptr& fault : shared.faults)
    if (fault) std::rethrow_exception(fault);
  announceUpTo(definitions);
}

// One piece per definition: the whole sweep of `one` point list.
class WholeSweeps {
 public:
  struct Piece {
    std::size_t index = 0;
  };
  WholeSweeps(const std::vector<CofactorDef*>& defs, const std::vector<std::size_t>& source,
              const std::vector<double>& frequencies, const Circuit& circuit)
      : defs_(defs), source_(source), frequencies_(frequencies), circuit_(circuit) {}
  bool Next(Piece& piece) {
    piece.index = next_.fetch_add(1);
    return piece.index < defs_.size();
  }
  std::size_t TakenUp() const { return std::min(next_.load(), defs_.size()); }
  void Run(AdmittanceMatrix& matrix, const Piece& piece) {
    if (source_[piece.index] == piece.index) SweepCofactor(*defs_[piece.index], frequencies_, circuit_, matrix);
  }

 private:
  const std::vector<CofactorDef*>& defs_;
  const std::vector<std::size_t>& source_;
  const std::vector<double>& frequencies_;
  const Circuit& circuit_;
  std::atomic<std::size_t> next_{0};
};

// The sweeps of the definitions over all points, in runs of points: each
// thread takes up a definition of its own and sweeps it from the front a
// run at a time; once every definition is taken up, a thread that is free
// takes runs from the back of the definition with the most points left.
// Every point's value is the same whoever computes it and in whichever
// run (the lanes and the one-by-one path give the same bits), so the
// sharing leaves no trace in the results.
class PointRuns {
 public:
  // Points per run: long enough that taking one costs nothing next to it,
  // short enough that the threads finish together.
  static constexpr std::size_t kRun = 64;
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  struct Piece {
    std::size_t own = kNone;   // the taker's definition (an index into its order)
    std::size_t sweep = kNone; // the definition of this run
    std::size_t begin = 0, end = 0;
    std::size_t last = kNone;  // the definition the taker's matrix holds the constant part of
    bool constantValid = false;
  };
  // `order`: the definitions to sweep, in definition order; `shares`: per
  // definition its part in the prefix sharing (records null: none).
  PointRuns(const std::vector<CofactorDef*>& defs, std::vector<std::size_t> order,
            const std::vector<SweepShare>& shares, const std::vector<double>& frequencies, const Circuit& circuit,
            RunProgress& progress)
      : defs_(defs), shares_(shares), frequencies_(frequencies), circuit_(circuit), progress_(progress),
        order_(std::move(order)) {
    left_.assign(order_.size(), {0, frequencies.size()});
  }
  std::size_t sweeps() const { return order_.size(); }
  bool Next(Piece& piece) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (piece.own == kNone || left_[piece.own].first >= left_[piece.own].second) {
      piece.own = kNone;
      if (next_ < order_.size()) piece.own = next_++;
    }
    if (piece.own != kNone) {
      Span& span = left_[piece.own];
      piece.sweep = piece.own;
      piece.begin = span.first;
      piece.end = std::min(span.first + kRun, span.second);
      span.first = piece.end;
      return true;
    }
    std::size_t most = kNone, points = kRun;  // a definition keeps its last run to itself
    for (std::size_t k = 0; k < left_.size(); ++k)
      if (left_[k].second - left_[k].first > points) most = k, points = left_[k].second - left_[k].first;
    if (most == kNone) return false;
    Span& span = left_[most];
    piece.sweep = most;
    piece.end = span.second;
    piece.begin = span.second - kRun;
    span.second = piece.begin;
    return true;
  }
  std::size_t TakenUp() const {
    const std::size_t next = next_.load(std::memory_order_relaxed);  // written under the lock
    return next < order_.size() ? order_[next] : defs_.size();
  }
  void Run(AdmittanceMatrix& matrix, Piece& piece) {
    if (piece.last != piece.sweep) piece.constantValid = false;
    piece.last = piece.sweep;
    CofactorDef& def = *defs_[order_[piece.sweep]];
    SweepShare share = shares_[order_[piece.sweep]];
    share.first = piece.begin;
    SweepRange(def, frequencies_.data() + piece.begin, piece.end - piece.begin, def.results.data() + piece.begin,
               circuit_, matrix, piece.constantValid, share.records != nullptr ? &share : nullptr);
    progress_.Advance(piece.end - piece.begin);
    progress_.CheckStop();
  }

 private:
  using Span = std::pair<std::size_t, std::size_t>;  // points [first, second) not taken yet
  const std::vector<CofactorDef*>& defs_;
  const std::vector<SweepShare>& shares_;
  const std::vector<double>& frequencies_;
  const Circuit& circuit_;
  RunProgress& progress_;           // counts the points swept; a stop request ends the sweeps
  std::vector<std::size_t> order_;  // the definitions swept (the first of each kind)
  std::vector<Span> left_;
  std::atomic<std::size_t> next_{0};  // into order_
  std::mutex mutex_;
};

// The preparation of the definitions (PrepareRegime), in stretches of
// consecutive definitions: the maps of a sensitivity's many derivative
// definitions take a share of the run worth spreading over the workers.
class Preparations {
 public:
  static constexpr std::size_t kStretch = 32;
  struct Piece {
    std::size_t begin = 0, end = 0;
  };
  Preparations(const std::vector<CofactorDef*>& defs, const Circuit& circuit, bool zeroFrequency)
      : defs_(defs), circuit_(circuit), zeroFrequency_(zeroFrequency) {}
  bool Next(Piece& piece) {
    piece.begin = next_.fetch_add(kStretch);
    piece.end = std::min(piece.begin + kStretch, defs_.size());
    return piece.begin < defs_.size();
  }
  std::size_t TakenUp() const { return std::min(next_.load(), defs_.size()); }
  void Run(AdmittanceMatrix&, const Piece& piece) {
    for (std::size_t i = piece.begin; i < piece.end; ++i) PrepareDefinition(*defs_[i], circuit_, zeroFrequency_);
  }

 private:
  const std::vector<CofactorDef*>& defs_;
  const Circuit& circuit_;
  bool zeroFrequency_;
  std::atomic<std::size_t> next_{0};
};

// The prefix sharing of a sweep over all points (window_share.h): for each
// derivative definition the earlier definition that is no derivative whose
// maps agree with its own on the most leading rows and columns (its
// parent, when they agree on enough of them), the parents' records, and
// each definition's part.
class PrefixSharing {
 public:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  // The records of all parents together take at most this many bytes.
  static constexpr std::size_t kRecordBytes = std::size_t{8} << 20;

  PrefixSharing(const std::vector<CofactorDef*>& defs, const std::vector<std::size_t>& source,
                const Circuit& circuit, std::size_t points, AdmittanceMatrix& matrix)
      : shares_(defs.size()), parent_(defs.size(), kNone) {
    std::vector<std::size_t> candidates;
    for (std::size_t i = 0; i < defs.size(); ++i) {
      const RegimeMaps& r = defs[i]->nonZeroFrequency;
      if (source[i] != i || !r.valid) continue;
      if (defs[i]->element.letter == 0) {
        candidates.push_back(i);
        continue;
      }
      int best = 2 * kCheckpointSteps - 1;
      for (std::size_t c : candidates) {
        const int agree = LeadingAgreement(defs[c]->nonZeroFrequency, r, circuit.highestNode);
        if (agree > best) best = agree, parent_[i] = c;
      }
    }
    std::vector<std::size_t> parents;
    for (std::size_t i = 0; i < defs.size(); ++i)
      if (parent_[i] != kNone && std::find(parents.begin(), parents.end(), parent_[i]) == parents.end())
        parents.push_back(parent_[i]);
    if (parents.empty()) return;
    records_.resize(defs.size());
    for (std::size_t p : parents) {
      const RegimeMaps& r = defs[p]->nonZeroFrequency;
      const int n = circuit.highestNode - r.count;
      const std::size_t bytes = WindowRecord::Bytes(n);
      const std::size_t wanted = points / kGroupPoints + points / 32 + 4;
      const std::size_t room = kRecordBytes / parents.size() / std::max<std::size_t>(bytes, 1);
      auto records = std::make_unique<WindowRecords>(points, n, std::min(wanted, room));
      if (!matrix.WindowContents(circuit, r.rowMap, r.columnMap, n, records->contents)) continue;
      records_[p] = std::move(records);
      shares_[p] = {records_[p].get(), true, 0};
    }
    for (std::size_t i = 0; i < defs.size(); ++i)
      if (parent_[i] != kNone && records_[parent_[i]] != nullptr) shares_[i] = {records_[parent_[i]].get(), false, 0};
  }
  bool IsParent(std::size_t i) const { return shares_[i].parent; }
  const std::vector<SweepShare>& shares() const { return shares_; }

 private:
  // The number of leading rows and columns whose nodes are the same in both
  // maps (at most the smaller order).
  static int LeadingAgreement(const RegimeMaps& a, const RegimeMaps& b, int highestNode) {
    // The first row or column either map gives a node the other gives
    // differently, over all nodes (0, a dropped node, counts as none).
    // In bytes, one less (a dropped node becomes 255, above every row).
    std::uint8_t before = 255;
    auto lowest = [&before](const NodeMap& x, const NodeMap& y) {
      for (std::size_t node = 0; node < x.size(); ++node) {
        const std::uint8_t p = static_cast<std::uint8_t>(x[node] - 1), q = static_cast<std::uint8_t>(y[node] - 1);
        const std::uint8_t low = std::min(p, q);
        before = std::min(before, p != q ? low : std::uint8_t{255});
      }
    };
    lowest(a.rowMap, b.rowMap);
    lowest(a.columnMap, b.columnMap);
    return std::min({highestNode - a.count, highestNode - b.count, static_cast<int>(before)});
  }

  std::vector<SweepShare> shares_;
  std::vector<std::size_t> parent_;
  std::vector<std::unique_ptr<WindowRecords>> records_;
};

std::vector<CofactorDef*> Definitions(Task& task) {
  std::vector<CofactorDef*> defs;
  for (CofactorDef& def : task.cofactorDefs) defs.push_back(&def);
  return defs;
}

// What a definition's values depend on besides the circuit and the points:
// for each regime its validity and, when valid, count, sign and maps.
bool SameRegime(const RegimeMaps& a, const RegimeMaps& b) {
  if (a.valid != b.valid) return false;
  return !a.valid || (a.count == b.count && a.signCount == b.signCount && a.rowMap == b.rowMap &&
                      a.columnMap == b.columnMap);
}

struct SameSweep {
  bool operator()(const CofactorDef* a, const CofactorDef* b) const {
    return SameRegime(a->nonZeroFrequency, b->nonZeroFrequency) && SameRegime(a->zeroFrequency, b->zeroFrequency);
  }
};

struct SweepHash {
  std::size_t operator()(const CofactorDef* def) const {
    std::size_t h = 0;
    auto mix = [&](std::size_t x) { h ^= x + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2); };
    auto bytes = [](const NodeMap& map) {
      return std::string_view(reinterpret_cast<const char*>(map.data()), map.size());
    };
    for (const RegimeMaps* r : {&def->nonZeroFrequency, &def->zeroFrequency}) {
      mix(r->valid ? 1 : 0);
      if (!r->valid) continue;
      mix(static_cast<std::size_t>(r->count));
      mix(static_cast<std::size_t>(r->signCount));
      mix(std::hash<std::string_view>{}(bytes(r->rowMap)));
      mix(std::hash<std::string_view>{}(bytes(r->columnMap)));
    }
    return h;
  }
};

// For every definition the first one with the same maps and signs (itself
// when none comes earlier): such definitions have the same values, which
// are computed once.
std::vector<std::size_t> FirstOfKind(const std::vector<CofactorDef*>& defs) {
  std::unordered_map<const CofactorDef*, std::size_t, SweepHash, SameSweep> first;
  first.reserve(defs.size());
  std::vector<std::size_t> source(defs.size());
  for (std::size_t i = 0; i < defs.size(); ++i) source[i] = first.emplace(defs[i], i).first->second;
  return source;
}

}  // namespace

void PrepareCofactors(Task& task, const Circuit& circuit, Logs& logs, AdmittanceMatrix* matrix,
                      CofactorWorkers* workers, bool zeroFrequency) {
  const std::vector<CofactorDef*> defs = Definitions(task);
  auto announce = [&](std::size_t i) { logs.PostProgress(Progress("PREPARING:", *defs[i], task)); };
  if (matrix == nullptr || workers == nullptr || defs.size() < 2 * Preparations::kStretch) {
    for (std::size_t i = 0; i < defs.size(); ++i) {
      announce(i);
      PrepareDefinition(*defs[i], circuit, zeroFrequency);
    }
    return;
  }
  Preparations preparations(defs, circuit, zeroFrequency);
  Share(preparations, defs.size(), (defs.size() + Preparations::kStretch - 1) / Preparations::kStretch, *matrix,
        workers, announce);
}

ScaledComplex CofactorDeterminant(AdmittanceMatrix& matrix, int n, int w) {
  return LuDeterminant<kMatrixOrder>(matrix.real(), matrix.imag(), matrix.columnRe(), matrix.columnIm(), n, w);
}

void SweepRange(const CofactorDef& def, const double* frequencies, std::size_t count, ScaledComplex* results,
                const Circuit& circuit, AdmittanceMatrix& matrix, bool& constantValid, const SweepShare* share) {
  const RegimeMaps& r = def.nonZeroFrequency;
  std::size_t p = 0;
  // After a group the lanes could not take together (a pivot column that is
  // zero at some of its points, say), the next `skip` points go one by one:
  // `backoff` groups, doubling while the lanes keep parting ways. A group
  // the lanes take costs a fraction of its points one by one, so they are
  // tried again soon.
  std::size_t skip = 0, backoff = 0;
  enum class Structure { kUnknown, kZero, kOther } structure = Structure::kUnknown;
  while (p < count) {
    // kGroupPoints non-zero points in a row go through the lanes together. The
    // last few points of a range of four or more fill the spare lanes with
    // copies of the last point (the lanes do not interact, so each keeps
    // its own bits).
    const std::size_t group = std::min<std::size_t>(kGroupPoints, count - p);
    if (skip == 0 && r.valid && count >= kGroupPoints &&
        std::none_of(frequencies + p, frequencies + p + group, [](double f) { return f == 0.0; })) {
      const int n = circuit.highestNode - r.count;
      if (!constantValid) {
        matrix.BuildConstantPart(circuit, r.rowMap, r.columnMap, n);
        constantValid = true;
      }
      double points[kGroupPoints];
      for (std::size_t lane = 0; lane < kGroupPoints; ++lane) points[lane] = frequencies[p + std::min(lane, group - 1)];
      ScaledComplex values[kGroupPoints];
      if (matrix.LaneGroupDeterminants(circuit, r.rowMap, r.columnMap, n, r.signCount, points, values, share, p)) {
        for (std::size_t lane = 0; lane < group; ++lane) {
          // A zero: kept when the definition is 0 by its structure (asked
          // once, structural_zero.h); else the one-by-one path tells a
          // singular matrix from entries that fell below the double's range.
          if (values[lane].re == 0.0 && values[lane].im == 0.0) {
            if (structure == Structure::kUnknown)
              structure = StructurallyZero(circuit, r.rowMap, r.columnMap, n) ? Structure::kZero : Structure::kOther;
            if (structure == Structure::kOther)
              values[lane] = CofactorAt(def, frequencies[p + lane], circuit, matrix, constantValid);
          }
          results[p + lane] = values[lane];
        }
        p += group;
        backoff = 0;
        continue;
      }
      backoff = std::min<std::size_t>(2 * backoff + 1, 15);
      skip = backoff * kGroupPoints;
      for (std::size_t lane = 0; lane < group; ++lane, ++p)
        results[p] = CofactorAt(def, frequencies[p], circuit, matrix, constantValid);
      continue;
    }
    results[p] = CofactorAt(def, frequencies[p], circuit, matrix, constantValid);
    ++p;
    if (skip > 0) --skip;
  }
}

void SweepCofactor(CofactorDef& def, const std::vector<double>& frequencies, const Circuit& circuit,
                   AdmittanceMatrix& matrix) {
  const std::size_t first = def.results.size();
  def.results.resize(first + frequencies.size());
  bool constantValid = false;
  SweepRange(def, frequencies.data(), frequencies.size(), def.results.data() + first, circuit, matrix,
             constantValid);
}

void ComputeAllPoints(Task& task, const Circuit& circuit, AdmittanceMatrix& matrix, Logs& logs,
                      CofactorWorkers* workers) {
  logs.PostInfo("CALCULATING COFFACTORS FOR " + std::to_string(task.frequencies.size()) +
                " DISCRETE FREQUENCY POINTS");
  // A value at f = 0 is asked for only at such a point, or by a search
  // between points that takes in 0 (every point above 0 keeps it out).
  const bool zeroFrequency = !std::all_of(task.frequencies.begin(), task.frequencies.end(),
                                          [](double f) { return f > 0.0; });
  PrepareCofactors(task, circuit, logs, &matrix, workers, zeroFrequency);
  const std::vector<CofactorDef*> defs = Definitions(task);
  const std::vector<std::size_t> source = FirstOfKind(defs);
  // Placed here, on the calling thread: workers allocating at the same
  // time as it would wait for each other's allocator lock.
  const std::size_t points = task.frequencies.size();
  for (CofactorDef* def : defs) def->results.assign(points, ScaledComplex{});
  // The parents of the prefix sharing are swept first, recording their
  // eliminations; then every other definition, the derivatives resuming
  // from the records. Each value is the same bits either way.
  PrefixSharing sharing(defs, source, circuit, points, matrix);
  std::vector<std::size_t> parents, rest;
  for (std::size_t i = 0; i < defs.size(); ++i)
    if (source[i] == i) (sharing.IsParent(i) ? parents : rest).push_back(i);
  logs.progress().Expect((parents.size() + rest.size()) * points);
  const std::size_t runsPerSweep = (points + PointRuns::kRun - 1) / PointRuns::kRun;
  if (!parents.empty()) {
    PointRuns first(defs, parents, sharing.shares(), task.frequencies, circuit, logs.progress());
    Share(first, 0, parents.size() * runsPerSweep, matrix, workers, [](std::size_t) {});
  }
  PointRuns runs(defs, rest, sharing.shares(), task.frequencies, circuit, logs.progress());
  Share(runs, defs.size(), rest.size() * runsPerSweep, matrix, workers,
        [&](std::size_t i) { logs.PostProgress(Progress("COMPUTING:", *defs[i], task)); });
  for (std::size_t i = 0; i < defs.size(); ++i)
    if (source[i] != i) defs[i]->results = defs[source[i]]->results;
}

void LoadPointValues(Circuit& circuit, std::size_t point) {
  LoadComplexList(circuit.yList, point);
  LoadComplexList(circuit.gList, point);
  LoadComplexList(circuit.zList, point);
  LoadRealList(circuit.rList, point);
  LoadRealList(circuit.cList, point);
  LoadRealList(circuit.lList, point);
}

void ComputePointByPoint(Task& task, Circuit& circuit, AdmittanceMatrix& matrix, Logs& logs,
                         CofactorWorkers* workers) {
  PrepareCofactors(task, circuit, logs);
  const std::size_t count = task.frequencies.size();
  const std::vector<CofactorDef*> defs = Definitions(task);
  for (CofactorDef* def : defs) def->results.reserve(count);
  const std::vector<std::size_t> source = FirstOfKind(defs);
  std::vector<double> one(1);
  logs.progress().Expect(count);
  for (std::size_t p = 0; p < count; ++p) {
    if (p > 0) logs.progress().Advance();
    one[0] = task.frequencies[p];
    LoadPointValues(circuit, p);
    logs.PostInfo("CALCULATING COFFACTORS FOR " + std::to_string(p + 1) + " OF " + std::to_string(count) +
                  " DISCRETE FREQUENCY POINTS");
    const Circuit& values = circuit;  // read only while the point's sweeps run
    WholeSweeps sweeps(defs, source, one, values);
    Share(sweeps, defs.size(), defs.size(), matrix, workers,
          [&](std::size_t i) { logs.PostProgress(Progress("COMPUTING:", *defs[i], task)); });
    for (std::size_t i = 0; i < defs.size(); ++i)
      if (source[i] != i) defs[i]->results.push_back(defs[source[i]]->results.back());
  }
}

}  // namespace zel
