#include <gtest/gtest.h>

#include <cmath>

#include "../network_builder.h"
#include "local/approx/acord_statistics.h"
#include "local/approx/approximate_heights.h"
#include "local/approx/approximate_vectors.h"

namespace {

using namespace kelo_test;

// A point whose height takes part in the adjustment but is not known.
void missing_z(LocalNetwork& net, const char* id) { net.points[id].set_free_z(); }

TEST(ApproximateHeights, CarriesHeightsAlongObservedAndDerivedDifferences) {
  LocalNetwork net;
  point_z(net, "1", 100, State::fixed);
  point_xy(net, "1", 0, 0, State::fixed);
  point_xy(net, "7", 30, 40, State::fixed);  // 50 m from 1 in the plane
  for (const char* id : {"2", "3", "4", "5", "6", "7", "8", "9"}) missing_z(net, id);

  // 3->4 comes first while neither end has a height: it waits for the next
  // pass, after 1->2 and 2->3 have reached 3.
  ClusterOf<HeightDifferences>(net)
      .add<H_Diff>(1, "3", "4", 1.0, 0.0)
      .add<H_Diff>(1, "1", "2", 2.0, 0.0)
      .add<H_Diff>(1, "2", "3", -0.5, 0.0)
      .done();
  stand_point(net, "1")
      .add<Distance>(2, "1", "5", 100.0)
      .add<Z_Angle>(10, "1", "5", 1.5)   // with the distance: 100 / tan 1.5
      .add<Distance>(2, "8", "1", 80.0)  // observed the other way round
      .add<Z_Angle>(10, "1", "8", 4.5)   // past the nadir: read as 2 pi - 4.5
      .add<S_Distance>(2, "6", "1", 50.0)
      .add<Z_Angle>(10, "1", "6", 1.4)   // no distance: slope 50 cos 1.4
      .add<Z_Angle>(10, "1", "7", 1.45)  // nothing observed: 50 / tan 1.45
      .add<Distance>(2, "1", "9", 60.0)
      .add<Z_Angle>(10, "1", "9", 0.01)  // within 1 gon of the zenith: no height
      .done();

  ApproximateHeights heights(net.points, net.observations);
  EXPECT_EQ(heights.missing(), 8);
  heights.execute();

  struct Case {
    const char* id;
    double z;
  };
  const Case cases[] = {
      {"2", 102},
      {"3", 101.5},
      {"4", 102.5},
      {"5", 100 + 100 / std::tan(1.5)},
      {"8", 100 + 80 / std::tan(2 * PI - 4.5)},
      {"6", 100 + 50 * std::cos(1.4)},
      {"7", 100 + 50 / std::tan(1.45)},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(net.points[c.id].test_z()) << c.id;
    EXPECT_NEAR(net.points[c.id].z(), c.z, 1e-9) << c.id;
  }
  EXPECT_FALSE(net.points["9"].test_z());
  EXPECT_EQ(heights.missing(), 1);
}

TEST(ApproximateHeights, OnlyCountedPointsEndTheSearch) {
  // U's height takes no part (unused), so it is not counted as missing;
  // setting it must not end the search before 2, the one missing point.
  LocalNetwork net;
  point_z(net, "1", 100, State::fixed);
  net.points["U"].set_unused_z();
  missing_z(net, "2");
  ClusterOf<HeightDifferences>(net)
      .add<H_Diff>(1, "1", "U", 1.0, 0.0)
      .add<H_Diff>(1, "1", "2", 2.0, 0.0)
      .done();
  ApproximateHeights heights(net.points, net.observations);
  EXPECT_EQ(heights.missing(), 1);
  heights.execute();
  ASSERT_TRUE(net.points["2"].test_z());
  EXPECT_EQ(net.points["2"].z(), 102.0);
  EXPECT_EQ(heights.missing(), 0);
}

TEST(ApproximateHeights, NothingMissingChangesNothing) {
  LocalNetwork net;
  point_z(net, "1", 100, State::fixed);
  net.points["2"];  // height unused
  ClusterOf<HeightDifferences>(net).add<H_Diff>(1, "1", "2", 2.0, 0.0).done();
  ApproximateHeights heights(net.points, net.observations);
  heights.execute();
  EXPECT_FALSE(net.points["2"].test_z());
}

TEST(ApproximateVectors, CarriesCoordinatesAlongVectors) {
  LocalNetwork net;
  point_xy(net, "A", 100, 200, State::fixed);
  point_z(net, "A", 10, State::fixed);
  for (const char* id : {"B", "C", "D"}) {
    net.points[id].set_free_xy();
    net.points[id].set_free_z();
  }
  net.points["N"].set_free_z();  // plane part unused: neither known nor unknown
  ClusterOf<Vectors>(net)
      .add<Xdiff>(1, "B", "C", 5.0)  // B is not known yet in the first pass
      .add<Ydiff>(1, "B", "C", 6.0)
      .add<Zdiff>(1, "B", "C", 0.5)
      .add<Xdiff>(1, "A", "B", 1.0)
      .add<Ydiff>(1, "A", "B", 2.0)
      .add<Zdiff>(1, "A", "B", 3.0)
      .add<Xdiff>(1, "A", "D", 7.0)  // its dy runs the other way: no pair
      .add<Ydiff>(1, "D", "A", -8.0)
      .add<Zdiff>(1, "D", "A", -1.0)
      .add<Xdiff>(1, "A", "N", 1.0)
      .add<Ydiff>(1, "A", "N", 1.0)
      .done();
  ClusterOf<Coordinates>(net).add<X>(1, "A", 100.0).add<Y>(1, "A", 200.0).done();

  ApproximateVectors vectors(net.points, net.observations);
  EXPECT_TRUE(vectors.missing());
  EXPECT_EQ(net.points.count(""), 0u);  // observed coordinates have no second point
  vectors.execute();

  struct Case {
    const char* id;
    bool xy;
    double x, y;
    double z;
  };
  const Case cases[] = {
      {"B", true, 101, 202, 13},
      {"C", true, 106, 208, 13.5},
      {"D", false, 0, 0, 11},  // height from dz D->A: 10 - (-1)
  };
  for (const Case& c : cases) {
    const LocalPoint& p = net.points[c.id];
    EXPECT_EQ(p.test_xy(), c.xy) << c.id;
    if (c.xy) {
      EXPECT_NEAR(p.x(), c.x, 1e-12) << c.id;
      EXPECT_NEAR(p.y(), c.y, 1e-12) << c.id;
    }
    ASSERT_TRUE(p.test_z()) << c.id;
    EXPECT_NEAR(p.z(), c.z, 1e-12) << c.id;
  }
  EXPECT_FALSE(net.points["N"].test_xy());
  EXPECT_EQ(vectors.find_ydiff("A", "D"), vectors.find_ydiff("no", "where"));
}

TEST(AcordStatistics, CountsWhatTheComputationAdded) {
  LocalNetwork net;
  point_xy(net, "P", 0, 0, State::free);   // plane only, gains its height
  point_z(net, "H", 5, State::free);       // height only
  point_xy(net, "B", 1, 1, State::fixed);  // both
  point_z(net, "B", 1, State::fixed);
  net.points["N"].set_free_xy();  // nothing, and gains nothing
  ClusterOf<HeightDifferences>(net).add<H_Diff>(1, "H", "B", 1.0, 0.0).done();

  AcordStatistics statistics(net.points, net.observations);
  EXPECT_EQ(statistics.observations, 1);
  EXPECT_EQ(statistics.xy_before, 1);
  EXPECT_EQ(statistics.z_before, 1);
  EXPECT_EQ(statistics.xyz_before, 1);
  EXPECT_TRUE(statistics.missing);

  net.points["P"].set_z(7);
  statistics.execute();
  EXPECT_EQ(statistics.xy_gained, -1);  // P moved on to both
  EXPECT_EQ(statistics.z_gained, 0);
  EXPECT_EQ(statistics.xyz_gained, 1);
  EXPECT_EQ(statistics.xy_after, 0);
  EXPECT_EQ(statistics.xyz_after, 2);
  EXPECT_FALSE(statistics.missing);
}

}  // namespace
