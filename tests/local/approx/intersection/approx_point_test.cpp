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

}  // namespace
