// The reports of an adjusted network by its size, each written to a file
// as a host writes it, beside the adjustment they follow; and the readers
// of the input and of the results document by document size.
//
// Counters (seconds unless named otherwise): read_s the input reader,
// adjust_s the adjustment (linearised again while the test asks), then
// results_s, xhtml_s, svg_s, sql_s, yaml_s (read again from the input, as
// the host shows the input as read), vexmat_s (only up to 900 points: it
// writes the whole covariance matrix); reports_per_adjust the four reports
// XHTML, SVG, SQL and YAML together over the adjustment; results_MB and
// results_read_s the results document and its reader.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "bench/generated_networks.h"
#include "bench/host_job.h"
#include "local/kelo_language.h"
#include "local/local_network.h"
#include "local/qdf_parser.h"
#include "local/reports/kelo_local_html.h"
#include "local/reports/kelo_local_svg.h"
#include "local/reports/local_network2sql.h"
#include "local/reports/local_network_adjustment_results.h"
#include "local/reports/local_network_vexmat.h"
#include "local/reports/local_network_xml.h"
#include "local/reports/qdf2yaml.h"

using namespace ZEF_kelo;
using namespace ZEF_kelo::local;

namespace {

using kelo_bench::Clock;
using kelo_bench::seconds_since;

void read_input(LocalNetwork& network, const std::string& document) {
  QDFparser parser(network);
  parser.xml_parse(document.data(), static_cast<int>(document.size()), 1);
}

// The seconds to write one document to a file.
double timed_file(const std::string& path, const std::function<void(std::ostream&)>& write) {
  const auto start = Clock::now();
  {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    write(file);
  }
  return seconds_since(start);
}

// Arguments: grid size n, cov-band (-2: left out, the full band).
void BM_Reports(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0)), band = static_cast<int>(state.range(1));
  set_kelo_language(en);
  const std::string document = kelo_bench::grid_document(n, band);
  const std::string path = "kelo_bench_report";
  for (auto _ : state) {
    LocalNetwork network;
    auto start = Clock::now();
    read_input(network, document);
    network.set_algorithm("envelope");
    state.counters["read_s"] = seconds_since(start);

    start = Clock::now();
    adjust_linearized(network);
    const double adjust_s = seconds_since(start);
    state.counters["adjust_s"] = adjust_s;

    state.counters["results_s"] =
        timed_file(path, [&](std::ostream& out) { LocalNetworkXML(&network).write(out); });
    {
      std::ifstream in(path, std::ios::binary);
      in.seekg(0, std::ios::end);
      state.counters["results_MB"] = static_cast<double>(in.tellg()) / 1e6;
      in.seekg(0);
      start = Clock::now();
      LocalNetworkAdjustmentResults results;
      results.read_xml(in);
      state.counters["results_read_s"] = seconds_since(start);
    }

    const double xhtml_s =
        timed_file(path, [&](std::ostream& out) { KeloLocalHTML(&network).write(out); });
    const double svg_s =
        timed_file(path, [&](std::ostream& out) { KeloLocalSVG(&network).draw(out); });
    const double sql_s =
        timed_file(path, [&](std::ostream& out) { LocalNetwork2sql(network).write(out, "grid"); });
    const double yaml_s = timed_file(path, [&](std::ostream& out) {
      LocalNetwork input;
      QDFparser parser(input);
      parser.xml_parse(document.data(), static_cast<int>(document.size()), 1);
      Qdf2yaml(parser, out).run();
    });
    state.counters["xhtml_s"] = xhtml_s;
    state.counters["svg_s"] = svg_s;
    state.counters["sql_s"] = sql_s;
    state.counters["yaml_s"] = yaml_s;
    state.counters["reports_per_adjust"] = (xhtml_s + svg_s + sql_s + yaml_s) / adjust_s;
    if (n <= 30)
      state.counters["vexmat_s"] =
          timed_file(path, [&](std::ostream& out) { LocalNetworkVexmat(&network).write(out); });
  }
  std::remove(path.c_str());
}
BENCHMARK(BM_Reports)
    ->Args({30, -2})
    ->Args({30, 0})
    ->Args({100, 1})
    ->Args({100, 0})
    ->Args({200, 0})
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

}  // namespace
