// The whole local adjustment on generated networks: generating the
// input document, reading it, revision, equations and solution, and the
// cofactors of every point.
// Counters give the time of each phase (seconds) and the peak resident
// memory of the process so far (MiB).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>

#include "bench/peak_memory.h"
#include "local/kelo_language.h"
#include "local/local_network.h"
#include "local/qdf_parser.h"

using namespace ZEF_kelo;
using namespace ZEF_kelo::local;

namespace {

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string grid_id(int i, int j) { return std::to_string(i * 100000 + j + 1); }

std::string fixed_text(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

// The input document of an n x n grid of points 100 m apart; the first two
// of the first row fixed. Each point observes directions to its four
// neighbours (10 cc, orientation known approximately) and distances to its
// east and north neighbours (2 mm). The approximate coordinates are a few
// centimetres off the true ones.
std::string grid_document(int n) {
  constexpr double spacing = 100;
  constexpr double pi = 3.14159265358979323846;
  std::string doc =
      "<?xml version=\"1.0\"?>\n<kelo-local>\n<network>\n<parameters algorithm=\"envelope\"/>\n"
      "<points-observations distance-stdev=\"2\" direction-stdev=\"10\">\n";
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      const bool fixed = i == 0 && j < 2;
      const double off = fixed ? 0 : 0.02 * std::sin(7.0 * i + 3.0 * j);
      doc += "<point id=\"" + grid_id(i, j) + "\" x=\"" + fixed_text(spacing * i + off, 3) +
             "\" y=\"" + fixed_text(spacing * j - off, 3) +
             (fixed ? "\" fix=\"xy\"/>\n" : "\" adj=\"xy\"/>\n");
    }
  const int di[] = {1, 0, -1, 0};
  const int dj[] = {0, 1, 0, -1};
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      doc += "<obs from=\"" + grid_id(i, j) + "\" orientation=\"0.001\">\n";
      for (int d = 0; d < 4; ++d) {
        const int a = i + di[d], b = j + dj[d];
        if (a < 0 || b < 0 || a >= n || b >= n) continue;
        double bearing_gon = std::atan2(spacing * (b - j), spacing * (a - i)) * 200 / pi;
        if (bearing_gon < 0) bearing_gon += 400;
        doc += "  <direction to=\"" + grid_id(a, b) + "\" val=\"" + fixed_text(bearing_gon, 5) +
               "\"/>\n";
      }
      for (int d = 0; d < 2; ++d) {
        const int a = i + di[d], b = j + dj[d];
        if (a >= n || b >= n) continue;
        doc +=
            "  <distance to=\"" + grid_id(a, b) + "\" val=\"" + fixed_text(spacing, 3) + "\"/>\n";
      }
      doc += "</obs>\n";
    }
  return doc + "</points-observations>\n</network>\n</kelo-local>\n";
}

// The input document of a levelling line of n points, the first fixed,
// 1 mm per difference.
std::string levelling_document(int n) {
  std::string doc =
      "<?xml version=\"1.0\"?>\n<kelo-local>\n<network>\n<parameters algorithm=\"envelope\"/>\n"
      "<points-observations>\n";
  for (int i = 0; i < n; ++i)
    doc += "<point id=\"" + std::to_string(i + 1) + "\" z=\"" +
           fixed_text(100 + 0.5 * i + 0.003 * std::sin(i), 4) +
           (i == 0 ? "\" fix=\"z\"/>\n" : "\" adj=\"z\"/>\n");
  doc += "<height-differences>\n";
  for (int i = 1; i < n; ++i)
    doc += "  <dh from=\"" + std::to_string(i) + "\" to=\"" + std::to_string(i + 1) +
           "\" val=\"0.5000\" stdev=\"1\"/>\n";
  return doc + "</height-differences>\n</points-observations>\n</network>\n</kelo-local>\n";
}

void read_document(LocalNetwork& net, const std::string& document) {
  QDFparser parser(net);
  parser.xml_parse(document.data(), static_cast<int>(document.size()), 1);
}

template <class Query>
void run(benchmark::State& state, const std::string& document, Query query) {
  set_kelo_language(en);
  double read_s = 0, adjust_s = 0, query_s = 0;
  int unknowns = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    LocalNetwork net;
    read_document(net, document);
    read_s += seconds_since(start);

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
  state.counters["read_s"] = read_s / runs;
  state.counters["document_MB"] = static_cast<double>(document.size()) / 1e6;
  state.counters["adjust_s"] = adjust_s / runs;
  state.counters["cofactors_s"] = query_s / runs;
  state.counters["peak_MiB"] = peak_resident_mib();
}

void BM_Grid(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  run(state, grid_document(n), [](LocalNetwork& net) {
    double sum = 0, a = 0, b = 0, alpha = 0;
    for (const auto& entry : net.points) {
      if (entry.second.index_x() == 0) continue;
      net.std_error_ellipse(entry.first, a, b, alpha);
      sum += a + b;
    }
    return sum;
  });
}
BENCHMARK(BM_Grid)
    ->Arg(10)
    ->Arg(30)
    ->Arg(100)
    ->Arg(300)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

void BM_LevellingLine(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  run(state, levelling_document(n), [](LocalNetwork& net) {
    double sum = 0;
    for (const auto& entry : net.points)
      if (entry.second.index_z() != 0)
        sum += net.qxx(entry.second.index_z(), entry.second.index_z());
    return sum;
  });
}
BENCHMARK(BM_LevellingLine)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
