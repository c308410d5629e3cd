#pragma once

// The phases of the host's whole job on an input file, timed one by one, in
// the sequence the README gives a host program: read the document, complete
// it with approximate coordinates (when asked), adjust (linearising again
// while the linearisation test asks), every point's error ellipse, the
// results document written to a file. The network itself computes a frame
// whose axes and angles turn opposite ways in its mirror image.

#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>

#include "local/approx/acord2.h"
#include "local/local_network.h"
#include "local/qdf_parser.h"
#include "local/reports/local_network_xml.h"
#include "local/test_linearization.h"

namespace kelo_bench {

using Clock = std::chrono::steady_clock;

inline double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

struct JobTimes {
  double read_s = 0, approximate_s = 0, adjust_s = 0, ellipses_s = 0, write_s = 0;
  int relinearised = 0;
  double total_s() const { return read_s + approximate_s + adjust_s + ellipses_s + write_s; }
};

// As the host reads: the whole file, handed to the reader in one piece.
inline void read_file(const std::string& path, ZEF_kelo::local::LocalNetwork& network) {
  std::ifstream file(path, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  ZEF_kelo::local::QDFparser parser(network);
  parser.xml_parse(text.data(), static_cast<int>(text.size()), 1);
}

inline JobTimes run_host_job(const std::string& input, const std::string& output, bool approximate,
                             ZEF_kelo::local::LocalNetwork& network) {
  JobTimes times;
  auto start = Clock::now();
  read_file(input, network);
  if (!network.has_algorithm()) network.set_algorithm("envelope");
  times.read_s = seconds_since(start);

  if (approximate) {
    start = Clock::now();
    ZEF_kelo::local::Acord2(network.points, network.observations).execute();
    times.approximate_s = seconds_since(start);
  }

  start = Clock::now();
  times.relinearised = ZEF_kelo::local::adjust_linearized(network).refinements;
  times.adjust_s = seconds_since(start);

  start = Clock::now();
  double sum = 0, a = 0, b = 0, alpha = 0;
  for (const auto& entry : network.points) {
    if (entry.second.index_x() == 0 && entry.second.index_z() == 0) continue;
    if (entry.second.index_x() != 0) network.std_error_ellipse(entry.first, a, b, alpha);
    sum += a + b;
  }
  benchmark::DoNotOptimize(sum);
  times.ellipses_s = seconds_since(start);

  start = Clock::now();
  {
    std::ofstream file(output, std::ios::binary | std::ios::trunc);
    ZEF_kelo::LocalNetworkXML(&network).write(file);
  }
  times.write_s = seconds_since(start);
  return times;
}

}  // namespace kelo_bench
