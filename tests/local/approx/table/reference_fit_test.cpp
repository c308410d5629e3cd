// The table's least-squares reference on figures whose minima are known by
// construction: exact observations of a true point P fit it with a sum of
// rounding size, a pair of distances fits P's mirror image across the line
// of their ends as well, and a point with one observation is left open.

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "reference_fit.h"

using namespace kelo_test;

namespace {

enum class Observed { two_distances, one_distance, direction_and_distance, angle_and_distance };

// Known A (0, 0) and B (0, 100); P (60, 40), the one unknown point.
NoisyNetwork figure(Observed observed) {
  NoisyNetwork net;
  net.points = {{"A", 0, 0, true}, {"B", 0, 100, true}, {"P", 60, 40, false}};
  NoisyNetwork::Station a{0, {}, {}, {}};
  net.add_distance(a, 2, 0);
  switch (observed) {
    case Observed::two_distances: {
      NoisyNetwork::Station b{1, {}, {}, {}};
      net.add_distance(b, 2, 0);
      net.stations.push_back(b);
      break;
    }
    case Observed::one_distance:
      break;
    case Observed::direction_and_distance:
      net.add_direction(a, 1, 123.4, 0);
      net.add_direction(a, 2, 123.4, 0);
      break;
    case Observed::angle_and_distance:
      net.add_angle(a, 1, 2, 0);
      break;
  }
  net.stations.push_back(a);
  return net;
}

TEST(ReferenceFit, SettlesAtTheMinimaOfFiguresKnownByConstruction) {
  struct Case {
    const char* name;
    Observed observed;
    std::pair<double, double> start;
    std::pair<double, double> minimum;  // where P settles
    int redundancy;                     // observations less unknowns
    bool determined;
  };
  // P's mirror image across A B (the line x = 0) is (-60, 40): two
  // distances fit it exactly; a direction set or an angle at A turns the
  // other way there and does not.
  const Case cases[] = {
      {"two distances, near the truth", Observed::two_distances, {70, 30}, {60, 40}, 0, true},
      {"two distances, near the mirror image",
       Observed::two_distances,
       {-50, 45},
       {-60, 40},
       0,
       true},
      {"a direction set and a distance",
       Observed::direction_and_distance,
       {45, 50},
       {60, 40},
       0,
       true},
      {"an angle and a distance", Observed::angle_and_distance, {45, 50}, {60, 40}, 0, true},
      {"one distance", Observed::one_distance, {60, 40}, {60, 40}, -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const NoisyNetwork net = figure(c.observed);
    const ReferenceFit fit(net, {2});
    EXPECT_EQ(fit.redundancy(), c.redundancy);
    Positions start = true_positions(net);
    start[2] = c.start;
    const Settled settled = fit.settle(start);
    EXPECT_TRUE(settled.converged);
    // The observations carry 9 decimals of a metre and 12 of a gon.
    EXPECT_LT(settled.sum, 1e-6);
    EXPECT_NEAR(settled.at[2].first, c.minimum.first, 1e-6);
    EXPECT_NEAR(settled.at[2].second, c.minimum.second, 1e-6);
    EXPECT_EQ(fit.undetermined(settled.at).empty(), c.determined);
    // One distance leaves P a circle about A: one free direction.
    EXPECT_EQ(fit.free_directions(settled.at), c.determined ? 0u : 1u);
    // The known points stay where they are.
    EXPECT_EQ(settled.at[0], start[0]);
    EXPECT_EQ(settled.at[1], start[1]);
  }
}

// A distance 2 mm long (its stated standard deviation) among three exact
// ones to P, worked by hand: A and C lie on one line through P and B
// across it, so the linearised equations split. Along the line, A's row
// asks for P 2 mm farther from A and C's for P where it is: least squares
// moves P by the mean, 1 mm, and leaves both 1 mm off; across, B's row
// holds P where it is.
NoisyNetwork line_across() {
  NoisyNetwork net;
  net.distance_sd_mm = 2;
  net.distance_sd_ppm = 0;
  net.points = {
      {"A", 0, 0, true}, {"B", 100, 100, true}, {"C", 0, 200, true}, {"P", 0, 100, false}};
  for (const auto& [from, noise_mm] :
       {std::make_pair(0, 2.0), std::make_pair(1, 0.0), std::make_pair(2, 0.0)}) {
    NoisyNetwork::Station s{from, {}, {}, {}};
    net.add_distance(s, 3, noise_mm);
    net.stations.push_back(s);
  }
  return net;
}

TEST(ReferenceFit, SpreadsAMisfitAsLeastSquaresDoes) {
  const NoisyNetwork net = line_across();
  const ReferenceFit fit(net, {3});
  // Unmoved, A's distance misses by its whole stated 2 mm: 1.
  EXPECT_NEAR(fit.sum_at(true_positions(net)), 1.0, 1e-9);
  const Settled settled = fit.settle(true_positions(net));
  // Two residuals of 1 mm, each half the stated 2 mm: 0.25 + 0.25.
  EXPECT_NEAR(settled.sum, 0.5, 1e-6);
  EXPECT_NEAR(fit.sum_at(settled.at), settled.sum, 1e-9);
  EXPECT_NEAR(settled.at[3].second, 100.001, 1e-7);
  EXPECT_NEAR(settled.at[3].first, 0, 1e-7);
}

// A point Q observed once, by an angle at Q from A to P, fits it wherever
// P lies: left out, the angle no longer tells P's two crossings of its
// distances from A and B apart, (60, 40) and its mirror image (-60, 40).
TEST(ReferenceFit, LeavesOutTheReadingsOfPointsObservedOnce) {
  NoisyNetwork net = figure(Observed::two_distances);
  net.points.push_back({"Q", 100, 0, false});
  NoisyNetwork::Station q{3, {}, {}, {}};
  net.add_angle(q, 0, 2, 0);
  net.stations.push_back(q);
  const std::set<int> once = observed_once(net);
  EXPECT_EQ(once, std::set<int>{3});
  Positions near_mirror = true_positions(net);
  near_mirror[2] = {-50, 45};

  const ReferenceFit heard(net, {2});
  EXPECT_EQ(heard.observations(), 3);
  // At the mirror image the angle at Q turns by the whole angle between
  // the two crossings seen from Q: far beyond its 15 cc.
  Positions mirror = true_positions(net);
  mirror[2] = {-60, 40};
  EXPECT_GT(heard.sum_at(mirror), 1e6);

  const ReferenceFit unheard(net, {2, 3}, once);
  EXPECT_EQ(unheard.observations(), 2);
  EXPECT_EQ(unheard.redundancy(), 0);
  const Settled settled = unheard.settle(near_mirror);
  EXPECT_TRUE(settled.converged);
  EXPECT_LT(settled.sum, 1e-6);
  EXPECT_NEAR(settled.at[2].first, -60, 1e-6);
  EXPECT_NEAR(settled.at[2].second, 40, 1e-6);
  EXPECT_EQ(settled.at[3], near_mirror[3]);  // held
  EXPECT_TRUE(unheard.undetermined(settled.at).empty());
}

// The same in the common measure, every distance over the extent given
// (200 m): weighed alike, as in their stated deviations, the misfit is
// spread the same way, and the sums are those above times (2 mm / 200 m)^2.
TEST(ReferenceFit, InACommonMeasureCountsDistancesOverTheExtent) {
  const NoisyNetwork net = line_across();
  const ReferenceFit fit(net, {3}, {}, 200);
  EXPECT_NEAR(fit.sum_at(true_positions(net)), 1e-10, 1e-19);
  const Settled settled = fit.settle(true_positions(net));
  EXPECT_NEAR(settled.sum, 0.5e-10, 1e-16);
  EXPECT_NEAR(settled.at[3].second, 100.001, 1e-7);
  EXPECT_NEAR(settled.at[3].first, 0, 1e-7);
}

}  // namespace
