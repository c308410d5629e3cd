// Reading input documents of 1,000 to 100,000 observations into a network:
// time, throughput of document bytes, and the peak resident memory of the
// process.

#include <benchmark/benchmark.h>

#include <string>

#include "bench/peak_memory.h"
#include "local/kelo_language.h"
#include "local/local_network.h"
#include "local/qdf_parser.h"
#include "numerics/text/base_parser.h"
#include "numerics/core/exception.h"

namespace {

using namespace ZEF_kelo;

// A traverse-like network: stand points of ten directions and ten
// distances, with a levelling line every hundred observations.
std::string document(int observations) {
  std::string doc = "<?xml version=\"1.0\"?>\n<kelo-local>\n<network>\n";
  doc += "<parameters sigma-apr=\"10\" conf-pr=\"0.95\"/>\n";
  doc += "<points-observations distance-stdev=\"3 2\" direction-stdev=\"10\">\n";
  const int stations = observations / 20 + 1;
  for (int p = 1; p <= stations + 10; ++p)
    doc += "<point id=\"" + std::to_string(p) + "\" x=\"" + std::to_string(1000.0 + p * 12.345) +
           "\" y=\"" + std::to_string(2000.0 - p * 7.125) + "\" adj=\"xy\"/>\n";
  int written = 0;
  for (int s = 1; written < observations; ++s) {
    doc += "<obs from=\"" + std::to_string(s) + "\">\n";
    for (int k = 1; k <= 10 && written < observations; ++k, written += 2) {
      const std::string to = std::to_string(s + k);
      doc += "  <direction to=\"" + to + "\" val=\"" + std::to_string(k * 37.1234567) + "\"/>\n";
      doc += "  <distance to=\"" + to + "\" val=\"" + std::to_string(100 + k * 3.21) +
             "\" stdev=\"5\"/>\n";
    }
    doc += "</obs>\n";
    if (s % 5 == 0)
      doc += "<height-differences><dh from=\"" + std::to_string(s) + "\" to=\"" +
             std::to_string(s + 1) + "\" val=\"1.234\" dist=\"0.5\"/></height-differences>\n";
  }
  doc += "</points-observations>\n</network>\n</kelo-local>\n";
  return doc;
}

void BM_ReadInputDocument(benchmark::State& state) {
  local::set_kelo_language(local::en);
  const std::string doc = document(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    local::LocalNetwork network;
    local::QDFparser parser(network);
    parser.xml_parse(doc.data(), static_cast<int>(doc.size()), 1);
    benchmark::DoNotOptimize(network.observations.clusters.size());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(doc.size()));
  state.counters["document_MB"] = static_cast<double>(doc.size()) / 1e6;
  state.counters["peak_rss_MiB"] = peak_resident_mib();
}
// The same documents through expat with handlers that do nothing: the floor
// under the reader's time on the same machine.
class SilentParser : public BaseParser<Exception::parser> {
 public:
  int characterDataHandler(const char*, int) override { return 0; }
  int startElement(const char*, const char**) override { return 0; }
  int endElement(const char*) override { return 0; }
};

void BM_ExpatAlone(benchmark::State& state) {
  const std::string doc = document(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    SilentParser parser;
    parser.xml_parse(doc.data(), static_cast<int>(doc.size()), 1);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(doc.size()));
}

BENCHMARK(BM_ReadInputDocument)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
// After the reader, so that the peak memory of the reader's rows is its own.
BENCHMARK(BM_ExpatAlone)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
