#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "approx_network.h"
#include "local/approx/acord2.h"
#include "local/approx/driver/acord_azimuth.h"
#include "local/approx/driver/acord_polar.h"
#include "local/approx/intersection/approximate_coordinates.h"

using namespace kelo_test;

namespace {

// The medians of the xy candidates: the spread limit is the tolerance (0.1),
// times 1.5 for three and 2 for four candidates, all doubled with slope
// observations; from five candidates on any spread is taken.
TEST(Acord2, MediansOfCandidatesByCountSpreadAndSlopeFlag) {
  struct Case {
    int n;
    double spread;
    bool slope;
    bool set;
  } cases[] = {
      {1, 0.00, false, false}, {2, 0.08, false, true},  {2, 0.11, false, false},
      {2, 0.19, true, true},   {2, 0.21, true, false},  {3, 0.14, false, true},
      {3, 0.16, false, false}, {3, 0.29, true, true},   {3, 0.31, true, false},
      {4, 0.19, false, true},  {4, 0.21, false, false}, {4, 0.39, true, true},
      {4, 0.41, true, false},  {5, 100.0, false, true}, {7, 100.0, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.n << " candidates, spread " << c.spread);
    ApproxNetwork a;
    a.known_xy("A", 0, 0);
    a.missing("P", 10, 20);
    Acord2 driver(a.net.points, a.net.observations);
    if (c.slope) driver.enable_slope_observations();
    // x spread evenly over the spread, y over half of it: the spread is x's.
    std::vector<double> xs;
    for (int k = 0; k < c.n; ++k) {
      const double f = c.n > 1 ? double(k) / (c.n - 1) : 0;
      driver.add_candidate_xy("P", LocalPoint(10 + f * c.spread, 20 + f * c.spread / 2));
    }
    EXPECT_EQ(driver.get_medians(), c.set);
    EXPECT_EQ(a.net.points["P"].test_xy(), c.set);
    EXPECT_EQ(driver.in_missingXY("P"), !c.set);
    EXPECT_EQ(driver.set_count(), c.set ? 1u : 0u);
    // Candidates of a point that stays missing are kept for the next pass.
    EXPECT_EQ(driver.candidates_xy().count("P"), c.set ? 0u : std::size_t(c.n));
    if (c.set) {
      EXPECT_NEAR(a.net.points["P"].x(), 10 + c.spread / 2, 1e-12);  // evenly spread: the middle
      EXPECT_NEAR(a.net.points["P"].y(), 20 + c.spread / 4, 1e-12);
    }
  }
}

TEST(Acord2, MediansInXAndYAreTakenApart) {
  ApproxNetwork a;
  a.known_xy("A", 0, 0);
  a.missing("P", 0, 0);
  Acord2 driver(a.net.points, a.net.observations);
  for (auto [x, y] : {std::pair{1.0, 5.0}, {3.0, 2.0}, {2.0, 9.0}, {4.0, 1.0}, {0.0, 7.0}})
    driver.add_candidate_xy("P", LocalPoint(x, y));
  ASSERT_TRUE(driver.get_medians());
  // x sorted 0 1 2 3 4, y sorted 1 2 5 7 9: (2, 5), which is no candidate.
  EXPECT_EQ(a.net.points["P"].x(), 2);
  EXPECT_EQ(a.net.points["P"].y(), 5);
}

TEST(Acord2, MedianOfHeightCandidatesTakesAnyCount) {
  struct Case {
    std::vector<double> heights;
    double z;
  } cases[] = {{{7.0}, 7.0}, {{1.0, 2.0, 10.0}, 2.0}, {{10.0, 1.0, 3.0, 2.0}, 2.5}};
  for (const Case& c : cases) {
    ApproxNetwork a;
    a.known("A", 0, 0, 0);
    a.missing_z("Q", 0);
    Acord2 driver(a.net.points, a.net.observations);
    for (double h : c.heights) driver.add_candidate_z("Q", h);
    driver.get_medians_z();
    EXPECT_TRUE(a.net.points["Q"].test_z());
    EXPECT_EQ(a.net.points["Q"].z(), c.z);
    EXPECT_EQ(driver.missing_z().count("Q"), 0u);
  }
}

// A(0,0) and B(100,0) known; P missing at (30, 40), seen from A only. The
// instrument at A has its zero at bearing 0.7: the orientation must be found
// from the direction to B before the polar point can be computed.
struct PolarCase {
  const char* name;
  bool azimuth;
};

TEST(AcordPolar, PolarPointFromDirectionOrAzimuthAndDistance) {
  for (const PolarCase& c : {PolarCase{"direction", false}, PolarCase{"azimuth", true}}) {
    SCOPED_TRACE(c.name);
    ApproxNetwork a;
    a.known_xy("A", 0, 0);
    a.known_xy("B", 100, 0);
    a.missing("P", 30, 40);
    const double zero = 0.7;
    auto sp = stand_point(a.net, "A");
    sp.add<Direction>(10, "A", "B", a.reading("A", "B", zero));
    if (c.azimuth)  // an azimuth is a bearing turned by the north of the frame
      sp.add<Azimuth>(10, "A", "P", bearing(a.at("A"), a.at("P")) - a.net.points.xNorthAngle());
    else
      sp.add<Direction>(10, "A", "P", a.reading("A", "P", zero));
    sp.add<Distance>(1, "A", "P", 50.0).done();

    Acord2 driver(a.net.points, a.net.observations);
    AcordPolar polar(&driver);
    polar.execute();
    EXPECT_TRUE(driver.stand_points()[0]->test_orientation());
    EXPECT_NEAR(driver.stand_points()[0]->orientation(), zero, 1e-12);
    ASSERT_TRUE(a.net.points["P"].test_xy()) << "a point seen from one station only is set at once";
    EXPECT_NEAR(a.net.points["P"].x(), 30, 1e-9);
    EXPECT_NEAR(a.net.points["P"].y(), 40, 1e-9);
    EXPECT_FALSE(driver.in_missingXY("P"));
  }
}

TEST(AcordPolar, AngleWithOneKnownEndAndADistanceGivesACandidate) {
  // Angle at A from B to P (bearing of P minus bearing of B), distance A-P.
  ApproxNetwork a;
  a.known_xy("A", 0, 0);
  a.known_xy("B", 100, 0);
  a.missing("P", 30, 40);
  stand_point(a.net, "A")
      .add<Angle>(10, "A", "B", "P", std::atan2(40.0, 30.0))
      .add<Distance>(1, "A", "P", 50.0)
      .done();
  Acord2 driver(a.net.points, a.net.observations);
  AcordPolar polar(&driver);
  EXPECT_TRUE(polar.points_from_SPCluster(driver.stand_points()[0])) << "no polar point";
  ASSERT_EQ(driver.candidates_xy().count("P"), 1u);
  const LocalPoint& p = driver.candidates_xy().find("P")->second;
  EXPECT_NEAR(p.x(), 30, 1e-9);
  EXPECT_NEAR(p.y(), 40, 1e-9);
}

TEST(AcordPolar, AnglesArePassedAgainByTheWalkOfEachMissingPoint) {
  // Angles at A: Z->M1 and M1->M2, with distances A-M1 and A-M2 (50 m).
  // Sorted by back sight the observations of A run: angle M1->M2 (bs M1),
  // distance M1, distance M2, angle Z->M1 (bs Z). The walk for M1 ends at
  // distance M2 and passes M1->M2 only; the walk for M2 passes both angles,
  // M1->M2 first, when M1 is not placed yet, so M1 alone gets a candidate.
  // A third missing point that A does not observe walks past every angle
  // again, and then M1->M2 places M2 from the candidate of M1.
  struct Case {
    bool third_missing;
    std::size_t m2_candidates;
  };
  for (const Case c : {Case{false, 0}, Case{true, 1}}) {
    ApproxNetwork a;
    a.known_xy("A", 0, 0);
    a.known_xy("Z", 100, 0);
    a.missing("M1", 30, 40);
    a.missing("M2", 0, 50);
    if (c.third_missing) a.missing("M3", 500, 500);
    const double to_m1 = std::atan2(40.0, 30.0);  // bearing of M1 from A; Z lies at 0
    stand_point(a.net, "A")
        .add<Angle>(10, "A", "Z", "M1", to_m1)
        .add<Angle>(10, "A", "M1", "M2", PI / 2 - to_m1)
        .add<Distance>(1, "A", "M1", 50.0)
        .add<Distance>(1, "A", "M2", 50.0)
        .done();
    Acord2 driver(a.net.points, a.net.observations);
    AcordPolar polar(&driver);
    EXPECT_TRUE(polar.points_from_SPCluster(driver.stand_points()[0]));
    EXPECT_EQ(driver.candidates_xy().count("M1"), 1u);
    ASSERT_EQ(driver.candidates_xy().count("M2"), c.m2_candidates) << c.third_missing;
    if (c.m2_candidates == 0) continue;
    const LocalPoint& m2 = driver.candidates_xy().find("M2")->second;
    EXPECT_NEAR(m2.x(), 0, 1e-9);
    EXPECT_NEAR(m2.y(), 50, 1e-9);
  }
}

TEST(AcordPolar, StationFoundOnTheWayIsOrientedAndServesTheNextPoint) {
  // A -> P1 by a polar point; then P1, now known, orients its own set from
  // the direction back to A and gives P2, all in one run.
  ApproxNetwork a;
  a.known_xy("A", 0, 0);
  a.known_xy("B", 100, 0);
  a.missing("P1", 0, 80);
  a.missing("P2", 60, 160);
  stand_point(a.net, "A")
      .add<Direction>(10, "A", "B", a.reading("A", "B", 1.1))
      .add<Direction>(10, "A", "P1", a.reading("A", "P1", 1.1))
      .add<Distance>(1, "A", "P1", a.length("A", "P1"))
      .done();
  stand_point(a.net, "P1")
      .add<Direction>(10, "P1", "A", a.reading("P1", "A", 2.5))
      .add<Direction>(10, "P1", "P2", a.reading("P1", "P2", 2.5))
      .add<Distance>(1, "P1", "P2", a.length("P1", "P2"))
      .done();
  Acord2 driver(a.net.points, a.net.observations);
  AcordPolar polar(&driver);
  polar.execute();
  EXPECT_TRUE(driver.missing_xy().empty());
  EXPECT_LT(a.worst_xy(), 1e-9);
  EXPECT_NEAR(driver.find_standpoint("P1")->orientation(), 2.5, 1e-12);
}

TEST(Acord2, SetThatSeesNoKnownPointIsOrientedThroughAnAngleAtItsStation) {
  // A's set holds Q and P only; an angle at A between B and Q (either way
  // round, in a set of its own) gives Q's bearing, so the set's orientation,
  // and with the distance A-P a polar point P. Q lies on a ray from A and
  // nothing more: it stays without coordinates, with a reason, and is not
  // put anywhere on the ray.
  struct Case {
    bool known_back_sight;
  };
  for (const Case c : {Case{true}, Case{false}}) {
    SCOPED_TRACE(c.known_back_sight);
    ApproxNetwork a;
    a.known_xy("A", 0, 0);
    a.known_xy("B", 100, 0);
    a.missing("P", -30, 40);
    a.missing("Q", 60, 80);
    const double to_q = std::atan2(80.0, 60.0);  // B lies at bearing 0 from A
    // Measured twice: a redundancy that checks nothing of where Q lies on
    // its ray.
    for (int twice = 0; twice < 2; ++twice)
      stand_point(a.net, "A")
          .add<Angle>(10, "A", c.known_back_sight ? "B" : "Q", c.known_back_sight ? "Q" : "B",
                      c.known_back_sight ? to_q : 2 * PI - to_q)
          .done();
    stand_point(a.net, "A").add<Distance>(1, "A", "P", 50.0).done();
    stand_point(a.net, "A")
        .add<Direction>(10, "A", "Q", a.reading("A", "Q", 1.1))
        .add<Direction>(10, "A", "P", a.reading("A", "P", 1.1))
        .done();
    Acord2 driver(a.net.points, a.net.observations);
    driver.execute();
    ASSERT_TRUE(a.net.points["P"].test_xy());
    EXPECT_NEAR(a.net.points["P"].x(), -30, 1e-9);
    EXPECT_NEAR(a.net.points["P"].y(), 40, 1e-9);
    EXPECT_FALSE(a.net.points["Q"].test_xy());
    const std::vector<std::string> refused = driver.refused_regions();
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_NE(refused[0].find("left without coordinates: Q"), std::string::npos) << refused[0];
  }
}

TEST(AcordPolar, ToleranceWidensFromTheThirdRunAndStopsNearTwoTenths) {
  ApproxNetwork a;
  a.known_xy("A", 0, 0);
  a.missing("P", 1, 1);  // nothing observes it: it stays missing
  stand_point(a.net, "A").add<Distance>(1, "A", "A2", 5.0).done();
  Acord2 driver(a.net.points, a.net.observations);
  AcordPolar polar(&driver);
  // After each run: 0.1, 0.1, then +0.02 while below 0.2; the fifth raise
  // lands just below 0.2 in floating point, so a sixth follows.
  const double expected[] = {0.1, 0.1, 0.12, 0.14, 0.16, 0.18, 0.2, 0.22, 0.22, 0.22};
  for (int run = 0; run < 10; ++run) {
    polar.execute();
    EXPECT_NEAR(driver.tolerance(), expected[run], 1e-9) << "run " << run + 1;
    EXPECT_EQ(driver.slope_observations(), run >= 2) << "run " << run + 1;
  }
}

// Azimuths near north: 0.001 and 6.282 rad agree on north (about -0.0000926
// on the circle), not on south as their plain mean 3.1415 would say.
TEST(AcordAzimuth, AzimuthsAcrossNorthAreMedianOnTheCircle) {
  struct Case {
    double az1, az2, expected;
    bool observed_back;  // observed from the missing point to the known one
  } cases[] = {
      {1.0, 1.2, 1.1, false},
      {0.001, 6.282, (0.001 + 6.282 - 2 * PI) / 2, false},
      {1.0 + PI, 1.2 + PI, 1.1, true},
  };
  for (const Case& c : cases) {
    ApproxNetwork a;
    a.known_xy("A", 0, 0);
    a.missing("B", 0, 0);
    const char* from = c.observed_back ? "B" : "A";
    const char* to = c.observed_back ? "A" : "B";
    stand_point(a.net, from)
        .add<Azimuth>(10, from, to, c.az1)
        .add<Azimuth>(10, from, to, c.az2)
        .add<Distance>(1, from, to, 100.0)
        .done();
    Acord2 driver(a.net.points, a.net.observations);
    AcordAzimuth azimuth(&driver);
    azimuth.execute();
    const double g = c.expected + a.net.points.xNorthAngle();
    ASSERT_TRUE(a.net.points["B"].test_xy());
    EXPECT_NEAR(a.net.points["B"].x(), 100 * std::cos(g), 1e-9);
    EXPECT_NEAR(a.net.points["B"].y(), 100 * std::sin(g), 1e-9);
    EXPECT_TRUE(azimuth.completed());
  }
}

// Two known points and four missing ones, each reached by a direction and a
// distance from a station that is known or found before it. The driver finds
// them all, and the envelope solver then adjusts them onto the truth.
TEST(Acord2, PolarNetworkIsCompletedAndAdjustsToTheTruth) {
  set_kelo_language(en);
  ApproxNetwork a;
  a.known_xy("A", 0, 0);
  a.known_xy("B", 100, 0);
  a.missing("P1", 10, 90);
  a.missing("P2", 110, 95);
  a.missing("P3", 20, 180);
  a.missing("P4", 95, 200);
  struct Leg {
    const char* station;
    const char* back;
    const char* to;
    double zero;
  } legs[] = {
      {"A", "B", "P1", 0.3}, {"B", "A", "P2", 1.9}, {"P1", "A", "P3", 4.0}, {"P2", "B", "P4", 5.5}};
  for (const Leg& l : legs) {
    auto sp = stand_point(a.net, l.station);
    sp.add<Direction>(10, l.station, l.back, a.reading(l.station, l.back, l.zero))
        .add<Direction>(10, l.station, l.to, a.reading(l.station, l.to, l.zero))
        .add<Distance>(2, l.station, l.to, a.length(l.station, l.to));
    // Redundancy for the adjustment: distances across the figure.
    if (std::string(l.station) == "A") sp.add<Distance>(2, "A", "P2", a.length("A", "P2"));
    if (std::string(l.station) == "B") sp.add<Distance>(2, "B", "P1", a.length("B", "P1"));
    if (std::string(l.station) == "P1") sp.add<Distance>(2, "P1", "P4", a.length("P1", "P4"));
    sp.done();
  }
  a.net.set_algorithm("envelope");

  Acord2 driver(a.net.points, a.net.observations);
  const auto found = driver.execute();
  EXPECT_EQ(found.first, 4u);
  EXPECT_EQ(found.second, 0u);
  EXPECT_LT(a.worst_xy(), 1e-6);
  for (StandPoint* sp : driver.stand_points()) EXPECT_TRUE(sp->test_orientation()) << sp->station;

  a.net.solve();
  for (int i = 0; i < 3; ++i) {
    a.net.refine_approx();
    a.net.solve();
  }
  EXPECT_LT(a.worst_xy(), 1e-6);
}

}  // namespace

namespace {

// The example plane network: stations, their directions and distances.
struct Sight {
  const char* station;
  std::vector<const char*> directions;
  std::vector<const char*> distances;
};

// Observations with small errors of a fixed pattern (a few mm and cc), so
// that the adjustment has residuals and one solution to converge to.
void plane_example(ApproxNetwork& a, const std::vector<const char*>& known, bool give_all) {
  const struct {
    const char* id;
    double x, y;
  } points[] = {{"A", 1000, 1000},  {"B", 1000, 2200},  {"C", 2100, 1500},
                {"P1", 1450, 600},  {"P2", 1550, 1350}, {"T1", 1350, 2550},
                {"T2", 1800, 2700}, {"T3", 2250, 2400}, {"Q", 1800, 1900}};
  for (const auto& p : points) {
    const bool is_known = std::find_if(known.begin(), known.end(), [&](const char* k) {
                            return std::string(k) == p.id;
                          }) != known.end();
    if (is_known) {
      a.known_xy(p.id, p.x, p.y);
    } else {
      a.missing(p.id, p.x, p.y);
      // Approximate values a few decimetres off, as a user might give them.
      if (give_all) a.net.points[p.id].set_xy(p.x + 0.3, p.y - 0.2);
    }
  }
  const Sight sights[] = {{"A", {"B", "C", "P1", "P2"}, {"P1"}},
                          {"B", {"A", "P2", "T1"}, {}},
                          {"C", {"A", "P2", "T3", "Q"}, {"Q"}},
                          {"P1", {"A", "C"}, {"C"}},
                          {"T1", {"B", "T2"}, {"B", "T2"}},
                          {"T2", {"T1", "T3"}, {"T3"}},
                          {"T3", {"T2", "C"}, {"C"}},
                          {"Q", {"C", "B"}, {"B"}}};
  int k = 0;
  for (const Sight& s : sights) {
    const double zero = 0.37 * ++k;
    auto sp = stand_point(a.net, s.station);
    for (const char* to : s.directions)
      sp.add<Direction>(10, s.station, to,
                        a.reading(s.station, to, zero) + 3e-6 * ((k * 7) % 5 - 2));
    for (const char* to : s.distances)
      sp.add<Distance>(2, s.station, to, a.length(s.station, to) + 0.001 * ((k * 3) % 5 - 2));
    sp.done();
  }
  a.net.set_algorithm("envelope");
}

void adjust(LocalNetwork& net) {
  net.solve();
  for (int i = 0; i < 6; ++i) {
    net.refine_approx();
    net.solve();
  }
}

// A new user's network gives only two or three known points; once the
// driver has completed it, it adjusts to the same coordinates as the same
// network given with every approximate coordinate and orientation.
TEST(Acord2, NetworkWithFewKnownPointsAdjustsAsWithAllApproximateValues) {
  set_kelo_language(en);
  const std::vector<std::vector<const char*>> known_sets = {
      {"A", "B", "C"}, {"A", "B"}, {"B", "C"}};
  for (const auto& known : known_sets) {
    SCOPED_TRACE(known.size());
    ApproxNetwork bare;
    ApproxNetwork full;
    plane_example(bare, known, false);
    plane_example(full, known, true);
    const auto found = Acord2(bare.net.points, bare.net.observations).execute();
    EXPECT_EQ(found.first, 9 - known.size());
    EXPECT_LT(bare.worst_xy(), 0.1) << "approximate values near the truth";
    Acord2(full.net.points, full.net.observations).execute();  // orientations only
    adjust(bare.net);
    adjust(full.net);
    for (const auto& [id, t] : bare.truth) {
      EXPECT_NEAR(bare.net.points[id].x(), full.net.points[id].x(), 1e-6) << id;
      EXPECT_NEAR(bare.net.points[id].y(), full.net.points[id].y(), 1e-6) << id;
    }
  }
}

}  // namespace
