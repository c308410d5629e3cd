// The whole job of the example host, phase by phase, on generated networks:
// read the input document from a file, adjust (linearising again while the
// linearisation test asks), every point's error ellipse, the results
// document written to a file. Beside it the envelope steps on the same
// normal equations (GFlop/s) and, where the dense matrix fits, a dense
// Cholesky decomposition of them.
//
// Counters: the time of each phase (s), the peak resident memory of the
// process so far (MiB: run one benchmark per process for its own figure),
// the unknowns and the envelope's and the dense decomposition's rates.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/generated_networks.h"
#include "bench/host_job.h"
#include "bench/peak_memory.h"
#include "local/kelo_language.h"
#include "local/local_network.h"
#include "local/qdf_parser.h"
#include "local/reports/local_network_xml.h"
#include "local/test_linearization.h"
#include "numerics/lsq/homogenization.h"
#include "numerics/lsq/inverse_columns.h"
#include "numerics/sparse/envelope.h"
#include "numerics/sparse/reverse_cuthill_mckee.h"
#include "numerics/sparse/sparse_matrix_graph.h"
#include "numerics/text/stream_text.h"

using namespace ZEF_kelo;
using namespace ZEF_kelo::local;

namespace {

using kelo_bench::Clock;
using kelo_bench::grid_document;
using kelo_bench::levelling_document;
using kelo_bench::seconds_since;

// The normal equations of A in an envelope, in reverse Cuthill-McKee order.
Envelope<> normal_envelope(const SparseMatrix<>& A) {
  const SparseMatrixGraph<> graph(&A);
  ReverseCuthillMcKee<> ordering;
  ordering.reset(&graph.adjacency());
  Envelope<> envelope;
  envelope.set(&A, &graph, &ordering);
  return envelope;
}

// The envelope steps on the network's last normal equations, timed alone;
// flops as the envelope benchmarks count them.
void envelope_rates(const LocalNetwork& network, benchmark::State& state) {
  const AdjInputData* input = network.getAdjInputData();
  if (input == nullptr || input->mat() == nullptr) return;
  Homogenization<> homogenization;
  homogenization.reset(input);
  const SparseMatrix<>& A = *homogenization.mat();
  Envelope<> envelope = normal_envelope(A);
  double flops = 0;
  for (int i = 1; i <= envelope.dim(); ++i) {
    const double length = static_cast<double>(envelope.end(i) - envelope.begin(i)) + 1;
    flops += length * length;
  }
  auto start = Clock::now();
  envelope.cholDec(0);
  const double decomposition_s = seconds_since(start);
  Envelope<> inverse;
  start = Clock::now();
  inverse.inverse(envelope);
  const double inverse_s = seconds_since(start);
  state.counters["env_values"] = static_cast<double>(envelope.size()) + envelope.dim();
  state.counters["env_dec_s"] = decomposition_s;
  state.counters["env_dec_GFlops"] = flops / decomposition_s / 1e9;
  state.counters["env_inv_s"] = inverse_s;
  state.counters["env_inv_GFlops"] = 2 * flops / inverse_s / 1e9;

  // A dense Cholesky decomposition of the same normal equations, row-major,
  // where it fits (up to 12,000 unknowns, 1.1 GB).
  const int n = A.columns();
  if (n > 12000) return;
  const std::size_t N = static_cast<std::size_t>(n);
  std::vector<double> dense(N * N, 0.0);
  for (int i = 1; i <= A.rows(); ++i)
    for (const auto p : A.row(i))
      for (const auto q : A.row(i))
        dense[static_cast<std::size_t>(p.column - 1) * N +
              static_cast<std::size_t>(q.column - 1)] += p.value * q.value;
  start = Clock::now();
  // Right-looking, by rows of the upper factor: every inner loop contiguous.
  for (std::size_t k = 0; k < N; ++k) {
    double* rk = dense.data() + k * N;
    const double d = std::sqrt(rk[k] > 0 ? rk[k] : 1.0);
    for (std::size_t j = k; j < N; ++j) rk[j] /= d;
    for (std::size_t i = k + 1; i < N; ++i) {
      const double f = rk[i];
      double* ri = dense.data() + i * N;
      for (std::size_t j = i; j < N; ++j) ri[j] -= f * rk[j];
    }
  }
  const double dense_s = seconds_since(start);
  benchmark::DoNotOptimize(dense.data());
  state.counters["dense_chol_s"] = dense_s;
  state.counters["dense_chol_GFlops"] = static_cast<double>(n) * n * n / 3 / dense_s / 1e9;
}

void run_job(benchmark::State& state, const std::string& document, bool rates) {
  set_kelo_language(en);
  const std::string input = "kelo_bench_input.xml", output = "kelo_bench_results.xml";
  {
    std::ofstream file(input, std::ios::binary | std::ios::trunc);
    file << document;
  }
  for (auto _ : state) {
    LocalNetwork network;
    const kelo_bench::JobTimes times = kelo_bench::run_host_job(input, output, false, network);
    state.counters["read_s"] = times.read_s;
    state.counters["relinearised"] = times.relinearised;
    state.counters["adjust_s"] = times.adjust_s;
    state.counters["ellipses_s"] = times.ellipses_s;
    state.counters["write_s"] = times.write_s;
    state.counters["unknowns"] = network.sum_unknowns();
    state.counters["peak_MiB"] = peak_resident_mib();
    if (rates) envelope_rates(network, state);
  }
  std::remove(input.c_str());
  std::remove(output.c_str());
}

// Arguments: grid size n, cov-band (-2: the default, the full band).
void BM_HostJobGrid(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0)), band = static_cast<int>(state.range(1));
  run_job(state, grid_document(n, band), true);
}
BENCHMARK(BM_HostJobGrid)
    ->Args({20, -2})
    ->Args({30, -2})
    ->Args({30, 0})
    ->Args({100, 1})
    ->Args({100, 0})
    ->Args({300, 0})
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

// The parts of writing a grid's full covariance band that no writer keeping
// the documents' bytes can leave out, beside the grid's whole job without
// the band. Every column is solved in full, in panels as the writer's store
// solves them (each element must keep the bits of its column's solve), on
// the same normal equations in reverse Cuthill-McKee order; every element
// is then written as the results document writes it ("<flt>", scientific
// 7, "</flt>", a separator), to no stream (text_s) and to a file
// (text_file_s). floor_ratio is (job_s + solves_s + text_file_s) / job_s:
// the least the full-band job can take, in jobs without the band, with
// nothing else to do per element.
// Argument: grid size n.
void BM_FullBandFloor(benchmark::State& state) {
  set_kelo_language(en);
  const std::string input = "kelo_bench_input.xml", output = "kelo_bench_results.xml";
  {
    std::ofstream file(input, std::ios::binary | std::ios::trunc);
    file << grid_document(static_cast<int>(state.range(0)), 0);
  }
  for (auto _ : state) {
    LocalNetwork network;
    const kelo_bench::JobTimes job = kelo_bench::run_host_job(input, output, false, network);

    Homogenization<> homogenization;
    homogenization.reset(network.getAdjInputData());
    Envelope<> factor = normal_envelope(*homogenization.mat());
    factor.cholDec(0);

    const int n = factor.dim();
    std::vector<double> band;  // the upper triangle by columns
    band.reserve(static_cast<std::size_t>(n) * static_cast<std::size_t>(n + 1) / 2);
    InverseColumns columns;
    double solves_s = 0;
    constexpr int chunk = 64;
    for (int k = 1; k <= n; k += chunk) {
      std::vector<int> positions;
      for (int j = k; j < k + chunk && j <= n; ++j) positions.push_back(j);
      const auto start = Clock::now();
      columns.solve(factor, positions);
      solves_s += seconds_since(start);
      for (const int j : positions) {
        const double* column = columns.find(j);
        band.insert(band.end(), column + (j - 1), column + n);
      }
    }

    const auto write_band = [&band](std::ostream& stream) {
      StreamText out(stream);
      out.scientific(7);
      std::size_t written = 0;
      for (const double value : band) {
        out << "<flt>" << value << "</flt>";
        out << (++written % 3 == 0 ? '\n' : ' ');
      }
    };
    std::ostream nowhere(nullptr);
    auto start = Clock::now();
    write_band(nowhere);
    const double text_s = seconds_since(start);
    start = Clock::now();
    {
      std::ofstream file(output, std::ios::binary | std::ios::trunc);
      write_band(file);
    }
    const double text_file_s = seconds_since(start);

    state.counters["job_s"] = job.total_s();
    state.counters["unknowns"] = n;
    state.counters["elements"] = static_cast<double>(band.size());
    state.counters["solves_s"] = solves_s;
    state.counters["text_s"] = text_s;
    state.counters["text_file_s"] = text_file_s;
    state.counters["floor_ratio"] = (job.total_s() + solves_s + text_file_s) / job.total_s();
  }
  std::remove(input.c_str());
  std::remove(output.c_str());
}
BENCHMARK(BM_FullBandFloor)->Arg(30)->Unit(benchmark::kSecond)->Iterations(1);

// Argument: the solver, 0 envelope, 1 cholesky, 2 gso, 3 svd.
void BM_HostJobLevelling(benchmark::State& state) {
  static const char* const solvers[] = {"envelope", "cholesky", "gso", "svd"};
  const auto solver = static_cast<std::size_t>(state.range(0));
  state.SetLabel(solvers[solver]);
  run_job(state, levelling_document(1000, solvers[solver]), solver == 0);
}
BENCHMARK(BM_HostJobLevelling)->DenseRange(0, 3)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
