#include "local/approx/reduce_to_ellipsoid.h"

#include <gtest/gtest.h>

#include <cmath>

#include "../network_builder.h"

namespace {

using namespace kelo_test;

Ellipsoid grs80() {
  Ellipsoid e;
  e.set_af1(6378137, 298.257222101);
  return e;
}

TEST(ReduceToEllipsoid, RadiusIsTheMeanRadiusOfCurvature) {
  const Ellipsoid e = grs80();
  struct Case {
    double latitude;
    double radius;
  };
  const Case cases[] = {
      {0, e.b()},                       // at the equator sqrt(M N) = b
      {PI / 2, e.a() * e.a() / e.b()},  // at the pole M = N = a^2 / b
      {0.87, std::sqrt(e.M(0.87) * e.N(0.87))},
  };
  for (const Case& c : cases) {
    const ReduceToEllipsoid::EllipsoidFunction f(e, c.latitude);
    EXPECT_NEAR(f.radius(), c.radius, 1e-6) << c.latitude;
  }
}

// Four fixed corners of a square of 1000 m at height 100 (the central point
// is its centre (500, 500, 100)) and a point F without coordinates.
// Directions come first in the data, so the zenith angles they read are
// the observed ones.
struct Square {
  LocalNetwork net;
  StandPoint* directions = nullptr;
  StandPoint* zenith_angles = nullptr;

  Square() {
    point_xy(net, "A", 0, 0, State::fixed);
    point_xy(net, "B", 1000, 0, State::fixed);
    point_xy(net, "D", 0, 1000, State::fixed);
    point_xy(net, "E", 1000, 1000, State::fixed);
    for (const char* id : {"A", "B", "D", "E"}) point_z(net, id, 100, State::fixed);
    directions = &stand_point(net, "A")
                      .add<Direction>(10, "A", "B", 0.0)
                      .add<Direction>(10, "A", "E", PI / 4)
                      .add<Direction>(10, "A", "D", PI / 2)  // no zenith angle: horizontal
                      .add<Direction>(10, "A", "F", 1.0)     // F has no coordinates
                      .add<Direction>(10, "B", "A", PI)      // reads A->B reversed
                      .done();
    zenith_angles = &stand_point(net, "A")
                         .add<Z_Angle>(10, "A", "B", 1.55)
                         .add<Z_Angle>(10, "A", "E", 1.6)
                         .done();
  }
};

TEST(ReduceToEllipsoid, DirectionsAndZenithAnglesAgainstTheSphere) {
  Square s;
  const double latitude = 0.87;
  ReduceToEllipsoid reduction(s.net.points, s.net.observations, grs80(), latitude);
  reduction.execute();
  const double R = std::sqrt(grs80().M(latitude) * grs80().N(latitude));

  // Every corner lies 500 sqrt 2 from the centre at the centre's height, so
  // the deflection of its vertical is the central angle atan(c / (R + z)).
  const double c = 500 * std::sqrt(2.0);
  const double a = std::atan(c / (R + 100));

  auto value = [](StandPoint* sp, std::size_t i) { return sp->observation_list[i]->value(); };
  // A->B: bearing 0, centre at pi/4: (-a / tan 1.55) sin(-pi/4).
  EXPECT_NEAR(value(s.directions, 0), 0 + (-a / std::tan(1.55)) * std::sin(-PI / 4), 1e-12);
  // A->E runs towards the centre: no correction.
  EXPECT_NEAR(value(s.directions, 1), PI / 4, 1e-15);
  // A->D: horizontal line (no zenith angle), tan(pi/2) is huge: ~no correction.
  EXPECT_NEAR(value(s.directions, 2), PI / 2, 1e-15);
  // A->F: unchanged.
  EXPECT_EQ(value(s.directions, 3), 1.0);
  // B->A reads the zenith angle A->B as pi - 1.55; bearing pi, centre at
  // 3 pi / 4: (-a / tan(pi - 1.55)) sin(pi / 4).
  EXPECT_NEAR(value(s.directions, 4), PI + (-a / std::tan(PI - 1.55)) * std::sin(PI / 4), 1e-12);

  // Zenith angles: a cos(b - b0).
  EXPECT_NEAR(value(s.zenith_angles, 0), 1.55 + a * std::cos(-PI / 4), 1e-12);
  EXPECT_NEAR(value(s.zenith_angles, 1), 1.6 + a, 1e-12);  // towards the centre: all of it

  EXPECT_EQ(reduction.values_before_reduction().size(), 6u);  // all but A->F
  EXPECT_EQ(reduction.values_before_reduction().at(s.zenith_angles->observation_list[0].get()),
            1.55);
}

TEST(ReduceToEllipsoid, CentralAngleOfAPointAtAnotherHeight) {
  // tan a (R + zC) = c - (zP - zC) tan a has the closed form
  // a = atan(c / (R + zP)), which the iteration reaches.
  ReduceToEllipsoid::EllipsoidFunction f(grs80(), 0.87);
  f.setCentralPoint(LocalPoint(0, 0, 100));
  const LocalPoint p(3000, 4000, 900);
  EXPECT_NEAR(f.central_angle12(p), std::atan(5000 / (f.radius() + 900)), 1e-12);
  // Without a height the point is taken at the centre's height.
  EXPECT_NEAR(f.central_angle12(LocalPoint(3000, 4000)), std::atan(5000 / (f.radius() + 100)),
              1e-15);
}

TEST(ReduceToEllipsoid, VerticalLineOfSightLeavesTheDirectionUnreduced) {
  // A zenith angle of pi looks straight down: tan z is 0 to working
  // precision and the direction's correction would have no bound.
  Square s;
  stand_point(s.net, "A").add<Z_Angle>(10, "A", "D", PI).done();
  ReduceToEllipsoid reduction(s.net.points, s.net.observations, grs80(), 0.87);
  Direction* to_d = static_cast<Direction*>(s.directions->observation_list[2].get());
  reduction.execute();
  EXPECT_EQ(to_d->value(), PI / 2);
  EXPECT_EQ(reduction.values_before_reduction().count(to_d), 0u);
  EXPECT_TRUE(std::isfinite(s.directions->observation_list[0]->value()));
}

}  // namespace
