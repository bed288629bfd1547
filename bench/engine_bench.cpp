// Speed of the determinant and of whole transfer-function runs.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "engine/cofactor.h"
#include "engine/lane_lu.h"
#include "engine/profile_lu.h"
#include "engine/window_share.h"
#include "run/run_context.h"
#include "run/run_driver.h"

namespace {

// Fills the n x n block: a ladder (tridiagonal) or a dense matrix.
void Fill(zel::AdmittanceMatrix& m, int n, bool dense) {
  std::mt19937 random(1);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (int r = 1; r <= n; ++r)
    for (int c = 1; c <= n; ++c) {
      const bool near = std::abs(r - c) <= 1;
      m.Re(r, c) = dense || near ? (r == c ? 4.0 : u(random)) : 0.0;
      m.Im(r, c) = dense || near ? u(random) : 0.0;
    }
}

void BM_Determinant(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const bool dense = state.range(1) != 0;
  zel::AdmittanceMatrix source, work;
  Fill(source, n, dense);
  for (auto _ : state) {
    for (int r = 1; r <= n; ++r)
      for (int c = 1; c <= n; ++c) work.Re(r, c) = source.Re(r, c), work.Im(r, c) = source.Im(r, c);
    benchmark::DoNotOptimize(zel::CofactorDeterminant(work, n, 0));
  }
  state.SetLabel(dense ? "dense" : "ladder");
}
BENCHMARK(BM_Determinant)
    ->ArgsProduct({{10, 50, 100, 190}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

// The profile elimination on the same matrices (bit for bit the same value).
void BM_ProfileDeterminant(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const bool dense = state.range(1) != 0;
  zel::AdmittanceMatrix source;
  Fill(source, n, dense);
  std::vector<double> re(zel::kMatrixOrder * zel::kMatrixOrder), im(re.size());
  std::vector<int> lo(zel::kMatrixOrder + 2), hi(zel::kMatrixOrder + 2);
  for (auto _ : state) {
    for (int r = 1; r <= n; ++r) {
      lo[r] = dense ? 1 : std::max(1, r - 1);
      hi[r] = dense ? n : std::min(n, r + 1);
      for (int c = lo[r]; c <= hi[r]; ++c) {
        re[zel::AdmittanceMatrix::Index(r, c)] = source.Re(r, c);
        im[zel::AdmittanceMatrix::Index(r, c)] = source.Im(r, c);
      }
    }
    zel::ScaledComplex value;
    benchmark::DoNotOptimize(
        zel::ProfileLuDeterminant<zel::kMatrixOrder>(re.data(), im.data(), n, 0, lo.data(), hi.data(), value));
    benchmark::DoNotOptimize(value.re);
    for (int r = 1; r <= n; ++r)
      for (int c = lo[r]; c <= hi[r]; ++c) re[zel::AdmittanceMatrix::Index(r, c)] = im[zel::AdmittanceMatrix::Index(r, c)] = 0.0;
  }
  state.SetLabel(dense ? "dense" : "ladder");
}
BENCHMARK(BM_ProfileDeterminant)
    ->ArgsProduct({{10, 50, 100, 190}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

// Four points at once through the lanes (lane_lu.h): a ladder in the narrow
// band layout and in the full one, and the same with the lanes choosing
// different pivot rows (alternating dominance), each lane's value bit for
// bit the reference's.
void BM_LaneDeterminant(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const bool narrow = state.range(1) != 0;
  const bool mixedPivots = state.range(2) != 0;
  const zel::LaneLayout layout = narrow ? zel::LaneLayout::Narrow(1, 1) : zel::LaneLayout{};
  zel::ZeroedBuffer<zel::LaneValue> re(zel::LaneLayout::kEntries), im(zel::LaneLayout::kEntries);
  std::vector<zel::LaneValue> sourceRe(zel::LaneLayout::kEntries), sourceIm(zel::LaneLayout::kEntries);
  std::vector<int> lo(zel::kMatrixOrder + 2, zel::kMatrixOrder + 1), hi(zel::kMatrixOrder + 2, 0);
  std::mt19937 random(3);
  std::uniform_real_distribution<double> u(0.5, 1.5);
  for (int r = 1; r <= n; ++r)
    for (int c = std::max(1, r - 1); c <= std::min(n, r + 1); ++c) {
      lo[r] = std::min(lo[r], c), hi[r] = std::max(hi[r], c);
      for (int l = 0; l < zel::kLanes; ++l) {
        // With mixed pivots the subdiagonal outweighs the diagonal in some
        // lanes only.
        const double diagonal = mixedPivots && (r + l) % 3 == 0 ? 0.3 : 2.5;
        sourceRe[layout.Index(r, c)][l] = r == c ? diagonal : -u(random);
        sourceIm[layout.Index(r, c)][l] = r == c ? 0.1 * (l + 1) : 0.01 * u(random);
      }
    }
  zel::ScaledComplex values[zel::kLanes];
  for (auto _ : state) {
    std::vector<int> rowLo = lo, rowHi = hi;
    for (int r = 1; r <= n; ++r)
      for (int c = lo[r]; c <= hi[r]; ++c)
        re[layout.Index(r, c)] = sourceRe[layout.Index(r, c)], im[layout.Index(r, c)] = sourceIm[layout.Index(r, c)];
    benchmark::DoNotOptimize(
        zel::LaneLuDeterminantFast(re.data(), im.data(), layout, n, 0, rowLo.data(), rowHi.data(), values));
    for (int r = 1; r <= n; ++r)
      for (int c = std::max(1, rowLo[r]); c <= std::min(n, rowHi[r]); ++c)
        re[layout.Index(r, c)] = zel::LaneValue{}, im[layout.Index(r, c)] = zel::LaneValue{};
  }
  state.SetLabel(std::string(narrow ? "narrow" : "full") + (mixedPivots ? ", mixed pivots" : ""));
}
BENCHMARK(BM_LaneDeterminant)
    ->ArgsProduct({{50, 190}, {0, 1}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

// Lane storage kept as assembled, the caller vouching for its shape: the
// narrow-band window alone, as in the groups of a sweep after its first.
// A ladder's matrix (tridiagonal) and its transfer cofactor's (the
// diagonal and two entries right of it).
void BM_LaneWindow(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const bool upper = state.range(1) != 0;
  const int below = upper ? 0 : 1, above = upper ? 2 : 1;
  const zel::LaneLayout layout = zel::LaneLayout::Narrow(below, above);
  zel::ZeroedBuffer<zel::LaneValue> re(zel::LaneLayout::kEntries), im(zel::LaneLayout::kEntries);
  std::vector<int> lo(zel::kMatrixOrder + 2, n + 1), hi(zel::kMatrixOrder + 2, 0), colLo(zel::kMatrixOrder + 2, n + 1);
  std::mt19937 random(3);
  std::uniform_real_distribution<double> u(0.5, 1.5);
  for (int r = 1; r <= n; ++r)
    for (int c = std::max(1, r - below); c <= std::min(n, r + above); ++c) {
      lo[r] = std::min(lo[r], c), hi[r] = std::max(hi[r], c), colLo[c] = std::min(colLo[c], r);
      for (int l = 0; l < zel::kLanes; ++l) {
        re[layout.Index(r, c)][l] = r == c ? 2.5 : -u(random);
        im[layout.Index(r, c)][l] = r == c ? 0.1 * (l + 1) : 0.01 * u(random);
      }
    }
  const zel::LaneShape shape{below, above, lo.data(), hi.data(), colLo.data()};
  zel::ScaledComplex values[zel::kLanes];
  for (auto _ : state) {
    bool kept = false;
    benchmark::DoNotOptimize(zel::LaneLuDeterminantFast(re.data(), im.data(), layout, n, 0, lo.data(), hi.data(),
                                                        values, false, &kept, &shape));
    if (!kept) state.SkipWithError("the window did not take the matrix");
  }
  state.SetLabel(upper ? "transfer cofactor" : "ladder");
}
BENCHMARK(BM_LaneWindow)->ArgsProduct({{190}, {0, 1}})->Unit(benchmark::kMicrosecond);

// The window of a derivative cofactor that shares its first `shared` steps
// with its parent's (window_share.h): resumed from the parent's record,
// against the same matrix from the first step (shared = 0). The ladder's
// matrix of order 190, its parent the same matrix.
void BM_LaneWindowResumed(benchmark::State& state) {
  const int n = 190;
  const int shared = static_cast<int>(state.range(0));
  const zel::LaneLayout layout = zel::LaneLayout::Narrow(1, 1);
  zel::ZeroedBuffer<zel::LaneValue> re(zel::LaneLayout::kEntries), im(zel::LaneLayout::kEntries);
  std::vector<int> lo(zel::kMatrixOrder + 2, n + 1), hi(zel::kMatrixOrder + 2, 0), colLo(zel::kMatrixOrder + 2, n + 1);
  std::mt19937 random(3);
  std::uniform_real_distribution<double> u(0.5, 1.5);
  for (int r = 1; r <= n; ++r)
    for (int c = std::max(1, r - 1); c <= std::min(n, r + 1); ++c) {
      lo[r] = std::min(lo[r], c), hi[r] = std::max(hi[r], c), colLo[c] = std::min(colLo[c], r);
      for (int l = 0; l < zel::kLanes; ++l) {
        re[layout.Index(r, c)][l] = r == c ? 2.5 : -u(random);
        im[layout.Index(r, c)][l] = r == c ? 0.1 * (l + 1) : 0.01 * u(random);
      }
    }
  const zel::LaneShape shape{1, 1, lo.data(), hi.data(), colLo.data()};
  zel::ScaledComplex values[zel::kLanes];
  zel::WindowRecord record;
  record.Size(n);
  zel::WindowShare write;
  write.record = &record;
  zel::LaneLuDeterminantFast(re.data(), im.data(), layout, n, 0, lo.data(), hi.data(), values, false, nullptr, &shape,
                             &write);
  zel::WindowShare read;
  read.resume = &record;
  read.sharedSteps = shared;
  for (auto _ : state) {
    bool kept = false;
    benchmark::DoNotOptimize(zel::LaneLuDeterminantFast(re.data(), im.data(), layout, n, 0, lo.data(), hi.data(),
                                                        values, false, &kept, &shape, shared > 0 ? &read : nullptr));
    if (!kept) state.SkipWithError("the window did not take the matrix");
  }
}
BENCHMARK(BM_LaneWindowResumed)->Arg(0)->Arg(95)->Arg(180)->Unit(benchmark::kMicrosecond);

// A whole run: an RC ladder of `nodes` nodes, its transfer function and the
// sensitivities to every element over 1000 points.
void BM_LadderRunWithSensitivities(benchmark::State& state) {
  const int nodes = static_cast<int>(state.range(0));
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "zel_bench";
  std::filesystem::create_directories(dir);
  const std::string deck = (dir / ("ladder" + std::to_string(nodes) + ".in")).string();
  {
    std::ofstream out(deck);
    out << "* RC ladder\nV1 1 0\nR0 1 0 50\n";
    for (int n = 1; n < nodes; ++n)
      out << "R" << n << " " << n << " " << n + 1 << " 1k\nC" << n << " " << n + 1 << " 0 1n\n";
    out << "$END\n$FREQ LIN 1k 1MEG 999.999\n$TF DL(1+0)(" << nodes << "+0)/DM(1+0)(1+0)\n$SENS\n$RUN\n";
  }
  for (auto _ : state) {
    std::ostringstream info, status;
    zel::RunContext ctx(info, status);
    ctx.inputName = deck;
    ctx.inputFile.open(deck);
    ctx.output.Create((dir / "ladder.out").string());
    zel::RunAnalysis(ctx);
    benchmark::DoNotOptimize(ctx.tfState.sens.size());
  }
}
BENCHMARK(BM_LadderRunWithSensitivities)->Arg(50)->Arg(190)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
