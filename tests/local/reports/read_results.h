#pragma once

#include <sstream>
#include <string>

#include "local/reports/local_network_adjustment_results.h"
#include "numerics/text/xml_namespaces.h"

namespace ZEF_kelo {
namespace test_reports {

inline void read(LocalNetworkAdjustmentResults& results, const std::string& document) {
  std::istringstream in(document);
  results.read_xml(in);
}

// The root start tag of a results document.
inline std::string root() {
  return std::string("<kelo-local-adjustment xmlns=\"") + XMLNS_KELO_LOCAL_ADJUSTMENT + "\">\n";
}

}  // namespace test_reports
}  // namespace ZEF_kelo
