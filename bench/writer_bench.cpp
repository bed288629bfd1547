// Speed of the text writers: the number forms alone and the sensitivity
// block as the main output writes it (to the null device).
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "base/main_output.h"
#include "base/number_format.h"
#include "output/text_results.h"

namespace {

// Results as the writers see them: doubles over many decades, both signs.
std::vector<double> ResultValues(std::size_t count) {
  std::mt19937_64 g(7);
  std::uniform_real_distribution<double> decade(-30.0, 30.0), mantissa(1.0, 10.0);
  std::vector<double> values(count);
  for (double& v : values) v = (g() % 2 ? -1.0 : 1.0) * mantissa(g) * std::pow(10.0, std::floor(decade(g)));
  return values;
}

void BM_AppendE(benchmark::State& state) {
  const std::vector<double> values = ResultValues(4096);
  const int digits = static_cast<int>(state.range(0));
  std::string line;
  line.reserve(64);
  std::size_t i = 0;
  for (auto _ : state) {
    line.clear();
    zel::AppendE(line, values[i++ & 4095], digits);
    benchmark::DoNotOptimize(line.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AppendE)->Arg(7)->Arg(14);

void BM_AppendF16(benchmark::State& state) {
  std::vector<double> values = ResultValues(4096);
  for (double& v : values) v = std::fmod(v, 1e3);
  std::string line;
  line.reserve(64);
  std::size_t i = 0;
  for (auto _ : state) {
    line.clear();
    zel::AppendF16(line, values[i++ & 4095], 5);
    benchmark::DoNotOptimize(line.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AppendF16);

// One sensitivity block of 101 points, as WriteTfSensitivities writes
// each of its blocks (381 of them for the 190-section RC ladder).
void BM_SensBlock(benchmark::State& state) {
  const std::vector<double> values = ResultValues(303);
  std::vector<double> points(101);
  std::vector<zel::ValuePair> sens(101);
  for (std::size_t i = 0; i < 101; ++i) {
    points[i] = std::pow(10.0, static_cast<double>(i) / 20.0);
    sens[i] = {values[i], values[101 + i]};
  }
  zel::MainOutput out;
  if (!out.Create("NUL")) {
    state.SkipWithError("cannot open the null device");
    return;
  }
  for (auto _ : state) zel::WriteSensBlock(out, points, "R123", sens);
  state.SetItemsProcessed(state.iterations() * 101);
}
BENCHMARK(BM_SensBlock);

}  // namespace
