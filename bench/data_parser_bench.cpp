// Reading tiny data documents: the reader's own setup dominates, not the
// document. Run 1000 times: the time of one reader's life with one text item.

#include <benchmark/benchmark.h>

#include <string>

#include "g3/data_object_list.h"
#include "g3/data_parser.h"

namespace {

using namespace ZEF_kelo;

void BM_ReadTinyDataDocument(benchmark::State& state) {
  const std::string doc = "<zef-kelo-data><text>A</text></zef-kelo-data>";
  for (auto _ : state) {
    DataObject::List items;
    DataParser parser(items.list);
    parser.xml_parse(doc.data(), static_cast<int>(doc.size()), 1);
    benchmark::DoNotOptimize(items.list.size());
  }
}

BENCHMARK(BM_ReadTinyDataDocument)->Iterations(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
