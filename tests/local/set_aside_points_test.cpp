// Which points a singular system sets aside: exactly those that an
// undetermined motion moves while every datum coordinate stays in place,
// the same with every solver. Points beside them, the datum's own included,
// stay, and adjust as in the network that never had the undetermined ones.
#include <gtest/gtest.h>

#include <cmath>
#include <exception>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "local/approx/acord2.h"
#include "local/kelo_language.h"
#include "local/local_network.h"
#include "tests/data/noisy_networks.h"
#include "tests/expect_throw.h"
#include "tests/local/qdf_test_support.h"
#include "tests/local/rank_networks.h"

namespace {

using namespace ZEF_kelo;
using namespace ZEF_kelo::local;
using kelo_test::NoisyNetwork;

const char* const solvers[] = {"envelope", "cholesky", "gso", "svd"};

// A quadrilateral C1-C4 as a free datum (adj="XY"), and beside it U1 and
// U2, each on one direction (from C1 and from C2) and their mutual
// distance: with C1-C4 held, the one motion the observations leave free
// turns U1 and U2 about their stations together. One observation a line,
// so that the network without U1 and U2 is the lines that name neither.
const char* const quadrilateral_beside_u1_u2 = R"(<?xml version="1.0" ?>
<kelo-local>
<network axes-xy="ne" angles="left-handed">
<parameters sigma-apr="10" conf-pr="0.95" tol-abs="1000" sigma-act="apriori" angular="400"/>
<points-observations distance-stdev="2 2 1" direction-stdev="10">
<point id="C1" x="1000.0000" y="1000.0000" adj="XY"/>
<point id="C2" x="1100.0000" y="1900.0000" adj="XY"/>
<point id="C3" x="1800.0000" y="1750.0000" adj="XY"/>
<point id="C4" x="1700.0000" y="950.0000" adj="XY"/>
<point id="U1" x="700.3000" y="1199.8000" adj="xy"/>
<point id="U2" x="650.3000" y="1799.8000" adj="xy"/>
<obs from="C1">
<direction to="C2" val="144.9194487"/>
<direction to="C3" val="99.9116218"/>
<direction to="C4" val="47.4247306"/>
<direction to="U1" val="214.5311388"/>
<distance to="C2" val="905.53774"/>
<distance to="C3" val="1096.58562"/>
<distance to="C4" val="701.78342"/>
</obs>
<obs from="C2">
<direction to="C1" val="118.2882073"/>
<direction to="C3" val="211.8944413"/>
<direction to="C4" val="161.1946787"/>
<direction to="U2" val="39.2536700"/>
<distance to="C3" val="715.89119"/>
<distance to="C4" val="1123.60959"/>
</obs>
<obs from="C3">
<direction to="C1" val="68.5296744"/>
<direction to="C2" val="7.1431414"/>
<direction to="C4" val="112.6657565"/>
<distance to="C4" val="806.22511"/>
</obs>
<obs from="C4">
<direction to="C1" val="392.6331833"/>
<direction to="C2" val="333.0339749"/>
<direction to="C3" val="289.2559896"/>
</obs>
<obs from="U1">
<distance to="U2" val="602.07958"/>
</obs>
</points-observations>
</network>
</kelo-local>
)";

// The document without the lines that name U1 or U2.
std::string without_u1_u2(const std::string& document) {
  std::istringstream in(document);
  std::string kept, line;
  while (std::getline(in, line)) {
    if (line.find("\"U1\"") != std::string::npos || line.find("\"U2\"") != std::string::npos)
      continue;
    kept += line + '\n';
  }
  // The cluster of U1 is left empty: drop its end with it.
  const std::string empty = "</obs>\n</obs>\n";
  const std::size_t at = kept.find(empty);
  if (at != std::string::npos) kept.erase(at, 7);
  return kept;
}

// U1 and U2 hung beside a generated network as above: U1 on one direction
// from the station of point `station_1`, U2 on one from `station_2`, and
// their mutual distance, at the given offsets (metres) from those points.
// Each direction is read on its station's own zero, exact.
NoisyNetwork with_u1_u2(NoisyNetwork net, int station_1, int station_2) {
  const auto station_of = [&](int point) -> NoisyNetwork::Station& {
    for (auto& s : net.stations)
      if (s.from == point && !s.directions.empty()) return s;
    throw std::runtime_error("no direction set at that point");
  };
  const int u1 = static_cast<int>(net.points.size());
  const int u2 = u1 + 1;
  const NoisyNetwork::Point p1 = net.point(station_1);  // copies: the table grows
  const NoisyNetwork::Point p2 = net.point(station_2);
  net.points.push_back({"U1", p1.x_m - 230.7, p1.y_m + 140.3, false});
  net.points.push_back({"U2", p2.x_m - 310.2, p2.y_m - 95.6, false});
  for (const auto& [station, target] : {std::pair{station_1, u1}, std::pair{station_2, u2}}) {
    NoisyNetwork::Station& s = station_of(station);
    const NoisyNetwork::Reading& first = s.directions.front();
    const double zero_gon = net.bearing_gon(station, first.to) - first.value;
    net.add_direction(s, target, zero_gon, 0);
  }
  NoisyNetwork::Station hanging{u1, {}, {}, {}};
  net.add_distance(hanging, u2, 0);
  net.stations.push_back(hanging);
  return net;
}

// The document with every point given, the a priori m0 in use; sigma-apr
// scales every weight by (sigma-apr / 10)^2.
std::string full(const NoisyNetwork& net, const std::string& sigma_apr = "10") {
  std::string document = net.document(NoisyNetwork::Coordinates::full);
  document.insert(document.find("<parameters") + 11,
                  " sigma-act=\"apriori\" sigma-apr=\"" + sigma_apr + "\"");
  return document;
}

// The adjusted network: its defect, the points set aside and, per point
// adjusted, its corrections and standard deviations in x and y (mm); or
// the text of its failure.
struct Adjusted {
  std::string failure;
  int defect = 0;
  std::set<std::string> removed;
  struct Plane {
    double dx, dy, sx, sy;
  };
  std::vector<std::pair<std::string, Plane>> points;
};

Adjusted adjust(const std::string& document, const char* solver) {
  LocalNetwork net;
  qdf_test::read(net, document);
  Acord2(net.points, net.observations).execute();
  net.set_algorithm(solver);
  Adjusted a;
  try {
    a.defect = net.null_space();
  } catch (const std::exception& e) {
    a.failure = e.what();
    return a;
  }
  for (const PointID& id : net.removed_points) a.removed.insert(id.str());
  const Vec<>& u = net.solve();
  for (const auto& [id, p] : net.points)
    if (p.index_x() != 0 && p.index_y() != 0)
      a.points.push_back({id.str(),
                          {u(p.index_x()), u(p.index_y()), net.unknown_stdev(p.index_x()),
                           net.unknown_stdev(p.index_y())}});
  return a;
}

struct Case {
  const char* name;
  std::string document;
  std::string without;  // the same network never having had the points set aside
  std::set<std::string> set_aside;
  int defect;
};

std::vector<Case> cases() {
  kelo_test::GridShape free_grid;
  free_grid.known = kelo_test::GridKnown::free;
  kelo_test::GridShape fixed_grid;  // three corners known
  kelo_test::TraverseShape free_traverse;
  free_traverse.legs = 40;
  free_traverse.free = true;
  const NoisyNetwork grid = kelo_test::noisy_grid(free_grid);
  const NoisyNetwork fixed = kelo_test::noisy_grid(fixed_grid);
  const NoisyNetwork traverse = kelo_test::open_traverse(free_traverse);
  free_traverse.legs = 150;
  const NoisyNetwork long_traverse = kelo_test::open_traverse(free_traverse);
  return {
      {"the quadrilateral beside U1 and U2",
       quadrilateral_beside_u1_u2,
       without_u1_u2(quadrilateral_beside_u1_u2),
       {"U1", "U2"},
       3},
      {"a free 10 x 10 grid beside U1 and U2",
       full(with_u1_u2(grid, 0, 30)),
       full(grid),
       {"U1", "U2"},
       3},
      {"a free 10 x 10 grid turned by 0.7 rad, weights times 1e-5, beside U1 and U2",
       full(with_u1_u2(kelo_test::turned(grid, 0.7), 0, 50), "0.0316227766"),
       full(kelo_test::turned(grid, 0.7), "0.0316227766"),
       {"U1", "U2"},
       3},
      {"a fixed 10 x 10 grid beside U1 and U2",
       full(with_u1_u2(fixed, 0, 30)),
       full(fixed),
       {"U1", "U2"},
       0},
      {"a free 10 x 10 grid alone", full(grid), full(grid), {}, 3},
      {"a free traverse of 40 legs beside U1 and U2",
       full(with_u1_u2(traverse, 5, 20)),
       full(traverse),
       {"U1", "U2"},
       3},
      {"a free traverse of 150 legs turned by 0.3 rad, weights times 1e4, beside U1 and U2",
       full(with_u1_u2(kelo_test::turned(long_traverse, 0.3), 2, 75), "1000"),
       full(kelo_test::turned(long_traverse, 0.3), "1000"),
       {"U1", "U2"},
       3},
  };
}

TEST(SetAsidePoints, OnlyThePointsOfAnUndeterminedMotionGoWithEverySolver) {
  set_kelo_language(en);
  for (const Case& c : cases()) {
    for (const char* solver : solvers) {
      SCOPED_TRACE(std::string(c.name) + ", " + solver);
      const Adjusted a = adjust(c.document, solver);
      EXPECT_EQ(a.failure, "");
      if (!a.failure.empty()) continue;
      EXPECT_EQ(a.removed, c.set_aside);
      EXPECT_EQ(a.defect, c.defect);
      // What stays adjusts as the network that never had them: the same
      // points, corrections within 1e-6 of their standard deviations.
      const Adjusted reference = adjust(c.without, solver);
      EXPECT_EQ(a.points.size(), reference.points.size());
      if (a.points.size() != reference.points.size()) continue;
      for (std::size_t k = 0; k < a.points.size(); ++k) {
        const auto& [id, p] = a.points[k];
        const auto& [ref_id, r] = reference.points[k];
        EXPECT_EQ(id, ref_id);
        EXPECT_NEAR(p.sx, r.sx, 1e-6 * r.sx) << id;
        EXPECT_NEAR(p.sy, r.sy, 1e-6 * r.sy) << id;
        EXPECT_NEAR(p.dx, r.dx, 1e-6 * r.sx) << id;
        EXPECT_NEAR(p.dy, r.dy, 1e-6 * r.sy) << id;
      }
    }
  }
}

}  // namespace

// Without a datum and without a fixed point the whole network moves: every
// point goes, and nothing is left to adjust, whatever the solver.
TEST(SetAsidePoints, ANetworkWithoutADatumGoesWhole) {
  set_kelo_language(en);
  kelo_test::GridShape shape;
  shape.n = 4;
  shape.known = kelo_test::GridKnown::free;
  NoisyNetwork grid = kelo_test::noisy_grid(shape);
  std::set<std::string> every_point;
  for (auto& p : grid.points) {
    p.known = false;  // adj="xy": free, no datum
    every_point.insert(p.id);
  }
  for (const char* solver : solvers) {
    SCOPED_TRACE(solver);
    LocalNetwork net;
    qdf_test::read(net, full(grid));
    Acord2(net.points, net.observations).execute();
    net.set_algorithm(solver);
    expect_throw<Exception::string>([&] { net.null_space(); }, T_KeLo_No_unknowns_defined);
    std::set<std::string> removed;
    for (const PointID& id : net.removed_points) removed.insert(id.str());
    EXPECT_EQ(removed, every_point);
  }
}
