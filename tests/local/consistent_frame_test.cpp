#include "local/consistent_frame.h"

#include <gtest/gtest.h>

#include "network_builder.h"

using namespace kelo_test;

namespace {

// Inside the scope every network computes bearings in the sense of its
// angles; afterwards it is held as before, whoever mirrored it first.
TEST(ConsistentFrame, HoldsBearingsWhoeverMirroredTheNetworkFirst) {
  struct Case {
    const char* name;
    LocalCoordinateSystem::CS axes;  // with clockwise angles
    bool mirrored_by_its_owner;
    double y_inside;  // of a point given y = 40, and of its observed y
  };
  const Case cases[] = {
      {"consistent", LocalCoordinateSystem::NE, false, 40},
      {"mirror image", LocalCoordinateSystem::EN, false, -40},
      {"mirror image held so", LocalCoordinateSystem::EN, true, -40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LocalNetwork net;
    net.points.axes_orientation = LocalCoordinateSystem(c.axes);
    point_xy(net, "P", 10, 40, State::free);
    ClusterOf<Coordinates>(net).add<Y>(5, "P", 40.0).done();
    const Observation& observed_y = *net.observations.clusters[0]->observation_list[0];
    if (c.mirrored_by_its_owner) net.remove_inconsistency();
    const double y_before = net.points["P"].y();
    const bool held_before = net.points.held_mirrored();
    {
      const ConsistentFrame frame(net.points, net.observations);
      EXPECT_TRUE(bearings_hold(net.points));
      EXPECT_EQ(net.points["P"].y(), c.y_inside);
      EXPECT_EQ(observed_y.value(), c.y_inside);
    }
    EXPECT_EQ(net.points["P"].y(), y_before);
    EXPECT_EQ(observed_y.value(), y_before);
    EXPECT_EQ(net.points.held_mirrored(), held_before);
    EXPECT_EQ(net.points["P"].x(), 10.0);
  }
}

}  // namespace
