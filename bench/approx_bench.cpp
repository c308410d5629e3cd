// The approximate coordinates of generated grids whose input gives only
// three known points (no other coordinates, no orientations), beside the
// host's whole job on the same input: read, approximate coordinates,
// adjustment, error ellipses, results document.
//
// Counters: the points, the time of the approximate step and of the whole
// job (s), and the step's share of the job.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "bench/grid_documents.h"
#include "bench/host_job.h"
#include "local/kelo_language.h"
#include "local/local_network.h"

namespace {

using namespace ZEF_kelo::local;

// Arguments: grid size n, cov-band (-2: the default, the full band).
void BM_ApproximateGrid(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0)), band = static_cast<int>(state.range(1));
  set_kelo_language(en);
  const std::string input = "kelo_approx_bench_input.xml";
  const std::string output = "kelo_approx_bench_results.xml";
  {
    std::ofstream file(input, std::ios::binary | std::ios::trunc);
    file << kelo_bench::grid_document(n, band, false);
  }
  for (auto _ : state) {
    LocalNetwork network;
    const kelo_bench::JobTimes times = kelo_bench::run_host_job(input, output, true, network);
    state.counters["points"] = static_cast<double>(network.points.size());
    state.counters["approx_s"] = times.approximate_s;
    state.counters["job_s"] = times.total_s();
    state.counters["approx_share"] = times.approximate_s / times.total_s();
    state.counters["relinearised"] = times.relinearised;
  }
  std::remove(input.c_str());
  std::remove(output.c_str());
}
BENCHMARK(BM_ApproximateGrid)
    ->Args({16, -2})
    ->Args({23, -2})
    ->Args({32, -2})
    ->Args({45, -2})
    ->Args({100, 0})
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

}  // namespace
