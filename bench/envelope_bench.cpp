// The envelope solver on networks shaped like real ones: a levelling line and
// a plane grid of directions and distances. Every benchmark reports the
// envelope size beside its time, so that the cost can be read against it.
//
//   solve         ordering, decomposition and the unknowns x
//   cofactors     the cofactors of every point (the 2 x 2 block in the plane),
//                 with the inverse inside the envelope they need
//   decomposition L D L' alone; flops = sum over rows of the squared row
//                 lengths of the envelope, diagonal included
//   inverse       the elements of the inverse inside the envelope alone;
//                 flops = twice its multiply-adds

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <random>

#include "numerics/lsq/adj_envelope.h"
#include "numerics/sparse/envelope.h"
#include "numerics/lsq/homogenization.h"
#include "numerics/sparse/reverse_cuthill_mckee.h"
#include "numerics/sparse/sparse_matrix_graph.h"
#include "tests/numerics/least_squares_problems.h"

namespace ZEF_kelo {
namespace {

enum Shape : int { Line = 0, Grid = 1, FreeGrid = 2 };

// One generated network with its decomposed normal equations; built once per
// size and kept, since building is not what is measured.
struct Network {
  std::unique_ptr<AdjInputData> input;
  int points = 0;
  int coordinates = 0;  // unknowns per point
  Envelope<> normal;    // N = A'A in envelope order
  Envelope<> factor;    // its L D L'
  double decomposition_flops = 0;
  double inverse_flops = 0;

  Network(Shape shape, int size) {
    std::mt19937 rng(2021);
    const test_problems::Problem problem =
        shape == Line ? test_problems::levelling(size, 0, true, 0, rng)
                      : test_problems::plane(size, shape == Grid, false, 0, rng);
    input = problem.input();
    points = shape == Line ? size - 1 : size * size - (shape == Grid ? 2 : 0);
    coordinates = shape == Line ? 1 : 2;

    Homogenization<> h;
    h.reset(input.get());
    const SparseMatrixGraph<> graph(h.mat());
    ReverseCuthillMcKee<> ordering;
    ordering.reset(&graph.adjacency());
    normal.set(h.mat(), &graph, &ordering);
    factor = normal;
    factor.cholDec(0);

    // Multiply-adds of the inverse: element (g, k) sums over the rows below
    // k whose envelope reaches column k.
    const int n = normal.dim();
    std::vector<double> column(static_cast<std::size_t>(n) + 2, 0.0);
    for (int w = 1; w <= n; ++w) {
      column[static_cast<std::size_t>(normal.first(w))] += 1;
      column[static_cast<std::size_t>(w)] -= 1;
    }
    for (int k = 1; k <= n; ++k)
      column[static_cast<std::size_t>(k)] += column[static_cast<std::size_t>(k - 1)];
    std::vector<double> prefix(static_cast<std::size_t>(n) + 1, 0.0);
    for (int k = 1; k <= n; ++k)
      prefix[static_cast<std::size_t>(k)] =
          prefix[static_cast<std::size_t>(k - 1)] + column[static_cast<std::size_t>(k)];
    for (int i = 1; i <= n; ++i) {
      const double length = i - normal.first(i) + 1;
      decomposition_flops += length * length;
      inverse_flops += 2 * (prefix[static_cast<std::size_t>(i)] -
                            prefix[static_cast<std::size_t>(normal.first(i) - 1)]);
    }
  }
};

const Network& network(Shape shape, int size) {
  static std::map<std::pair<int, int>, std::unique_ptr<Network>> networks;
  auto& held = networks[{shape, size}];
  if (!held) held = std::make_unique<Network>(shape, size);
  return *held;
}

void report(benchmark::State& state, const Network& net) {
  state.counters["unknowns"] = net.normal.dim();
  state.counters["envelope"] =
      static_cast<double>(net.normal.size() + static_cast<std::size_t>(net.normal.dim()));
}

void solve(benchmark::State& state) {
  const Network& net =
      network(static_cast<Shape>(state.range(0)), static_cast<int>(state.range(1)));
  for (auto _ : state) {
    AdjEnvelope<> adj;
    adj.reset(net.input.get());
    benchmark::DoNotOptimize(adj.unknowns()(1));
  }
  report(state, net);
}

void cofactors(benchmark::State& state) {
  const Network& net =
      network(static_cast<Shape>(state.range(0)), static_cast<int>(state.range(1)));
  for (auto _ : state) {
    state.PauseTiming();
    AdjEnvelope<> adj;
    adj.reset(net.input.get());
    adj.unknowns();
    state.ResumeTiming();
    double sum = 0;
    for (int p = 0; p < net.points; ++p) {
      const int x = net.coordinates * p + 1;
      sum += adj.q_xx(x, x);
      if (net.coordinates == 2) sum += adj.q_xx(x, x + 1) + adj.q_xx(x + 1, x + 1);
    }
    benchmark::DoNotOptimize(sum);
  }
  report(state, net);
}

void decomposition(benchmark::State& state) {
  const Network& net =
      network(static_cast<Shape>(state.range(0)), static_cast<int>(state.range(1)));
  Envelope<> work;
  for (auto _ : state) {
    state.PauseTiming();
    work = net.normal;
    state.ResumeTiming();
    work.cholDec(0);
    benchmark::DoNotOptimize(work.diagonal(1));
  }
  report(state, net);
  state.counters["flops"] =
      benchmark::Counter(net.decomposition_flops, benchmark::Counter::kIsIterationInvariantRate);
}

void inverse(benchmark::State& state) {
  const Network& net =
      network(static_cast<Shape>(state.range(0)), static_cast<int>(state.range(1)));
  Envelope<> result;
  for (auto _ : state) {
    result.inverse(net.factor);
    benchmark::DoNotOptimize(result.diagonal(1));
  }
  report(state, net);
  state.counters["flops"] =
      benchmark::Counter(net.inverse_flops, benchmark::Counter::kIsIterationInvariantRate);
}

void shapes(benchmark::internal::Benchmark* b) {
  for (const int points : {1000, 10000, 100000}) b->Args({Line, points});
  for (const int n : {10, 25, 50, 100}) b->Args({Grid, n});
  b->ArgNames({"shape", "size"});
  b->Unit(benchmark::kMillisecond);
  // The first run touches fresh memory; the rates are of the runs after it.
  b->MinWarmUpTime(0.2);
}

void cofactor_shapes(benchmark::internal::Benchmark* b) {
  shapes(b);
  for (const int n : {10, 25, 50, 100}) b->Args({FreeGrid, n});
}

BENCHMARK(solve)->Apply(shapes);
BENCHMARK(cofactors)->Apply(cofactor_shapes);
BENCHMARK(decomposition)->Apply(shapes);
BENCHMARK(inverse)->Apply(shapes);

}  // namespace
}  // namespace ZEF_kelo
