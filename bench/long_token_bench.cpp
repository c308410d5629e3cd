// Reading an input document whose one point identifier is 32 MiB long, in
// one piece and in pieces of 1 MiB and 64 KiB. Before expat 2.6 (without
// reparse deferral) every piece scans the unfinished token again from its
// start, so the time grows with the square of the token over the piece size;
// a host that hands over the whole document reads in linear time with any
// expat.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <string>

#include "local/kelo_language.h"
#include "local/local_network.h"
#include "local/qdf_parser.h"

namespace {

using namespace ZEF_kelo;

constexpr std::size_t token_bytes = std::size_t{32} << 20;

const std::string& long_token_document() {
  static const std::string doc =
      "<?xml version=\"1.0\"?>\n<kelo-local>\n<network>\n<points-observations>\n"
      "<point id=\"" +
      std::string(token_bytes, 'P') +
      "\" x=\"1\" y=\"2\" fix=\"xy\"/>\n</points-observations>\n</network>\n</kelo-local>\n";
  return doc;
}

// Argument: the piece size in bytes, 0 for the whole document in one call.
void BM_ReadLongToken(benchmark::State& state) {
  local::set_kelo_language(local::en);
  const std::string& doc = long_token_document();
  const auto piece = state.range(0) == 0 ? doc.size() : static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    local::LocalNetwork network;
    local::QDFparser parser(network);
    std::size_t done = 0;
    while (done < doc.size()) {
      const std::size_t n = std::min(piece, doc.size() - done);
      done += n;
      parser.xml_parse(doc.data() + done - n, static_cast<int>(n), done == doc.size() ? 1 : 0);
    }
    benchmark::DoNotOptimize(network.points.size());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(doc.size()));
}
BENCHMARK(BM_ReadLongToken)
    ->Arg(0)
    ->Arg(1 << 20)
    ->Arg(1 << 16)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
