// The approximate step at the edges of its method: far intersections near
// the small-angle limits, points whose observations leave two positions,
// networks of distances only, and the regions that an insertion refuses.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "local/approx/acord2.h"
#include "local/approx/geometry/coordinate_geometry_2d.h"
#include "local/approx/intersection/approximate_coordinates.h"
#include "local/qdf_parser.h"
#include "noisy_grid.h"

using namespace kelo_test;

namespace {

void read_document(LocalNetwork& net, const std::string& document) {
  QDFparser parser(net);
  parser.xml_parse(document.data(), static_cast<int>(document.size()), 1);
  if (!net.has_algorithm()) net.set_algorithm("envelope");
}

// Forward intersections of a far P whose rays cross at angles around both
// limits of the step, 0.15 rad (9.55 gon) in its first pass and 0.1 rad
// (6.37 gon) in its second, turned all round, exact and with noise. Above
// the second limit the step must place P where the adjustment of the full
// document puts it; below it a clean refusal is right too. A search that
// oriented the local system of an insertion by the network's frame put P
// on B or metres off.
TEST(ForwardIntersection, FarTargetsAroundTheSmallAngleLimits) {
  set_kelo_language(en);
  const double second_limit_gon = 0.1 * 200 / PI;
  for (const double crossing_gon : {5.0, 6.0, 6.5, 7.5, 8.5, 9.4, 9.7})
    for (const double noise_cc : {0.0, 10.0})
      for (int turn = 0; turn < 16; ++turn) {
        const IntersectionShape shape{crossing_gon, 25.0 * turn, 1, noise_cc,
                                      static_cast<std::uint64_t>(turn + 1)};
        SCOPED_TRACE(testing::Message() << crossing_gon << " gon, turned " << shape.rotation_gon
                                        << " gon, noise " << noise_cc << " cc");
        const NoisyNetwork figure = forward_intersection(shape);
        LocalNetwork bare;
        read_network(bare, figure, NoisyNetwork::Coordinates::bare);
        const std::set<PointID> missing = adjust_as_host(bare);
        if (!missing.empty()) {
          EXPECT_LT(crossing_gon, second_limit_gon) << "P left without coordinates";
          continue;
        }
        LocalNetwork full;
        read_network(full, figure, NoisyNetwork::Coordinates::full);
        ASSERT_TRUE(adjust_as_host(full).empty());
        EXPECT_LT(largest_difference_m(bare, full, figure), 1e-4);
      }
}

// U1's direction set (to K1 and U0) and its distance to K1 leave it two
// positions that fit every observation exactly: the circle of radius 932.4
// about K1 meets the arc that sees K1 and U0 at 10.962 gon twice. Nothing
// decides between them, and the step must not pick one.
TEST(UndecidedPoint, TwoPositionsThatFitEveryObservationAreRefused) {
  set_kelo_language(en);
  CoordinateGeometry2D::set_small_angle_limit(0.15);
  const std::string document = R"(<?xml version="1.0"?>
<kelo-local>
<network axes-xy="ne" angles="left-handed">
<parameters sigma-apr="10.0" conf-pr="0.95" tol-abs="1000" sigma-act="aposteriori" angular="400"/>
<points-observations distance-stdev="2 2 1" direction-stdev="10">
<point id="K0" x="42.819623055" y="427.778505158" fix="xy"/>
<point id="K1" x="784.964673859" y="370.230448917" fix="xy"/>
<point id="U0" adj="xy"/>
<point id="U1" adj="xy"/>
<obs from="K1"><direction to="K0" val="26.955087552788"/><direction to="U0" val="32.188778298775"/><distance to="U0" val="307.333882015"/></obs>
<obs from="U1"><direction to="K1" val="253.035622843595"/><direction to="U0" val="263.997723911501"/><distance to="K1" val="932.436887496"/></obs>
</points-observations>
</network>
</kelo-local>
)";
  LocalNetwork net;
  read_document(net, document);
  Acord2 acord(net.points, net.observations);
  acord.execute();
  EXPECT_EQ(acord.missing_xy(), std::set<PointID>{"U1"});
  EXPECT_FALSE(net.points.at("U1").test_xy());
  // U0, the polar point from K1: bearing 26.955... gon less the reading
  // to K0 plus the reading to U0 from the bearing K1 -> K0.
  const double to_k0 = std::atan2(427.778505158 - 370.230448917, 42.819623055 - 784.964673859);
  const double to_u0 = to_k0 + (32.188778298775 - 26.955087552788) * PI / 200;
  EXPECT_NEAR(net.points.at("U0").x(), 784.964673859 + 307.333882015 * std::cos(to_u0), 1e-6);
  EXPECT_NEAR(net.points.at("U0").y(), 370.230448917 + 307.333882015 * std::sin(to_u0), 1e-6);
}

// A survey of 1 m sights with 2 mm distances: U1 and U3 are placed first,
// each by its own observations, and the choice for U0 and U2 held them
// there. Their readings leave them millimetres of play, and with them free
// a second arrangement of all four fits at 1.522 against 0 (redundancy 2,
// within the ratio test: 3 x 2), U0 181 mm and U2 56 mm off, U1 2.6 mm and
// U3 5.2 mm. (A Levenberg-Marquardt fit of the full document from many
// starts finds both minima.) The four are refused, the sums quoted.
TEST(UndecidedPoint, ARivalThatMovesPointsPlacedBeforeKeepsTheChoiceOpen) {
  set_kelo_language(en);
  CoordinateGeometry2D::set_small_angle_limit(0.15);
  const std::string document = R"(<?xml version="1.0"?>
<kelo-local>
<network axes-xy="ne" angles="left-handed">
<parameters angular="400"/>
<points-observations distance-stdev="2 2 1" direction-stdev="10" angle-stdev="15">
<point id="K0" x="0.924198161" y="0.724914574" fix="xy"/>
<point id="K1" x="0.265149924" y="0.314082889" fix="xy"/>
<point id="U0" adj="xy"/>
<point id="U1" adj="xy"/>
<point id="U2" adj="xy"/>
<point id="U3" adj="xy"/>
<obs from="U1"><distance to="K0" val="0.636682098"/></obs>
<obs from="U3"><direction to="U2" val="73.141869239840"/><direction to="K1" val="109.562512625614"/></obs>
<obs from="U2"><angle bs="U1" fs="U0" val="317.709414676131"/></obs>
<obs from="U1"><distance to="U2" val="0.727425763"/></obs>
<obs from="U0"><direction to="U3" val="166.335085381645"/><direction to="U2" val="184.449961233059"/></obs>
<obs from="U2"><direction to="K1" val="167.421750820953"/><direction to="U1" val="211.851815963371"/></obs>
<obs from="U3"><angle bs="U2" fs="U1" val="71.355596754200"/></obs>
<obs from="U1"><distance to="K0" val="0.636682098"/></obs>
<obs from="U1"><direction to="K1" val="41.325519168857"/><direction to="K0" val="343.584300754560"/></obs>
<obs from="K0"><direction to="U3" val="267.660182727028"/><direction to="K1" val="11.706236656749"/></obs>
</points-observations>
</network>
</kelo-local>
)";
  LocalNetwork net;
  read_document(net, document);
  Acord2 acord(net.points, net.observations);
  acord.execute();
  EXPECT_EQ(acord.missing_xy(), (std::set<PointID>{"U0", "U1", "U2", "U3"}));
  ASSERT_EQ(acord.refused_regions().size(), 1u);
  EXPECT_EQ(acord.refused_regions()[0],
            "region of 4 points refused: two positions fit: sums of squares 0.000 and 1.522; left "
            "without coordinates: U0, U1, U2, U3");
}

// What a station observes of a figure of true positions, by the points'
// names: a direction set (its targets), a distance, or an angle (its
// backsight and foresight).
enum class Kind { directions, distance, angle };
struct Observed {
  Kind kind;
  const char* from;
  std::vector<const char*> to;
};

// The figure's exact observations, each in a station of its own; every
// direction set reads from an instrument zero of 37.5 gon.
NoisyNetwork exact_figure(std::vector<NoisyNetwork::Point> points,
                          const std::vector<Observed>& observed) {
  NoisyNetwork network;
  network.points = std::move(points);
  for (const Observed& o : observed) {
    NoisyNetwork::Station station{network.index(o.from), {}, {}, {}};
    switch (o.kind) {
      case Kind::directions:
        for (const char* to : o.to) network.add_direction(station, network.index(to), 37.5, 0);
        break;
      case Kind::distance:
        network.add_distance(station, network.index(o.to[0]), 0);
        break;
      case Kind::angle:
        network.add_angle(station, network.index(o.to[0]), network.index(o.to[1]), 0);
        break;
    }
    network.stations.push_back(station);
  }
  return network;
}

// Points that two observations place at one of two positions, both in
// front of every ray, and nothing else observes: the step must leave them
// without coordinates, never carry one of the two through a region that
// nothing could contradict. With one more observation that decides, each
// is placed where the full document's adjustment puts it. (A direction and
// the angle at the point: the step computed U0 apart from a seed put 1 km
// along the ray, and its region's adjustment settled it on the second
// position, 100 m off, with status 0.)
TEST(UndecidedPoint, NoRegionCarriesOneOfTwoPositions) {
  set_kelo_language(en);
  struct Case {
    const char* label;
    std::vector<NoisyNetwork::Point> points;
    std::vector<Observed> observed;
    const char* point;
    Observed deciding;
  };
  const Case cases[] = {
      {"a direction and the angle at the point",
       {{"K0", 1093.248686565, 1162.306413267, true},
        {"K1", 1765.164946862, 879.526740615, true},
        {"U0", 324.756287878, 692.711794842, false},
        {"U1", 944.535221534, 110.536995663, false},
        {"U2", 400.357938946, -163.225542685, false}},
       {{Kind::directions, "K0", {"K1", "U0", "U1", "U2"}},
        {Kind::distance, "K0", {"K1"}},
        {Kind::directions, "K1", {"K0", "U1", "U2"}},
        {Kind::directions, "U0", {"U1", "U2"}}},
       "U0",
       {Kind::distance, "K0", {"U0"}}},
      {"a direction and a distance",
       {{"K0", 4858.253056753, 3129.471227215, true},
        {"K1", 3951.007673913, 2680.457068866, true},
        {"P", 4857.743123073, 2954.277166681, false}},
       {{Kind::directions, "K0", {"K1", "P"}}, {Kind::distance, "K1", {"P"}}},
       "P",
       {Kind::directions, "K1", {"K0", "P"}}},
      {"two distances",
       {{"K0", 2533.083583666, 562.576474241, true},
        {"K1", 3001.398682974, 790.542259203, true},
        {"P", 2453.326252364, 103.374379603, false}},
       {{Kind::distance, "K0", {"P"}}, {Kind::distance, "K1", {"P"}}},
       "P",
       {Kind::directions, "P", {"K0", "K1"}}},
      {"an angle and a distance",
       {{"K0", 4114.640826506, 2762.087476644, true},
        {"K1", 3452.904806153, 2197.851308359, true},
        {"P", 4247.136879074, 2155.326604170, false}},
       {{Kind::angle, "K0", {"K1", "P"}}, {Kind::distance, "K1", {"P"}}},
       "P",
       {Kind::directions, "P", {"K0", "K1"}}},
  };
  for (const Case& c : cases)
    for (const bool decided : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.label << (decided ? ", decided" : ""));
      CoordinateGeometry2D::set_small_angle_limit(0.15);
      std::vector<Observed> observed = c.observed;
      if (decided) observed.push_back(c.deciding);
      const NoisyNetwork network = exact_figure(c.points, observed);
      LocalNetwork bare;
      read_network(bare, network, NoisyNetwork::Coordinates::bare);
      const std::set<PointID> missing = adjust_as_host(bare);
      if (!decided) {
        EXPECT_EQ(missing, std::set<PointID>{c.point});
        continue;
      }
      ASSERT_TRUE(missing.empty());
      LocalNetwork full;
      read_network(full, network, NoisyNetwork::Coordinates::full);
      ASSERT_TRUE(adjust_as_host(full).empty());
      for (const NoisyNetwork::Point& p : network.points) {
        SCOPED_TRACE(p.id);
        EXPECT_NEAR(bare.points.at(p.id).x(), full.points.at(p.id).x(), 1e-4);
        EXPECT_NEAR(bare.points.at(p.id).y(), full.points.at(p.id).y(), 1e-4);
        // The full document holds the truth: exact data adjusts to it.
        EXPECT_NEAR(full.points.at(p.id).x(), p.x_m, 1e-6);
        EXPECT_NEAR(full.points.at(p.id).y(), p.y_m, 1e-6);
      }
    }
}

// A braced trilateration grid, 4 x 4 at about 300 m, the corners 1, 4 and
// 16 known, distances to all eight neighbours with noise: no point has two
// known neighbours, so the step builds the net in a system of its own,
// whose handedness the three known corners decide.
TEST(Trilateration, ABracedGridOfDistancesOnlyIsPlaced) {
  set_kelo_language(en);
  CoordinateGeometry2D::set_small_angle_limit(0.15);
  const std::string points = R"(
<point id="1" x="7964.446941714" y="4990.840376299" fix="xy"/>
<point id="4" x="8033.956277439" y="5959.818000515" fix="xy"/>
<point id="16" x="8840.843983007" y="5866.044720342" fix="xy"/>
)";
  const std::string observations = R"(
<obs from="1"><distance to="2" val="319.414222981"/><distance to="5" val="348.285606489"/><distance to="6" val="493.995657297"/></obs>
<obs from="2"><distance to="3" val="304.209560471"/><distance to="6" val="246.563008022"/><distance to="7" val="354.529377964"/><distance to="5" val="418.385094059"/></obs>
<obs from="3"><distance to="4" val="371.845062186"/><distance to="7" val="323.675894645"/><distance to="8" val="393.516412893"/><distance to="6" val="390.854506798"/></obs>
<obs from="4"><distance to="8" val="255.476346198"/><distance to="7" val="487.806527350"/></obs>
<obs from="5"><distance to="6" val="392.667166857"/><distance to="9" val="317.451585171"/><distance to="10" val="476.814554744"/></obs>
<obs from="6"><distance to="7" val="193.528926001"/><distance to="10" val="313.146198680"/><distance to="11" val="417.069048035"/><distance to="9" val="492.263552022"/></obs>
<obs from="7"><distance to="8" val="309.210609704"/><distance to="11" val="342.591471933"/><distance to="12" val="473.442134842"/><distance to="10" val="370.987681966"/></obs>
<obs from="8"><distance to="12" val="312.616960201"/><distance to="11" val="461.575963799"/></obs>
<obs from="9"><distance to="10" val="344.924029711"/><distance to="13" val="316.322197184"/><distance to="14" val="344.066404305"/></obs>
<obs from="10"><distance to="11" val="249.772379629"/><distance to="14" val="273.846706408"/><distance to="15" val="385.843381199"/><distance to="13" val="472.005548303"/></obs>
<obs from="11"><distance to="12" val="360.733749355"/><distance to="15" val="284.630599737"/><distance to="16" val="341.383391955"/><distance to="14" val="406.935261938"/></obs>
<obs from="12"><distance to="16" val="280.728632536"/><distance to="15" val="522.275611980"/></obs>
<obs from="13"><distance to="14" val="249.505813829"/></obs>
<obs from="14"><distance to="15" val="317.649902392"/></obs>
<obs from="15"><distance to="16" val="318.831311809"/></obs>
)";
  const auto document = [&](const std::string& unknown) {
    return R"(<?xml version="1.0"?>
<kelo-local>
<network axes-xy="ne" angles="left-handed">
<parameters sigma-apr="10.0" conf-pr="0.95" tol-abs="1000" sigma-act="aposteriori" angular="400"/>
<points-observations distance-stdev="2 2 1">)" +
           points + unknown + observations + "</points-observations>\n</network>\n</kelo-local>\n";
  };
  std::string bare_points;
  for (const char* id : {"2", "3", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14", "15"})
    bare_points += std::string("<point id=\"") + id + "\" adj=\"xy\"/>\n";
  LocalNetwork bare;
  read_document(bare, document(bare_points));
  ASSERT_TRUE(adjust_as_host(bare).empty());
  EXPECT_EQ(bare.removed_points.size(), 0u);

  // The same net with approximate coordinates 10 m or so from where the
  // bare one ended: both must settle on one least-squares solution.
  std::string given_points;
  for (const char* id : {"2", "3", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14", "15"}) {
    const LocalPoint& p = bare.points.at(id);
    char line[160];
    std::snprintf(line, sizeof line, "<point id=\"%s\" x=\"%.3f\" y=\"%.3f\" adj=\"xy\"/>\n", id,
                  p.x() + 7, p.y() - 6);
    given_points += line;
  }
  LocalNetwork given;
  read_document(given, document(given_points));
  ASSERT_TRUE(adjust_as_host(given).empty());
  for (const char* id : {"2", "3", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14", "15"}) {
    SCOPED_TRACE(id);
    EXPECT_NEAR(bare.points.at(id).x(), given.points.at(id).x(), 1e-4);
    EXPECT_NEAR(bare.points.at(id).y(), given.points.at(id).y(), 1e-4);
  }
}

// Braced trilateration grids (three corners known) with observations that
// do not touch the net itself: a direction set at a known corner between
// two other known corners, or a point beside the net that directions from
// the known corners place, tied to the net by one distance. Neither turns
// the net, whose handedness only the known corners decide: the step must
// place it as it does the net alone, on a survey of 2 m meshes as on one of
// 10 km. Each is compared with the adjustment of the full document.
TEST(Trilateration, ObservationsBesideTheNetLeaveItsHandednessFree) {
  set_kelo_language(en);
  enum class Beside { nothing, set_between_known, point_with_directions };
  struct Case {
    const char* label;
    Beside beside;
    double spacing_m, distance_sd_mm;
  };
  const Case cases[] = {
      {"the net alone", Beside::nothing, 300, 2},
      {"a set between known corners", Beside::set_between_known, 300, 2},
      {"a point beside it with directions", Beside::point_with_directions, 300, 2},
      {"2 m meshes", Beside::nothing, 2, 0.2},
      {"2 m meshes, a set between known corners", Beside::set_between_known, 2, 0.2},
      {"10 km meshes", Beside::nothing, 10000, 5},
  };
  for (const Case& c : cases)
    for (const int n : {4, 5})
      for (const bool exact : {true, false})
        for (std::uint64_t seed = 1; seed <= 3; ++seed) {
          SCOPED_TRACE(testing::Message() << c.label << ", " << n << " x " << n << ", seed " << seed
                                          << (exact ? ", exact" : ", noisy"));
          CoordinateGeometry2D::set_small_angle_limit(0.15);
          GridShape shape;
          shape.n = n;
          shape.seed = seed;
          shape.observed = GridObservations::braced_trilateration;
          shape.spacing_m = c.spacing_m;
          shape.distance_sd_mm = c.distance_sd_mm;
          shape.distance_sd_ppm = 1;
          shape.exact = exact;
          NoisyNetwork grid = noisy_grid(shape);
          const int corner_x = n - 1, far_corner = n * n - 1;  // known, with corner 0
          if (c.beside == Beside::set_between_known) {
            NoisyNetwork::Station at_0{0, {}, {}, {}};
            grid.add_direction(at_0, corner_x, 0, 0);
            grid.add_direction(at_0, far_corner, 137.5, 0);
            grid.stations.push_back(at_0);
          } else if (c.beside == Beside::point_with_directions) {
            const int x = static_cast<int>(grid.points.size());
            grid.points.push_back({"X", -1.5 * c.spacing_m, 0.5 * (n - 1) * c.spacing_m, false});
            for (const int from : {corner_x, far_corner}) {
              NoisyNetwork::Station station{from, {}, {}, {}};
              grid.add_direction(station, 0, 50.0 * from, 0);
              grid.add_direction(station, x, 50.0 * from, 0);
              grid.stations.push_back(station);
            }
            NoisyNetwork::Station at_x{x, {}, {}, {}};
            grid.add_distance(at_x, 1, 0);
            grid.stations.push_back(at_x);
          }
          LocalNetwork bare;
          read_network(bare, grid, NoisyNetwork::Coordinates::bare);
          if (!adjust_as_host(bare).empty()) {
            ADD_FAILURE() << "points left without coordinates";
            continue;
          }
          LocalNetwork full;
          read_network(full, grid, NoisyNetwork::Coordinates::full);
          ASSERT_TRUE(adjust_as_host(full).empty());
          EXPECT_LT(largest_difference_m(bare, full, grid), 1e-4 * c.spacing_m / 300);
        }
}

// Two known points and a braced quadrilateral of distances: the region has
// a mirror image about the line K1 K2 that fits every distance as well (the
// data are exact: both fit exactly). The step refuses the region and says
// so once.
TEST(RefusedRegion, SaysWhichCheckRefusedItAndWhichPointsItLeft) {
  set_kelo_language(en);
  CoordinateGeometry2D::set_small_angle_limit(0.15);
  ApproxNetwork a;
  a.known_xy("K1", 0, 0);
  a.known_xy("K2", 0, 300);
  a.missing("U1", 280, 20);
  a.missing("U2", 310, 330);
  auto k1 = stand_point(a.net, "K1");
  k1.add<Distance>(3, "K1", "U1", a.length("K1", "U1"))
      .add<Distance>(3, "K1", "U2", a.length("K1", "U2"));
  k1.done();
  auto k2 = stand_point(a.net, "K2");
  k2.add<Distance>(3, "K2", "U1", a.length("K2", "U1"))
      .add<Distance>(3, "K2", "U2", a.length("K2", "U2"));
  k2.done();
  auto u1 = stand_point(a.net, "U1");
  u1.add<Distance>(3, "U1", "U2", a.length("U1", "U2"));
  u1.done();

  Acord2 acord(a.net.points, a.net.observations);
  acord.execute();
  EXPECT_EQ(acord.missing_xy(), (std::set<PointID>{"U1", "U2"}));
  ASSERT_EQ(acord.refused_regions().size(), 1u);
  EXPECT_EQ(acord.refused_regions()[0],
            "region of 2 points refused: two positions fit: sums of squares 0.000 and 0.000; left "
            "without coordinates: U1, U2");
}

}  // namespace
