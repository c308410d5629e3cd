#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "../approx_network.h"
#include "local/approx/acord2.h"
#include "local/approx/driver/acord_intersection.h"
#include "local/approx/geometry/approx_texts.h"
#include "local/approx/intersection/approximate_coordinates.h"
#include "local/approx/geometry/coordinate_geometry_2d.h"
#include "local/approx/geometry/g2d_exc.h"

using namespace kelo_test;

namespace {

// A(0,0) and B(100,0) known; P(0,100) and Q(100,100) missing. P sights A and
// Q, Q sights P and B, distances A-P, P-Q and Q-B of 100 m. No missing point
// can be intersected from known points alone: the square is computed in a
// local system and carried onto A and B.
void square(ApproxNetwork& a) {
  a.known_xy("A", 0, 0);
  a.known_xy("B", 100, 0);
  a.missing("P", 0, 100);
  a.missing("Q", 100, 100);
  stand_point(a.net, "P")
      .add<Direction>(10, "P", "A", a.reading("P", "A", 0.8))
      .add<Direction>(10, "P", "Q", a.reading("P", "Q", 0.8))
      .add<Distance>(2, "P", "Q", 100.0)
      .done();
  stand_point(a.net, "Q")
      .add<Direction>(10, "Q", "P", a.reading("Q", "P", 4.4))
      .add<Direction>(10, "Q", "B", a.reading("Q", "B", 4.4))
      .add<Distance>(2, "Q", "B", 100.0)
      .done();
  stand_point(a.net, "A").add<Distance>(2, "A", "P", 100.0).done();
}

TEST(ApproximateCoordinates, InsertionCarriesALocalFigureOntoTheNetwork) {
  set_kelo_language(en);
  ApproxNetwork a;
  square(a);
  ApproximateCoordinates search(a.net.points, a.net.observations);
  EXPECT_DOUBLE_EQ(ApproximateCoordinates::small_angle_limit(), 0.15);
  EXPECT_TRUE(search.calculation());
  EXPECT_TRUE(search.all_is_solved());
  EXPECT_LT(a.worst_xy(), 1e-6);
  EXPECT_EQ(search.solved().size(), 2u);
  // The network's own stand points keep no orientation found in the local
  // system of the insertion.
  for (const auto& c : a.net.observations.clusters) {
    if (auto* sp = dynamic_cast<StandPoint*>(c.get())) {
      EXPECT_FALSE(sp->test_orientation());
    }
  }
}

TEST(ApproximateCoordinates, InsertionThroughTheDriver) {
  set_kelo_language(en);
  ApproxNetwork a;
  square(a);
  Acord2 driver(a.net.points, a.net.observations);
  EXPECT_EQ(driver.execute().first, 2u);
  EXPECT_LT(a.worst_xy(), 1e-6);
  // Solved in the first pass: the limit stays as building the step set it.
  EXPECT_DOUBLE_EQ(ApproximateCoordinates::small_angle_limit(), 0.15);
  for (StandPoint* sp : driver.stand_points()) {
    if (sp->station != PointID("A")) {
      EXPECT_TRUE(sp->test_orientation()) << sp->station;
    }
  }
}

TEST(ApproximateCoordinates, ResultsBeforeACalculationAreRefused) {
  set_kelo_language(en);
  ApproxNetwork a;
  square(a);
  ApproximateCoordinates search(a.net.points, a.net.observations);
  const std::string prefix = std::string(T_IE_internal_error) + " ";
  try {
    search.all_is_solved();
    ADD_FAILURE() << "no exception";
  } catch (const g2d_exc& e) {
    EXPECT_EQ(e.what(), prefix + approx_text::all_is_solved_not_done);
  }
  try {
    search.solved();
    ADD_FAILURE() << "no exception";
  } catch (const g2d_exc& e) {
    EXPECT_EQ(e.what(), prefix + approx_text::solved_not_done);
  }
}

// Three known stations see P with slope distances and zenith angles only: no
// horizontal observation reaches P, so the first pass of the intersection
// step fails and the second, with the horizontal distances derived from the
// slope ones, solves it with the lowered limit.
TEST(AcordIntersection, SlopeObservationsOnlyAreSolvedInTheSecondPass) {
  set_kelo_language(en);
  ApproxNetwork a;
  a.known("A", 0, 0, 10);
  a.known("B", 120, 10, 12);
  a.known("C", 40, 130, 8);
  a.missing("P", 70, 60, 20);
  a.missing_z("P", 20);
  const std::size_t clusters = [&] {
    for (const char* s : {"A", "B", "C"})
      stand_point(a.net, s)
          .add<S_Distance>(2, s, "P", a.slope(s, "P"))
          .add<Z_Angle>(10, s, "P", a.zenith(s, "P"))
          .done();
    return a.net.observations.clusters.size();
  }();
  Acord2 driver(a.net.points, a.net.observations);
  const auto found = driver.execute();
  EXPECT_EQ(found.first, 1u);
  EXPECT_EQ(found.second, 1u);
  EXPECT_LT(a.worst_xy(), 1e-6);
  EXPECT_NEAR(a.net.points["P"].z(), 20, 1e-6);
  EXPECT_NEAR(ApproximateCoordinates::small_angle_limit(), 0.1, 1e-15);
  EXPECT_EQ(a.net.observations.clusters.size(), clusters) << "the temporary stand point is gone";
}

}  // namespace

// The square again, but its distances are slope distances with zenith
// angles, which only the second pass of the intersection step turns into
// horizontal ones, and B is given at A's place by mistake: the insertion
// then finds no two distinct identical points and throws. The temporary
// stand point of that pass must not stay in the network.
TEST(AcordIntersection, ThrowingInsertionLeavesNoTemporaryStandPoint) {
  set_kelo_language(en);
  ApproxNetwork a;
  a.known_xy("A", 0, 0);
  a.known_xy("B", 100, 0);
  a.missing("P", 0, 100);
  a.missing("Q", 100, 100);
  auto level = [&](ClusterOf<StandPoint>& sp, const char* from, const char* to) {
    sp.add<S_Distance>(2, from, to, 100.0).add<Z_Angle>(10, from, to, PI / 2);
  };
  auto p = stand_point(a.net, "P");
  p.add<Direction>(10, "P", "A", a.reading("P", "A", 0.8))
      .add<Direction>(10, "P", "Q", a.reading("P", "Q", 0.8));
  level(p, "P", "Q");
  p.done();
  auto q = stand_point(a.net, "Q");
  q.add<Direction>(10, "Q", "P", a.reading("Q", "P", 4.4))
      .add<Direction>(10, "Q", "B", a.reading("Q", "B", 4.4));
  level(q, "Q", "B");
  q.done();
  auto s = stand_point(a.net, "A");
  level(s, "A", "P");
  s.done();
  a.net.points["B"].set_xy(0, 0);  // the typing error

  const std::size_t clusters = a.net.observations.clusters.size();
  Acord2 driver(a.net.points, a.net.observations);
  EXPECT_THROW(driver.execute(), g2d_exc);
  EXPECT_EQ(a.net.observations.clusters.size(), clusters);
  for (const auto& c : a.net.observations.clusters)
    for (const auto& obs : c->observation_list) EXPECT_EQ(obs->ptr_cluster(), c.get());
}
