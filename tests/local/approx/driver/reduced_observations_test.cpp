#include "local/approx/driver/reduced_observations.h"

#include <gtest/gtest.h>

#include <cmath>

#include "../../network_builder.h"

namespace {

using namespace kelo_test;

constexpr double R = 6371000;  // mean earth radius of the reduction

Observation& heights(Observation& o, double from_dh, double to_dh) {
  o.set_from_dh(from_dh);
  o.set_to_dh(to_dh);
  return o;
}

Observation& nth(StandPoint& sp, std::size_t i) { return *sp.observation_list[i]; }

TEST(ReducedObservations, SlopeDistanceWithEqualHeightsShrinksByTheCentralAngle) {
  // Instrument and target 1.5 m above marks at heights 200 and 210: mean
  // height H = (201.5 + 211.5) / 2 = 206.5, central angle u = 100 / (R + H);
  // with no height difference between instrument and target the distance
  // only loses u * 1.5 = 150 / (R + 206.5).
  LocalNetwork net;
  point_z(net, "P", 200, State::fixed);
  point_z(net, "Q", 210, State::fixed);
  StandPoint& at_p = stand_point(net, "P")
                         .add<S_Distance>(2, "P", "Q", 100.0)
                         .add<Z_Angle>(10, "P", "Q", 1.5)
                         .done();
  StandPoint& at_q = stand_point(net, "Q").add<Z_Angle>(10, "Q", "P", PI - 1.5).done();
  heights(nth(at_p, 0), 1.5, 1.5);
  heights(nth(at_p, 1), 1.5, 1.5);
  heights(nth(at_q, 0), 1.5, 1.5);

  ReducedObservations reduction(net.points, net.observations);
  ASSERT_EQ(reduction.entries().size(), 3u);
  EXPECT_EQ(reduction.unreduced_observations(), 3);
  reduction.execute();

  const double expected = 100 - 150 / (R + 206.5);
  EXPECT_NEAR(nth(at_p, 0).value(), expected, 1e-9);
  EXPECT_EQ(reduction.entries()[0].reduction, ReducedObservations::reduced_both_z);
  EXPECT_EQ(reduction.entries()[0].orig_value(), 100.0);
  // The zenith angles: no height difference and no reciprocal angle in the
  // same set, so no correction.
  EXPECT_NEAR(nth(at_p, 1).value(), 1.5, 1e-15);
  EXPECT_EQ(reduction.unreduced_observations(), 0);

  // Every reduction starts from the value of the construction.
  reduction.execute();  // all reduced: nothing happens
  EXPECT_NEAR(nth(at_p, 0).value(), expected, 1e-9);
}

TEST(ReducedObservations, SlopeDistanceOnTheSphereMatchesTheChordBetweenTheMarks) {
  // Marks P and Q at height 0 on a sphere of radius R, 500 m apart
  // (central angle t = 500 / R); instrument 1.6 m above P, target 2.3 m
  // above Q. Worked in the vertical plane through both, with the centre of
  // the sphere at the origin and P's vertical along +y:
  //   I = (0, R + 1.6), T = (R + 2.3)(sin t, cos t),
  //   s0 = |T - I|, zenith angle at I = angle between +y and T - I.
  // The reduced distance is the chord between the marks, 2 R sin(t / 2).
  const double t = 500 / R;
  const double ix = 0, iy = R + 1.6;
  const double tx = (R + 2.3) * std::sin(t), ty = (R + 2.3) * std::cos(t);
  const double s0 = std::hypot(tx - ix, ty - iy);
  const double zenith = std::acos((ty - iy) / s0);

  LocalNetwork net;
  point_z(net, "P", 0, State::fixed);
  point_z(net, "Q", 0, State::fixed);
  StandPoint& at_p = stand_point(net, "P")
                         .add<S_Distance>(2, "P", "Q", s0)
                         .add<Z_Angle>(10, "P", "Q", zenith)
                         .done();
  heights(nth(at_p, 0), 1.6, 2.3);
  heights(nth(at_p, 1), 1.6, 2.3);

  ReducedObservations reduction(net.points, net.observations);
  reduction.execute();
  EXPECT_NEAR(nth(at_p, 0).value(), 2 * R * std::sin(t / 2), 1e-6);

  // The zenith angle reduced with that slope distance gives the zenith angle
  // between the marks, worked in the same plane: from (0, R) to R (sin t,
  // cos t) it is pi/2 + t/2.
  EXPECT_NEAR(nth(at_p, 1).value(), PI / 2 + t / 2, 2e-8);
}

TEST(ReducedObservations, ReciprocalZenithAnglesInOneSetGetTheCorrectionK) {
  // Without refraction z1 + z2 = pi + u; here z2 carries 0.0002 more, so
  // k = pi/2 + u/2 - (z1 + z2) / 2 = -0.0001 goes to the zenith angle.
  LocalNetwork net;
  point_z(net, "P", 0, State::fixed);
  point_z(net, "Q", 0, State::fixed);
  const double u = 100 / (R + 1.5);
  StandPoint& sp = stand_point(net, "P")
                       .add<S_Distance>(2, "P", "Q", 100.0)
                       .add<Z_Angle>(10, "P", "Q", 1.5)
                       .add<Z_Angle>(10, "Q", "P", PI + u - 1.5 + 0.0002)
                       .done();
  for (std::size_t i = 0; i < 3; ++i) heights(nth(sp, i), 1.5, 1.5);
  ReducedObservations reduction(net.points, net.observations);
  reduction.execute();
  EXPECT_NEAR(nth(sp, 1).value(), 1.5 - 0.0001, 1e-12);
  reduction.execute();
  EXPECT_NEAR(nth(sp, 1).value(), 1.5 - 0.0001, 1e-12);
}

TEST(ReducedObservations, OneKnownHeightIsTheMarkForADistanceAndTheInstrumentForAZenithAngle) {
  // A slope distance (1000 m) and a zenith angle (0.5 rad) from P to Q in
  // one set, instrument 1.6 m above P, target 10 m above Q (dh = 8.4), and
  // the height of one end known (300 m). Worked from the reductions'
  // formulas with the height each takes:
  //   distance: u = s0 / (R + 300), the bare mark; v = 0.5 (the zenith
  //     angle of the set), no reciprocal angle so w = 0;
  //     value = sqrt(s0^2 + dh^2 - 2 s0 dh cos(v - u)) - u * 1.6;
  //   zenith angle: d = s0, u = d / (R + 300 + h), h the instrument (1.6)
  //     or target (10) height on the known mark; no reciprocal angle so
  //     k = 0; value = 0.5 + atan2(dh sin a, d - dh cos a), a = 0.5 - u.
  // Taking the same height for both would move the distance by about
  // 2e-10 m and the angle by about 3e-13 rad (10 m: 1e-9 and 2e-12).
  struct Case {
    const char* known;
    double h_known;  // instrument or target height on the known mark
  };
  const double s0 = 1000, z0 = 0.5, h_p = 1.6, h_q = 10, dh = h_q - h_p;
  for (const Case c : {Case{"P", h_p}, Case{"Q", h_q}}) {
    LocalNetwork net;
    point_z(net, c.known, 300, State::fixed);
    StandPoint& sp = stand_point(net, "P")
                         .add<S_Distance>(2, "P", "Q", s0)
                         .add<Z_Angle>(10, "P", "Q", z0)
                         .done();
    heights(nth(sp, 0), h_p, h_q);
    heights(nth(sp, 1), h_p, h_q);

    ReducedObservations reduction(net.points, net.observations);
    reduction.execute();

    const double u_mark = s0 / (R + 300);
    const double distance =
        std::sqrt(s0 * s0 + dh * dh - 2 * s0 * dh * std::cos(z0 - u_mark)) - u_mark * h_p;
    EXPECT_NEAR(nth(sp, 0).value(), distance, 1e-12) << c.known;
    const double a = z0 - s0 / (R + 300 + c.h_known);
    EXPECT_NEAR(nth(sp, 1).value(), z0 + std::atan2(dh * std::sin(a), s0 - dh * std::cos(a)), 2e-15)
        << c.known;
    EXPECT_EQ(reduction.entries()[0].reduction, ReducedObservations::reduced);
    EXPECT_EQ(reduction.entries()[1].reduction, ReducedObservations::reduced);
  }
}

TEST(ReducedObservations, WhatCannotBeReducedBecomesPassive) {
  LocalNetwork net;
  point_xy(net, "P", 0, 0, State::fixed);
  StandPoint& sp = stand_point(net, "P")
                       .add<S_Distance>(2, "P", "A", 100.0)  // no zenith angle to A
                       .add<Z_Angle>(10, "P", "B", 1.5)      // no distance, B unknown
                       .add<S_Distance>(2, "P", "C", 50.0)   // no heights: not entered
                       .done();
  heights(nth(sp, 0), 1.5, 1.5);
  heights(nth(sp, 1), 1.5, 1.5);

  ReducedObservations reduction(net.points, net.observations);
  ASSERT_EQ(reduction.entries().size(), 2u);
  reduction.execute();
  EXPECT_TRUE(nth(sp, 0).passive());
  EXPECT_TRUE(nth(sp, 1).passive());
  EXPECT_EQ(nth(sp, 0).value(), 100.0);
  EXPECT_EQ(nth(sp, 1).value(), 1.5);
  EXPECT_TRUE(nth(sp, 2).active());
  EXPECT_EQ(reduction.unreduced_observations(), 2);

  reduction.execute();  // the passive entries leave the list
  EXPECT_EQ(reduction.entries().size(), 0u);
  EXPECT_EQ(reduction.unreduced_observations(), 0);
}

}  // namespace
