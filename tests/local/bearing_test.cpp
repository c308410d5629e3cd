#include "local/bearing.h"

#include <gtest/gtest.h>

using namespace ZEF_kelo::local;

namespace {

constexpr double pi = 3.141592653589793;

TEST(Bearing, AxisDirectionsAndDiagonals) {
  struct Case {
    double dx, dy;
    double bearing_rad;
    double distance_m;
  };
  const Case cases[] = {
      {10, 0, 0, 10},
      {0, 10, pi / 2, 10},
      {-10, 0, pi, 10},
      {0, -10, 3 * pi / 2, 10},
      {3, 4, 0.9272952180016122, 5},            // atan(4/3), 3-4-5 triangle
      {3, -4, 2 * pi - 0.9272952180016122, 5},  // same, below the x axis
  };
  const LocalPoint a(1000, 2000);
  for (const Case& c : cases) {
    const LocalPoint b(a.x() + c.dx, a.y() + c.dy);
    double bearing_rad = -1;
    double distance_m = -1;
    bearing_distance(a, b, bearing_rad, distance_m);
    EXPECT_NEAR(bearing_rad, c.bearing_rad, 1e-12) << c.dx << ' ' << c.dy;
    EXPECT_NEAR(distance_m, c.distance_m, 1e-9) << c.dx << ' ' << c.dy;
    EXPECT_NEAR(bearing(a, b), c.bearing_rad, 1e-12);
    EXPECT_NEAR(bearing(a.y(), a.x(), b.y(), b.x()), c.bearing_rad, 1e-12);
    EXPECT_NEAR(distance(a, b), c.distance_m, 1e-9);
  }
}

TEST(Bearing, PointsCloserThanAMicrometreHaveNoBearing) {
  double bearing_rad = -1;
  double distance_m = -1;
  // 0.6e-6 m east and 0.6e-6 m north: 0.85e-6 m apart.
  bearing_distance(0.0, 0.0, 0.6e-6, -0.6e-6, bearing_rad, distance_m);
  EXPECT_EQ(bearing_rad, 0.0);
  EXPECT_EQ(distance_m, 0.0);
  const LocalPoint a(0, 0);
  const LocalPoint b(-0.6e-6, 0.6e-6);
  EXPECT_NEAR(distance(a, b), 0.848528137423857e-6, 1e-20);
  EXPECT_EQ(bearing(a, b), 0.0);

  // Exactly 1e-6 m apart is no longer too close.
  bearing_distance(0.0, 0.0, 1e-6, 0.0, bearing_rad, distance_m);
  EXPECT_NEAR(bearing_rad, pi / 2, 1e-15);
  EXPECT_EQ(distance_m, 1e-6);
}

TEST(Bearing, StaysBelowAFullCircle) {
  // atan2 gives about -1e-22 here; adding 2 pi rounds that to 2 pi itself.
  const double bearing_rad = bearing(0.0, 0.0, -1e-22, 1.0);
  EXPECT_GE(bearing_rad, 0.0);
  EXPECT_LT(bearing_rad, 2 * pi);
}

}  // namespace
