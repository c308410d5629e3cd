// Runs in a program of its own: nothing here may set the small-angle limit.

#include <gtest/gtest.h>

#include "local/approx/geometry/direction_direction.h"
#include "local/observation_kinds.h"
#include "local/point_data.h"

using namespace ZEF_kelo;
using namespace ZEF_kelo::local;

namespace {

// The limit is 0 at load; an intersection reads it as 0.15 and leaves it at
// 0. Rays from A(0, 0) at bearing 1.0 cross those from B(10, 0) at 1.1 at a
// sine of sin 0.1 = 0.0998 (below 0.15: flat) and those at 1.2 at sin 0.2 =
// 0.199 (not flat).
TEST(SmallAngleAtLoad, AnIntersectionReadsZeroAsTheDefaultAndWritesNothing) {
  ASSERT_EQ(CoordinateGeometry2D::small_angle_limit(), 0.0);
  PointData points;
  points["A"] = LocalPoint(0, 0);
  points["B"] = LocalPoint(10, 0);
  Direction from_a("A", "P", 1.0);
  struct Case {
    double bearing_b;
    int solutions;
  };
  const Case cases[] = {{1.2, 1}, {1.1, 0}};
  for (const Case& c : cases) {
    Direction from_b("B", "P", c.bearing_b);
    Direction_direction g(&from_a, &from_b, &points);
    g.calculation();
    EXPECT_EQ(g.number_of_solutions(), c.solutions) << c.bearing_b;
    EXPECT_EQ(CoordinateGeometry2D::small_angle_limit(), 0.0) << c.bearing_b;
    EXPECT_EQ(CoordinateGeometry2D::small_angle_detected(), c.solutions == 0) << c.bearing_b;
  }
}

}  // namespace
