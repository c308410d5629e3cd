#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "network_builder.h"

using namespace kelo_test;

namespace {

// Point 1 fixed, 2 free and well determined; W free and observed only by
// coordinates of the given standard deviation (mm), in x, y and z as asked.
void weak_point(LocalNetwork& net, double sd_mm, bool xy, bool z) {
  net.set_algorithm("envelope");
  net.apriori_m_0(10000);  // so that a weight of 1 makes a cofactor of 1
  point_z(net, "1", 100, State::fixed);
  point_z(net, "2", 101, State::free);
  ClusterOf<HeightDifferences>(net).add<H_Diff>(1, "1", "2", 1.0, 0.0).done();
  if (xy) point_xy(net, "W", 5, 6, State::free);
  if (z) point_z(net, "W", 7, State::free);
  ClusterOf<Coordinates> c(net);
  if (xy) c.add<X>(sd_mm, "W", 5.0).add<Y>(sd_mm, "W", 6.0);
  if (z) c.add<Z>(sd_mm, "W", 7.0);
  c.done();
}

}  // namespace

// The deviation of W's coordinates is m0 sqrt(q) = sd: at exactly 10000 mm
// the point stays, above it goes with the reason of the parts concerned.
TEST(LocalNetworkResults, ScreeningOfWeaklyDeterminedPoints) {
  set_kelo_language(en);
  struct Case {
    double sd_mm;
    bool xy, z;
    int unknowns_after;
    int reason;  // -1 none
  };
  const Case cases[] = {
      {10000, true, true, 4, -1},
      {10001, true, true, 1, LocalNetwork::rm_huge_cov_xyz},
      {10001, true, false, 1, LocalNetwork::rm_huge_cov_xy},
      {10001, false, true, 1, LocalNetwork::rm_huge_cov_z},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sd_mm);
    LocalNetwork net;
    weak_point(net, c.sd_mm, c.xy, c.z);
    net.trans_VWV();
    EXPECT_TRUE(net.is_adjusted());
    EXPECT_EQ(net.sum_unknowns(), c.unknowns_after);
    if (c.reason < 0) {
      EXPECT_TRUE(net.removed_points.empty());
      continue;
    }
    ASSERT_EQ(net.removed_points.size(), 1u);
    EXPECT_EQ(net.removed_points[0], PointID("W"));
    EXPECT_EQ(static_cast<int>(net.removed_reasons[0]), c.reason);
    EXPECT_FALSE(net.points["W"].free_xy() && c.xy);
  }
}

TEST(LocalNetworkResults, ErrorEllipses) {
  set_kelo_language(en);
  struct Case {
    double cxx, cxy, cyy;  // covariance of the observed x and y, mm^2
    double a, b, alpha;    // by hand: eigenvalues and the major axis
  };
  const Case cases[] = {
      {4, 0, 4, 2, 2, 0},                         // a circle: bearing 0
      {4, 0, 1, 2, 1, 0},                         // major axis along x
      {1, 0, 4, 2, 1, PI / 2},                    // along y
      {2, 1, 2, std::sqrt(3.0), 1, PI / 4},       // eigenvalues 3 and 1 at 45 degrees
      {2, -1, 2, std::sqrt(3.0), 1, 3 * PI / 4},  // and at 135 degrees
  };
  for (const Case& c : cases) {
    LocalNetwork net;
    net.set_algorithm("envelope");
    net.apriori_m_0(1);
    net.set_m_0_apriori();
    point_xy(net, "P", 1, 2, State::free);
    auto& cluster = ClusterOf<Coordinates>(net).add<X>(1, "P", 1.0).add<Y>(1, "P", 2.0).done(1, 0);
    cluster.covariance_matrix(1, 1) = c.cxx;
    cluster.covariance_matrix(1, 2) = c.cxy;
    cluster.covariance_matrix(2, 2) = c.cyy;
    net.trans_VWV();
    double a = 0, b = 0, alpha = 0;
    net.std_error_ellipse("P", a, b, alpha);
    EXPECT_NEAR(a, c.a, 1e-12);
    EXPECT_NEAR(b, c.b, 1e-12);
    EXPECT_NEAR(alpha, c.alpha, 1e-12);
  }
}

TEST(LocalNetworkResults, NoRedundancy) {
  set_kelo_language(en);
  LocalNetwork net;
  net.set_algorithm("envelope");
  point_z(net, "1", 100, State::fixed);
  point_z(net, "2", 101, State::free);
  ClusterOf<HeightDifferences>(net).add<H_Diff>(1, "1", "2", 1.0, 0.0).done();
  EXPECT_EQ(net.degrees_of_freedom(), 0);
  EXPECT_EQ(net.m_0(), 0);
  EXPECT_EQ(net.m_0_aposteriori_value(), 0);
  EXPECT_EQ(net.conf_int_coef(), 0);
  EXPECT_EQ(net.stdev_res(1), 0);
  EXPECT_EQ(net.studentized_residual(1), 0);
  EXPECT_EQ(net.wcoef_res(1), 0) << "1 - q_bb = 0";
}

TEST(LocalNetworkResults, NothingToAdjust) {
  set_kelo_language(en);
  struct Case {
    bool free_point, observation;
    const char* text;
  };
  const Case cases[] = {
      {false, true, "No unknowns have been defined"},
      {true, false, "No unknowns have been defined"},
  };
  for (const Case& c : cases) {
    LocalNetwork net;
    net.set_algorithm("envelope");
    point_z(net, "1", 100, State::fixed);
    point_z(net, "2", 101, c.free_point ? State::free : State::fixed);
    if (c.observation) ClusterOf<HeightDifferences>(net).add<H_Diff>(1, "1", "2", 1.0, 0.0).done();
    try {
      net.trans_VWV();
      ADD_FAILURE();
    } catch (const Exception::string& e) {
      EXPECT_EQ(e.text, c.text);
    }
    EXPECT_FALSE(net.is_adjusted());
  }
}

namespace {

// Levelling with 1 fixed and 2 tied to it; 3 and 4 tied only to each other,
// so their common height is undetermined (defect 1, no constrained point).
void loose_pair(LocalNetwork& net, const char* solver) {
  net.set_algorithm(solver);
  point_z(net, "1", 100, State::fixed);
  point_z(net, "2", 101, State::free);
  point_z(net, "3", 102, State::free);
  point_z(net, "4", 103, State::free);
  ClusterOf<HeightDifferences>(net)
      .add<H_Diff>(1, "1", "2", 1.001, 0.0)
      .add<H_Diff>(1, "3", "4", 0.999, 0.0)
      .done();
}

}  // namespace

// A singular system leaves the network not adjusted; null_space takes out
// the heights that the undetermined motion moves, both of the loose pair
// (each point once, in the order of their unknowns), and the rest adjusts.
TEST(LocalNetworkResults, NullSpaceOfASingularNetwork) {
  set_kelo_language(en);
  for (const char* solver : {"envelope", "gso", "svd", "cholesky"}) {
    SCOPED_TRACE(solver);
    LocalNetwork net;
    loose_pair(net, solver);
    try {
      net.trans_VWV();
      ADD_FAILURE() << "a singular system solved";
    } catch (const Exception::matvec& e) {
      EXPECT_EQ(e.code, Exception::matvec::Singular);
    }
    EXPECT_FALSE(net.is_adjusted());
    int dependent = 0;
    for (int i = 1; i <= net.sum_unknowns() && dependent == 0; ++i)
      if (net.lindep(i)) dependent = i;
    ASSERT_NE(dependent, 0);
    const PointID expected = net.unknown_pointid(dependent);
    EXPECT_TRUE(expected == PointID("3") || expected == PointID("4"));

    EXPECT_EQ(net.null_space(), 0);
    // Both of the pair go, not kept as adjusted with no unknown.
    const PointID other = expected == PointID("3") ? PointID("4") : PointID("3");
    ASSERT_EQ(net.removed_points.size(), 2u);
    EXPECT_EQ(net.removed_points[0], PointID("3"));
    EXPECT_EQ(net.removed_reasons[0], LocalNetwork::rm_singular_z);
    EXPECT_EQ(net.removed_points[1], PointID("4"));
    EXPECT_EQ(net.removed_reasons[1], LocalNetwork::rm_singular_z);
    EXPECT_FALSE(net.points.at(expected).active());
    EXPECT_FALSE(net.points.at(other).active());
    EXPECT_TRUE(net.is_adjusted());
    EXPECT_EQ(net.sum_unknowns(), 1);
  }
}

// Three loose pairs, each a height difference between two points that
// nothing else ties (no constrained point, so no datum): one dependent
// unknown a pair. The undetermined motions move both points of each pair:
// all six go in one pass, each once, with the reason of a singular height.
TEST(LocalNetworkResults, NullSpaceTakesOutTheDependentPointsTogether) {
  set_kelo_language(en);
  const std::vector<std::pair<std::string, std::string>> pairs = {
      {"3", "4"}, {"5", "6"}, {"7", "8"}};
  for (const char* solver : {"envelope", "gso", "svd", "cholesky"}) {
    SCOPED_TRACE(solver);
    LocalNetwork net;
    net.set_algorithm(solver);
    point_z(net, "1", 100, State::fixed);
    point_z(net, "2", 101, State::free);
    ClusterOf<HeightDifferences> levelling(net);
    levelling.add<H_Diff>(1, "1", "2", 1.001, 0.0);
    double z = 102;
    for (const auto& pair : pairs) {
      point_z(net, pair.first.c_str(), z, State::free);
      point_z(net, pair.second.c_str(), z + 1, State::free);
      levelling.add<H_Diff>(1, pair.first.c_str(), pair.second.c_str(), 0.999, 0.0);
      z += 2;
    }
    levelling.done();

    EXPECT_EQ(net.null_space(), 0);
    ASSERT_EQ(net.removed_points.size(), 6u);
    for (std::size_t k = 0; k < 3; ++k) {
      EXPECT_EQ(net.removed_points[2 * k].str(), pairs[k].first);
      EXPECT_EQ(net.removed_points[2 * k + 1].str(), pairs[k].second);
    }
    for (const auto reason : net.removed_reasons) EXPECT_EQ(reason, LocalNetwork::rm_singular_z);
    EXPECT_TRUE(net.is_adjusted());
    EXPECT_EQ(net.sum_unknowns(), 1);
  }
}

// With all points constrained the same network has a datum: defect 1.
TEST(LocalNetworkResults, ConstrainedPointsGiveTheDatum) {
  set_kelo_language(en);
  for (const char* solver : {"envelope", "gso", "svd", "cholesky"}) {
    SCOPED_TRACE(solver);
    LocalNetwork net;
    net.set_algorithm(solver);
    point_z(net, "1", 100, State::constrained);
    point_z(net, "2", 101, State::constrained);
    ClusterOf<HeightDifferences>(net).add<H_Diff>(1, "1", "2", 1.004, 0.0).done();
    EXPECT_EQ(net.null_space(), 1);
    EXPECT_EQ(net.min_n(), 2);
    // Minimum norm: the 4 mm misclosure shared, -2 and +2.
    EXPECT_NEAR(net.solve()(1), -2, 1e-9);
    EXPECT_NEAR(net.solve()(2), 2, 1e-9);
    EXPECT_EQ(net.degrees_of_freedom(), 0);
  }
}
