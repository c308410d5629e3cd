#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "ground_frames.h"
#include "local/test_linearization.h"
#include "network_builder.h"

using namespace kelo_test;

TEST(LocalNetworkPlane, RefinementReachesTheTruePosition) {
  set_kelo_language(en);
  for (const char* solver : {"envelope", "gso", "svd", "cholesky"}) {
    SCOPED_TRACE(solver);
    LocalNetwork net;
    plane(net, solver);
    EXPECT_EQ(net.sum_unknowns(), 3);  // orientation of A, x and y of P
    EXPECT_EQ(net.unknown_type(1), 'R');
    EXPECT_EQ(net.unknown_type(2), 'X');
    EXPECT_EQ(net.unknown_type(3), 'Y');
    EXPECT_EQ(net.unknown_pointid(1), PointID("A"));
    EXPECT_NE(net.unknown_standpoint(1), nullptr);
    EXPECT_EQ(net.unknown_standpoint(2), nullptr);
    // The first solve moves P by about 3 cm, and the linearised model misses
    // the exact one by about (3 cm)^2 / (2 * 50 m), some micrometres.
    net.solve();
    EXPECT_TRUE(TestLinearization(&net, 0.15, 0.0005));
    for (int iteration = 0; iteration < 5; ++iteration) {
      net.refine_approx();
      net.solve();
    }
    EXPECT_NEAR(net.points["P"].x(), 60, 1e-6);
    EXPECT_NEAR(net.points["P"].y(), 30, 1e-6);
    EXPECT_EQ(net.points["P"].x_0(), 60.03) << "approximate values stay";
    for (int i = 1; i <= net.sum_observations(); ++i) EXPECT_NEAR(net.residuals()(i), 0, 1e-5);
    EXPECT_FALSE(TestLinearization(&net, 0.15, 0.0005));
  }
}

TEST(LocalNetworkPlane, AdjustLinearizedRefinesUntilTheLimit) {
  set_kelo_language(en);
  // P starts 3 cm from its true place (60, 30), some 50 to 90 m from the
  // stations: the first linearisation misses by about (30 mm)^2 / (2 * 67 m),
  // some 0.007 mm, above the limit; one refinement leaves nanometres.
  struct Case {
    int max_iterations;
    bool converges;
  };
  for (const Case c : {Case{5, true}, Case{0, false}}) {
    SCOPED_TRACE(c.max_iterations);
    LocalNetwork net;
    plane(net, "envelope");
    net.set_max_linearization_iterations(c.max_iterations);
    const Linearization done = adjust_linearized(net);
    // The error returned is that of the last adjustment, tested after the
    // last refinement.
    const double left_mm = largest_linearization_error(&net);
    if (c.converges) {
      EXPECT_GE(done.refinements, 1);
      EXPECT_LE(done.refinements, c.max_iterations);
      EXPECT_EQ(done.error_mm, 0);
      EXPECT_LT(left_mm, linearization_limit_mm);
      // Moved from 3 cm off to the true place.
      EXPECT_NEAR(net.points["P"].x(), 60, 1e-4);
      EXPECT_NEAR(net.points["P"].y(), 30, 1e-4);
    } else {
      EXPECT_EQ(done.refinements, 0);
      EXPECT_EQ(done.error_mm, left_mm);
      EXPECT_GT(done.error_mm, linearization_limit_mm);
      EXPECT_LT(done.error_mm, 0.05);
    }
  }
}

TEST(LocalNetworkPlane, LinearisationTestOfOneDirection) {
  set_kelo_language(en);
  LocalNetwork net;
  plane(net, "envelope");
  net.solve();
  const Vec<>& r = net.residuals();
  const Vec<>& x = net.solve();
  TestLinearizationVisitor test(&net, r, x);
  // Row 3 is the direction A -> P. With the adjusted P from the corrections
  // and the adjusted orientation, the difference is recomputed here.
  Observation* obs = net.ptr_obs(3);
  test.setObservationIndex(3);
  obs->accept(&test);
  const double px = 60.03 + x(2) / 1000, py = 30 + x(3) / 1000;
  const double s = std::atan2(py, px), d = std::hypot(px, py);
  const double e = std::atan2(30.0, 60.0) + r(3) * PI / 2e6 + x(1) * PI / 2e6 - s;
  EXPECT_NEAR(test.getMer(), e * 2e6 / PI, 1e-9);
  EXPECT_NEAR(test.getPol(), e * d * 1000, 1e-9);
}

// An azimuth is tested as a direction is, against the azimuth of the
// adjusted coordinates, here worked on the ground in each of the 16 frames:
// A, B, C fixed, P given 110 m off its true place (1250, 2600) east and
// north, exact azimuths to it. One adjustment leaves metres to the loop.
TEST(LocalNetworkPlane, LinearisationTestOfAzimuthsInEveryFrame) {
  using namespace ground_frames;
  set_kelo_language(en);
  const Ground P{1250, 2600};
  const std::pair<const char*, Ground> stations[] = {
      {"A", {1000, 2000}}, {"B", {1600, 2100}}, {"C", {1400, 1500}}};
  for (const Frame& frame : all_frames()) {
    SCOPED_TRACE(frame.name());
    LocalNetwork net;
    net.points.axes_orientation = LocalCoordinateSystem(frame.axes);
    if (!frame.left_handed) net.points.angle_handedness.setAngularObservations_Righthanded();
    for (const auto& [id, ground] : stations) {
      const Plane p = to_plane(frame, ground);
      point_xy(net, id, p.x, p.y, State::fixed);
      stand_point(net, id).add<Azimuth>(20, id, "P", azimuth_rad(frame, ground, P)).done();
    }
    const Plane given = to_plane(frame, {1300, 2700});
    point_xy(net, "P", given.x, given.y, State::free);
    net.set_algorithm("envelope");

    const Vec<>& r = net.residuals();
    const Vec<>& x = net.solve();
    // P adjusted once, back in the frame of the input and on the ground.
    const LocalPoint& held = net.points["P"];
    const Ground adjusted =
        to_ground(frame, {held.x() + x(held.index_x()) / 1000,
                          net.y_sign() * (held.y() + x(held.index_y()) / 1000)});
    TestLinearizationVisitor test(&net, r, x);
    double largest_mm = 0;
    for (int i = 1; i <= 3; ++i) {
      Observation* obs = net.ptr_obs(i);
      const Ground from = stations[i - 1].second;
      test.setObservationIndex(i);
      obs->accept(&test);
      const double e = std::remainder(
          obs->value() + r(i) * PI / 2e6 - azimuth_rad(frame, from, adjusted), 2 * PI);
      EXPECT_NEAR(test.getMer(), e * 2e6 / PI, 1e-6) << i;
      EXPECT_NEAR(test.getPol(), e * distance_m(from, adjusted) * 1000, 1e-6) << i;
      largest_mm = std::max(largest_mm, std::abs(test.getPol()));
    }
    EXPECT_GT(largest_mm, 1) << "the first adjustment is metres off";
    EXPECT_EQ(largest_linearization_error(&net), largest_mm);

    const Linearization done = adjust_linearized(net);
    EXPECT_EQ(done.error_mm, 0);
    const Plane truth = to_plane(frame, P);
    EXPECT_NEAR(net.points["P"].x(), truth.x, 1e-4);
    EXPECT_NEAR(net.y_sign() * net.points["P"].y(), truth.y, 1e-4);
  }
}

namespace {

// One network in two frames. The consistent twin: axes ne with clockwise
// angles (both left-handed). The mirrored one: axes en (right-handed) with
// the same clockwise angles, every y and observed y negated, and so the
// covariance of each observed y with the other rows of its cluster negated
// too.
void handedness_network(LocalNetwork& net, bool mirrored, const std::string& solver) {
  const double s = mirrored ? -1 : 1;
  if (mirrored) net.points.axes_orientation = LocalCoordinateSystem(LocalCoordinateSystem::EN);
  point_xy(net, "A", 0, 0, State::fixed);
  point_xy(net, "B", 0, s * 100, State::fixed);
  point_xy(net, "C", 100, 0, State::fixed);
  point_xy(net, "P", 50.02, s * 49.99, State::free);
  point_xy(net, "Q", 80.01, s * 79.98, State::free);
  stand_point(net, "A")
      .add<Direction>(10, "A", "B", PI / 2)
      .add<Direction>(10, "A", "C", 0.0)
      .add<Direction>(10, "A", "P", PI / 4 + 0.00002)
      .add<Direction>(10, "A", "Q", PI / 4 - 0.00001)
      .done()
      .set_orientation(0);
  stand_point(net, "B")
      .add<Distance>(2, "B", "P", 70.712)
      .add<Distance>(2, "B", "Q", 82.462)
      .done();
  stand_point(net, "C").add<Angle>(10, "C", "A", "P", 3 * PI / 2 + 0.00003).done();
  // Observed coordinates with a band covariance: correlation 0.5 between
  // neighbouring rows.
  auto& coordinates = ClusterOf<Coordinates>(net)
                          .add<X>(5, "P", 50.004)
                          .add<Y>(5, "P", s * 49.997)
                          .add<X>(5, "Q", 80.003)
                          .add<Y>(5, "Q", s * 80.006)
                          .done(2, 0.5);
  if (mirrored) {
    const double sign[] = {1, -1, 1, -1};
    CovMat<>& C = coordinates.covariance_matrix;
    for (int i = 1; i <= 4; ++i)
      for (int j = i + 1; j <= std::min(4, i + 2); ++j) C(i, j) *= sign[i - 1] * sign[j - 1];
  }
  ClusterOf<Vectors>(net).add<Xdiff>(3, "P", "Q", 30.0).add<Ydiff>(3, "P", "Q", s * 30.002).done();
  net.set_algorithm(solver);
}

}  // namespace

// After remove_inconsistency the mirrored network holds internally what the
// twin holds: the same adjustment, and y of the results with the other sign;
// also where the host takes its y back after the adjustment.
TEST(LocalNetworkPlane, MirroredNetworkAdjustsLikeItsConsistentTwin) {
  set_kelo_language(en);
  for (const char* solver : {"envelope", "gso", "svd", "cholesky"}) {
    SCOPED_TRACE(solver);
    LocalNetwork twin, mirrored;
    handedness_network(twin, false, solver);
    handedness_network(mirrored, true, solver);
    ASSERT_TRUE(twin.consistent());
    ASSERT_FALSE(mirrored.consistent());
    EXPECT_EQ(mirrored.y_sign(), 1.0) << "the table holds the document's y as read";
    mirrored.remove_inconsistency();
    mirrored.remove_inconsistency();  // a second call changes nothing
    EXPECT_EQ(mirrored.points["B"].y(), 100);
    EXPECT_EQ(mirrored.y_sign(), -1.0);

    EXPECT_NEAR(mirrored.m_0(), twin.m_0(), 1e-9);
    ASSERT_EQ(mirrored.sum_unknowns(), twin.sum_unknowns());
    for (int i = 1; i <= twin.sum_unknowns(); ++i) {
      EXPECT_NEAR(mirrored.solve()(i), twin.solve()(i), 1e-8) << i;
      EXPECT_NEAR(mirrored.unknown_stdev(i), twin.unknown_stdev(i), 1e-8) << i;
    }
    for (int i = 1; i <= twin.sum_observations(); ++i)
      EXPECT_NEAR(mirrored.residuals()(i), twin.residuals()(i), 1e-8) << i;

    mirrored.return_inconsistency();
    EXPECT_EQ(mirrored.y_sign(), 1.0);
    EXPECT_EQ(mirrored.points["B"].y(), -100);
    EXPECT_EQ(mirrored.points["P"].y(), -49.99);
    const CovMat<>& C = mirrored.observations.clusters[3]->covariance_matrix;
    EXPECT_EQ(C(1, 2), 0.5 * 25 * -1) << "covariances are back as given";

    // Results read after the host took its y back answer for the frame that
    // the table holds when they return (y_sign() tells which): the twin's,
    // which the mirrored network holds inside.
    const int ix = twin.points["P"].index_x(), iy = twin.points["P"].index_y();
    ASSERT_EQ(mirrored.points["P"].index_y(), iy);
    const double q_xy = mirrored.qxx(ix, iy);
    EXPECT_EQ(mirrored.y_sign(), -1.0);
    EXPECT_NEAR(q_xy, twin.qxx(ix, iy), 1e-12);
    EXPECT_NE(q_xy, 0) << "the observations correlate x and y of P";

    mirrored.return_inconsistency();
    double a = 0, b = 0, alpha = 0, ta = 0, tb = 0, talpha = 0;
    mirrored.std_error_ellipse("P", a, b, alpha);
    twin.std_error_ellipse("P", ta, tb, talpha);
    EXPECT_EQ(mirrored.y_sign(), -1.0);
    EXPECT_NEAR(a, ta, 1e-9);
    EXPECT_NEAR(b, tb, 1e-9);
    EXPECT_NEAR(alpha, talpha, 1e-9);

    // The next linearisation moves P as the twin's moves it, in the
    // document's frame the mirror image of the twin's.
    mirrored.return_inconsistency();
    mirrored.refine_approx();
    twin.refine_approx();
    for (const char* id : {"P", "Q"}) {
      SCOPED_TRACE(id);
      EXPECT_NEAR(mirrored.points[id].x(), twin.points[id].x(), 1e-9);
      EXPECT_NEAR(mirrored.y_sign() * mirrored.points[id].y(), -twin.points[id].y(), 1e-9);
      EXPECT_GT(std::abs(twin.points[id].y() - twin.points[id].y_0()), 1e-4)
          << "moved by the linearisation";
    }
  }
}
