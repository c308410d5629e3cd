// Documents that read without error but hold absurd values: adjusting them
// must end, with a result or with one of the library's exceptions.
#include <gtest/gtest.h>

#include <string>

#include "local/kelo_language.h"
#include "local/local_network.h"
#include "numerics/core/exception.h"
#include "numerics/text/xml_namespaces.h"
#include "tests/local/qdf_test_support.h"

namespace ZEF_kelo {
namespace {

// A distance of 2e126 m drives the refined coordinates so far away that the
// absolute terms of the directions are many turns long; folding them into
// half a turn once took a loop per turn.
TEST(LocalNetworkHostileInput, HugeDistanceEndsTheAdjustment) {
  local::set_kelo_language(local::en);
  const std::string document = std::string("<kelo-local xmlns=\"") + XMLNS_KELO_LOCAL + R"(">
<network><points-observations distance-stdev="1" direction-stdev="8">
<point id="1" x="0" y="0" fix="xy"/>
<point id="2" x="0" y="800" fix="xy"/>
<point id="3" x="700" y="400" adj="xy"/>
<obs from="1" orientation="0">
  <direction to="2" val="100"/>
  <direction to="3" val="33"/>
  <distance to="3" val="2e126"/>
</obs>
<obs from="2" orientation="0">
  <direction to="1" val="300"/>
  <direction to="3" val="160"/>
</obs>
</points-observations></network></kelo-local>)";
  for (const char* solver : {"envelope", "gso", "svd", "cholesky"}) {
    local::LocalNetwork network;
    qdf_test::read(network, document);
    network.set_algorithm(solver);
    try {
      for (int i = 0; i < 3; ++i) {
        network.m_0();
        network.refine_approx();
      }
    } catch (const Exception::base&) {
      // A refusal is as good as a result here; not ending is the fault.
    }
  }
}

}  // namespace
}  // namespace ZEF_kelo
