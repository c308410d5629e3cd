// The g3 results writer by cluster size: the same distances written once
// from one obs element holding all of them and once from one obs element
// each. The writer finds every observation's rows in its cluster's
// covariance; done by walking the cluster for each component, one large
// cluster made the writing quadratic in its size.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>
#include <utility>
#include <vector>

#include "g3/model.h"
#include "tests/g3/g3_fixtures.h"

namespace {

using namespace ZEF_kelo;

// Four fixed points 1 km from a centre in directions that are not coplanar
// and free points on a grid of 10 m near the centre, each measured from
// every fixed point (the distances 1 to 5 mm off the coordinates):
// `distances` / 4 free points, each determined by its four distances alone.
std::unique_ptr<g3::Model> distance_model(int distances, bool one_cluster) {
  auto m = std::make_unique<g3::Model>();
  const double cx = 4000000, cy = 1000000, cz = 4850000;
  const double fixed[4][3] = {{cx + 1000, cy, cz},
                              {cx, cy + 1000, cz},
                              {cx, cy, cz + 1000},
                              {cx - 577, cy - 577, cz - 577}};
  for (int k = 0; k < 4; ++k) {
    g3::Point* f = m->get_point("F" + std::to_string(k));
    f->set_xyz(fixed[k][0], fixed[k][1], fixed[k][2]);
    f->set_fixed_position();
  }
  std::vector<std::unique_ptr<g3::Observation>> all;
  for (int i = 0; i < distances / 4; ++i) {
    const double p[3] = {cx + 10.0 * (i % 50), cy + 10.0 * (i / 50 % 50), cz + 10.0 * (i / 2500)};
    const std::string name = "P" + std::to_string(i);
    g3::Point* free = m->get_point(name);
    free->set_xyz(p[0], p[1], p[2]);
    free->set_free_position();
    for (int k = 0; k < 4; ++k) {
      const double dx = p[0] - fixed[k][0], dy = p[1] - fixed[k][1], dz = p[2] - fixed[k][2];
      const double offset_m = 0.001 * (1 + (i + k) % 5);
      auto d = g3_test::from_to<g3::Distance>("F" + std::to_string(k), name,
                                              std::sqrt(dx * dx + dy * dy + dz * dz) + offset_m);
      if (one_cluster)
        all.push_back(std::move(d));
      else
        g3_test::add_cluster(*m, 4.0, std::move(d));
    }
  }
  if (one_cluster) g3_test::add_cluster(*m, std::move(all), 4.0);
  return m;
}

// Counts the bytes written and keeps none: the time of a string stream's
// growth is not the writer's.
class CountingBuffer : public std::streambuf {
 public:
  std::size_t bytes = 0;

 protected:
  int_type overflow(int_type c) override {
    if (!traits_type::eq_int_type(c, traits_type::eof())) ++bytes;
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char*, std::streamsize n) override {
    bytes += static_cast<std::size_t>(n);
    return n;
  }
};

// Arguments: the number of distances and whether they share one cluster.
// Timed: the g3-adjustment-results element of the adjusted model.
void BM_G3WriteResults(benchmark::State& state) {
  const int distances = static_cast<int>(state.range(0));
  const bool one_cluster = state.range(1) != 0;
  std::size_t bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::unique_ptr<g3::Model> m = distance_model(distances, one_cluster);
    m->update_adjustment();
    CountingBuffer counted;
    std::ostream out(&counted);
    state.ResumeTiming();
    m->write_xml_adjustment_results_element(out);
    bytes = counted.bytes;
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_G3WriteResults)
    ->ArgNames({"distances", "one_cluster"})
    ->ArgsProduct({{25000, 50000, 100000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
