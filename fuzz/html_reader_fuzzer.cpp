// Feeds arbitrary bytes to the XHTML report reader. Every failure must come
// out as one of the library's exceptions: a crash, a leak, a hang or any
// other exception is a finding.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "local/reports/local_network_adjustment_results.h"
#include "numerics/core/exception.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  ZEF_kelo::LocalNetworkAdjustmentResults results;
  try {
    results.read_html(in);
  } catch (const ZEF_kelo::Exception::base&) {
  }
  return 0;
}
