// Feeds arbitrary bytes to the input document reader and adjusts every
// network that reads, with a solver chosen by the input's length. Every
// failure must come out as one of the library's exceptions: a crash, a leak,
// a hang or any other exception is a finding.
#include <cstddef>
#include <cstdint>

#include "local/kelo_language.h"
#include "local/local_network.h"
#include "local/qdf_parser.h"
#include "numerics/exception.h"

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
  return 0;
}
