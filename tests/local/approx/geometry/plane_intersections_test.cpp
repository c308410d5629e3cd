#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "local/approx/geometry/angle_angle.h"
#include "local/approx/geometry/approx_texts.h"
#include "local/approx/geometry/circle.h"
#include "local/approx/geometry/direction_angle.h"
#include "local/approx/geometry/direction_direction.h"
#include "local/approx/geometry/direction_distance.h"
#include "local/approx/geometry/distance_angle.h"
#include "local/approx/geometry/distance_distance.h"
#include "local/kelo_language.h"
#include "local/point_data.h"

namespace {

using namespace ZEF_kelo;
using namespace ZEF_kelo::local;

constexpr double pi = 3.141592653589793;

struct XY {
  double x, y;
};

// Known points; P is the point being intersected.
PointData known(std::initializer_list<std::pair<const char*, XY>> points) {
  PointData table;
  for (const auto& [id, p] : points) table[id] = LocalPoint(p.x, p.y);
  return table;
}

void expect_solutions(const CoordinateGeometry2D& g, const std::vector<XY>& expected,
                      const std::string& label) {
  ASSERT_EQ(g.number_of_solutions(), static_cast<int>(expected.size())) << label;
  const std::vector<LocalPoint> found = g.solutions();
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_NEAR(found[i].x(), expected[i].x, 1e-9) << label << " solution " << i + 1;
    EXPECT_NEAR(found[i].y(), expected[i].y, 1e-9) << label << " solution " << i + 1;
  }
}

template <class Kind>
std::unique_ptr<CoordinateGeometry2D> make(Observation* a, Observation* b, PointData* points) {
  return std::make_unique<Kind>(a, b, points);
}

class PlaneIntersections : public ::testing::Test {
 protected:
  void SetUp() override {
    set_kelo_language(en);
    CoordinateGeometry2D::set_small_angle_limit(0.15);
  }
};

TEST_F(PlaneIntersections, DistanceDistance) {
  struct Case {
    const char* label;
    double r1, r2;
    XY b;  // A is at (0, 0)
    std::vector<XY> solutions;
    bool flag;
  };
  const double r50 = std::sqrt(50.0);
  const Case cases[] = {
      {"equal radii", r50, r50, {10, 0}, {{5, 5}, {5, -5}}, false},
      // 6^2 + 8^2 = 10^2: the circles cross at right angles at (3.6, +-4.8);
      // the first lies a quarter turn from A->B towards +y.
      {"right angle", 6, 8, {10, 0}, {{3.6, 4.8}, {3.6, -4.8}}, false},
      {"same, B above A", 6, 8, {0, 10}, {{-4.8, 3.6}, {4.8, 3.6}}, false},
      {"apart", 3, 4, {10, 0}, {}, false},
      {"touching", 4, 6, {10, 0}, {}, false},  // flag depends on rounding of h = 0
      {"same centre", 5, 5, {0, 0}, {}, false},
      // f = 0.5, e = 0.501: sqrt h = 0.0224 is below 0.15 f e = 0.0376.
      {"flat crossing", 5, 5.01, {10, 0}, {}, true},
  };
  for (const Case& c : cases) {
    PointData points = known({{"A", {0, 0}}, {"B", {c.b.x, c.b.y}}});
    Distance to_a("P", "A", c.r1);
    Distance to_b("P", "B", c.r2);
    Distance_distance g(&to_a, &to_b, &points);
    CoordinateGeometry2D::set_small_angle_limit(0.15);
    g.calculation();
    expect_solutions(g, c.solutions, c.label);
    if (std::string(c.label) != "touching") {
      EXPECT_EQ(CoordinateGeometry2D::small_angle_detected(), c.flag) << c.label;
    }

    // The same from radii and centres.
    Distance_distance h(c.r1, c.r2, points["A"], points["B"], &points);
    h.calculation();
    expect_solutions(h, c.solutions, std::string(c.label) + " (radii)");
  }
}

TEST_F(PlaneIntersections, DirectionDirection) {
  struct Case {
    const char* label;
    double bearing_a, bearing_b;  // rays from A(0, 0) and B(10, 0)
    std::vector<XY> solutions;
    bool flag;
  };
  const Case cases[] = {
      {"crossing ahead", pi / 4, 3 * pi / 4, {{5, 5}}, false},
      // From A along y = 2x, from B(10, 5) towards -x along y = 5.
      {"steep and level", std::atan(2.0), pi, {{2.5, 5}}, false},
      {"behind A", pi + pi / 4, 3 * pi / 4, {}, false},
      {"same bearing", 0.3, 0.3, {}, true},
      {"nearly parallel", 1.0, 1.1, {}, true},  // sin 0.1 < 0.15
  };
  for (const Case& c : cases) {
    const bool level = std::string(c.label) == "steep and level";
    PointData points = known({{"A", {0, 0}}, {"B", {10, level ? 5.0 : 0.0}}});
    Direction from_a("A", "P", c.bearing_a);
    Direction from_b("B", "P", c.bearing_b);
    CoordinateGeometry2D::set_small_angle_limit(0.15);
    Direction_direction g(&from_a, &from_b, &points);
    g.calculation();
    expect_solutions(g, c.solutions, c.label);
    EXPECT_EQ(CoordinateGeometry2D::small_angle_detected(), c.flag) << c.label;
    Direction_direction reversed(&from_b, &from_a, &points);
    reversed.calculation();
    expect_solutions(reversed, c.solutions, std::string(c.label) + " (reversed)");
  }
}

TEST_F(PlaneIntersections, DirectionDistance) {
  struct Case {
    const char* label;
    XY start;
    double bearing;  // circle about C(10, 0) of radius 5
    std::vector<XY> solutions;
    bool flag;
  };
  const Case cases[] = {
      {"through the centre", {0, 0}, 0, {{15, 0}, {5, 0}}, false},
      {"pointing away", {0, 0}, pi, {}, false},
      {"starting inside", {8, 0}, 0, {{15, 0}}, false},
      // 4.8 off the centre line: half chord sqrt(25 - 23.04) = 1.4.
      {"chord", {0, 4.8}, 0, {{11.4, 4.8}, {8.6, 4.8}}, false},
      {"missing the circle", {0, 5.5}, 0, {}, false},
      // half chord sqrt(25 - 24.5025) = 0.705 below 0.15 * 5.
      {"grazing", {0, 4.95}, 0, {}, true},
  };
  for (const Case& c : cases) {
    PointData points = known({{"A", {c.start.x, c.start.y}}, {"C", {10, 0}}});
    Direction ray("A", "P", c.bearing);
    Distance circle("P", "C", 5);
    CoordinateGeometry2D::set_small_angle_limit(0.15);
    Direction_distance g(&circle, &ray, &points);  // either order
    g.calculation();
    expect_solutions(g, c.solutions, c.label);
    EXPECT_EQ(CoordinateGeometry2D::small_angle_detected(), c.flag) << c.label;

    Direction_distance h(&ray, 5, points["C"], &points);
    h.calculation();
    expect_solutions(h, c.solutions, std::string(c.label) + " (radius)");
  }
  // A distance observed from the known point towards P works the same.
  PointData points = known({{"A", {0, 0}}, {"C", {10, 0}}});
  Direction ray("A", "P", 0);
  Distance reverse("C", "P", 5);
  Direction_distance g(&ray, &reverse, &points);
  g.calculation();
  expect_solutions(g, {{15, 0}, {5, 0}}, "reverse distance");
}

TEST_F(PlaneIntersections, CircleOfAnAngle) {
  struct Case {
    double angle;
    XY centre;
    double radius;
  };
  const Case cases[] = {
      {pi / 2, {5, 0}, 5},                   // Thales: half the chord
      {pi / 4, {5, 5}, 5 * std::sqrt(2.0)},  // chord seen at pi/4 from y > 0
      {3 * pi / 2, {5, 0}, 5},               // the other way round
      {7 * pi / 4, {5, -5}, 5 * std::sqrt(2.0)},
  };
  for (const Case& c : cases) {
    PointData points = known({{"B", {0, 0}}, {"F", {10, 0}}});
    Angle angle("P", "B", "F", c.angle);
    Circle circle(&angle, &points);
    circle.calculation();
    expect_solutions(circle, {c.centre}, "angle " + std::to_string(c.angle));
    EXPECT_NEAR(circle.radius(), c.radius, 1e-9);
  }
  for (const double flat : {0.0, pi, 0.1}) {
    PointData points = known({{"B", {0, 0}}, {"F", {10, 0}}});
    Angle angle("P", "B", "F", flat);
    Circle circle(&angle, &points);
    CoordinateGeometry2D::set_small_angle_limit(0.15);
    circle.calculation();
    EXPECT_EQ(circle.number_of_solutions(), 0) << flat;
    EXPECT_TRUE(CoordinateGeometry2D::small_angle_detected()) << flat;
  }
}

TEST_F(PlaneIntersections, AngleCases) {
  // P(5, 5) sees B(0, 0) -> F(10, 0) at pi/2 (its circle: centre (5, 0),
  // radius 5) and G(0, 10) -> B at pi/2 (circle: centre (0, 5), radius 5).
  PointData points =
      known({{"B", {0, 0}}, {"F", {10, 0}}, {"G", {0, 10}}, {"D", {5, -10}}, {"K", {13, 11}}});
  Angle bf("P", "B", "F", pi / 2);
  Angle gb("P", "G", "B", pi / 2);

  // The ray from D straight up meets the circle at (5, -5) and (5, 5); only
  // from (5, 5) is the angle pi/2 (from (5, -5) it is 3 pi / 2).
  Direction up("D", "P", pi / 2);
  Direction_angle direction_angle(&bf, &up, &points);
  direction_angle.calculation();
  expect_solutions(direction_angle, {{5, 5}}, "direction and angle");

  // The circle of 10 about K(13, 11), x^2 + y^2 - 26x - 22y + 190 = 0, and
  // x^2 - 10x + y^2 = 0 meet on 8x + 11y = 95: at (5, 5) and at
  // (5 + 176/37, 5 - 128/37), both on the arc that sees pi/2. The circles
  // are taken about K first: with d^2 = 185, g = 130/185 and sqrt h =
  // 40/185 the first crossing is (13 - 600/185, 11 - 1750/185).
  Distance to_k("P", "K", 10);
  Distance_angle distance_angle(&to_k, &bf, &points);
  distance_angle.calculation();
  expect_solutions(distance_angle, {{5 + 176.0 / 37, 5 - 128.0 / 37}, {5, 5}},
                   "distance and angle");

  // The two circles meet at B, which both angles sight, and at P.
  Angle_angle angle_angle(&gb, &bf, &points);
  angle_angle.calculation();
  expect_solutions(angle_angle, {{5, 5}}, "angle and angle");
}

TEST_F(PlaneIntersections, RefusalsAndReadings) {
  PointData points = known({{"A", {0, 0}}, {"B", {10, 0}}});
  Distance d("P", "A", 5);
  Direction r("A", "P", 0.5);
  Angle a("P", "A", "B", 1.0);
  struct Case {
    const char* text;
    std::unique_ptr<CoordinateGeometry2D> (*make)(Observation*, Observation*, PointData*);
    Observation* first;
    Observation* second;
  };
  const Case cases[] = {
      {approx_text::distance_distance_type, &make<Distance_distance>, &d, &r},
      {approx_text::direction_direction_type, &make<Direction_direction>, &r, &a},
      {approx_text::direction_distance_type, &make<Direction_distance>, &d, &d},
      {approx_text::direction_angle_type, &make<Direction_angle>, &a, &d},
      {approx_text::distance_angle_type, &make<Distance_angle>, &r, &a},
      {approx_text::angle_angle_type, &make<Angle_angle>, &a, nullptr},
  };
  for (const Case& c : cases) {
    try {
      c.make(c.first, c.second, &points);
      ADD_FAILURE() << c.text;
    } catch (const g2d_exc& e) {
      EXPECT_EQ(std::string(e.what()), std::string("internal error ") + c.text);
    }
  }

  Distance_distance g(&d, &d, &points);
  try {
    g.solution_1();
    ADD_FAILURE();
  } catch (const g2d_exc& e) {
    EXPECT_EQ(std::string(e.what()),
              std::string("internal error ") + approx_text::geometry_not_done);
  }
  Direction_distance one(&r, 5, LocalPoint(0, 0), &points);  // starts at the centre: one
  one.calculation();
  ASSERT_EQ(one.number_of_solutions(), 1);
  EXPECT_THROW(one.solution_2(), g2d_exc);
  Circle not_done(&a, &points);
  EXPECT_THROW(not_done.radius(), g2d_exc);

  // A point that the table lacks is no known point: not calculated.
  Distance to_nowhere("P", "nowhere", 5);
  Distance_distance unknown(&d, &to_nowhere, &points);
  unknown.calculation();
  EXPECT_EQ(unknown.number_of_solutions(), -1);
}

// An intersection without a bound of its own reads the process-wide limit
// once, when it is built, and building one writes neither the limit nor the
// flag: a job on another thread keeps the flag it has just set. Rays from
// A(0, 0) at bearing 1.0 and from B(10, 0) at 1.1 cross at a sine of
// sin 0.1 = 0.0998: flat under 0.15, not under 0.05.
TEST_F(PlaneIntersections, TheProcessWideLimitIsReadOnceAndNeverWrittenByABuild) {
  struct Case {
    const char* label;
    double limit_at_build, limit_at_calculation;
    int solutions;
  };
  const Case cases[] = {
      {"built under 0.05, calculated under 0.15", 0.05, 0.15, 1},
      {"built under 0.15, calculated under 0.05", 0.15, 0.05, 0},
  };
  PointData points = known({{"A", {0, 0}}, {"B", {10, 0}}});
  Direction from_a("A", "P", 1.0);
  Direction from_b("B", "P", 1.1);
  for (const Case& c : cases) {
    CoordinateGeometry2D::set_small_angle_limit(c.limit_at_build);
    Direction_direction g(&from_a, &from_b, &points);
    CoordinateGeometry2D::set_small_angle_limit(c.limit_at_calculation);
    g.calculation();
    EXPECT_EQ(g.number_of_solutions(), c.solutions) << c.label;
    // Only a flat crossing met by an intersection without a bound of its
    // own sets the flag.
    EXPECT_EQ(CoordinateGeometry2D::small_angle_detected(), c.solutions == 0) << c.label;
    EXPECT_EQ(CoordinateGeometry2D::small_angle_limit(), c.limit_at_calculation) << c.label;

    // A build while the flag is set leaves it set and the limit as it is.
    Direction_direction flat(&from_a, &from_a, &points);
    flat.calculation();
    ASSERT_TRUE(CoordinateGeometry2D::small_angle_detected()) << c.label;
    Direction_direction another(&from_a, &from_b, &points);
    EXPECT_TRUE(CoordinateGeometry2D::small_angle_detected()) << c.label;
    EXPECT_EQ(CoordinateGeometry2D::small_angle_limit(), c.limit_at_calculation) << c.label;
  }
}

TEST_F(PlaneIntersections, SmallAngleLimitIsProcessWide) {
  for (const double v : {0.0, -1.0}) {
    CoordinateGeometry2D::set_small_angle_limit(0.01);
    Direction a("A", "P", 0.3);
    PointData points = known({{"A", {0, 0}}});
    Direction_direction g(&a, &a, &points);
    g.calculation();
    EXPECT_TRUE(CoordinateGeometry2D::small_angle_detected());
    CoordinateGeometry2D::set_small_angle_limit(v);
    EXPECT_EQ(CoordinateGeometry2D::small_angle_limit(), 0.15);
    EXPECT_FALSE(CoordinateGeometry2D::small_angle_detected());
  }
  CoordinateGeometry2D::set_small_angle_limit(0.1);
  EXPECT_EQ(CoordinateGeometry2D::small_angle_limit(), 0.1);
}

}  // namespace
