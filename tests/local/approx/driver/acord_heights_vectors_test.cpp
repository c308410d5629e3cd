#include <gtest/gtest.h>

#include <cmath>

#include "../approx_network.h"
#include "local/approx/acord2.h"
#include "local/approx/driver/acord_hdiff.h"
#include "local/approx/driver/acord_vector.h"

using namespace kelo_test;

namespace {

TEST(AcordHdiff, HeightsFollowAChainInEitherOrderAndAgainstItsDirection) {
  // A known at 100; B->C listed before A->B, so a second pass is needed;
  // D->A observed towards the known point.
  ApproxNetwork a;
  a.known("A", 0, 0, 100);
  for (const char* id : {"B", "C", "D"}) a.missing_z(id, 0);
  ClusterOf<HeightDifferences>(a.net)
      .add<H_Diff>(1, "B", "C", -0.7, 0.0)
      .add<H_Diff>(1, "A", "B", 1.5, 0.0)
      .add<H_Diff>(1, "D", "A", 2.25, 0.0)
      .done();
  Acord2 driver(a.net.points, a.net.observations);
  AcordHdiff hdiff(&driver);
  hdiff.execute();
  EXPECT_DOUBLE_EQ(a.net.points["B"].z(), 101.5);
  EXPECT_DOUBLE_EQ(a.net.points["C"].z(), 100.8);
  EXPECT_DOUBLE_EQ(a.net.points["D"].z(), 97.75);
  EXPECT_TRUE(driver.missing_z().empty());
  // The list drops differences between points known in the table, which
  // gets the heights at the end of the run: the next run completes.
  hdiff.execute();
  EXPECT_TRUE(hdiff.completed());
}

TEST(AcordHdiff, AGroupWithoutAKnownHeightStaysMissing) {
  ApproxNetwork a;
  a.known("A", 0, 0, 100);
  a.missing_z("B", 0);
  a.missing_z("C", 0);
  ClusterOf<HeightDifferences>(a.net).add<H_Diff>(1, "B", "C", 1.0, 0.0).done();
  Acord2 driver(a.net.points, a.net.observations);
  EXPECT_EQ(driver.execute().second, 0u);
  EXPECT_EQ(driver.missing_z().size(), 2u);
  EXPECT_FALSE(a.net.points["B"].test_z());
}

// Trigonometric heights through the driver: the instrument 1.5 m above A and
// the target 2.0 m above P, slope distance and zenith angle observed between
// them. The driver reduces both to the marks first, so P gets its height to
// the curvature terms of the reduction (micrometres at 100 m).
TEST(AcordZderived, ZenithAngleAndSlopeDistanceWithInstrumentAndTargetHeights) {
  ApproxNetwork a;
  a.known("A", 0, 0, 100);
  a.known_xy("P", 60, 80);
  a.missing_z("P", 120);
  const double dz = (120 + 2.0) - (100 + 1.5);
  auto sp = stand_point(a.net, "A");
  sp.add<S_Distance>(1, "A", "P", std::hypot(100.0, dz))
      .add<Z_Angle>(10, "A", "P", std::atan2(100.0, dz));
  for (auto& obs : sp.cluster().observation_list) {
    obs->set_from_dh(1.5);
    obs->set_to_dh(2.0);
  }
  sp.done();
  Acord2 driver(a.net.points, a.net.observations);
  EXPECT_EQ(driver.execute().second, 1u);
  EXPECT_NEAR(a.net.points["P"].z(), 120, 1e-4);
}

// P seen from three stations of known height with horizontal distances and
// zenith angles that disagree by a few centimetres: the height is the median
// of the three candidates.
TEST(AcordZderived, DisagreeingCandidatesGiveTheirMedian) {
  ApproxNetwork a;
  a.known("A", 0, 0, 100);
  a.known("B", 100, 0, 105);
  a.known("C", 0, 100, 95);
  a.known_xy("P", 50, 50);
  a.missing_z("P", 0);
  const struct {
    const char* station;
    double seen_z;  // the height of P that the station's zenith angle implies
  } sights[] = {{"A", 120.03}, {"B", 119.99}, {"C", 120.00}};
  for (const auto& s : sights) {
    const double d = a.length(s.station, "P");
    const double dz = s.seen_z - a.truth[s.station].z;
    stand_point(a.net, s.station)
        .add<Distance>(1, s.station, "P", d)
        .add<Z_Angle>(10, s.station, "P", std::atan2(d, dz))
        .done();
  }
  Acord2 driver(a.net.points, a.net.observations);
  driver.execute();
  EXPECT_NEAR(a.net.points["P"].z(), 120.00, 1e-9);
}

TEST(AcordVector, ChainFromAKnownPointInEitherOrder) {
  ApproxNetwork a;
  a.known("A", 10, 20, 30);
  for (const char* id : {"B", "C", "D"}) {
    a.missing(id, 0, 0);
    a.missing_z(id, 0);
  }
  ClusterOf<Vectors>(a.net)
      .add<Xdiff>(1, "B", "C", 1.0)  // B->C before A->B: a second pass
      .add<Ydiff>(1, "B", "C", 2.0)
      .add<Zdiff>(1, "B", "C", 3.0)
      .add<Xdiff>(1, "A", "B", 4.0)
      .add<Ydiff>(1, "A", "B", 5.0)
      .add<Zdiff>(1, "A", "B", 6.0)
      .add<Xdiff>(1, "D", "A", 0.5)  // towards the known point: D = A - v
      .add<Ydiff>(1, "D", "A", 0.25)
      .add<Zdiff>(1, "D", "A", -1.0)
      .done();
  Acord2 driver(a.net.points, a.net.observations);
  AcordVector vector(&driver);
  vector.execute();
  struct {
    const char* id;
    double x, y, z;
  } expected[] = {{"B", 14, 25, 36}, {"C", 15, 27, 39}, {"D", 9.5, 19.75, 31}};
  for (const auto& e : expected) {
    const LocalPoint& p = a.net.points[e.id];
    EXPECT_TRUE(p.test_xy() && p.test_z()) << e.id;
    EXPECT_DOUBLE_EQ(p.x(), e.x) << e.id;
    EXPECT_DOUBLE_EQ(p.y(), e.y) << e.id;
    EXPECT_DOUBLE_EQ(p.z(), e.z) << e.id;
  }
  EXPECT_TRUE(driver.missing_xy().empty());
  EXPECT_TRUE(driver.missing_z().empty());
  vector.execute();
  EXPECT_TRUE(vector.completed());
}

// A vector that lacks a component must not keep the complete vectors after
// it from being used, in its own cluster or in later ones.
TEST(AcordVector, AnIncompleteVectorSpoilsNoLaterVector) {
  struct Case {
    const char* name;
    bool two_dx;  // two dx in a row, else a vector without dz
  } cases[] = {{"without dz", false}, {"two dx in a row", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ApproxNetwork a;
    a.known("A", 0, 0, 0);
    for (const char* id : {"X", "B", "C"}) {
      a.missing(id, 0, 0);
      a.missing_z(id, 0);
    }
    ClusterOf<Vectors> first(a.net);
    first.add<Xdiff>(1, "A", "X", 7.0);
    if (c.two_dx) first.add<Xdiff>(1, "A", "X", 7.0);
    first.add<Ydiff>(1, "A", "X", 8.0);
    if (c.two_dx) first.add<Zdiff>(1, "A", "X", 9.0);
    first.add<Xdiff>(1, "A", "B", 1.0)
        .add<Ydiff>(1, "A", "B", 1.0)
        .add<Zdiff>(1, "A", "B", 1.0)
        .done();
    ClusterOf<Vectors>(a.net)
        .add<Xdiff>(1, "B", "C", 2.0)
        .add<Ydiff>(1, "B", "C", 2.0)
        .add<Zdiff>(1, "B", "C", 2.0)
        .done();
    Acord2 driver(a.net.points, a.net.observations);
    AcordVector vector(&driver);
    vector.execute();
    EXPECT_DOUBLE_EQ(a.net.points["B"].x(), 1);
    EXPECT_DOUBLE_EQ(a.net.points["C"].z(), 3);
    // Two dx in a row: the second starts the vector afresh and completes it.
    EXPECT_EQ(a.net.points["X"].test_xy(), c.two_dx);
  }
}

}  // namespace
