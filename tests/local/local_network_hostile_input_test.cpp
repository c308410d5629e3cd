// Documents that read without error but hold absurd values: adjusting them
// must end, with a result or with one of the library's exceptions.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "local/approx/acord2.h"
#include "local/kelo_language.h"
#include "local/local_network.h"
#include "local/local_network_errors.h"
#include "numerics/core/exception.h"
#include "numerics/text/xml_namespaces.h"
#include "tests/data/three_point_plane.h"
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

// The plane with A at `a`, C at `c`, the orientation of A and the distance
// A-C replaced.
std::string plane(const std::string& a, const std::string& c, const std::string& orientation,
                  const std::string& distance) {
  kelo_test::ThreePointPlane p;
  p.a_xy = a;
  p.c_xy = c;
  p.orientation = " orientation=\"" + orientation + "\"";
  p.distance = distance;
  return p.document();
}

// Absurd but readable numbers must not run through the solver into results
// that are not numbers: each ends the adjustment with the text that names
// the observation, whatever the solver.
TEST(LocalNetworkHostileInput, NonFiniteNumbersEndTheAdjustment) {
  local::set_kelo_language(local::en);
  const std::string a = R"(x="0" y="0")";
  const std::string c = R"(x="700" y="400")";
  struct Case {
    const char* name;
    std::string document;
    std::string text;
  };
  const std::string row = std::string(local::network_not_finite_row) + ": ";
  const std::string orientation = std::string(local::network_not_finite_orientation) + ": ";
  const Case cases[] = {
      // 1e307 rad = 6.4e308 gon and -3e306 rad = -1.9e308 gon: beyond the
      // largest double (1.8e308).
      {"orientation 1e307", plane(a, c, "1e307", "806.23"),
       orientation + R"(direction from="A" to="B")"},
      {"orientation -3e306", plane(a, c, "-3e306", "806.23"),
       orientation + R"(direction from="A" to="B")"},
      // dx * dx overflows: the distance A-C is infinite, its absolute term
      // too (the direction's coefficients are 0 and its bearing finite).
      {"fixed point at 1e200", plane(R"(x="1e200" y="1e200")", c, "0", "806.23"),
       row + R"(distance from="A" to="C")"},
      {"free point at 1e300", plane(a, R"(x="1e300" y="1e300")", "0", "806.23"),
       row + R"(distance from="A" to="C")"},
      // An absolute term of 1e303 mm is finite; its square is not, nor
      // is that of the observed value: the observation is named for it.
      {"distance 1e300", plane(a, c, "0", "1e300"),
       std::string(local::network_not_finite_sum_of_squares) + "; " +
           local::network_observed_value_too_large + R"(: distance from="A" to="C")"},
  };
  for (const Case& k : cases)
    for (const char* solver : {"envelope", "gso", "svd", "cholesky"}) {
      SCOPED_TRACE(std::string(k.name) + ", " + solver);
      local::LocalNetwork network;
      qdf_test::read(network, k.document);
      network.set_algorithm(solver);
      try {
        network.m_0();
        ADD_FAILURE() << "adjusted, m0 = " << network.m_0();
      } catch (const Exception::string& e) {
        EXPECT_EQ(e.text, k.text);
      }
      EXPECT_FALSE(network.is_adjusted());
    }
}

// A vector of 7e150 m places V3, and V4 after it, so far away that the
// absolute terms of the vectors V4-V1 and V1-V3 (7e153 mm) are the largest
// and that of V2-V3 is 0: the observation named is the one whose observed
// value is too large (7e153 mm weighted by 10 / 3 squares to 5e308), not the
// rows that the approximate coordinates spoilt.
TEST(LocalNetworkHostileInput, TooLargeObservedValueIsNamed) {
  local::set_kelo_language(local::en);
  const std::string document = std::string("<kelo-local xmlns=\"") + XMLNS_KELO_LOCAL + R"(">
<network axes-xy="ne" angles="left-handed"><parameters sigma-apr="10"/><points-observations>
<point id="V1" x="4000.000" y="5000.000" z="300.000" fix="xyz"/>
<point id="V2" adj="xyz"/><point id="V3" adj="xyz"/><point id="V4" adj="xyz"/>
<vectors>
  <vec from="V1" to="V2" dx="650.1967" dy="120.7010" dz="10.4025"/>
  <vec from="V2" to="V3" dx="7e150" dy="689.5971" dz="-14.3000"/>
  <vec from="V3" to="V4" dx="-540.3952" dy="-269.5036" dz="9.6017"/>
  <vec from="V4" to="V1" dx="119.4986" dy="-540.7971" dz="-5.6995"/>
  <vec from="V1" to="V3" dx="420.9035" dy="810.3031" dz="-3.9001"/>
  <cov-mat dim="15" band="0">9 9 9 9 9 9 9 9 9 9 9 9 9 9 9</cov-mat>
</vectors>
</points-observations></network></kelo-local>)";
  for (const char* solver : {"envelope", "gso", "svd", "cholesky"}) {
    SCOPED_TRACE(solver);
    local::LocalNetwork network;
    qdf_test::read(network, document);
    local::Acord2(network.points, network.observations).execute();
    network.set_algorithm(solver);
    try {
      network.m_0();
      ADD_FAILURE() << "adjusted, m0 = " << network.m_0();
    } catch (const Exception::string& e) {
      EXPECT_EQ(e.text, std::string(local::network_not_finite_sum_of_squares) + "; " +
                            local::network_observed_value_too_large + R"(: dx from="V2" to="V3")");
    }
  }
}

// An orientation of 1e303 rad is finite in gons but not in cc: folded into
// half a turn before it is scaled, the absolute term of each direction is an
// angle of at most half a turn, and the adjustment gives finite results.
TEST(LocalNetworkHostileInput, AngleFoldedBeforeScaling) {
  local::set_kelo_language(local::en);
  local::LocalNetwork network;
  qdf_test::read(network, plane(R"(x="0" y="0")", R"(x="700" y="400")", "1e303", "806.23"));
  network.set_algorithm("envelope");
  const double m0 = network.m_0();
  EXPECT_TRUE(std::isfinite(m0));
  for (int i = 1; i <= network.sum_observations(); ++i) {
    EXPECT_TRUE(std::isfinite(network.rhs(i))) << i;
    EXPECT_LE(std::abs(network.rhs(i)), 2000000.0) << i;  // half a turn in cc
  }
}

// A covariance that the solver refuses carries the solver's fixed text; the
// network names the observation whose cluster it was.
TEST(LocalNetworkHostileInput, FailureContextNamesTheCluster) {
  local::set_kelo_language(local::en);
  const std::string document = plane(R"(x="0" y="0")", R"(x="700" y="400")", "0", "806.23");
  local::LocalNetwork network;
  qdf_test::read(network, document);
  // Divided by m0 squared, every variance underflows to 0.
  network.apriori_m_0(1e300);
  network.set_algorithm("envelope");
  EXPECT_THROW(network.m_0(), Exception::matvec);
  EXPECT_EQ(network.failure_context(), R"(direction from="A" to="B")");
  network.apriori_m_0(10);
  network.update(local::LocalNetwork::update_points);
  EXPECT_NO_THROW(network.m_0());
  EXPECT_EQ(network.failure_context(), "");
}

}  // namespace
}  // namespace ZEF_kelo
