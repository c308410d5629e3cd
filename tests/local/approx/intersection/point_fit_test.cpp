#include "local/approx/intersection/point_fit.h"

#include <gtest/gtest.h>

#include <cmath>

#include "numerics/geodesy/angle_units.h"

namespace {

using ZEF_kelo::local::LocalPoint;
using ZEF_kelo::local::PointFit;
namespace units = ZEF_kelo::units;

double bearing(double ax, double ay, double bx, double by) { return std::atan2(by - ay, bx - ax); }

double wrapped(double angle) { return std::remainder(angle, units::two_pi); }

// P (120, 80) from A (0, 0), B (300, 0) and C (150, 260): distances from P
// to A and B, bearings from B and C towards P and the angle at P from A to
// C, each perturbed by one to three of its deviations. The fit must
// minimise the weighted sum of squares, which this test computes on its
// own: it may not fall at any point 1 mm around the fitted one.
TEST(PointFit, TheFitMinimisesTheWeightedSumOfSquares) {
  constexpr double px = 120, py = 80;
  constexpr double ax = 0, ay = 0, bx = 300, by = 0, cx = 150, cy = 260;
  constexpr double sd_distance_m = 0.002, sd_angle_rad = 10 / units::cc_per_rad;
  const double ap = std::hypot(px - ax, py - ay) + 2 * sd_distance_m;
  const double bp = std::hypot(px - bx, py - by) - 3 * sd_distance_m;
  const double from_b = bearing(bx, by, px, py) + 2 * sd_angle_rad;
  const double from_c = bearing(cx, cy, px, py) - sd_angle_rad;
  const double at_p = bearing(px, py, cx, cy) - bearing(px, py, ax, ay) + 3 * sd_angle_rad;

  PointFit fit;
  fit.add_distance(LocalPoint(ax, ay), ap, sd_distance_m);
  fit.add_distance(LocalPoint(bx, by), bp, sd_distance_m);
  fit.add_bearing(LocalPoint(bx, by), from_b, sd_angle_rad);
  fit.add_bearing(LocalPoint(cx, cy), from_c, sd_angle_rad);
  fit.add_angle(LocalPoint(ax, ay), LocalPoint(cx, cy), at_p, sd_angle_rad);
  // A start metres away, as the median of a few crossings may be.
  ASSERT_TRUE(fit.fit(LocalPoint(123, 77)));

  const auto squares = [&](double x, double y) {
    const auto sq = [](double v, double sd) { return v * v / (sd * sd); };
    return sq(ap - std::hypot(x - ax, y - ay), sd_distance_m) +
           sq(bp - std::hypot(x - bx, y - by), sd_distance_m) +
           sq(wrapped(from_b - bearing(bx, by, x, y)), sd_angle_rad) +
           sq(wrapped(from_c - bearing(cx, cy, x, y)), sd_angle_rad) +
           sq(wrapped(at_p - (bearing(x, y, cx, cy) - bearing(x, y, ax, ay))), sd_angle_rad);
  };
  const double x = fit.position().x(), y = fit.position().y();
  const double at_fit = squares(x, y);
  for (int i = 0; i < 8; ++i) {
    const double t = i * units::pi / 4;
    EXPECT_LE(at_fit, squares(x + 0.001 * std::cos(t), y + 0.001 * std::sin(t))) << i;
  }
  // A few millimetres from the truth, as the perturbations allow.
  EXPECT_LT(std::hypot(x - px, y - py), 0.01);
  EXPECT_EQ(fit.worst_misfit(), fit.size());
}

// Four distances of 0.1 mm fix P = (0, 0); a bearing of 10 cc from S, 300 m
// away on the x axis, misses by a share of its tolerance, which is
// 5 x 10 cc plus 0.05 m seen from 300 m:
// 5 * 1.5708e-5 + 0.05 / 300 = 2.4521e-4 rad.
TEST(PointFit, AnObservationBeyondItsToleranceIsNamed) {
  constexpr double sd_angle_rad = 10 / units::cc_per_rad;
  // Five deviations plus a displacement of a share of the sight: 1.5e-4 of
  // the 300 m from S is 4.5 cm, seen from S an angle of 1.5e-4.
  const double tolerance_rad = 5 * sd_angle_rad + 1.5e-4;
  struct Case {
    double share;
    bool fits;
  };
  for (const Case& c : {Case{0.8, true}, Case{1.2, false}, Case{-1.2, false}}) {
    SCOPED_TRACE(c.share);
    PointFit fit;
    for (const auto& [x, y] : {std::pair{100.0, 0.0}, {0.0, 100.0}, {-100.0, 0.0}, {0.0, -100.0}})
      fit.add_distance(LocalPoint(x, y), 100, 0.0001);
    // The bearing from S (300, 0) towards P is pi.
    fit.add_bearing(LocalPoint(300, 0), units::pi + c.share * tolerance_rad, sd_angle_rad);
    ASSERT_TRUE(fit.fit(LocalPoint(0.3, -0.2)));
    EXPECT_NEAR(fit.position().x(), 0, 1e-6);
    EXPECT_NEAR(fit.misfit_share(), std::abs(c.share), 0.01);
    EXPECT_EQ(fit.worst_misfit(), c.fits ? fit.size() : 4u);
    fit.remove(4);
    ASSERT_TRUE(fit.fit(fit.position()));
    EXPECT_EQ(fit.worst_misfit(), fit.size());
  }
}

// Two distances from one point leave P free to turn about it: no fit.
TEST(PointFit, ObservationsThatDoNotFixThePointGiveNoFit) {
  PointFit fit;
  fit.add_distance(LocalPoint(0, 0), 100, 0.002);
  fit.add_distance(LocalPoint(0, 0), 100.001, 0.002);
  EXPECT_FALSE(fit.fit(LocalPoint(60, 80)));
}

// A share that is not a number (here a term without a deviation) counts as
// infinite, as worst_misfit() counts it, so that a search that ranks points
// by it never takes such a point for the best.
TEST(PointFit, AShareThatIsNotANumberIsTheWorst) {
  PointFit fit;
  fit.add_distance(LocalPoint(100, 0), 100, 0.002);
  fit.add_distance(LocalPoint(0, 100), 100.001, NAN);
  fit.add_distance(LocalPoint(-100, 0), 100, 0.002);
  // Its weight is not a number either: no fit, the shares at the start.
  EXPECT_FALSE(fit.fit(LocalPoint(0, 0)));
  EXPECT_EQ(fit.worst_misfit(), 1u);
  EXPECT_EQ(fit.misfit_share(), INFINITY);
}

}  // namespace
