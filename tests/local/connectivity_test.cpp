// The connectivity flag says whether a group of points has no observation
// to the rest: points are joined by an observation naming both (a point's
// x, y, z and a stand point's orientation are one node, a known point joins
// like any other) and by correlated observations of one cluster; whatever
// unknowns the rows of the design matrix happen to share.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "local/kelo_language.h"
#include "local/local_network.h"
#include "local/reports/local_network_xml.h"
#include "tests/local/qdf_test_support.h"

namespace {

using ZEF_kelo::local::LocalNetwork;

std::string document(const std::string& inner) {
  return R"(<?xml version="1.0" encoding="UTF-8"?>
<kelo-local><network axes-xy="ne" angles="left-handed">
<parameters sigma-apr="1" conf-pr="0.95" tol-abs="1000" sigma-act="apriori"/>
<points-observations distance-stdev="2">
)" + inner +
         R"(
</points-observations></network></kelo-local>
)";
}

// One free point observed by two vectors, the first with correlated dx, dy.
const char* const two_vectors = R"(
<point id="A" x="1000.0000" y="1000.0000" z="100.0000" fix="xyz"/>
<point id="B" x="1200.0000" y="1300.0000" z="110.0000" fix="xyz"/>
<point id="P" x="1100.0000" y="1150.0000" z="105.0000" adj="xyz"/>
<vectors>
  <vec from="A" to="P" dx="100.0030" dy="150.0010" dz="5.0040"/>
  <cov-mat dim="3" band="2">4 3.2 0 4 0 9</cov-mat>
</vectors>
<vectors>
  <vec from="P" to="B" dx="99.9990" dy="149.9960" dz="4.9980"/>
  <cov-mat dim="3" band="2">1 0 0 16 0 4</cov-mat>
</vectors>)";

// A triangle of vectors, uncorrelated.
const char* const vector_network = R"(
<point id="A" x="0" y="0" z="0" fix="xyz"/>
<point id="P" x="100" y="50" z="2" adj="xyz"/>
<point id="Q" x="40" y="120" z="-1" adj="xyz"/>
<vectors><vec from="A" to="P" dx="100.002" dy="49.997" dz="2.004"/><cov-mat dim="3" band="0">4 4 9</cov-mat></vectors>
<vectors><vec from="P" to="Q" dx="-60.003" dy="70.001" dz="-2.998"/><cov-mat dim="3" band="0">4 4 9</cov-mat></vectors>
<vectors><vec from="Q" to="A" dx="-39.998" dy="-120.004" dz="1.003"/><cov-mat dim="3" band="0">4 4 9</cov-mat></vectors>)";

// Distances place P and Q in the plane; levelling gives their heights.
const char* const plane_and_levelling = R"(
<point id="A" x="0" y="0" z="10" fix="xyz"/>
<point id="B" x="100" y="0" fix="xy"/>
<point id="P" x="50" y="40" z="11" adj="xyz"/>
<point id="Q" x="60" y="-30" z="12" adj="xyz"/>
<obs from="A"><distance to="P" val="64.0330"/><distance to="Q" val="67.0814"/></obs>
<obs from="B"><distance to="P" val="64.0300"/><distance to="Q" val="50.0010"/></obs>
<obs from="P"><distance to="Q" val="70.7120"/></obs>
<height-differences>
  <dh from="A" to="P" val="1.002" stdev="1"/>
  <dh from="P" to="Q" val="0.999" stdev="1"/>
  <dh from="Q" to="A" val="-2.003" stdev="1"/>
</height-differences>)";

// P and Q each hung on the known point A only.
const char* const hung_on_one_known_point = R"(
<point id="A" x="0" y="0" z="0" fix="xyz"/>
<point id="P" x="100" y="50" z="2" adj="xyz"/>
<point id="Q" x="40" y="120" z="-1" adj="xyz"/>
<vectors><vec from="A" to="P" dx="100.002" dy="49.997" dz="2.004"/><cov-mat dim="3" band="0">4 4 9</cov-mat></vectors>
<vectors><vec from="A" to="Q" dx="40.003" dy="120.001" dz="-0.998"/><cov-mat dim="3" band="0">4 4 9</cov-mat></vectors>)";

// A, B, P and C, D, Q: no observation between the two groups.
const char* const two_groups = R"(
<point id="A" x="0" y="0" fix="xy"/>
<point id="B" x="100" y="0" fix="xy"/>
<point id="P" x="50" y="40" adj="xy"/>
<point id="C" x="500" y="0" fix="xy"/>
<point id="D" x="600" y="0" fix="xy"/>
<point id="Q" x="550" y="-40" adj="xy"/>
<obs from="A"><distance to="P" val="64.0330"/></obs>
<obs from="B"><distance to="P" val="64.0300"/></obs>
<obs from="C"><distance to="Q" val="64.0340"/></obs>
<obs from="D"><distance to="Q" val="64.0290"/></obs>)";

// Plane points A, B, P and height points H1, H2 sharing none of them.
const char* const plane_apart_from_heights = R"(
<point id="A" x="0" y="0" fix="xy"/>
<point id="B" x="100" y="0" fix="xy"/>
<point id="P" x="50" y="40" adj="xy"/>
<point id="H1" z="100" fix="z"/>
<point id="H2" z="101" adj="z"/>
<obs from="A"><distance to="P" val="64.0330"/></obs>
<obs from="B"><distance to="P" val="64.0300"/></obs>
<height-differences><dh from="H1" to="H2" val="1.003" stdev="1"/></height-differences>)";

// P and Q observed only by their coordinates, in one cluster whose
// covariance joins the y of P and the x of Q, or is zero there.
std::string coordinates_of_two_points(const char* covariance) {
  return std::string(R"(
<point id="P" x="50" y="40" adj="xy"/>
<point id="Q" x="550" y="-40" adj="xy"/>
<coordinates>
  <point id="P" x="50.003" y="39.998"/>
  <point id="Q" x="549.996" y="-40.002"/>
  <cov-mat dim="4" band="1">)") +
         covariance + R"(</cov-mat>
</coordinates>)";
}

struct Case {
  const char* name;
  std::string points_observations;
  bool connected;
};

TEST(Connectivity, FalseExactlyWhereAGroupOfPointsHasNoObservationToTheRest) {
  ZEF_kelo::local::set_kelo_language(ZEF_kelo::local::en);
  const Case cases[] = {
      {"one point, two vectors", two_vectors, true},
      {"vector network", vector_network, true},
      {"plane network levelled on the same points", plane_and_levelling, true},
      {"points hung on one known point", hung_on_one_known_point, true},
      {"two groups with no observation between them", two_groups, false},
      {"plane points apart from height points", plane_apart_from_heights, false},
      {"two points joined by a covariance", coordinates_of_two_points("4 0 4 1.5 4 0 4"), true},
      {"two points in one cluster, uncorrelated", coordinates_of_two_points("4 0 4 0 4 0 4"),
       false},
  };
  for (const Case& c : cases)
    for (const char* solver : {"envelope", "cholesky", "gso", "svd"}) {
      SCOPED_TRACE(std::string(c.name) + ", " + solver);
      LocalNetwork net;
      qdf_test::read(net, document(c.points_observations));
      net.set_algorithm(solver);
      std::ostringstream results;
      ASSERT_NO_THROW(ZEF_kelo::LocalNetworkXML(&net).write(results));
      EXPECT_EQ(net.connected_network(), c.connected);
      const std::string element = c.connected ? "<connected-network/>" : "<disconnected-network/>";
      EXPECT_NE(results.str().find(element), std::string::npos) << results.str();
    }
}

}  // namespace
