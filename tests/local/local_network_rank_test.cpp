// Which unknowns the observations determine, decided where the condition is
// not squared: by the design matrix, as the Gram-Schmidt and the singular
// value solvers decide. Points held firmly one way and loosely the other
// (a precise direction beside a GNSS coordinate, a short eccentric line
// beside long ones) are determined, whatever the axes; a long precise
// traverse is determined to its last point; free networks keep the defect
// of their datum whatever the scale of the weights. Every solver gives the
// singular value solver's numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "local/approx/acord2.h"
#include "local/test_linearization.h"
#include "tests/data/noisy_networks.h"
#include "tests/local/qdf_test_support.h"

namespace {

using namespace ZEF_kelo;
using namespace ZEF_kelo::local;
using kelo_test::NoisyNetwork;

const char* const solvers[] = {"envelope", "cholesky", "gso"};

// The network of a document, its direction sets oriented by the
// approximate step as a host does.
void read(LocalNetwork& net, const std::string& document, const char* solver) {
  qdf_test::read(net, document);
  Acord2(net.points, net.observations).execute();
  net.set_algorithm(solver);
}

// One solution at the document's own approximate values: the defect, the
// points taken out, and for every unknown its correction and standard
// deviation (mm, or cc for an orientation).
struct Solution {
  int defect = 0;
  std::vector<std::string> removed;
  std::vector<double> x, sd;
};

Solution solve(const std::string& document, const char* solver) {
  LocalNetwork net;
  read(net, document, solver);
  Solution s;
  s.defect = net.null_space();
  for (const PointID& id : net.removed_points) s.removed.push_back(id.str());
  for (int i = 1; i <= net.sum_unknowns(); ++i) {
    s.x.push_back(net.solve()(i));
    s.sd.push_back(net.unknown_stdev(i));
  }
  return s;
}

// Every solver as the singular value solver: the same defect and points
// taken out, each standard deviation within 1e-6 of itself and each
// correction within 1e-6 of its standard deviation. The normal equations
// square the condition (some 1e5 here at most), which leaves them some
// 1e-6 of their digits at worst.
void expect_as_svd(const std::string& document, int defect) {
  const Solution reference = solve(document, "svd");
  EXPECT_EQ(reference.defect, defect);
  EXPECT_TRUE(reference.removed.empty());
  for (const char* solver : solvers) {
    SCOPED_TRACE(solver);
    const Solution s = solve(document, solver);
    EXPECT_EQ(s.defect, reference.defect);
    EXPECT_EQ(s.removed, reference.removed);
    ASSERT_EQ(s.x.size(), reference.x.size());
    for (std::size_t i = 0; i < s.x.size(); ++i) {
      EXPECT_NEAR(s.sd[i], reference.sd[i], 1e-6 * reference.sd[i]) << "unknown " << i + 1;
      EXPECT_NEAR(s.x[i], reference.x[i], 1e-6 * reference.sd[i]) << "unknown " << i + 1;
    }
  }
}

std::string with_attribute(std::string document, const std::string& element,
                           const std::string& attribute) {
  const std::size_t at = document.find("<" + element);
  document.insert(at + element.size() + 1, " " + attribute);
  return document;
}

std::string apriori(const NoisyNetwork& network) {
  return with_attribute(network.document(NoisyNetwork::Coordinates::full), "parameters",
                        "sigma-act=\"apriori\"");
}

// P is seen from A by a direction of 1 cc, 50 m away, and observed as a
// GNSS coordinate of 2 m in x and y: held by the direction across the line
// and by the coordinate along it, some 2.5e4 times more loosely. What the
// normal equations leave of one of its coordinates after the other is about
// 1e-9 of its diagonal (the condition squared); the weighted design's
// condition is 2.6e4.
std::string precise_direction_beside_a_coordinate(const char* variance_mm2) {
  return std::string(R"(<?xml version="1.0" ?>
<kelo-local>
<network axes-xy="ne" angles="left-handed">
<parameters sigma-apr="10" conf-pr="0.95" tol-abs="1000" sigma-act="apriori" angular="400"/>
<points-observations distance-stdev="2 2 1" direction-stdev="1">
<point id="A" x="1000.000" y="1000.000" fix="xy"/>
<point id="B" x="1000.000" y="1300.000" fix="xy"/>
<point id="P" x="1035.355" y="1035.355" adj="xy"/>
<obs from="A">
<direction to="B" val="0.000000"/>
<direction to="P" val="349.999985"/>
</obs>
<coordinates>
<point id="P" x="1035.3561" y="1035.3542"/>
<cov-mat dim="2" band="1">
)") + variance_mm2 +
         " 0\n" + variance_mm2 + R"(
</cov-mat>
</coordinates>
</points-observations>
</network>
</kelo-local>
)";
}

TEST(LocalNetworkRank, APointHeldFirmlyOneWayAndLooselyTheOtherIsAdjusted) {
  set_kelo_language(en);
  // 0.5 m to 5 m of the coordinate, 1.5 m and beyond included: P is kept
  // and adjusted at each.
  for (const char* variance : {"250000", "1440000", "2250000", "4000000", "25000000"}) {
    SCOPED_TRACE(std::string("coordinate variance ") + variance + " mm^2");
    expect_as_svd(precise_direction_beside_a_coordinate(variance), 0);
  }
}

// Five points, K1 and K2 known, F an eccentric point 1 mm from K1, tied by
// a direction and a distance from K1 and from K2; P and Q tie the two
// stations together. Every line is read in both stations' sets. The
// direction over 1 mm holds F across it some 1e5 times more firmly than
// the distances hold it along it. Turning the whole network turns the
// coordinates only (each set's zero turns with it): the rank cannot change.
std::string eccentric_network(double rotation_rad) {
  struct Point {
    const char* id;
    double x, y;
    const char* state;
  };
  const Point points[] = {{"K1", 0, 0, "fix"},
                          {"K2", 0, 500, "fix"},
                          {"F", 0.000707107, 0.000707107, "adj"},
                          {"P", 400, 250, "adj"},
                          {"Q", -300, 300, "adj"}};
  const double c = std::cos(rotation_rad), s = std::sin(rotation_rad);
  std::string doc = R"(<?xml version="1.0"?>
<kelo-local><network axes-xy="ne" angles="left-handed">
<parameters sigma-apr="10" sigma-act="apriori" angular="400"/>
<points-observations distance-stdev="1 1 1" direction-stdev="3">
)";
  char line[200];
  for (const Point& p : points) {
    std::snprintf(line, sizeof line, "<point id=\"%s\" x=\"%.9f\" y=\"%.9f\" %s=\"xy\"/>\n", p.id,
                  c * p.x - s * p.y, s * p.x + c * p.y, p.state);
    doc += line;
  }
  // Readings from each set's zero (gon) and distances (m), worked from the
  // coordinates above with noise of 2 cc and 0.5 mm drawn.
  doc += R"(<obs from="K1">
<direction to="K2" val="100.0000189"/><direction to="F" val="50.0002500"/>
<direction to="P" val="35.5613506"/><direction to="Q" val="150.0001985"/>
<distance to="K2" val="499.9998704"/><distance to="F" val="0.0008692"/>
<distance to="P" val="471.7000065"/><distance to="Q" val="424.2641475"/>
</obs>
<obs from="K2">
<direction to="K1" val="287.4999914"/><direction to="F" val="287.5002359"/>
<direction to="P" val="351.9386885"/><direction to="Q" val="224.9334022"/>
<distance to="K1" val="500.0002940"/><distance to="F" val="499.9988060"/>
<distance to="P" val="471.6988732"/><distance to="Q" val="360.5549085"/>
</obs>
<obs from="P">
<direction to="K1" val="385.5612704"/><direction to="K2" val="314.4381614"/>
<direction to="Q" val="345.4601004"/>
<distance to="Q" val="701.7833231"/>
</obs>
<obs from="Q">
<direction to="K1" val="16.6999655"/><direction to="K2" val="104.1333443"/>
<direction to="P" val="62.1604396"/>
</obs>
</points-observations></network></kelo-local>
)";
  return doc;
}

TEST(LocalNetworkRank, TheRankDoesNotTurnWithTheAxes) {
  set_kelo_language(en);
  for (const double rotation : {0.0, 0.05, 0.2, 0.785, 1.0, 1.5708}) {
    SCOPED_TRACE("turned by " + std::to_string(rotation) + " rad");
    expect_as_svd(eccentric_network(rotation), 0);
  }
}

// An open traverse of 1,000 legs of 200 m hanging from its first two
// points, every deviation a hundredth of the usual: the normal equations
// leave its far end some 1e-9 of the diagonals. With one redundant
// observation only (the distance between the known points), the adjustment
// is the traverse computed from the readings.
TEST(LocalNetworkRank, EveryPointOfALongPreciseTraverseIsDetermined) {
  set_kelo_language(en);
  kelo_test::TraverseShape shape;
  shape.legs = 1000;
  shape.deviation_share = 0.01;
  const NoisyNetwork traverse = kelo_test::open_traverse(shape);
  LocalNetwork net;
  read(net, traverse.document(NoisyNetwork::Coordinates::full), "envelope");
  adjust_linearized(net);
  ASSERT_EQ(net.null_space(), 0);
  EXPECT_TRUE(net.removed_points.empty());

  constexpr double rad_per_gon = 3.14159265358979323846 / 200;
  const Vec<>& dx = net.solve();
  double x = traverse.points[1].x_m, y = traverse.points[1].y_m;
  double back_gon = traverse.bearing_gon(1, 0);
  for (int k = 1; k < shape.legs; ++k) {
    const NoisyNetwork::Station& s = traverse.stations[static_cast<std::size_t>(k)];
    const double ahead_gon = back_gon + s.directions[1].value - s.directions[0].value;
    x += s.distances[0].value * std::cos(ahead_gon * rad_per_gon);
    y += s.distances[0].value * std::sin(ahead_gon * rad_per_gon);
    back_gon = ahead_gon + 200;
    const std::string id = traverse.point(k + 1).id;
    const LocalPoint& p = net.points[id];
    EXPECT_NEAR(p.x() + dx(p.index_x()) / 1000, x, 1e-6) << id;
    EXPECT_NEAR(p.y() + dx(p.index_y()) / 1000, y, 1e-6) << id;
    EXPECT_LT(net.unknown_stdev(p.index_x()), 10000) << id;
    EXPECT_LT(net.unknown_stdev(p.index_y()), 10000) << id;
  }
}

// Free networks, the datum by the least norm over every point: the defect
// of the shifts and the rotation with every solver, and the same numbers
// when sigma-apr is 1e-4 or 1e4 times larger (weights 1e-8 to 1e8 times),
// or every stated deviation 1e-4 times (the corrections unchanged, the
// standard deviations with the deviations; 1e4 times larger deviations
// would put points beyond the network's limit of 10 m, which takes them
// out whatever the solver).
TEST(LocalNetworkRank, FreeNetworksKeepTheirDefectWhateverTheScale) {
  set_kelo_language(en);
  kelo_test::TraverseShape traverse;
  traverse.legs = 100;
  traverse.free = true;
  kelo_test::GridShape grid;
  grid.n = 8;
  grid.known = kelo_test::GridKnown::free;
  const struct {
    const char* name;
    NoisyNetwork network;
  } networks[] = {{"free traverse", kelo_test::open_traverse(traverse)},
                  {"free grid", kelo_test::noisy_grid(grid)}};
  struct Variant {
    const char* name;
    double sigma_apr, deviations;
  };
  const Variant variants[] = {
      {"sigma-apr 1e-3", 1e-3, 1}, {"sigma-apr 1e5", 1e5, 1}, {"deviations 1e-4", 10, 1e-4}};
  for (const auto& n : networks) {
    SCOPED_TRACE(n.name);
    // A free traverse has no redundancy: the a priori m0.
    const std::string document = apriori(n.network);
    expect_as_svd(document, 3);
    for (const char* solver : {"envelope", "cholesky"}) {
      const Solution reference = solve(document, solver);
      for (const Variant& v : variants) {
        SCOPED_TRACE(std::string(solver) + ", " + v.name);
        NoisyNetwork scaled = n.network;
        scaled.direction_sd_cc *= v.deviations;
        scaled.distance_sd_mm *= v.deviations;
        scaled.distance_sd_ppm *= v.deviations;
        char sigma[64];
        std::snprintf(sigma, sizeof sigma, "sigma-apr=\"%g\"", v.sigma_apr);
        const Solution s = solve(with_attribute(apriori(scaled), "parameters", sigma), solver);
        EXPECT_EQ(s.defect, 3);
        EXPECT_TRUE(s.removed.empty());
        ASSERT_EQ(s.x.size(), reference.x.size());
        for (std::size_t i = 0; i < s.x.size(); ++i) {
          const double sd = v.deviations * reference.sd[i];
          EXPECT_NEAR(s.sd[i], sd, 1e-7 * sd) << i + 1;
          EXPECT_NEAR(s.x[i], reference.x[i], 1e-7 * reference.sd[i]) << i + 1;
        }
      }
    }
  }
}

}  // namespace
