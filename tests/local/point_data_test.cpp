/*
 * Tests for the point container's coordinate-system settings: the north angle for each axis
 * orientation and angle handedness, default settings, copying, insertion on subscript with
 * normalised identifiers, and mirroring of y values. Each test builds its own `PointData`, so
 * settings changed in one test do not reach another.
 */
#include "local/point_data.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using ZEF_kelo::local::LocalCoordinateSystem;
using ZEF_kelo::local::LocalPoint;
using ZEF_kelo::local::PointData;

namespace {

// Radians per gon, used to turn the table's gon values into the radians that `xNorthAngle`
// returns.
constexpr double gon = 3.141592653589793 / 200;

// For every axis orientation the right-handed angle equals 400 gon minus the left-handed one. For
// example, EN gives 300 gon with left-handed angles and 100 gon with right-handed angles, and NW
// gives 0 for both.
TEST(PointData, XNorthAngleForEveryAxisOrientation) {
  // Worked from the axes: north lies at the given angle from +x, counted
  // clockwise; counted anticlockwise it lies at 400 gon minus that.
  struct Case {
    LocalCoordinateSystem::CS axes;
    const char* tag;
    bool left_handed_coordinates;
    double left_handed_gon;
    double right_handed_gon;
  };
  const Case cases[] = {
      {LocalCoordinateSystem::EN, "en", false, 300, 100},
      {LocalCoordinateSystem::NW, "nw", false, 0, 0},
      {LocalCoordinateSystem::SE, "se", false, 200, 200},
      {LocalCoordinateSystem::WS, "ws", false, 100, 300},
      {LocalCoordinateSystem::NE, "ne", true, 0, 0},
      {LocalCoordinateSystem::SW, "sw", true, 200, 200},
      {LocalCoordinateSystem::ES, "es", true, 300, 100},
      {LocalCoordinateSystem::WN, "wn", true, 100, 300},
  };
  for (const Case& c : cases) {
    PointData points;
    points.axes_orientation.locos = c.axes;
    // Each enumerator indexes its own tag in `locos_tags`.
    EXPECT_STREQ(LocalCoordinateSystem::locos_tags[c.axes], c.tag);
    EXPECT_EQ(points.axes_orientation.left_handed_coordinates(), c.left_handed_coordinates)
        << c.tag;
    points.angle_handedness.setAngularObservations_Lefthanded();
    EXPECT_DOUBLE_EQ(points.xNorthAngle(), c.left_handed_gon * gon) << c.tag;
    points.angle_handedness.setAngularObservations_Righthanded();
    EXPECT_DOUBLE_EQ(points.xNorthAngle(), c.right_handed_gon * gon) << c.tag;
  }
  PointData points;
  points.axes_orientation.locos = LocalCoordinateSystem::EN;
  // EN with the default left-handed angles gives 300 gon, which is 3 pi / 2, about 4.712 rad.
  EXPECT_NEAR(points.xNorthAngle(), 4.71238898038469, 1e-14);
  // An enumerator value past the eight listed ones gives 0 instead of an angle.
  points.axes_orientation.locos = static_cast<LocalCoordinateSystem::CS>(8);
  EXPECT_EQ(points.xNorthAngle(), 0.0);
}

TEST(PointData, ConstructionCopyAndSubscript) {
  PointData points;
  EXPECT_EQ(points.axes_orientation.locos, LocalCoordinateSystem::NE);
  EXPECT_TRUE(points.angle_handedness.left_handed_angles());
  EXPECT_FALSE(points.angle_handedness.right_handed_angles());

  // An unknown identifier inserts a default point.
  const LocalPoint& added = points[" 5 "];
  EXPECT_FALSE(added.test_xy() || added.test_z() || added.active());
  points["A"] = LocalPoint(1, 2);
  points["10"].set_fixed_xy();
  points.axes_orientation.locos = LocalCoordinateSystem::EN;
  points.angle_handedness.setAngularObservations_Righthanded();

  const PointData copy = points;
  // The copy holds three points, listed numeric identifiers first by value and then texts, so the
  // order is 5, 10, A.
  ASSERT_EQ(copy.size(), 3u);
  auto i = copy.begin();
  EXPECT_EQ((i++)->first.str(), "5");
  EXPECT_EQ((i++)->first.str(), "10");
  EXPECT_EQ(i->first.str(), "A");
  EXPECT_EQ(i->second.y(), 2.0);
  EXPECT_TRUE(copy.at("10").fixed_xy());
  EXPECT_EQ(copy.axes_orientation.locos, LocalCoordinateSystem::EN);
  EXPECT_TRUE(copy.angle_handedness.right_handed_angles());
}

TEST(PointData, MirrorImageOfTheYValues) {
  PointData points;
  points["A"] = LocalPoint(1, 2.5);
  // A y of negative zero checks that mirroring is a sign flip, which turns -0.0 into +0.0 and back
  // again.
  points["B"] = LocalPoint(3, -0.0);
  points["H"].set_z(7);  // a height only: no y to change
  EXPECT_FALSE(points.held_mirrored());

  // Mirroring toggles a held flag, so a second call restores both the values and the flag.
  points.mirror_y();
  EXPECT_TRUE(points.held_mirrored());
  EXPECT_EQ(points["A"].y(), -2.5);
  EXPECT_EQ(points["A"].x(), 1.0);
  EXPECT_FALSE(std::signbit(points["B"].y()));
  EXPECT_FALSE(points["H"].test_xy());
  EXPECT_EQ(points["H"].y(), 0.0);
  const PointData copy = points;
  EXPECT_TRUE(copy.held_mirrored()) << "a copy holds the same image";

  points.mirror_y();
  EXPECT_FALSE(points.held_mirrored());
  EXPECT_EQ(points["A"].y(), 2.5);
  EXPECT_TRUE(std::signbit(points["B"].y())) << "back bit for bit";
}

}  // namespace
