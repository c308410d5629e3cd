#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "../approx_network.h"
#include "local/approx/acord2.h"
#include "local/approx/driver/acord_traverse.h"
#include "local/approx/driver/acord_weak_checks.h"

using namespace kelo_test;

namespace {

// Directions of one station to each target, read on an instrument whose
// zero lies at bearing `zero`, and distances to the targets listed.
void station(ApproxNetwork& a, const char* at, double zero,
             std::initializer_list<const char*> sights,
             std::initializer_list<const char*> lengths) {
  auto sp = stand_point(a.net, at);
  for (const char* to : sights) sp.add<Direction>(10, at, to, a.reading(at, to, zero));
  for (const char* to : lengths) sp.add<Distance>(2, at, to, a.length(at, to));
  sp.done();
}

void expect_at_truth(ApproxNetwork& a, std::initializer_list<const char*> ids) {
  for (const char* id : ids) {
    const LocalPoint& p = a.net.points[id];
    ASSERT_TRUE(p.test_xy()) << id;
    EXPECT_NEAR(p.x(), a.truth[id].x, 1e-9) << id;
    EXPECT_NEAR(p.y(), a.truth[id].y, 1e-9) << id;
  }
}

// T1-T3 between A(0,0) and B(400,0), legs of 100 m; A sights only T1, so the
// traverse is computed in a frame of its own and fitted onto A and B.
void between_known(ApproxNetwork& a, bool with_leg_t1_t2) {
  a.known_xy("A", 0, 0);
  a.known_xy("B", 400, 0);
  a.missing("T1", 100, 0);
  a.missing("T2", 200, 0);
  a.missing("T3", 300, 0);
  station(a, "A", 0.9, {"T1"}, {"T1"});
  station(a, "T1", 0.3, {"A", "T2"}, {});
  station(a, "T2", 1.1, {"T1", "T3"}, {"T3"});
  station(a, "T3", 2.0, {"T2", "B"}, {"B"});
  if (with_leg_t1_t2) station(a, "T1", 0.3, {}, {"T2"});
}

TEST(AcordTraverse, TraverseBetweenTwoKnownPointsIsWritten) {
  ApproxNetwork a;
  between_known(a, true);
  Acord2 driver(a.net.points, a.net.observations);
  AcordTraverse traverse(&driver);
  traverse.execute();
  expect_at_truth(a, {"T1", "T2", "T3"});
  EXPECT_TRUE(driver.missing_xy().empty());
  EXPECT_EQ(driver.set_count(), 3u);
  EXPECT_TRUE(driver.traverses().empty()) << "a written traverse leaves the list";
}

TEST(AcordTraverse, MissingLegLengthLeavesTheTraverseOpenAndWritesNothing) {
  ApproxNetwork a;
  between_known(a, false);
  Acord2 driver(a.net.points, a.net.observations);
  AcordTraverse traverse(&driver);
  traverse.execute();
  for (const char* id : {"T1", "T2", "T3"}) EXPECT_FALSE(a.net.points[id].test_xy()) << id;
  EXPECT_EQ(driver.missing_xy().size(), 3u);
}

// B sighted but not placed by the input (no coordinates, no role in the
// plane): it is no known end, so nothing is computed from a made-up place.
TEST(AcordTraverse, APointWithoutCoordinatesIsNoKnownEnd) {
  ApproxNetwork a;
  between_known(a, true);
  a.net.points.erase("B");
  Acord2 driver(a.net.points, a.net.observations);
  AcordTraverse traverse(&driver);
  traverse.execute();
  for (const char* id : {"T1", "T2", "T3"}) EXPECT_FALSE(a.net.points[id].test_xy()) << id;
  EXPECT_TRUE(driver.traverses().empty());
}

// An open traverse from A, whose bearing comes from the known point K(0,100).
// K's line enters either at A (A sights K: A's set is oriented through K) or
// at K (K sights A with an orientation from its sight of L). The traverse
// ends at T3, which sights only T2 and a missing E without a distance.
struct OpenCase {
  const char* name;
  bool k_sights_a;  // else A sights K
  bool sight_back;  // the stations T1..T3 also sight their previous point
};

void open_traverse(ApproxNetwork& a, const OpenCase& c) {
  a.known_xy("A", 0, 0);
  a.known_xy("K", 0, 100);
  a.known_xy("L", 100, 150);
  a.missing("T1", 80, -60);
  a.missing("T2", 180, -50);
  a.missing("T3", 250, 20);
  a.missing("E", 300, 100);
  if (c.k_sights_a) {
    station(a, "K", 0.4, {"L", "A"}, {});
    // A's set carries its orientation from the input; it sights T1 only.
    station(a, "A", 5.9, {"T1"}, {"T1"});
    dynamic_cast<StandPoint&>(*a.net.observations.clusters.back()).set_orientation(5.9);
  } else {
    station(a, "A", 5.9, {"K", "T1"}, {"T1"});
  }
  station(a, "T1", 0.3,
          c.sight_back ? std::initializer_list<const char*>{"A", "T2"}
                       : std::initializer_list<const char*>{"T2"},
          {"T2"});
  station(a, "T2", 1.1,
          c.sight_back ? std::initializer_list<const char*>{"T1", "T3"}
                       : std::initializer_list<const char*>{"T3"},
          {"T3"});
  station(a, "T3", 2.0, {"T2", "E"}, {});
}

TEST(AcordTraverse, OpenTraverseFromAKnownPointOrientedThroughAThirdPoint) {
  const OpenCase cases[] = {{"A sights K", false, true}, {"K sights A", true, true}};
  for (const OpenCase& c : cases) {
    SCOPED_TRACE(c.name);
    ApproxNetwork a;
    open_traverse(a, c);
    Acord2 driver(a.net.points, a.net.observations);
    AcordTraverse traverse(&driver);
    traverse.execute();
    ASSERT_EQ(driver.traverses().size(), 1u);
    const auto& [pts, type] = driver.traverses()[0];
    EXPECT_EQ(type, Acord2::open_traverse);
    // K, then the chain from A to the free end T3; nothing written yet.
    ASSERT_EQ(pts.size(), 5u);
    EXPECT_EQ(pts.front().id, PointID("K"));
    EXPECT_EQ(pts.back().id, PointID("T3"));
    for (const Acord2::Point& p : pts) {
      EXPECT_NEAR(p.point.x(), a.truth[p.id.str()].x, 1e-9) << p.id;
      EXPECT_NEAR(p.point.y(), a.truth[p.id.str()].y, 1e-9) << p.id;
    }
    EXPECT_FALSE(a.net.points["T1"].test_xy());
  }
}

// Stations that sight only forward: at T1 the forward line is a reading of
// T1's own set, whose orientation nobody can know, and the backward line is
// A's bearing. Their difference is no angle: the traverse must stop at T1
// rather than carry T1's unknown orientation into T2 and T3.
TEST(AcordTraverse, ReadingsAndBearingsAreNeverSubtracted) {
  ApproxNetwork a;
  open_traverse(a, {"forward only", false, false});
  Acord2 driver(a.net.points, a.net.observations);
  AcordTraverse traverse(&driver);
  traverse.execute();
  for (const auto& [pts, type] : driver.traverses())
    for (const Acord2::Point& p : pts) {
      EXPECT_NEAR(p.point.x(), a.truth[p.id.str()].x, 1e-9) << p.id;
      EXPECT_NEAR(p.point.y(), a.truth[p.id.str()].y, 1e-9) << p.id;
      EXPECT_NE(p.id, PointID("T2"));
    }
}

// The free end T3 of an open traverse is tied to the known L by a distance
// only; L's line ends the traverse at T3 (no angle there). The weak checks
// write the traverse when that distance agrees within the tolerance 0.1 m.
TEST(AcordWeakChecks, FreeTraverseEndConfirmedByADistanceWithinTheTolerance) {
  for (double error : {0.0, 0.09, 0.11, 1.0}) {
    SCOPED_TRACE(error);
    ApproxNetwork a;
    a.known_xy("A", 0, 0);
    a.known_xy("K", 0, 100);
    a.known_xy("L", 300, 100);
    a.missing("T1", 80, -60);
    a.missing("T2", 180, -50);
    a.missing("T3", 250, 20);
    station(a, "A", 5.9, {"K", "T1"}, {"T1"});
    station(a, "T1", 0.3, {"A", "T2"}, {"T2"});
    station(a, "T2", 1.1, {"T1", "T3"}, {"T3"});
    station(a, "T3", 2.0, {"T2"}, {});
    stand_point(a.net, "L").add<Distance>(2, "L", "T3", a.length("L", "T3") + error).done();
    Acord2 driver(a.net.points, a.net.observations);
    AcordTraverse traverse(&driver);
    AcordWeakChecks checks(&driver);
    traverse.execute();
    ASSERT_EQ(driver.traverses().size(), 1u);
    checks.execute();
    if (error <= 0.1) {
      expect_at_truth(a, {"T1", "T2", "T3"});
      EXPECT_TRUE(driver.traverses().empty());
    } else {
      for (const char* id : {"T1", "T2", "T3"}) EXPECT_FALSE(a.net.points[id].test_xy()) << id;
      EXPECT_EQ(driver.traverses().size(), 1u);
    }
  }
}

// A single candidate of P, checked by the direction of the oriented station
// S (sights of R and P): accepted on the line, refused 0.2 m off it; a
// disagreeing distance refuses it too, as the largest deviation decides.
TEST(AcordWeakChecks, CandidateCheckedByDirectionOfAnOrientedStation) {
  struct Case {
    double lateral;
    double distance_error;  // of a distance from R; none when negative
    bool accepted;
  } cases[] = {{0, -1, true}, {0.05, -1, true}, {0.2, -1, false}, {0, 0.05, true}, {0, 0.5, false}};
  for (const Case& c : cases) {
    ApproxNetwork a;
    a.known_xy("S", 0, 0);
    a.known_xy("R", 100, 0);
    a.missing("P", 0, 50);
    station(a, "S", 2.2, {"R", "P"}, {});
    if (c.distance_error >= 0)
      stand_point(a.net, "R")
          .add<Distance>(2, "R", "P", a.length("R", "P") + c.distance_error)
          .done();
    Acord2 driver(a.net.points, a.net.observations);
    driver.add_candidate_xy("P", LocalPoint(c.lateral, 50));  // across the line S-P
    AcordWeakChecks checks(&driver);
    checks.execute();
    EXPECT_EQ(a.net.points["P"].test_xy(), c.accepted) << c.lateral << " " << c.distance_error;
    EXPECT_TRUE(driver.candidates_xy().count("P") == (c.accepted ? 0u : 1u));
  }
}

}  // namespace
