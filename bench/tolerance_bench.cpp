// Speed of the Monte Carlo sets of $TOL: an RC ladder of 190 sections over
// 101 points, 10 000 sets, on 1 and 2 workers.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/tolerance_analysis.h"
#include "run/run_context.h"
#include "run/run_driver.h"

namespace {

// The ladder's run with $TOL (one set): the task prepared and computed.
std::unique_ptr<zel::RunContext> PreparedLadder(int sections, std::ostringstream& info, std::ostringstream& status) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "zel_bench";
  std::filesystem::create_directories(dir);
  const std::string deck = (dir / ("tol_ladder" + std::to_string(sections) + ".in")).string();
  {
    std::ofstream out(deck);
    out << "* RC ladder\nV1 1 0\nR0 1 0 50\n";
    // Section n runs from node n to n + 1, so 190 sections end at node 191, which the transfer
    // function below takes as its output.
    for (int n = 1; n <= sections; ++n)
      out << "R" << n << " " << n << " " << n + 1 << " 1k\nC" << n << " " << n + 1 << " 0 1n\n";
    // From 1k to 101k in steps of 1k gives the 101 points that the benchmark's label states as
    // fixed text; MC 1 keeps this untimed run to a single set.
    out << "$END\n$FREQ LIN 1k 101k 1k\n$TF DL(1+0)(" << sections + 1 << "+0)/DM(1+0)(1+0)\n"
        << "$TOL R 1% C 5% MC 1\n$RUN\n";
  }
  auto ctx = std::make_unique<zel::RunContext>(info, status);
  ctx->inputName = deck;
  ctx->inputFile.open(deck);
  ctx->output.Create((dir / "tol_ladder.out").string());
  zel::RunAnalysis(*ctx);
  return ctx;
}

void BM_MonteCarloLadder(benchmark::State& state) {
  const int workerCount = static_cast<int>(state.range(0));
  std::ostringstream info, status;
  std::unique_ptr<zel::RunContext> ctx = PreparedLadder(190, info, status);
  zel::CofactorWorkers workers(workerCount);
  // Started ahead of the loop, so that the start is not timed.
  workers.Start();
  zel::RunProgress progress;
  // A copy of the one-set run's results with only the set count raised; the context keeps its own.
  zel::ToleranceResults results = ctx->tolerances;
  results.sets = 10000;
  for (auto _ : state) {
    zel::RunMonteCarlo(ctx->tasks.front(), ctx->circuit, ctx->tfState, ctx->matrix, &workers, progress, results);
    benchmark::DoNotOptimize(results.monteCarlo.data());
  }
  state.SetLabel("10000 sets x 101 points, " + std::to_string(workerCount) + " worker(s)");
}
// Wall-clock time is used because work done on other threads does not show in the CPU time of the
// benchmark's main thread.
BENCHMARK(BM_MonteCarloLadder)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace
