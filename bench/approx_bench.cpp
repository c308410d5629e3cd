// The approximate coordinates of generated grids whose input gives only
// three known points (no other coordinates, no orientations), beside the
// host's whole job on the same input: read, approximate coordinates,
// adjustment, error ellipses, results document.
//
// Counters: the points, the time of the approximate step and of the whole
// job (s), and the step's share of the job.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <fstream>
#include <string>
#include <vector>

#include "bench/generated_networks.h"
#include "bench/host_job.h"
#include "local/kelo_language.h"
#include "local/local_network.h"
#include "local/qdf_parser.h"
#include "local/test_linearization.h"
#include "tests/data/noisy_networks.h"

namespace {

using namespace ZEF_kelo::local;

// The host's whole job on the document, written to a file first.
void time_job(benchmark::State& state, const std::string& document) {
  set_kelo_language(en);
  const std::string input = "kelo_approx_bench_input.xml";
  const std::string output = "kelo_approx_bench_results.xml";
  {
    std::ofstream file(input, std::ios::binary | std::ios::trunc);
    file << document;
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

// Arguments: grid size n, cov-band (-2: the default, the full band).
void BM_ApproximateGrid(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0)), band = static_cast<int>(state.range(1));
  time_job(state, kelo_bench::grid_document(n, band, false));
}
BENCHMARK(BM_ApproximateGrid)
    ->Args({16, -2})
    ->Args({23, -2})
    ->Args({32, -2})
    ->Args({45, -2})
    ->Args({100, 0})
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

// The host's whole job, as BM_ApproximateGrid, on the tests' noisy bare
// grid (tests/data/noisy_networks.h: 300 m, three known corners, directions
// and distances, seed 1): no stand point can be oriented at the start, so the intersection
// search and its insertion place the points. Arguments: n, cov-band.
void BM_ApproximateCornerGrid(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0)), band = static_cast<int>(state.range(1));
  kelo_test::GridShape shape;
  shape.n = n;
  time_job(state,
           kelo_test::noisy_grid(shape).document(kelo_test::NoisyNetwork::Coordinates::bare, band));
}
BENCHMARK(BM_ApproximateCornerGrid)
    ->Args({20, -2})
    ->Args({30, -2})
    ->Args({45, -2})
    ->Args({100, 0})
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

// A field of n x n points as BM_ApproximateCornerGrid's (tests/data/noisy_networks.h,
// 300 m, noisy, seed 1), known at its four corners and its centre, where
// every third station (by row plus column) measures the angles between
// successive neighbours instead of directions: bare against full (every
// point given), the host's whole job on each. Counter full_jobs: the bare
// job's time in full jobs. Argument: n.
kelo_test::NoisyNetwork angle_field(int n) {
  kelo_test::GridShape shape;
  shape.n = n;
  kelo_test::NoisyNetwork net = kelo_test::noisy_grid(shape);
  kelo_test::NoiseSource noise(shape.seed + 1000);
  for (int k = 0; k < n * n; ++k) {
    const int row = k / n, column = k % n;
    auto& point = net.points[static_cast<std::size_t>(k)];
    point.known = k == 0 || k == n - 1 || k == n * (n - 1) || k == n * n - 1 ||
                  (row == n / 2 && column == n / 2);
    auto& station = net.stations[static_cast<std::size_t>(k)];
    if ((row + column) % 3 != 0) continue;
    std::vector<int> around;
    for (const auto& direction : station.directions) around.push_back(direction.to);
    station.directions.clear();
    for (std::size_t i = 0; i + 1 < around.size(); ++i)
      net.add_angle(station, around[i], around[i + 1], net.angle_sd_cc * noise.normal());
  }
  return net;
}

// The host's whole job on the bare and on the full document, alternately,
// `pairs` times: the medians, and the bare job's in full jobs.
void time_bare_and_full(benchmark::State& state, const std::string& bare, const std::string& full,
                        int pairs) {
  set_kelo_language(en);
  const std::string input = "kelo_approx_bench_input.xml";
  const std::string output = "kelo_approx_bench_results.xml";
  const auto job = [&](const std::string& document, double& approximate_s) {
    {
      std::ofstream file(input, std::ios::binary | std::ios::trunc);
      file << document;
    }
    LocalNetwork network;
    const kelo_bench::JobTimes times = kelo_bench::run_host_job(input, output, true, network);
    approximate_s = times.approximate_s;
    return times.total_s();
  };
  const auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  for (auto _ : state) {
    std::vector<double> bare_s, full_s, step_s;
    for (int k = 0; k < pairs; ++k) {
      double step = 0, unused = 0;
      bare_s.push_back(job(bare, step));
      step_s.push_back(step);
      full_s.push_back(job(full, unused));
    }
    state.counters["approx_s"] = median(step_s);
    state.counters["bare_job_s"] = median(bare_s);
    state.counters["full_job_s"] = median(full_s);
    state.counters["full_jobs"] = median(bare_s) / median(full_s);
  }
  std::remove(input.c_str());
  std::remove(output.c_str());
}

void BM_ApproximateField(benchmark::State& state) {
  const kelo_test::NoisyNetwork field = angle_field(static_cast<int>(state.range(0)));
  using Coordinates = kelo_test::NoisyNetwork::Coordinates;
  time_bare_and_full(state, field.document(Coordinates::bare), field.document(Coordinates::full),
                     5);
}
BENCHMARK(BM_ApproximateField)->Arg(41)->Unit(benchmark::kSecond)->Iterations(1);

// A sparse field of n x n points, 300 m apart and moved by up to a tenth of
// that, noisy, known at its four corners and at one interior point that the
// seed draws. Each station measures directions (35 %), angles between
// successive neighbours (35 %) or neither, and a distance to each later
// neighbour with probability 0.3. So few observations leave many points with
// two positions all over the field, and groups that only an insertion
// reaches: seed 3 asks the joint choice of two-position points, seeds 1 and
// 24 nest local systems down to the deepest level.
kelo_test::NoisyNetwork sparse_field(int n, std::uint64_t seed) {
  constexpr double spacing_m = 300, jitter = 0.1;
  kelo_test::NoiseSource noise(seed);
  kelo_test::NoisyNetwork net;
  const int inside_row = 1 + static_cast<int>((n - 2) * noise.uniform());
  const int inside_column = 1 + static_cast<int>((n - 2) * noise.uniform());
  for (int k = 0; k < n * n; ++k) {
    const int row = k / n, column = k % n;
    const bool known = k == 0 || k == n - 1 || k == n * (n - 1) || k == n * n - 1 ||
                       (row == inside_row && column == inside_column);
    const double x = column * spacing_m + jitter * spacing_m * (2 * noise.uniform() - 1);
    const double y = row * spacing_m + jitter * spacing_m * (2 * noise.uniform() - 1);
    net.points.push_back({std::to_string(k + 1), x, y, known});
  }
  for (int k = 0; k < n * n; ++k) {
    const int row = k / n, column = k % n;
    kelo_test::NoisyNetwork::Station station{k, {}, {}, {}};
    std::vector<int> around;
    for (int dr = -1; dr <= 1; ++dr)
      for (int dc = -1; dc <= 1; ++dc) {
        const int r = row + dr, c = column + dc;
        if ((dr == 0 && dc == 0) || r < 0 || c < 0 || r >= n || c >= n) continue;
        around.push_back(r * n + c);
      }
    const double kind = noise.uniform();
    if (kind < 0.35) {
      const double zero_gon = 400 * noise.uniform();
      for (const int to : around)
        net.add_direction(station, to, zero_gon, net.direction_sd_cc * noise.normal());
    } else if (kind < 0.7) {
      for (std::size_t i = 0; i + 1 < around.size(); ++i)
        net.add_angle(station, around[i], around[i + 1], net.angle_sd_cc * noise.normal());
    }
    for (const int to : around)
      if (to > k && noise.uniform() < 0.3)
        net.add_distance(station, to, net.distance_sd_mm_of(net.length_m(k, to)) * noise.normal());
    net.stations.push_back(station);
  }
  return net;
}

// Bare against full, as BM_ApproximateField. Arguments: n, seed.
void BM_ApproximateSparseField(benchmark::State& state) {
  const kelo_test::NoisyNetwork field =
      sparse_field(static_cast<int>(state.range(0)), static_cast<std::uint64_t>(state.range(1)));
  using Coordinates = kelo_test::NoisyNetwork::Coordinates;
  time_bare_and_full(state, field.document(Coordinates::bare), field.document(Coordinates::full),
                     3);
}
BENCHMARK(BM_ApproximateSparseField)
    ->Args({41, 1})
    ->Args({41, 3})
    ->Args({41, 24})
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

// BM_ApproximateGrid's exact n x n grid, bare against full, as
// BM_ApproximateField. Arguments: n, and the full document's datum: 0 as
// BM_Grid's (two fixed points, the orientations given), 1 the bare
// document's (three fixed points, no orientations).
void BM_ApproximateGridFullJobs(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  time_bare_and_full(state, kelo_bench::grid_document(n, -2, false),
                     kelo_bench::grid_document(n, -2, true, state.range(1) != 0), 5);
}
BENCHMARK(BM_ApproximateGridFullJobs)
    ->Args({45, 0})
    ->Args({45, 1})
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

// The tests' noisy bare grids: how far the approximate step
// places the points from the truth, and how the adjustment that starts from
// them ends, beside the adjustment of the full document (every point given
// at its true place, the orientations left to the approximate step), whose adjusted coordinates the
// bare job must match.
//
// Counters: worst_m and median_m, the step's distances from the truth;
// unplaced, the points it left without coordinates; status, the exit
// status kelo-adjust would give (0, 1 failed, 3 not converged);
// disagreement_m, the largest distance between the two adjustments' points;
// approx_s and job_s as above.

struct Adjusted {
  int status = 0;
  std::vector<double> x, y;
};

Adjusted adjusted(LocalNetwork& network, const std::vector<kelo_test::NoisyNetwork::Point>& truth) {
  Adjusted result;
  try {
    if (ZEF_kelo::local::adjust_linearized(network).error_mm > 0) result.status = 3;
    const auto& corrections_mm = network.solve();
    for (const auto& t : truth) {
      const LocalPoint& p = network.points[t.id];
      const bool unknown = p.index_x() != 0;
      result.x.push_back(p.x() + (unknown ? corrections_mm(p.index_x()) / 1000 : 0));
      result.y.push_back(p.y() + (unknown ? corrections_mm(p.index_y()) / 1000 : 0));
    }
  } catch (const std::exception&) {
    result.status = 1;
  }
  return result;
}

void read_text(const std::string& text, LocalNetwork& network) {
  QDFparser parser(network);
  parser.xml_parse(text.data(), static_cast<int>(text.size()), 1);
  if (!network.has_algorithm()) network.set_algorithm("envelope");
}

// Arguments: grid size n, seed, distances (0 or 1).
void BM_ApproximateNoisyGrid(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const auto seed = static_cast<std::uint64_t>(state.range(1));
  const bool distances = state.range(2) != 0;
  set_kelo_language(en);
  kelo_test::GridShape shape;
  shape.n = n;
  shape.seed = seed;
  shape.observed = distances ? kelo_test::GridObservations::directions_and_distances
                             : kelo_test::GridObservations::directions;
  const kelo_test::NoisyNetwork grid = kelo_test::noisy_grid(shape);
  const std::vector<kelo_test::NoisyNetwork::Point>& truth = grid.points;
  const std::string bare = grid.document(kelo_test::NoisyNetwork::Coordinates::bare);
  const std::string full = grid.document(kelo_test::NoisyNetwork::Coordinates::full);
  for (auto _ : state) {
    LocalNetwork network;
    auto start = kelo_bench::Clock::now();
    read_text(bare, network);
    const double read_s = kelo_bench::seconds_since(start);
    start = kelo_bench::Clock::now();
    ZEF_kelo::local::Acord2(network.points, network.observations).execute();
    const double approx_s = kelo_bench::seconds_since(start);
    std::vector<double> off;
    int unplaced = 0;
    for (const auto& t : truth) {
      const LocalPoint& p = network.points[t.id];
      if (p.test_xy())
        off.push_back(std::hypot(p.x() - t.x_m, p.y() - t.y_m));
      else
        ++unplaced;
    }
    std::sort(off.begin(), off.end());
    start = kelo_bench::Clock::now();
    const Adjusted job = adjusted(network, truth);
    const double adjust_s = kelo_bench::seconds_since(start);

    LocalNetwork reference;
    read_text(full, reference);
    ZEF_kelo::local::Acord2(reference.points, reference.observations).execute();  // orientations
    const Adjusted independent = adjusted(reference, truth);
    double disagreement = job.status == 1 || independent.status == 1 ? INFINITY : 0;
    for (std::size_t i = 0; i < job.x.size() && i < independent.x.size(); ++i)
      disagreement = std::max(disagreement,
                              std::hypot(job.x[i] - independent.x[i], job.y[i] - independent.y[i]));

    state.counters["worst_m"] = off.empty() ? INFINITY : off.back();
    state.counters["median_m"] = off.empty() ? INFINITY : off[off.size() / 2];
    state.counters["unplaced"] = unplaced;
    state.counters["status"] = job.status;
    state.counters["disagreement_m"] = disagreement;
    state.counters["approx_s"] = approx_s;
    state.counters["job_s"] = read_s + approx_s + adjust_s;
  }
}
BENCHMARK(BM_ApproximateNoisyGrid)
    ->ArgsProduct({{20, 30, 45}, {1, 2, 3}, {1, 0}})
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

// R groups that the step must refuse beside R pairs that its fits decide,
// 5 km apart, exact: each group four points tied by distances to three
// known points on one line (it and its mirror image fit alike), each pair
// two points at two distances from known points and one between them
// (of the four arrangements only one fits). The step's cost as the
// choices it refuses and those it makes grow together.
std::string ambiguous_groups_document(int r) {
  kelo_test::NoiseSource noise(7);
  kelo_test::NoisyNetwork net;
  const auto add = [&](const std::string& id, double x, double y, bool known) {
    net.points.push_back({id, x, y, known});
    return static_cast<int>(net.points.size()) - 1;
  };
  const auto distance = [&](int from, int to) {
    kelo_test::NoisyNetwork::Station s{from, {}, {}, {}};
    net.add_distance(s, to, 0);
    net.stations.push_back(s);
  };
  for (int g = 0; g < r; ++g) {
    const double x = 5000.0 * g, y = 0;
    const std::string name = "G" + std::to_string(g);
    const int k[] = {add(name + "K0", x, y, true),
                     add(name + "K1", x + 900 + 200 * noise.uniform(), y, true),
                     add(name + "K2", x + 2000, y, true)};
    int u[4];
    for (int i = 0; i < 4; ++i) {
      const kelo_test::NoisyNetwork::Point& near = net.point(k[i == 3 ? 2 : i]);
      const double radius = 100 + 300 * noise.uniform(),
                   turn = 2 * kelo_test::NoiseSource::pi * noise.uniform();
      u[i] = add(name + "U" + std::to_string(i), near.x_m + radius * std::cos(turn),
                 y + radius * std::sin(turn), false);
      for (const int known : k) distance(u[i], known);
    }
    distance(u[0], u[2]);
    distance(u[1], u[2]);
    distance(u[2], u[3]);
  }
  for (int p = 0; p < r; ++p) {
    const double x = 5000.0 * p, y = 20000;
    const std::string name = "P" + std::to_string(p);
    const int k0 = add(name + "K0", x, y, true), k1 = add(name + "K1", x + 1000, y + 300, true),
              k2 = add(name + "K2", x + 2000, y - 200, true);
    const int a =
        add(name + "A", x + 400 + 200 * noise.uniform(), y + 500 + 200 * noise.uniform(), false);
    const int b =
        add(name + "B", x + 1500 + 200 * noise.uniform(), y + 600 + 200 * noise.uniform(), false);
    distance(a, k0);
    distance(a, k1);
    distance(b, k1);
    distance(b, k2);
    distance(a, b);
  }
  return net.document(kelo_test::NoisyNetwork::Coordinates::bare);
}

// The approximate step alone on the document: the points it leaves
// without coordinates and its time.
void time_step(benchmark::State& state, const std::string& document) {
  set_kelo_language(en);
  for (auto _ : state) {
    LocalNetwork network;
    read_text(document, network);
    const auto start = kelo_bench::Clock::now();
    ZEF_kelo::local::Acord2 acord(network.points, network.observations);
    acord.execute();
    state.counters["approx_s"] = kelo_bench::seconds_since(start);
    state.counters["unplaced"] = static_cast<double>(acord.missing_xy().size());
  }
}

// The approximate step alone. Argument: R. Counters: the points left
// without coordinates (the groups: 4 R) and the step's time.
void BM_ApproximateAmbiguousGroups(benchmark::State& state) {
  time_step(state, ambiguous_groups_document(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_ApproximateAmbiguousGroups)
    ->Arg(32)
    ->Arg(64)
    ->Arg(128)
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

// A braced strip of `columns` pairs of points between two known pairs,
// noisy (tests/data/noisy_networks.h): each column may fold onto the other
// side of the one before, and only the far end tells the arrangements
// apart. The approximate step alone. Argument: the columns. Counters: the
// points left without coordinates (0) and the step's time.
void BM_ApproximateBracedStrip(benchmark::State& state) {
  time_step(state, kelo_test::braced_strip(static_cast<int>(state.range(0)), 1, false)
                       .document(kelo_test::NoisyNetwork::Coordinates::bare));
}
BENCHMARK(BM_ApproximateBracedStrip)->Arg(5)->Arg(6)->Arg(8)->Arg(10)->Iterations(1);

// Random small networks (tests/data/noisy_networks.h), `count` of them
// drawn from one seed. Many have two arrangements that fit, or points the
// observations leave free: the step searches each such group for every
// arrangement that fits.
std::vector<std::string> random_small_networks(double scale_m, bool noisy, int count) {
  kelo_test::NoiseSource noise(noisy ? 29 : 31);
  std::vector<std::string> documents;
  for (int d = 0; d < count; ++d)
    documents.push_back(kelo_test::random_small_network(scale_m, noisy, noise)
                            .document(kelo_test::NoisyNetwork::Coordinates::bare));
  return documents;
}

// The approximate step alone over 300 random small networks. Arguments:
// the scale (m) and whether the observations are noisy (1) or exact (0).
// Counters: the networks with a point left without coordinates, and the
// step's time over all of them.
void BM_ApproximateRandomSmallNetworks(benchmark::State& state) {
  set_kelo_language(en);
  const std::vector<std::string> documents =
      random_small_networks(static_cast<double>(state.range(0)), state.range(1) != 0, 300);
  for (auto _ : state) {
    double seconds = 0;
    int unplaced = 0;
    for (const std::string& document : documents) {
      LocalNetwork network;
      read_text(document, network);
      const auto start = kelo_bench::Clock::now();
      ZEF_kelo::local::Acord2 acord(network.points, network.observations);
      try {
        acord.execute();
      } catch (const std::exception&) {
        // A network the step cannot take at all counts as one not placed.
      }
      seconds += kelo_bench::seconds_since(start);
      if (!acord.missing_xy().empty()) ++unplaced;
    }
    state.counters["approx_s"] = seconds;
    state.counters["unplaced"] = unplaced;
  }
}
BENCHMARK(BM_ApproximateRandomSmallNetworks)
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({1000, 0})
    ->Args({1000, 1})
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

}  // namespace
