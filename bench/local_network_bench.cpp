// The whole local adjustment on generated networks: building the network in
// code, revision, equations and solution, and the cofactors of every point.
// Counters give the time of each phase (seconds) and the peak resident
// memory of the process so far (MiB).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <memory>
#include <string>

#include "local/clusters.h"
#include "local/kelo_language.h"
#include "local/local_network.h"
#include "local/observation_kinds.h"

using namespace ZEF_kelo;
using namespace ZEF_kelo::local;

namespace {

double peak_mib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024;
  return 0;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string grid_id(int i, int j) { return std::to_string(i * 100000 + j + 1); }

// n x n points 100 m apart; the first two of the first row fixed. Each
// point observes directions to its four neighbours (orientation known
// approximately) and distances to its east and north neighbours. The
// approximate coordinates are a few centimetres off the true ones.
void grid(LocalNetwork& net, int n) {
  constexpr double spacing = 100;
  auto true_x = [&](int i) { return spacing * i; };
  auto true_y = [&](int j) { return spacing * j; };
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      LocalPoint& p = net.points[grid_id(i, j)];
      const bool fixed = i == 0 && j < 2;
      const double off = fixed ? 0 : 0.02 * std::sin(7.0 * i + 3.0 * j);
      p.set_xy(true_x(i) + off, true_y(j) - off);
      if (fixed)
        p.set_fixed_xy();
      else
        p.set_free_xy();
    }
  const int di[] = {1, 0, -1, 0};
  const int dj[] = {0, 1, 0, -1};
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      auto sp = std::make_unique<StandPoint>(&net.observations);
      sp->station = grid_id(i, j);
      int k = 0;
      for (int d = 0; d < 4; ++d) {
        const int a = i + di[d], b = j + dj[d];
        if (a < 0 || b < 0 || a >= n || b >= n) continue;
        const double bearing = std::atan2(true_y(b) - true_y(j), true_x(a) - true_x(i));
        sp->observation_list.push_back(
            std::make_unique<Direction>(sp->station, grid_id(a, b), bearing));
        ++k;
      }
      const int dirs = k;
      for (int d = 0; d < 2; ++d) {
        const int a = i + di[d], b = j + dj[d];
        if (a >= n || b >= n) continue;
        sp->observation_list.push_back(std::make_unique<Distance>(sp->station, grid_id(a, b), spacing));
        ++k;
      }
      sp->covariance_matrix.reset(k, 0);
      for (int r = 1; r <= k; ++r) sp->covariance_matrix(r, r) = r <= dirs ? 100.0 : 4.0;  // 10 cc, 2 mm
      sp->set_orientation(0.00001);
      sp->update();
      net.observations.clusters.push_back(std::move(sp));
    }
  net.set_algorithm("envelope");
}

// A levelling line of n points, the first fixed, 1 mm per difference.
void levelling_line(LocalNetwork& net, int n) {
  for (int i = 0; i < n; ++i) {
    LocalPoint& p = net.points[std::to_string(i + 1)];
    p.set_z(100 + 0.5 * i + 0.003 * std::sin(i));
    if (i == 0)
      p.set_fixed_z();
    else
      p.set_free_z();
  }
  auto cluster = std::make_unique<HeightDifferences>(&net.observations);
  for (int i = 1; i < n; ++i)
    cluster->observation_list.push_back(
        std::make_unique<H_Diff>(std::to_string(i), std::to_string(i + 1), 0.5, 0.0));
  cluster->covariance_matrix.reset(n - 1, 0);
  for (int r = 1; r <= n - 1; ++r) cluster->covariance_matrix(r, r) = 1;
  cluster->update();
  net.observations.clusters.push_back(std::move(cluster));
  net.set_algorithm("envelope");
}

template <class Build, class Query>
void run(benchmark::State& state, Build build, Query query) {
  set_kelo_language(en);
  double build_s = 0, adjust_s = 0, query_s = 0;
  int unknowns = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    LocalNetwork net;
    build(net);
    build_s += seconds_since(start);

    start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(net.trans_VWV());
    adjust_s += seconds_since(start);

    start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(query(net));
    query_s += seconds_since(start);
    unknowns = net.sum_unknowns();
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["unknowns"] = unknowns;
  state.counters["build_s"] = build_s / runs;
  state.counters["adjust_s"] = adjust_s / runs;
  state.counters["cofactors_s"] = query_s / runs;
  state.counters["peak_MiB"] = peak_mib();
}

void BM_Grid(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  run(state, [n](LocalNetwork& net) { grid(net, n); },
      [](LocalNetwork& net) {
        double sum = 0, a = 0, b = 0, alpha = 0;
        for (const auto& entry : net.points) {
          if (entry.second.index_x() == 0) continue;
          net.std_error_ellipse(entry.first, a, b, alpha);
          sum += a + b;
        }
        return sum;
      });
}
BENCHMARK(BM_Grid)->Arg(10)->Arg(30)->Arg(100)->Arg(300)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_LevellingLine(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  run(state, [n](LocalNetwork& net) { levelling_line(net, n); },
      [](LocalNetwork& net) {
        double sum = 0;
        for (const auto& entry : net.points)
          if (entry.second.index_z() != 0) sum += net.qxx(entry.second.index_z(), entry.second.index_z());
        return sum;
      });
}
BENCHMARK(BM_LevellingLine)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
