/*
 * Checks LocalNetwork's settings: the defaults of a new network, how solver names, the covariance
 * band, the iteration limit and the confidence level are accepted, clamped or refused, and how
 * clear_nullable_data drops the has_ flags while the stored values stay. The angle unit is a
 * static flag on Observation shared by every network, so the test that switches to degrees
 * switches back to gons before it ends. The tests that call trans_VWV get a network to adjust from
 * the levelling helper in network_builder.h.
 */
#include <gtest/gtest.h>

#include <string>

#include "local/kelo_language.h"
#include "local/local_network.h"
#include "network_builder.h"
#include "numerics/core/exception.h"

using namespace ZEF_kelo;
using local::LocalNetwork;

TEST(LocalNetworkSettings, ValuesAtConstruction) {
  local::set_kelo_language(local::en);
  LocalNetwork net;
  EXPECT_EQ(net.apriori_m_0(), 10.0);
  EXPECT_EQ(net.conf_pr(), 0.95);
  EXPECT_EQ(net.tol_abs(), 1000.0);
  EXPECT_TRUE(net.m_0_aposteriori());
  EXPECT_FALSE(net.m_0_apriori());
  // A band of -1 is also what every negative request is clamped to, as Clamps shows.
  EXPECT_EQ(net.adj_covband(), -1);
  EXPECT_EQ(net.max_linearization_iterations(), 5);
  EXPECT_EQ(net.linearization_iterations(), 0);
  EXPECT_TRUE(net.gons());
  EXPECT_FALSE(net.has_algorithm());
  EXPECT_FALSE(net.has_epoch());
  EXPECT_FALSE(net.has_latitude());
  EXPECT_FALSE(net.has_ellipsoid());
  EXPECT_FALSE(net.correction_to_ellipsoid());
  EXPECT_FALSE(net.is_adjusted());
  EXPECT_EQ(net.getAdjInputData(), nullptr);
  EXPECT_EQ(LocalNetwork::maxw_id(), 12);
  EXPECT_EQ(LocalNetwork::maxw_obs(), 4);
}

// The kind of solver shows in what the network can give: input data for
// the envelope solver only, a condition number from the SVD solver only.
TEST(LocalNetworkSettings, SolverNames) {
  local::set_kelo_language(local::en);
  struct Case {
    const char* given;
    const char* stored;
  };
  // Only exact lower-case names are kept; other capitalisation, a trailing space or an empty
  // string all fall back to envelope.
  const Case cases[] = {
      {"gso", "gso"},      {"svd", "svd"},   {"cholesky", "cholesky"}, {"envelope", "envelope"},
      {"GSO", "envelope"}, {"", "envelope"}, {"svd ", "envelope"},     {"Cholesky", "envelope"},
  };
  for (const Case& c : cases) {
    LocalNetwork net;
    // The helper's solver is overwritten on the next line, so only c.given decides which one runs.
    kelo_test::levelling(net, "cholesky", 1);
    net.set_algorithm(c.given);
    EXPECT_EQ(net.algorithm(), c.stored) << c.given;
    net.trans_VWV();
    const std::string stored = c.stored;
    EXPECT_EQ(net.getAdjInputData() != nullptr, stored == "envelope") << c.given;
    // cond() stays zero unless the SVD solver ran.
    EXPECT_EQ(net.cond() != 0, stored == "svd") << c.given;
    EXPECT_TRUE(net.has_algorithm());
    // Only the flag is reset; algorithm() still returns the last name set.
    net.clear_nullable_data();
    EXPECT_FALSE(net.has_algorithm());
    EXPECT_EQ(net.algorithm(), c.stored) << "the value stays";
  }
}

TEST(LocalNetworkSettings, Clamps) {
  struct Case {
    int given;
    int band;
    int iterations;
  };
  // A negative band becomes -1 and a negative iteration limit becomes 0; zero and positive values
  // are kept as given.
  const Case cases[] = {{-5, -1, 0}, {-1, -1, 0}, {0, 0, 0}, {3, 3, 3}};
  for (const Case& c : cases) {
    LocalNetwork net;
    net.set_adj_covband(c.given);
    net.set_max_linearization_iterations(c.given);
    EXPECT_EQ(net.adj_covband(), c.band) << c.given;
    EXPECT_EQ(net.max_linearization_iterations(), c.iterations) << c.given;
  }
}

TEST(LocalNetworkSettings, ConfidenceRefusedOutsideTheOpenInterval) {
  local::set_kelo_language(local::en);
  LocalNetwork net;
  // Both ends of (0, 1) are refused as well as values outside it, and each throw leaves the
  // earlier 0.95 in place.
  for (double p : {0.0, 1.0, -0.5, 1.5}) {
    try {
      net.conf_pr(p);
      ADD_FAILURE() << p << " accepted";
    } catch (const Exception::string& e) {
      EXPECT_EQ(e.text, "undefined confidence level");
    }
    EXPECT_EQ(net.conf_pr(), 0.95);
  }
  net.conf_pr(0.99);
  EXPECT_EQ(net.conf_pr(), 0.99);
}

TEST(LocalNetworkSettings, EllipsoidEpochLatitudeAndAngleUnit) {
  LocalNetwork net;
  // An unknown ellipsoid name is stored as wgs84, and setting any ellipsoid also turns on the
  // correction to it.
  net.set_ellipsoid("no such ellipsoid");
  EXPECT_EQ(net.ellipsoid(), "wgs84");
  EXPECT_TRUE(net.has_ellipsoid());
  EXPECT_TRUE(net.correction_to_ellipsoid());
  net.set_ellipsoid("grs80");
  EXPECT_EQ(net.ellipsoid(), "grs80");

  net.set_epoch(2021.5);
  net.set_latitude(0.5);
  EXPECT_TRUE(net.has_epoch());
  EXPECT_EQ(net.epoch(), 2021.5);
  EXPECT_EQ(net.latitude(), 0.5);
  net.clear_nullable_data();
  EXPECT_FALSE(net.has_epoch() || net.has_latitude() || net.has_ellipsoid());
  EXPECT_EQ(net.epoch(), 2021.5);

  // set_degrees and set_gons write the static Observation::gons, so calling set_gons last leaves
  // later tests in gons.
  net.set_degrees();
  EXPECT_TRUE(net.degrees());
  EXPECT_FALSE(local::Observation::gons);
  net.set_gons();
  EXPECT_TRUE(net.gons());
  EXPECT_TRUE(local::Observation::gons);
}

TEST(LocalNetworkSettings, RemovalsAreRecordedInPairs) {
  LocalNetwork net;
  // removed appends to removed_points and removed_reasons together, so index k of one list matches
  // index k of the other.
  net.removed("A", LocalNetwork::rm_missing_xy);
  net.removed("B", LocalNetwork::rm_huge_cov_z);
  ASSERT_EQ(net.removed_points.size(), 2u);
  ASSERT_EQ(net.removed_reasons.size(), 2u);
  EXPECT_EQ(net.removed_points[1], local::PointID("B"));
  EXPECT_EQ(static_cast<int>(net.removed_reasons[1]), 7);
}

// A new solver drops every stage: the next query revises the points again,
// which takes their present coordinates as the approximate ones.
TEST(LocalNetworkSettings, NewSolverRevisesAgain) {
  local::set_kelo_language(local::en);
  LocalNetwork net;
  kelo_test::levelling(net, "envelope", 1);
  net.trans_VWV();
  // After refine_approx the next adjustment keeps the approximate height of 101 from the first
  // revision.
  net.refine_approx();
  net.trans_VWV();
  EXPECT_EQ(net.points["2"].z_0(), 101) << "refinement keeps the revision";
  // Changing the solver clears the adjusted state, so the next trans_VWV revises again and z_0
  // becomes the height adjusted before, 101.002.
  net.set_algorithm("svd");
  EXPECT_FALSE(net.is_adjusted());
  net.trans_VWV();
  EXPECT_NEAR(net.points["2"].z_0(), 101.002, 1e-12);
}
