// A point with two positions that its own observations fit alike, decided
// by the points beyond it that the step cannot place point by point: held
// at each position, what follows fits at one only.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "../document_network.h"
#include "../plane_angles.h"
#include "local/approx/acord2.h"
#include "local/approx/geometry/coordinate_geometry_2d.h"
#include "local/kelo_language.h"

using namespace kelo_test;

namespace {

// The two crossings of the circles about a and b.
std::vector<Xy> crossings(const Xy& a, double ra, const Xy& b, double rb) {
  const double dx = b.x - a.x, dy = b.y - a.y, d = std::hypot(dx, dy);
  const double along = (ra * ra - rb * rb + d * d) / (2 * d);
  const double across = std::sqrt(ra * ra - along * along);
  const Xy m{a.x + along * dx / d, a.y + along * dy / d};
  return {{m.x - across * dy / d, m.y + across * dx / d},
          {m.x + across * dy / d, m.y - across * dx / d}};
}

const Xy k0{105.248104018, 798.528536926}, k1{392.499765769, 397.458473913};
constexpr double k0_u0_m = 519.863401440, k1_u0_m = 356.270047070, k1_u1_m = 198.286220546;
// At U1, the direction set sights U0 and U2 and the angle turns from U2 to
// K0: together they give the angle from U0 to K0, though U2 lies anywhere
// on its ray.
constexpr double u1_dir_u0 = 283.905428865729, u1_dir_u2 = 79.882695374702;
constexpr double u1_u2_k0 = 80.916918193419;

std::string document(bool with_k1_u1) {
  std::string text =
      "<?xml version=\"1.0\"?>\n<kelo-local>\n<network axes-xy=\"ne\" angles=\"left-handed\">\n"
      "<parameters angular=\"400\"/>\n"
      "<points-observations distance-stdev=\"2 2 1\" direction-stdev=\"10\" angle-stdev=\"15\">\n"
      "<point id=\"K0\" x=\"105.248104018\" y=\"798.528536926\" fix=\"xy\"/>\n"
      "<point id=\"K1\" x=\"392.499765769\" y=\"397.458473913\" fix=\"xy\"/>\n"
      "<point id=\"U0\" adj=\"xy\"/>\n<point id=\"U1\" adj=\"xy\"/>\n<point id=\"U2\" "
      "adj=\"xy\"/>\n"
      "<obs from=\"U1\"><angle bs=\"U2\" fs=\"K0\" val=\"80.916918193419\"/></obs>\n"
      "<obs from=\"K0\"><distance to=\"U0\" val=\"519.863401440\"/></obs>\n"
      "<obs from=\"K1\"><distance to=\"U0\" val=\"356.270047070\"/></obs>\n"
      "<obs from=\"U1\"><direction to=\"U0\" val=\"283.905428865729\"/>\n"
      "<direction to=\"U2\" val=\"79.882695374702\"/></obs>\n";
  if (with_k1_u1) text += "<obs from=\"K1\"><distance to=\"U1\" val=\"198.286220546\"/></obs>\n";
  return text + "</points-observations>\n</network>\n</kelo-local>\n";
}

// The least misfit, in gon, of the angle from U0 to K0 at U1 over the
// circle of U1 about K1, U0 held at `u0`: a scan of the circle, a second
// way to the decision that the step takes by fits.
double least_angle_misfit(const Xy& u0) {
  const double wanted = std::fmod(u1_dir_u2 - u1_dir_u0 + u1_u2_k0 + 800, 400);
  double least = INFINITY;
  constexpr int steps = 200000;
  for (int k = 0; k < steps; ++k) {
    const double t = 2 * pi * k / steps;
    const Xy u1{k1.x + k1_u1_m * std::cos(t), k1.y + k1_u1_m * std::sin(t)};
    least = std::min(least, std::abs(std::remainder(angle_gon(u1, u0, k0) - wanted, 400)));
  }
  return least;
}

TEST(FollowedChoice, OnlyOneCrossingLetsTheAngleAtU1Close) {
  const std::vector<Xy> u0 = crossings(k0, k0_u0_m, k1, k1_u0_m);
  // The generator made the data from U0 at (55.793548378, 281.022785187).
  EXPECT_NEAR(u0[1].x, 55.793548378, 1e-6);
  EXPECT_NEAR(u0[1].y, 281.022785187, 1e-6);
  EXPECT_LT(least_angle_misfit(u0[1]), 1e-3);
  EXPECT_GT(least_angle_misfit(u0[0]), 100);
}

TEST(FollowedChoice, DecidesWhereWhatFollowsFitsAtOnePositionOnly) {
  set_kelo_language(en);
  CoordinateGeometry2D::set_small_angle_limit(0.15);
  const Xy truth = crossings(k0, k0_u0_m, k1, k1_u0_m)[1];
  struct Case {
    const char* name;
    bool with_k1_u1;
    bool u0_placed;
    std::vector<std::string> refused;
  };
  const Case cases[] = {
      // Held at the other crossing, U1 misses its angle by 139 gon at best.
      {"the distance to U1 decides",
       true,
       true,
       {"region of 2 points refused: its observations place none of its points even in a "
        "system of their own; left without coordinates: U1, U2"}},
      // Without it U1 fits its angle at either crossing: both arrangements
      // fit what follows, and the choice stays refused.
      {"nothing beyond decides",
       false,
       false,
       {"region of 1 point refused: two positions fit: sums of squares 0.000 and 0.000; left "
        "without coordinates: U0",
        "region of 2 points refused: its observations place none of its points even in a "
        "system of their own; left without coordinates: U1, U2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LocalNetwork net;
    read_document(net, document(c.with_k1_u1));
    Acord2 acord(net.points, net.observations);
    acord.execute();
    EXPECT_EQ(acord.refused_regions(), c.refused);
    const LocalPoint& u0 = net.points.at("U0");
    ASSERT_EQ(u0.test_xy(), c.u0_placed);
    if (!c.u0_placed) continue;
    EXPECT_NEAR(u0.x(), truth.x, 1e-4);
    EXPECT_NEAR(u0.y(), truth.y, 1e-4);
  }
}

}  // namespace
