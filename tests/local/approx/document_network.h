#pragma once

// Small network documents read as the host reads them, and the same
// documents with their missing points given at chosen places.

#include <cstdio>
#include <map>
#include <string>
#include <utility>

#include "local/local_network.h"
#include "local/qdf_parser.h"

namespace kelo_test {

using namespace ZEF_kelo;
using namespace ZEF_kelo::local;

inline void read_document(LocalNetwork& net, const std::string& document) {
  QDFparser parser(net);
  parser.xml_parse(document.data(), static_cast<int>(document.size()), 1);
  if (!net.has_algorithm()) net.set_algorithm("envelope");
}

// The document with each named missing point (`<point id=".." adj="xy"/>`)
// given at its place, to the nanometre.
inline std::string with_starts(std::string document,
                               const std::map<std::string, std::pair<double, double>>& starts) {
  for (const auto& [id, xy] : starts) {
    const std::string bare = "<point id=\"" + id + "\" adj=\"xy\"/>";
    char given[160];
    std::snprintf(given, sizeof given, "<point id=\"%s\" x=\"%.9f\" y=\"%.9f\" adj=\"xy\"/>",
                  id.c_str(), xy.first, xy.second);
    const std::size_t at = document.find(bare);
    if (at != std::string::npos) document.replace(at, bare.size(), given);
  }
  return document;
}

}  // namespace kelo_test
