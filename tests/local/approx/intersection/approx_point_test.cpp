#include "local/approx/intersection/approx_point.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../../network_builder.h"
#include "local/approx/geometry/approx_texts.h"
#include "local/approx/geometry/coordinate_geometry_2d.h"
#include "local/approx/geometry/g2d_exc.h"
#include "local/bearing.h"
#include "numerics/geodesy/angle_units.h"
#include "numerics/geodesy/angles.h"

namespace {

using namespace kelo_test;

// The horizontal observations of a network, as the search for missing
// points hands them over.
ObservationList horizontal(LocalNetwork& net) {
  ObservationList list;
  for (Observation* o : net.observations)
    if (dynamic_cast<Distance*>(o) || dynamic_cast<Direction*>(o) || dynamic_cast<Angle*>(o))
      list.push_back(o);
  return list;
}

std::string g2d_text(const ApproxPoint& point) {
  try {
    point.Solution();
  } catch (const g2d_exc& e) {
    return std::string(e.what()).substr(std::string("internal error ").size());
  }
  return "";
}

// Known S (0, 0), T 100 m from S at the bearing `t_rad` (from +x towards
// +y) and U (0, -100): the frame in which bearings are carried from target
// to target at S.
void station_frame(LocalNetwork& net, double t_rad) {
  point_xy(net, "S", 0, 0, State::fixed);
  point_xy(net, "T", 100 * std::cos(t_rad), 100 * std::sin(t_rad), State::fixed);
  point_xy(net, "U", 0, -100, State::fixed);
}

// The bearing from S towards P that the point computation of P arranges:
// `p_rad` where one is expected, none otherwise.
void expect_bearing_from_s(LocalNetwork& net, bool expected, double p_rad) {
  ObservationList list = horizontal(net);
  ApproxPoint point(&net.points, &list);
  point.reset(&net.points, &list, "P");
  if (!expected) {
    EXPECT_TRUE(point.arranged().empty());
    return;
  }
  ASSERT_EQ(point.arranged().size(), 1u);
  const Observation* b = point.arranged().front();
  ASSERT_NE(dynamic_cast<const Direction*>(b), nullptr);
  EXPECT_EQ(b->from(), PointID("S"));
  EXPECT_NEAR(within_half_turn(b->value() - p_rad, 2 * PI), 0, 1e-12);
}

class ApproxPointTest : public ::testing::Test {
 protected:
  void SetUp() override {
    set_kelo_language(en);
    CoordinateGeometry2D::set_small_angle_limit(0.15);
  }
};

TEST_F(ApproxPointTest, ThreeStationsWithRepetitionsAndAGrossValue) {
  // P is (50, 40): 64.0312 m from A(0, 0), 60 m from C(50, 100), seen
  // from B(100, 0) at the bearing atan2(40, -50) = 2.4669.
  const LocalPoint truth(50, 40);
  LocalNetwork net;
  point_xy(net, "A", 0, 0, State::fixed);
  point_xy(net, "B", 100, 0, State::fixed);
  point_xy(net, "C", 50, 100, State::fixed);
  net.points["P"].set_free_xy();
  const double ap = std::hypot(50.0, 40.0);
  const double bp = bearing(net.points["B"], truth);

  // Three repetitions of A-P, one observed from P: median ap + 0.002.
  stand_point(net, "A")
      .add<Distance>(2, "A", "P", ap + 0.002)
      .add<Distance>(2, "A", "P", ap)
      .done();
  stand_point(net, "P").add<Distance>(2, "P", "A", ap + 0.004).done();
  // C-P with one gross repetition: the median 60.001 ignores 75.
  stand_point(net, "C")
      .add<Distance>(2, "C", "P", 60.001)
      .add<Distance>(2, "C", "P", 75.0)
      .add<Distance>(2, "C", "P", 59.999)
      .done();
  // Two sets at B, each oriented on A (bearing pi) with its own zero:
  // bearings to P of bp - 0.0001 and bp + 0.0003, median bp + 0.0001.
  for (const double zero : {1.0, 4.0}) {
    const double error = zero == 1.0 ? -0.0001 : 0.0003;
    stand_point(net, "B")
        .add<Direction>(10, "B", "A", within_one_turn(PI - zero, 2 * PI))
        .add<Direction>(10, "B", "P", within_one_turn(bp + error - zero, 2 * PI))
        .done();
  }
  ObservationList list = horizontal(net);

  ApproxPoint point(&net.points, &list);
  EXPECT_EQ(g2d_text(point), approx_text::approx_point_not_done);
  point.calculation("P");
  ASSERT_EQ(point.state(), 1);

  // Arranged: the distances in order of first appearance, then the bearing.
  ASSERT_EQ(point.arranged().size(), 3u);
  auto it = point.arranged().begin();
  EXPECT_EQ((*it)->to(), PointID("A"));
  EXPECT_NEAR((*it)->value(), ap + 0.002, 1e-12);
  ++it;
  EXPECT_EQ((*it)->to(), PointID("C"));
  EXPECT_NEAR((*it)->value(), 60.001, 1e-12);
  ++it;
  EXPECT_EQ((*it)->from(), PointID("B"));
  EXPECT_NEAR((*it)->value(), bp + 0.0001, 1e-12);

  // Within the errors of the observations: 2 mm in the distance from A and
  // 0.1 mrad (6 mm at 64 m) in the bearing, which the ray from B meets at
  // cos = -0.22 (so 2 mm across the circle is 9 mm along the ray). Had the
  // gross 75 m been used, P would be metres off.
  EXPECT_NEAR(point.Solution().x(), 50, 0.03);
  EXPECT_NEAR(point.Solution().y(), 40, 0.03);
  // The sets at B were oriented on the way, in the network itself.
  for (const auto& cluster : net.observations.clusters) {
    const auto* sp = dynamic_cast<const StandPoint*>(cluster.get());
    if (sp->station == PointID("B")) {
      EXPECT_TRUE(sp->test_orientation());
    }
  }
  EXPECT_FALSE(net.points["P"].test_xy());  // the caller's table is not changed
}

TEST_F(ApproxPointTest, StatesOfTheSolution) {
  LocalNetwork net;
  point_xy(net, "A", 0, 0, State::fixed);
  point_xy(net, "B", 10, 0, State::fixed);
  stand_point(net, "A").add<Distance>(2, "A", "P", std::sqrt(50.0)).done();
  ObservationList one = horizontal(net);
  ApproxPoint point(&net.points, &one);
  point.calculation("P");
  EXPECT_EQ(point.state(), 0);  // one distance, no pair
  EXPECT_EQ(g2d_text(point), approx_text::approx_point_no_solution);

  // Two circles and nothing to choose between (5, 5) and (5, -5): the
  // first solution of the pair, which with A's circle first and B east of
  // A is the one towards +y.
  stand_point(net, "B").add<Distance>(2, "B", "P", std::sqrt(50.0)).done();
  ObservationList two = horizontal(net);
  ApproxPoint pair(&net.points, &two);
  pair.reset(&net.points, &two, "P");
  EXPECT_EQ(pair.state(), -1);
  EXPECT_EQ(g2d_text(pair), approx_text::approx_point_not_done);
  pair.calculation();
  ASSERT_EQ(pair.state(), 2);
  EXPECT_NEAR(pair.Solution().x(), 5, 1e-9);
  EXPECT_NEAR(pair.Solution().y(), 5, 1e-9);
}

TEST_F(ApproxPointTest, AnglesAtThePointAreMergedWithAnglesOfItsDirections) {
  LocalNetwork net;
  point_xy(net, "A", 0, 100, State::fixed);
  point_xy(net, "B", 100, 0, State::fixed);
  point_xy(net, "K", 100, 100, State::fixed);
  stand_point(net, "P")
      .add<Angle>(10, "P", "A", "B", 0.6)
      .add<Direction>(10, "P", "A", 1.0)
      .add<Direction>(10, "P", "B", 1.61)  // 0.61 from A to B
      .done();
  stand_point(net, "P").add<Angle>(10, "P", "B", "A", 2 * PI - 0.6).done();
  stand_point(net, "P").add<Angle>(10, "P", "A", "K", 4.0).done();
  // At a known station, an angle between P and an unknown point says
  // nothing about P.
  stand_point(net, "K").add<Angle>(10, "K", "P", "U", 1.0).done();
  ObservationList list = horizontal(net);
  ApproxPoint point(&net.points, &list);
  point.reset(&net.points, &list, "P");

  struct Expected {
    const char* bs;
    const char* fs;
    double value;
  };
  const Expected expected[] = {
      {"A", "B", 0.605},       // 0.6 measured, 0.61 from the directions
      {"A", "B", 0.6},         // B -> A of 2 pi - 0.6, arranged the other way
      {"K", "A", 2 * PI - 4},  // above pi: reversed
  };
  ASSERT_EQ(point.arranged().size(), 3u);
  auto it = point.arranged().begin();
  for (const Expected& e : expected) {
    const auto* angle = dynamic_cast<const Angle*>(*it++);
    ASSERT_NE(angle, nullptr);
    EXPECT_EQ(angle->from(), PointID("P"));
    EXPECT_EQ(angle->bs(), PointID(e.bs));
    EXPECT_EQ(angle->fs(), PointID(e.fs));
    EXPECT_NEAR(angle->value(), e.value, 1e-12);
  }
}

TEST_F(ApproxPointTest, BearingsOfOneStationAcrossAFullTurn) {
  // Two oriented sets at S read P at bearings 0.0005 and 2 pi - 0.0005:
  // their median is 0, not pi.
  LocalNetwork net;
  point_xy(net, "S", 0, 0, State::fixed);
  stand_point(net, "S").add<Direction>(10, "S", "P", 0.0005).done().set_orientation(0);
  stand_point(net, "S").add<Direction>(10, "S", "P", 2 * PI - 0.0005).done().set_orientation(0);
  // A set without orientation and without known targets gives nothing.
  stand_point(net, "T").add<Direction>(10, "T", "P", 1.0).done();
  point_xy(net, "T", 50, 50, State::fixed);
  // An angle at S from a known backsight to P gives a bearing too:
  // bearing to T (pi/4) plus the angle.
  stand_point(net, "S").add<Angle>(10, "S", "T", "P", 0.5).done();
  ObservationList list = horizontal(net);
  ApproxPoint point(&net.points, &list);
  point.reset(&net.points, &list, "P");

  ASSERT_EQ(point.arranged().size(), 1u);
  const Observation* b = point.arranged().front();
  EXPECT_EQ(b->from(), PointID("S"));
  // The angle's bearing pi/4 + 0.5 joins the two readings: median of
  // -0.0005, 0.0005 and 1.2854 on the circle is 0.0005.
  EXPECT_NEAR(within_half_turn(b->value(), 2 * PI), 0.0005, 1e-12);
}

// Angles at known S (0, 0) between points at the bearings below (from +x
// towards +y): T known, Q and R not placed. Chained through Q (and R),
// they carry T's bearing to P, and so does a direction set at S that reads
// Q with T; a chain that meets no known target, or an angle at another
// station, gives P nothing.
TEST_F(ApproxPointTest, AnglesAtAStationCarryABearingThroughPointsNotPlaced) {
  struct Sight {
    const char *bs, *fs;
  };
  struct Case {
    const char* name;
    std::vector<Sight> angles_at_s;
    std::vector<const char*> set_at_s;  // the targets of a direction set at S
    bool bearing_expected;
  };
  // The bearings from S that the angles are worked out from.
  const auto at = [](const std::string& id) {
    return id == "T" ? 0.3 : id == "Q" ? 1.1 : id == "R" ? 2.0 : 2.9;  // P last
  };
  const Case cases[] = {
      {"P fore-sight, Q back-sight of T", {{"T", "Q"}, {"Q", "P"}}, {}, true},
      {"P back-sight, Q fore-sight to T", {{"P", "Q"}, {"Q", "T"}}, {}, true},
      {"through Q and R", {{"R", "P"}, {"Q", "R"}, {"T", "Q"}}, {}, true},
      {"through Q and R, turned about", {{"P", "R"}, {"R", "Q"}, {"Q", "T"}}, {}, true},
      {"no known target reached", {{"Q", "P"}, {"R", "Q"}}, {}, false},
      {"Q read in a set with T", {{"Q", "P"}}, {"Q", "T"}, true},
      {"through R, read in a set with T", {{"P", "Q"}, {"R", "Q"}}, {"T", "R"}, true},
      {"Q read in a set without a known target", {{"Q", "P"}}, {"R", "Q"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LocalNetwork net;
    station_frame(net, at("T"));
    for (const Sight& a : c.angles_at_s)
      stand_point(net, "S")
          .add<Angle>(10, "S", a.bs, a.fs, within_one_turn(at(a.fs) - at(a.bs), 2 * PI))
          .done();
    if (!c.set_at_s.empty()) {
      auto set = stand_point(net, "S");
      for (const char* target : c.set_at_s)  // read on an instrument zero of 0.7
        set.add<Direction>(10, "S", target, within_one_turn(at(target) - 0.7, 2 * PI));
      set.done();
    }
    // At U the angle from S to Q says nothing of the bearing from S.
    stand_point(net, "U").add<Angle>(10, "U", "S", "Q", 0.4).done();
    expect_bearing_from_s(net, c.bearing_expected, at("P"));
  }
}

// Direction sets at known S (0, 0) sighting points at the bearings below
// (from +x towards +y), each read on an instrument zero of its own: T
// known, Q and R not placed. A target sighted from two sets turns them by
// one orientation, so T's bearing reaches P through Q (and R); sets that
// reach no known target, or a set at another station, give P nothing.
TEST_F(ApproxPointTest, DirectionSetsAtAStationShareAnOrientationThroughTheirTargets) {
  struct Case {
    const char* name;
    std::vector<std::vector<const char*>> sets_at_s;  // each set's targets
    bool bearing_expected;
  };
  const auto at = [](const std::string& id) {
    return id == "T" ? 0.3 : id == "Q" ? 1.1 : id == "R" ? 2.0 : 2.9;  // P last
  };
  const Case cases[] = {
      {"through Q", {{"P", "Q"}, {"Q", "T"}}, true},
      {"through Q and R", {{"R", "P"}, {"T", "Q"}, {"Q", "R"}}, true},
      {"no known target reached", {{"P", "Q"}, {"Q", "R"}}, false},
      {"Q sighted only from another station", {{"P", "Q"}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LocalNetwork net;
    station_frame(net, at("T"));
    double zero_rad = 0.7;
    for (const auto& targets : c.sets_at_s) {
      auto set = stand_point(net, "S");
      for (const char* target : targets)
        set.add<Direction>(10, "S", target, within_one_turn(at(target) - zero_rad, 2 * PI));
      set.done();
      zero_rad += 1.3;
    }
    // U's set, oriented on S, sights Q: its bearing says nothing at S.
    stand_point(net, "U")
        .add<Direction>(10, "U", "S", 0.2)
        .add<Direction>(10, "U", "Q", 0.9)
        .done();
    expect_bearing_from_s(net, c.bearing_expected, at("P"));
  }
}

// P (50, 40) from known A (0, 0), B (100, 0), C (50, 100) and D (100, 100):
// distances from A, B and C (2 mm) and the bearing from D (10 cc, its set
// oriented on A). The fitted point is the weighted least-squares position,
// so one observation wrong by a metre may not drag it (with four
// observations the worst one is left out and the rest still checks
// itself); with only three, the contradicted position is no solution
// (state 3) and the search takes it last.
TEST_F(ApproxPointTest, ContradictedPositionsAreNoSolution) {
  const LocalPoint truth(50, 40);
  struct Case {
    const char* name;
    double c_error_m;    // added to the distance C-P
    double d_error_rad;  // added to the bearing D-P
    bool with_b;
    int state;
    double within_m;  // of the truth
  };
  const Case cases[] = {
      {"consistent", 0.001, 0.00002, true, 1, 0.005},
      {"a blunder among four", 1.0, 0.0, true, 1, 0.005},
      {"a contradiction among three", 1.0, 0.0, false, 3, 2.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LocalNetwork net;
    point_xy(net, "A", 0, 0, State::fixed);
    point_xy(net, "B", 100, 0, State::fixed);
    point_xy(net, "C", 50, 100, State::fixed);
    point_xy(net, "D", 100, 100, State::fixed);
    auto a = stand_point(net, "A");
    a.add<Distance>(2, "A", "P", distance(net.points["A"], truth));
    if (c.with_b) a.add<Distance>(2, "A", "B", 100.0);
    a.done();
    if (c.with_b)
      stand_point(net, "B").add<Distance>(2, "B", "P", distance(net.points["B"], truth)).done();
    stand_point(net, "C")
        .add<Distance>(2, "C", "P", distance(net.points["C"], truth) + c.c_error_m)
        .done();
    // D's set reads A at 0: its orientation is the bearing D-A.
    const double zero = bearing(net.points["D"], net.points["A"]);
    stand_point(net, "D")
        .add<Direction>(10, "D", "A", 0.0)
        .add<Direction>(
            10, "D", "P",
            within_one_turn(bearing(net.points["D"], truth) - zero + c.d_error_rad, 2 * PI))
        .done();
    ObservationList list = horizontal(net);
    const std::size_t table_size = net.points.size();
    ApproxPoint point(&net.points, &list);
    point.calculation("P");
    EXPECT_EQ(point.state(), c.state);
    ASSERT_NO_THROW(point.Solution());
    EXPECT_LT(distance(point.Solution(), truth), c.within_m);
    EXPECT_EQ(point.misfit_share() > 1, c.state == 3);
    EXPECT_EQ(net.points.size(), table_size) << "a lookup entered a point into the table";
  }
}

// P (0, 0) in a square mesh, with its known neighbours E (300, 0),
// NE (300, 300) and N (0, 300) on one circle through P: the angles that the
// directions at P make (10 cc of noise) cross one another at next to no
// angle there. The bearings from E and N and the distance from E fix P
// well; the made angles may only join the fit.
TEST_F(ApproxPointTest, AnglesMadeAtThePointServeOnlyWhereNothingElseDoes) {
  const LocalPoint truth(0, 0);
  LocalNetwork net;
  point_xy(net, "E", 300, 0, State::fixed);
  point_xy(net, "NE", 300, 300, State::fixed);
  point_xy(net, "N", 0, 300, State::fixed);
  const double cc = 1 / units::cc_per_rad;
  // Noise of the directions at P, a set read from a zero of 1 rad.
  stand_point(net, "P")
      .add<Direction>(10, "P", "E", within_one_turn(0.0 - 1 + 12 * cc, 2 * PI))
      .add<Direction>(10, "P", "NE", within_one_turn(PI / 4 - 1 - 9 * cc, 2 * PI))
      .add<Direction>(10, "P", "N", within_one_turn(PI / 2 - 1 + 11 * cc, 2 * PI))
      .done();
  // E and N sight P and each other, oriented (readings are bearings).
  stand_point(net, "E")
      .add<Direction>(10, "E", "N", 3 * PI / 4)
      .add<Direction>(10, "E", "P", PI + 7 * cc)
      .add<Distance>(2, "E", "P", 300.002)
      .done()
      .set_orientation(0);
  stand_point(net, "N")
      .add<Direction>(10, "N", "E", 7 * PI / 4)
      .add<Direction>(10, "N", "P", 3 * PI / 2 - 8 * cc)
      .done()
      .set_orientation(0);
  ObservationList list = horizontal(net);
  ApproxPoint point(&net.points, &list);
  point.calculation("P");
  ASSERT_EQ(point.state(), 1);
  // 10 cc at 300 m is 5 mm; 2 mm in the distance.
  EXPECT_LT(distance(point.Solution(), truth), 0.01);

  // A resection from the directions at P alone has only made angles: they
  // serve then (P off the circle through its targets: W (-300, 0) added).
  LocalNetwork resection;
  point_xy(resection, "E", 300, 0, State::fixed);
  point_xy(resection, "N", 0, 300, State::fixed);
  point_xy(resection, "W", -300, 0, State::fixed);
  point_xy(resection, "S", 100, -200, State::fixed);
  stand_point(resection, "P")
      .add<Direction>(10, "P", "E", 0.0)
      .add<Direction>(10, "P", "N", PI / 2 + 5 * cc)
      .add<Direction>(10, "P", "W", PI - 4 * cc)
      .add<Direction>(10, "P", "S", within_one_turn(std::atan2(-200.0, 100.0), 2 * PI))
      .done();
  ObservationList directions = horizontal(resection);
  ApproxPoint from_angles(&resection.points, &directions);
  from_angles.calculation("P");
  ASSERT_EQ(from_angles.state(), 1);
  EXPECT_LT(distance(from_angles.Solution(), truth), 0.01);
}

}  // namespace
