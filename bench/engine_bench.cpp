// Speed of the determinant and of whole transfer-function runs.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "engine/cofactor.h"
#include "engine/profile_lu.h"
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
    benchmark::DoNotOptimize(value);
    for (int r = 1; r <= n; ++r)
      for (int c = lo[r]; c <= hi[r]; ++c) re[zel::AdmittanceMatrix::Index(r, c)] = im[zel::AdmittanceMatrix::Index(r, c)] = 0.0;
  }
  state.SetLabel(dense ? "dense" : "ladder");
}
BENCHMARK(BM_ProfileDeterminant)
    ->ArgsProduct({{10, 50, 100, 190}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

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
