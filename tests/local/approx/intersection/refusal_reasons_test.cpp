// Networks the approximate step must refuse, and what it says of them: an
// exact network with two exact solutions is never placed at one, and a
// refusal says "two positions fit" only where both do.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "../document_network.h"
#include "../noisy_grid.h"
#include "../plane_angles.h"
#include "local/approx/acord2.h"
#include "local/approx/geometry/approx_texts.h"
#include "local/approx/geometry/coordinate_geometry_2d.h"

using namespace kelo_test;

namespace {

// Two known points and two unknown ones tied by four angles: U1 lies on the
// ray from K0 that the angle at K0 gives, U0 on the arc that sees K1 and K0
// at the sum of its two angles, and the angle at U1 closes the figure. Four
// observations for four coordinates, and the figure closes in two places:
// the arrangement the data were made from, and a second one, 1 km away,
// that fits every angle as exactly (checked below from its coordinates).
// Nothing tells them apart: the step must leave both points without
// coordinates, and say that two positions fit. The figure is scaled about
// the origin (angles stay, the known points and the distance scale): the
// same holds at 1 m and at 10 km.
struct TwinAngles {
  const char* id;
  const char* at;
  const char* bs;
  const char* fs;
  double value_gon;
};
constexpr TwinAngles twin_angles[] = {
    {"U0 K1 U1", "U0", "K1", "U1", 13.145329858806},
    {"U0 U1 K0", "U0", "U1", "K0", 6.666310654868},
    {"K0 K1 U1", "K0", "K1", "U1", 56.524615675423},
    {"U1 U0 K1", "U1", "U0", "K1", 48.413190973843},
};

std::string twin_document(double scale) {
  const auto number = [](const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return std::string(text);
  };
  std::string document =
      "<?xml version=\"1.0\"?>\n<kelo-local>\n<network axes-xy=\"ne\" angles=\"left-handed\">\n"
      "<points-observations distance-stdev=\"2 2 1\" direction-stdev=\"10\" "
      "angle-stdev=\"15\">\n";
  document += "<point id=\"K0\" x=\"" + number("%.9f", 329.782421737 * scale) + "\" y=\"" +
              number("%.9f", 769.865659251 * scale) + "\" fix=\"xy\"/>\n";
  document += "<point id=\"K1\" x=\"" + number("%.9f", 695.813240428 * scale) + "\" y=\"" +
              number("%.9f", 979.398832542 * scale) + "\" fix=\"xy\"/>\n";
  document += "<point id=\"U0\" adj=\"xy\"/>\n<point id=\"U1\" adj=\"xy\"/>\n";
  for (const TwinAngles& a : twin_angles)
    document += std::string("<obs from=\"") + a.at + "\"><angle bs=\"" + a.bs + "\" fs=\"" + a.fs +
                "\" val=\"" + number("%.12f", a.value_gon) + "\"/></obs>\n";
  document += "<obs from=\"K0\"><distance to=\"K1\" val=\"" +
              number("%.9f", 421.761438424 * scale) + "\"/></obs>\n";
  return document + "</points-observations>\n</network>\n</kelo-local>\n";
}

TEST(ExactTwins, BothArrangementsFitEveryAngle) {
  // The two arrangements (metres, at scale 1): the one the data were made
  // from, and the one a search placed the points at.
  const std::map<std::string, Xy> known{{"K0", {329.782421737, 769.865659251}},
                                        {"K1", {695.813240428, 979.398832542}}};
  const std::map<std::string, Xy> arrangements[] = {
      {{"U0", {535.128, -312.629}}, {"U1", {406.598, 1236.959}}},
      {{"U0", {1508.611, 146.668}}, {"U1", {354.642, 921.028}}},
  };
  for (const auto& arrangement : arrangements) {
    std::map<std::string, Xy> at = known;
    at.insert(arrangement.begin(), arrangement.end());
    for (const TwinAngles& a : twin_angles)
      // The coordinates are given to the millimetre, a kilometre from the
      // stations: the angles they give agree to well under a cc.
      EXPECT_NEAR(angle_gon(at.at(a.at), at.at(a.bs), at.at(a.fs)), a.value_gon, 2e-4) << a.id;
  }
}

TEST(ExactTwins, AreRefusedAtEveryScale) {
  set_kelo_language(en);
  CoordinateGeometry2D::set_small_angle_limit(0.15);
  for (const double scale : {0.003, 1.0, 25.0}) {
    SCOPED_TRACE(scale);
    LocalNetwork net;
    read_document(net, twin_document(scale));
    Acord2 acord(net.points, net.observations);
    acord.execute();
    EXPECT_EQ(acord.missing_xy(), (std::set<PointID>{"U0", "U1"}));
    EXPECT_EQ(acord.refused_regions(),
              std::vector<std::string>{
                  "region of 2 points refused: two positions fit: sums of squares 0.000 and "
                  "0.000; left without coordinates: U0, U1"});
  }
}

// U2 lies where its distance from K0 crosses the arc that sees K1 and K2
// at its angle, twice. The set at K0, oriented once U2 is placed, gives U0
// a ray that K1's distance crosses twice from the position the data were
// made from, and never from the other one (worked below). So U2 is
// decided, and only by U0; U0's choice is open, and a refusal must name
// it: "two positions fit" is untrue of U2 alone.
constexpr const char* set_oriented_twin = R"(<?xml version="1.0"?>
<kelo-local>
<network axes-xy="ne" angles="left-handed">
<points-observations distance-stdev="2 2 1" direction-stdev="10">
<point id="K0" x="23.970960147" y="20.910086224" fix="xy"/>
<point id="K1" x="69.418226099" y="52.716273867" fix="xy"/>
<point id="K2" x="21.397216629" y="31.972443763" fix="xy"/>
<point id="U0" adj="xy"/>
<point id="U2" adj="xy"/>
<obs from="U2"><direction to="K1" val="304.844962928574"/><direction to="K2" val="277.191700550857"/></obs>
<obs from="K0"><distance to="U2" val="90.940576288"/></obs>
<obs from="K0"><direction to="U2" val="88.278100075663"/><direction to="U0" val="91.640792513392"/></obs>
<obs from="K1"><distance to="U0" val="18.637366012"/></obs>
</points-observations>
</network>
</kelo-local>
)";

TEST(SetOrientedTwin, OnlyOnePositionOfU2LetsU0Fit) {
  const Xy k0{23.970960147, 20.910086224}, k1{69.418226099, 52.716273867};
  const Xy k2{21.397216629, 31.972443763};
  const double at_k0_gon = 91.640792513392 - 88.278100075663;          // from U2 to U0
  const double at_u2_gon = 277.191700550857 - 304.844962928574 + 400;  // from K1 to K2
  struct U2Case {
    Xy u2;
    bool u0_fits;
  };
  const U2Case cases[] = {{{84.936774048, 88.388660239}, true},
                          {{-38.671655060, 86.834976664}, false}};
  for (const U2Case& c : cases) {
    EXPECT_NEAR(std::hypot(c.u2.x - k0.x, c.u2.y - k0.y), 90.940576288, 1e-6);
    EXPECT_NEAR(angle_gon(c.u2, k1, k2), at_u2_gon, 1e-6);
    // K1's distance from U0's ray against the radius of K1's circle.
    const double bearing = std::atan2(c.u2.y - k0.y, c.u2.x - k0.x) + at_k0_gon * pi / 200;
    const double off_m =
        std::abs(-(k1.x - k0.x) * std::sin(bearing) + (k1.y - k0.y) * std::cos(bearing));
    EXPECT_EQ(off_m < 18.637366012, c.u0_fits) << off_m;
  }
  // From the first, U0 has two exact positions, 21.5 m apart.
  const Xy u2 = cases[0].u2;
  for (const Xy u0 : {Xy{64.353350125, 70.652227793}, Xy{50.824257169, 53.987388057}}) {
    EXPECT_NEAR(std::hypot(u0.x - k1.x, u0.y - k1.y), 18.637366012, 1e-6);
    EXPECT_NEAR(angle_gon(k0, u2, u0), at_k0_gon, 1e-6);
  }
}

// A noisy network (the distance between the known points K1 and K2 misses
// by 5 cm) whose new point P is held by a ray from K0 and the angle at P
// between K1 and K2: the ray crosses the angle's arc twice, 58 m apart
// (worked below), and both fit P's own observations exactly. The whole
// document's sums are equal too (the distance's misfit in both): refused.
constexpr const char* ray_crossing_arc_twice = R"(<?xml version="1.0"?>
<kelo-local>
<network axes-xy="ne" angles="left-handed">
<points-observations distance-stdev="2 2 1" direction-stdev="10" angle-stdev="15">
<point id="K0" x="0" y="0" fix="xy"/>
<point id="K1" x="100" y="300" fix="xy"/>
<point id="K2" x="400" y="250" fix="xy"/>
<point id="P" adj="xy"/>
<obs from="K0"><direction to="K1" val="42.016723530087"/><direction to="P" val="375.066591637800"/></obs>
<obs from="P"><angle bs="K1" fs="K2" val="324.928764785194"/></obs>
<obs from="K1"><distance to="K2" val="304.188126515"/></obs>
</points-observations>
</network>
</kelo-local>
)";

TEST(RayCrossingArcTwice, BothCrossingsFitPsObservations) {
  const Xy k0{0, 0}, k1{100, 300}, k2{400, 250};
  // The set's orientation from K1, and the bearing of P's ray.
  const double ray_rad =
      std::atan2(k1.y - k0.y, k1.x - k0.x) + (375.066591637800 - 42.016723530087) * pi / 200;
  // The two crossings: (300, 60) by the data's construction, and the other
  // found by bisection along the ray (242.866, 48.573).
  for (const Xy p : {Xy{300.0, 60.0}, Xy{242.866004963, 48.573200993}}) {
    EXPECT_NEAR(std::remainder(std::atan2(p.y - k0.y, p.x - k0.x) - ray_rad, 2 * pi), 0, 1e-9);
    EXPECT_NEAR(angle_gon(p, k1, k2), 324.928764785194, 1e-6);
  }
}

// U0 sights U1 and K2 from a set of its own, which gives the angle between
// them: an arc through U1 and K2. The set at U3, oriented by K1, gives a
// ray to U0, and the angle at U3 gives the same ray again: redundancy that
// tells nothing of where along the ray U0 lies. The ray crosses the arc
// twice, both ahead, 287 m apart at the 1 km scale (worked below from the
// coordinates, and found apart by a root search along the ray to 40
// digits): (554.841652668, 655.756332254), the one the data were made
// from, and (329.521887416, 478.706376351). The distance between U3 and
// K2, two known points, adds nothing to U0. The figure is scaled about the
// origin (angles stay): 1 m, 100 m, 1 km and 10 km across.
std::string ray_and_arc_document(double scale) {
  const auto number = [](double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.9f", value);
    return std::string(text);
  };
  const auto known = [&](const char* id, double x, double y) {
    return std::string("<point id=\"") + id + "\" x=\"" + number(x * scale) + "\" y=\"" +
           number(y * scale) + "\" fix=\"xy\"/>\n";
  };
  return "<?xml version=\"1.0\"?>\n<kelo-local>\n<network axes-xy=\"ne\" "
         "angles=\"left-handed\">\n<parameters angular=\"400\"/>\n<points-observations "
         "distance-stdev=\"2 2 1\" direction-stdev=\"10\" angle-stdev=\"15\">\n" +
         known("K1", 553.502445965, 333.132495764) + known("K2", 861.873119595, 794.221322831) +
         known("U1", 49.442432529, 69.167425913) + known("U3", 78.965367992, 281.826086397) +
         "<point id=\"U0\" adj=\"xy\"/>\n"
         "<obs from=\"U3\"><angle bs=\"U0\" fs=\"K2\" val=\"394.493956151081\"/></obs>\n"
         "<obs from=\"U0\"><direction to=\"U1\" val=\"48.502298300601\"/><direction to=\"K2\" "
         "val=\"220.749271908947\"/></obs>\n"
         "<obs from=\"K2\"><distance to=\"U3\" val=\"" +
         number(935.678056727 * scale) +
         "\"/></obs>\n"
         "<obs from=\"U3\"><direction to=\"U0\" val=\"191.645437066237\"/><direction to=\"K1\" "
         "val=\"156.102674996523\"/></obs>\n"
         "</points-observations>\n</network>\n</kelo-local>\n";
}

TEST(RayAndArc, BothCrossingsFitEveryObservation) {
  const Xy k1{553.502445965, 333.132495764}, k2{861.873119595, 794.221322831};
  const Xy u1{49.442432529, 69.167425913}, u3{78.965367992, 281.826086397};
  EXPECT_NEAR(std::hypot(k2.x - u3.x, k2.y - u3.y), 935.678056727, 1e-6);
  const double at_u3_gon = 191.645437066237 - 156.102674996523;  // from K1 to U0
  const double at_u0_gon = 220.749271908947 - 48.502298300601;   // from U1 to K2
  for (const Xy u0 : {Xy{554.841652668, 655.756332254}, Xy{329.521887416, 478.706376351}}) {
    // To the nanometre at a few hundred metres: well under 0.001 cc.
    EXPECT_NEAR(angle_gon(u3, k1, u0), at_u3_gon, 1e-7);
    EXPECT_NEAR(angle_gon(u3, u0, k2), 394.493956151081, 1e-7);
    EXPECT_NEAR(angle_gon(u0, u1, k2), at_u0_gon, 1e-7);
  }
}

TEST(RayAndArc, IsRefusedAtEveryScale) {
  set_kelo_language(en);
  CoordinateGeometry2D::set_small_angle_limit(0.15);
  for (const double scale : {0.001, 0.1, 1.0, 10.0}) {
    SCOPED_TRACE(scale);
    LocalNetwork net;
    read_document(net, ray_and_arc_document(scale));
    Acord2 acord(net.points, net.observations);
    acord.execute();
    EXPECT_EQ(acord.missing_xy(), std::set<PointID>{"U0"});
    EXPECT_EQ(acord.refused_regions(),
              std::vector<std::string>{"region of 1 point refused: two positions fit: sums of "
                                       "squares 0.000 and 0.000; left without coordinates: U0"});
  }
}

// U2 lies where its distance from K0 crosses the arc that sees K1 and K2 at
// its angle, twice; U3 where the distances from K1 and K2 cross, twice.
// Only the set at K0, oriented through U2, decides both: from the other
// position of U2 its ray to U3 misses both crossings by far (worked
// below). That ray also sights U0, which K1's distance crosses twice,
// 100 m apart: U0 alone is open, and the choice that decides U2 and U3
// must not be refused for what it leaves open farther on.
constexpr const char* twin_beyond_a_decided_choice = R"(<?xml version="1.0"?>
<kelo-local>
<network axes-xy="ne" angles="left-handed">
<points-observations distance-stdev="2 2 1" direction-stdev="10" angle-stdev="15">
<point id="K0" x="0" y="0" fix="xy"/>
<point id="K1" x="100" y="300" fix="xy"/>
<point id="K2" x="400" y="250" fix="xy"/>
<point id="U0" adj="xy"/>
<point id="U2" adj="xy"/>
<point id="U3" adj="xy"/>
<obs from="U2"><angle bs="K1" fs="K2" val="324.928764785194"/></obs>
<obs from="K0"><distance to="U2" val="305.941170816"/></obs>
<obs from="K0"><direction to="U2" val="393.467998466773"/><direction to="U0" val="39.934853889146"/><direction to="U3" val="20.627948222791"/></obs>
<obs from="K1"><distance to="U0" val="111.803398875"/></obs>
<obs from="K1"><distance to="U3" val="192.093727123"/></obs>
<obs from="K2"><distance to="U3" val="165.529453572"/></obs>
</points-observations>
</network>
</kelo-local>
)";

// The perpendicular distance of `p` from the ray out of `from` at `bearing`.
double off_ray_m(const Xy& from, double bearing, const Xy& p) {
  return std::abs(-(p.x - from.x) * std::sin(bearing) + (p.y - from.y) * std::cos(bearing));
}

TEST(TwinBeyondADecidedChoice, OnlyU0HasTwoPositions) {
  const Xy k0{0, 0}, k1{100, 300}, k2{400, 250};
  const Xy u2{300, 60}, u3{250, 180};
  // U2's second position (bisection along K0's circle) and U3's (the
  // mirror image of the first across the line K1 K2).
  const Xy u2_other{94.734320255, 290.904466390}, u3_other{280.810810811, 364.864864865};
  for (const Xy p : {u2, u2_other}) {
    EXPECT_NEAR(std::hypot(p.x - k0.x, p.y - k0.y), 305.941170816, 1e-6);
    EXPECT_NEAR(angle_gon(p, k1, k2), 324.928764785194, 1e-6);
  }
  for (const Xy p : {u3, u3_other}) {
    EXPECT_NEAR(std::hypot(p.x - k1.x, p.y - k1.y), 192.093727123, 1e-6);
    EXPECT_NEAR(std::hypot(p.x - k2.x, p.y - k2.y), 165.529453572, 1e-6);
  }
  // The set's orientation from U2, and the bearings of its rays to U3 and U0.
  const auto ray = [&](const Xy& at_u2, double direction_gon) {
    const double to_u2 = std::atan2(at_u2.y - k0.y, at_u2.x - k0.x);
    return to_u2 + (direction_gon - 393.467998466773) * pi / 200;
  };
  EXPECT_LT(off_ray_m(k0, ray(u2, 20.627948222791), u3), 1e-6);
  EXPECT_GT(off_ray_m(k0, ray(u2, 20.627948222791), u3_other), 100);
  for (const Xy p : {u3, u3_other})
    EXPECT_GT(off_ray_m(k0, ray(u2_other, 20.627948222791), p), 200);
  // From U2's first position, both of U0's crossings fit exactly.
  for (const Xy u0 : {Xy{150, 200}, Xy{210, 280}}) {
    EXPECT_LT(off_ray_m(k0, ray(u2, 39.934853889146), u0), 1e-6);
    EXPECT_NEAR(std::hypot(u0.x - k1.x, u0.y - k1.y), 111.803398875, 1e-6);
  }
}

// U0 lies where the ray from K1 that its angle gives crosses its distance
// from K2, twice; U1 on the ray from K0 that its angle gives, where the set
// at U1 sees K0 and U0 at the angle it reads. Only one crossing of U0 leaves
// U1 a place on its ray (worked to 40 digits: the other none), so the two
// are decided by their own observations. U2 hangs on them: the ray from U1
// that its angle gives crosses its distance from U0 twice, both ahead
// (worked below). U2 alone is open; a search of the three together finds
// two positions, which move U2 only.
constexpr const char* pair_decided_beside_an_open_point = R"(<?xml version="1.0"?>
<kelo-local>
<network axes-xy="ne" angles="left-handed">
<parameters angular="400"/>
<points-observations distance-stdev="2 2 1" direction-stdev="10" angle-stdev="15">
<point id="K0" x="0.989934674" y="0.617235868" fix="xy"/>
<point id="K1" x="0.153254982" y="0.269208279" fix="xy"/>
<point id="K2" x="0.959047044" y="0.731058844" fix="xy"/>
<point id="U0" adj="xy"/>
<point id="U1" adj="xy"/>
<point id="U2" adj="xy"/>
<obs from="U1"><direction to="K0" val="137.189733892273"/><direction to="U0" val="114.406391147163"/></obs>
<obs from="U1"><angle bs="K2" fs="U2" val="330.104562024557"/></obs>
<obs from="K1"><angle bs="K2" fs="U0" val="365.237922856616"/></obs>
<obs from="K0"><angle bs="K1" fs="U1" val="296.613216053543"/></obs>
<obs from="K2"><distance to="U0" val="0.493507766"/></obs>
<obs from="K2"><distance to="U0" val="0.493507766"/></obs>
<obs from="U0"><distance to="U2" val="0.638877828"/></obs>
</points-observations>
</network>
</kelo-local>
)";

// U0 and U1 where the data were made from them (to 40 digits).
const Xy pair_u0{0.842236814241, 0.251574448711}, pair_u1{0.854842687929, 0.997934239224};

TEST(PairDecidedBesideAnOpenPoint, OnlyU2HasTwoPositions) {
  const Xy k0{0.989934674, 0.617235868}, k1{0.153254982, 0.269208279};
  const Xy k2{0.959047044, 0.731058844};
  const double gon = pi / 200;
  // The two crossings of U0's ray with its circle, both ahead, 0.21 m
  // apart: the nearer is U0.
  const double to_u0 = std::atan2(k2.y - k1.y, k2.x - k1.x) + 365.237922856616 * gon;
  const auto crossings = [](const Xy& from, double bearing, const Xy& centre, double r) {
    const double wx = from.x - centre.x, wy = from.y - centre.y;
    const double p = std::cos(bearing) * wx + std::sin(bearing) * wy;
    const double root = std::sqrt(p * p - (wx * wx + wy * wy - r * r));
    return std::make_pair(-p - root, -p + root);
  };
  const auto [u0_near, u0_far] = crossings(k1, to_u0, k2, 0.493507766);
  EXPECT_NEAR(u0_far - u0_near, 0.209008127, 1e-6);
  EXPECT_NEAR(k1.x + u0_near * std::cos(to_u0), pair_u0.x, 1e-9);
  EXPECT_NEAR(k1.y + u0_near * std::sin(to_u0), pair_u0.y, 1e-9);
  // U1 fits its own angle and directions there.
  EXPECT_NEAR(angle_gon(k0, k1, pair_u1), 296.613216053543, 1e-6);
  EXPECT_NEAR(angle_gon(pair_u1, k0, pair_u0), 114.406391147163 - 137.189733892273 + 400, 1e-6);
  // From them, U2's ray crosses its circle twice, ahead, 0.83 m apart.
  const double to_u2 = std::atan2(k2.y - pair_u1.y, k2.x - pair_u1.x) + 330.104562024557 * gon;
  const auto [u2_near, u2_far] = crossings(pair_u1, to_u2, pair_u0, 0.638877828);
  EXPECT_GT(u2_near, 0);
  EXPECT_NEAR(u2_far - u2_near, 0.829673785, 1e-6);
}

// Each document above: the points the step must leave without coordinates,
// what it must say of them, and where it must place the others that a
// choice decided (within a micrometre).
struct TwinRefusal {
  const char* name;
  const char* document;
  std::set<PointID> missing;
  std::vector<std::string> refused;
  std::map<PointID, Xy> placed;
};

TEST(TwinsReachedApart, AreRefusedNamingTheOpenPoints) {
  set_kelo_language(en);
  CoordinateGeometry2D::set_small_angle_limit(0.15);
  const TwinRefusal cases[] = {
      {"set oriented by a decided point",
       set_oriented_twin,
       {"U0", "U2"},
       {"region of 2 points refused: two positions fit: sums of squares 0.000 and 0.000; left "
        "without coordinates: U0, U2"},
       {}},
      {"ray crossing an arc twice",
       ray_crossing_arc_twice,
       {"P"},
       {"region of 1 point refused: two positions fit: sums of squares 0.000 and 0.000; left "
        "without coordinates: P"},
       {}},
      {"pair decided beside an open point",
       pair_decided_beside_an_open_point,
       {"U2"},
       {"region of 1 point refused: two positions fit: sums of squares 0.000 and 0.000; left "
        "without coordinates: U2"},
       {{"U0", pair_u0}, {"U1", pair_u1}}},
      {"twin beyond a decided choice",
       twin_beyond_a_decided_choice,
       {"U0"},
       {"region of 1 point refused: two positions fit: sums of squares 0.000 and 0.000; left "
        "without coordinates: U0"},
       {{"U2", {300, 60}}, {"U3", {250, 180}}}},
  };
  for (const TwinRefusal& c : cases) {
    SCOPED_TRACE(c.name);
    LocalNetwork net;
    read_document(net, c.document);
    Acord2 acord(net.points, net.observations);
    acord.execute();
    EXPECT_EQ(acord.missing_xy(), c.missing);
    EXPECT_EQ(acord.refused_regions(), c.refused);
    for (const auto& [id, at] : c.placed) {
      const LocalPoint& p = net.points.at(id);
      ASSERT_TRUE(p.test_xy()) << id.str();
      EXPECT_NEAR(p.x(), at.x, 1e-6) << id.str();
      EXPECT_NEAR(p.y(), at.y, 1e-6) << id.str();
    }
  }
}

// Braced trilateration grids with one blunder in a distance, each of which
// the whole document determines (every other minimum of its adjustment from
// mirror and random starts 1e5 times worse and more): they are placed, where
// the full document's adjustment puts them. Should one be refused, no text says
// that two positions fit where the sums it quotes are far beyond what any
// fit of the grid's distances leaves (at most 30 times the number of
// distances: every distance misfitting by more than 5 standard deviations),
// and no text says that nothing reached points an insertion computed.
struct BlunderGrid {
  int n;
  std::uint64_t seed;
  double spacing_m;
  const char* from;
  const char* to;
  double blunder_m;
};
constexpr BlunderGrid blunder_grids[] = {
    {5, 2030, 248.78368783883079, "9", "14", 0.61025489888795059},
    {4, 2088, 251.94923262643746, "9", "13", 2.1573375167836519},
    {4, 2119, 119.31206610438214, "7", "12", -2.2459976978712932},
    {5, 2187, 73.191071620193455, "18", "23", 1.2428712039183136},
};

// The two sums a "two positions fit" text quotes; none where it says
// something else.
bool quoted_sums(const std::string& text, double& first, double& second) {
  const std::string quote = "two positions fit: sums of squares ";
  const std::size_t at = text.find(quote);
  return at != std::string::npos &&
         std::sscanf(text.c_str() + at + quote.size(), "%lf and %lf", &first, &second) == 2;
}

TEST(BlunderGrids, SayOnlyWhatIsTrue) {
  set_kelo_language(en);
  CoordinateGeometry2D::set_small_angle_limit(0.15);
  for (const BlunderGrid& c : blunder_grids) {
    SCOPED_TRACE(c.seed);
    GridShape shape;
    shape.n = c.n;
    shape.seed = c.seed;
    shape.observed = GridObservations::braced_trilateration;
    shape.spacing_m = c.spacing_m;
    NoisyNetwork grid = noisy_grid(shape);
    std::size_t distances = 0;
    for (NoisyNetwork::Station& s : grid.stations)
      for (NoisyNetwork::Reading& d : s.distances) {
        ++distances;
        if (grid.point(s.from).id == c.from && grid.point(d.to).id == c.to) d.value += c.blunder_m;
      }
    LocalNetwork bare;
    read_network(bare, grid, NoisyNetwork::Coordinates::bare);
    Acord2 acord(bare.points, bare.observations);
    acord.execute();
    EXPECT_TRUE(acord.missing_xy().empty());
    if (acord.missing_xy().empty()) {
      LocalNetwork placed, full;
      read_network(placed, grid, NoisyNetwork::Coordinates::bare);
      read_network(full, grid, NoisyNetwork::Coordinates::full);
      ASSERT_TRUE(adjust_as_host(placed).empty());
      ASSERT_TRUE(adjust_as_host(full).empty());
      EXPECT_LT(largest_difference_m(placed, full, grid), 1e-3);
      continue;
    }
    for (const std::string& text : acord.refused_regions()) {
      double first = 0, second = 0;
      if (quoted_sums(text, first, second)) {
        EXPECT_LT(first, 30.0 * static_cast<double>(distances)) << text;
      }
      EXPECT_EQ(text.find("no intersection or insertion"), std::string::npos) << text;
    }
  }
}

// A 1 m network whose U2 has two positions 0.9 m apart: its distances
// from K0 and U3 cross twice, and the angle at U2 between U4 and U3 tells
// the two apart only together with U3 and U4. Held where the data were
// made from, U2's second position misfits beyond the test; let U0, U3 and
// U4 move by about a millimetre (a distance's deviation is 2 mm) and it
// fits within it. On a network of one, a millimetre is another place:
// U2 and the three it moves must be refused together.
// U1 hangs on one distance, read twice.
constexpr const char* rival_behind_placed_neighbours = R"(<?xml version="1.0"?>
<kelo-local>
<network axes-xy="ne" angles="left-handed">
<parameters angular="400"/>
<points-observations distance-stdev="2 2 1" direction-stdev="10" angle-stdev="15">
<point id="K0" x="0.359287729" y="0.113782814" fix="xy"/>
<point id="K1" x="0.692180877" y="0.169090950" fix="xy"/>
<point id="U0" adj="xy"/>
<point id="U1" adj="xy"/>
<point id="U2" adj="xy"/>
<point id="U3" adj="xy"/>
<point id="U4" adj="xy"/>
<obs from="K1"><angle bs="U4" fs="U3" val="301.076616821158"/></obs>
<obs from="U3"><direction to="K0" val="389.404692425925"/><direction to="U0" val="195.089962790469"/></obs>
<obs from="K0"><distance to="U3" val="0.204149838"/></obs>
<obs from="K1"><distance to="U0" val="0.168113882"/></obs>
<obs from="K1"><distance to="U4" val="0.122974588"/></obs>
<obs from="U1"><distance to="K1" val="0.196923772"/></obs>
<obs from="U2"><angle bs="U4" fs="U3" val="2.193569455584"/></obs>
<obs from="K1"><distance to="U3" val="0.182511265"/></obs>
<obs from="U4"><distance to="U0" val="0.228005950"/></obs>
<obs from="K0"><distance to="U4" val="0.291500734"/></obs>
<obs from="U2"><distance to="K0" val="0.511683936"/></obs>
<obs from="U2"><distance to="U3" val="0.481894323"/></obs>
<obs from="U1"><distance to="K1" val="0.196923772"/></obs>
</points-observations>
</network>
</kelo-local>
)";

// The sum of the squared misfits of that network's observations (U1's
// left out: they hold nothing else), each in its standard deviations: a
// distance 2 mm + 2 mm/km, an angle 15cc, the set of two directions at U3
// one angle of 10cc times the root of 2 (its orientation takes the rest).
double rival_network_sum(const std::map<std::string, Xy>& at) {
  const auto xy = [&](const char* id) { return at.at(id); };
  struct Distance {
    const char *from, *to;
    double value_m;
  };
  const Distance distances[] = {{"K0", "U3", 0.204149838}, {"K1", "U0", 0.168113882},
                                {"K1", "U4", 0.122974588}, {"K1", "U3", 0.182511265},
                                {"U4", "U0", 0.228005950}, {"K0", "U4", 0.291500734},
                                {"U2", "K0", 0.511683936}, {"U2", "U3", 0.481894323}};
  double sum = 0;
  for (const Distance& d : distances) {
    const Xy a = xy(d.from), b = xy(d.to);
    const double length_m = std::hypot(b.x - a.x, b.y - a.y);
    const double sd_m = 2e-3 + 2e-6 * length_m;
    sum += std::pow((length_m - d.value_m) / sd_m, 2);
  }
  const auto gon_misfit = [](double computed, double observed) {
    return std::remainder(computed - observed, 400.0);
  };
  sum += std::pow(gon_misfit(angle_gon(xy("K1"), xy("U4"), xy("U3")), 301.076616821158) / 15e-4, 2);
  sum += std::pow(gon_misfit(angle_gon(xy("U2"), xy("U4"), xy("U3")), 2.193569455584) / 15e-4, 2);
  sum += std::pow(gon_misfit(angle_gon(xy("U3"), xy("K0"), xy("U0")),
                             195.089962790469 - 389.404692425925 + 400) /
                      (10e-4 * std::sqrt(2.0)),
                  2);
  return sum;
}

TEST(RivalBehindPlacedNeighbours, IsRefusedWhereItFits) {
  set_kelo_language(en);
  CoordinateGeometry2D::set_small_angle_limit(0.15);
  // Where the data were made from, and the second minimum of the whole
  // network (found by a multi-start fit): eleven observations of eight
  // coordinates leave a redundancy of 3, so the test's bound is 3 x 3.
  std::map<std::string, Xy> made{
      {"K0", {0.359287729, 0.113782814}}, {"K1", {0.692180877, 0.169090950}},
      {"U0", {0.553818136, 0.264579323}}, {"U2", {0.210027069, 0.603212795}},
      {"U3", {0.522526820, 0.236380348}}, {"U4", {0.644915236, 0.055562502}}};
  std::map<std::string, Xy> rival = made;
  rival["U0"] = {0.554209994, 0.263753454};
  rival["U2"] = {0.780367504, -0.173725521};
  rival["U3"] = {0.521980537, 0.234944334};
  rival["U4"] = {0.646111213, 0.055755653};
  EXPECT_LT(rival_network_sum(made), 1e-6);
  EXPECT_LT(rival_network_sum(rival), 3.0 * 3);
  EXPECT_GT(std::hypot(rival["U2"].x - made["U2"].x, rival["U2"].y - made["U2"].y), 0.9);
  // The three it moves, by 0.9 to 1.5 mm: many times a share of 1e-4 of
  // the sights of a few decimetres.
  for (const char* id : {"U0", "U3", "U4"})
    EXPECT_GT(std::hypot(rival[id].x - made[id].x, rival[id].y - made[id].y), 0.8e-3) << id;

  LocalNetwork bare;
  read_document(bare, rival_behind_placed_neighbours);
  Acord2 acord(bare.points, bare.observations);
  acord.execute();
  for (const char* id : {"U0", "U2", "U3", "U4"}) EXPECT_FALSE(bare.points[id].test_xy()) << id;
  bool named = false;
  for (const std::string& text : acord.refused_regions()) {
    const std::size_t left = text.find("without coordinates: ");
    if (left == std::string::npos || (text + ",").find(" U2,", left) == std::string::npos) continue;
    named = true;
    double first = 0, second = 0;
    ASSERT_TRUE(quoted_sums(text, first, second)) << text;
    EXPECT_LT(first, 1.0) << text;
    EXPECT_LT(second, 3.0 * 3) << text;
  }
  EXPECT_TRUE(named);
}

// Braced strips longer than the search follows: each column can fold the
// rest of the strip over its line, keeping every distance up to it, and
// only the known points at the far end tell the arrangements apart. A strip
// the step refuses must say that it cut the choice short, not only that two
// positions fit the part it followed.
TEST(LongBracedStrips, SayTheirChoiceWasCutShort) {
  set_kelo_language(en);
  CoordinateGeometry2D::set_small_angle_limit(0.15);
  struct Case {
    int columns;
    std::uint64_t seed;
    bool exact;
  };
  const Case cases[] = {{13, 31013, true}, {15, 31008, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seed);
    const NoisyNetwork strip = braced_strip(c.columns, c.seed, c.exact);
    LocalNetwork bare;
    read_network(bare, strip, NoisyNetwork::Coordinates::bare);
    Acord2 acord(bare.points, bare.observations);
    acord.execute();
    ASSERT_FALSE(acord.refused_regions().empty());
    for (const std::string& text : acord.refused_regions())
      EXPECT_NE(text.find(local::approx_text::arrangements_cut_short), std::string::npos) << text;
  }
}

}  // namespace
