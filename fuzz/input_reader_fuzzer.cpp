// Feeds arbitrary bytes to the input document reader, adjusts every network
// that reads, with a solver chosen by the input's length, and writes its
// results document, which must read back. Every failure must come out as one
// of the library's exceptions: a crash, a leak, a hang, any other exception
// or a written document that does not read (a result that is not a finite
// number among them) is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "local/kelo_language.h"
#include "local/local_network.h"
#include "local/qdf_parser.h"
#include "local/reports/local_network_adjustment_results.h"
#include "local/reports/local_network_xml.h"
#include "numerics/core/exception.h"

namespace {

const char* const solvers[] = {"envelope", "gso", "svd", "cholesky"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ZEF_kelo;
  local::set_kelo_language(local::en);
  local::LocalNetwork network;
  try {
    local::QDFparser parser(network);
    parser.xml_parse(reinterpret_cast<const char*>(data), static_cast<int>(size), 1);
  } catch (const Exception::base&) {
    return 0;
  }
  try {
    if (!network.has_algorithm()) network.set_algorithm(solvers[size % 4]);
    network.m_0();
    network.refine_approx();
    network.m_0();
  } catch (const Exception::base&) {
  }
  std::ostringstream document;
  try {
    network.remove_inconsistency();
    LocalNetworkXML(&network).write(document);
  } catch (const Exception::base&) {
    return 0;
  }
  LocalNetworkAdjustmentResults results;
  std::istringstream in(document.str());
  try {
    results.read_xml(in);
  } catch (const Exception::parser&) {
    std::abort();
  }
  return 0;
}
