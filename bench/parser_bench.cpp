// Parsing speed of element lines (a large generated deck).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "circuit/element_parser.h"

namespace {

void BM_ParseRcLadder(benchmark::State& state) {
  std::vector<std::string> lines;
  const int nodes = static_cast<int>(state.range(0));
  // Two lines a node: a resistor from node n - 1 to n and a capacitor from n to node 0, so 50
  // nodes give 100 lines.
  for (int n = 1; n <= nodes; ++n) {
    lines.push_back("R" + std::to_string(n) + " " + std::to_string(n - 1) + " " + std::to_string(n) + " 1k  ");
    lines.push_back("C" + std::to_string(n) + " " + std::to_string(n) + " 0 10n  ");
  }
  for (auto _ : state) {
    // Made anew in each iteration so that elements do not pile up; setting up and destroying both
    // is timed too.
    zel::Circuit circuit;
    zel::Scanner scan;
    zel::ParseLineList(circuit, scan, lines);
    benchmark::DoNotOptimize(circuit.rList.size());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(lines.size()));
}
BENCHMARK(BM_ParseRcLadder)->Arg(50)->Arg(190);

}  // namespace
