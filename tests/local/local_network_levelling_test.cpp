#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "local/test_linearization.h"
#include "network_builder.h"
#include "tests/expect_throw.h"

using namespace kelo_test;

// Worked by hand. With dz2, dz3 the corrections (mm): rows dz2 = 0,
// dz3 - dz2 = 0, dz3 = 6; weights (s0/1)^2 for the a priori s0. Normal
// matrix w [[2, -1], [-1, 2]], right side w (0, 6): corrections (2, 4),
// residuals (2, 2, -2), 1 degree of freedom, VWV 12 w, m0 sqrt(12 w).
// Q = [[2, 1], [1, 2]] / (3 w): height deviation sqrt(12 w * 2/(3 w)) =
// sqrt(8); q_bb = 2/3 per row, so each residual's deviation is
// sqrt(12 w) sqrt(1/(3 w)) = 2 and the standardized residuals are +-1.
TEST(LocalNetworkLevelling, HandWorkedResultsWithEverySolver) {
  set_kelo_language(en);
  struct Case {
    const char* solver;
    double sigma_apriori;
  };
  const Case cases[] = {{"envelope", 1},  {"gso", 1},  {"svd", 1},  {"cholesky", 1},
                        {"envelope", 10}, {"gso", 10}, {"svd", 10}, {"cholesky", 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.solver) + " sigma " + std::to_string(c.sigma_apriori));
    LocalNetwork net;
    levelling(net, c.solver, c.sigma_apriori);
    const double w = c.sigma_apriori * c.sigma_apriori;

    EXPECT_EQ(net.sum_observations(), 3);
    EXPECT_EQ(net.sum_unknowns(), 2);
    EXPECT_EQ(net.sum_points(), 3);
    EXPECT_EQ(net.degrees_of_freedom(), 1);
    EXPECT_TRUE(net.is_adjusted());
    const Vec<>& x = net.solve();
    const double z2 = net.points["2"].index_z(), z3 = net.points["3"].index_z();
    EXPECT_NEAR(x(static_cast<int>(z2)), 2, 1e-9);
    EXPECT_NEAR(x(static_cast<int>(z3)), 4, 1e-9);
    const double residual[] = {2, 2, -2};
    for (int i = 1; i <= 3; ++i) {
      EXPECT_NEAR(net.residuals()(i), residual[i - 1], 1e-9);
      EXPECT_NEAR(net.studentized_residual(i), residual[i - 1] / 2, 1e-9);
      EXPECT_NEAR(net.wcoef_res(i), 1.0 / 3 / w, 1e-12);
      EXPECT_NEAR(net.obs_control(i), 100 * (1 - std::sqrt(2.0 / 3)), 1e-7);
    }
    EXPECT_NEAR(net.trans_VWV(), 12 * w, 1e-9 * w);
    EXPECT_NEAR(net.m_0(), std::sqrt(12 * w), 1e-9);
    for (int i = 1; i <= 2; ++i) EXPECT_NEAR(net.unknown_stdev(i), std::sqrt(8.0), 1e-9);
    EXPECT_EQ(net.null_space(), 0);
    EXPECT_FALSE(TestLinearization(&net, 0.15, 0.0005))
        << "height differences give no displacement";

    net.refine_approx();
    EXPECT_FALSE(net.is_adjusted());
    EXPECT_NEAR(net.points["2"].z(), 101.002, 1e-12);
    EXPECT_NEAR(net.points["3"].z(), 102.004, 1e-12);
    EXPECT_EQ(net.points["3"].z_0(), 102) << "approximate values stay";
    const Vec<>& again = net.solve();
    EXPECT_NEAR(again(1), 0, 1e-9);
    EXPECT_NEAR(again(2), 0, 1e-9);
    EXPECT_NEAR(net.trans_VWV(), 12 * w, 1e-9 * w);
  }
}

TEST(LocalNetworkLevelling, SigmaInUse) {
  set_kelo_language(en);
  LocalNetwork net;
  levelling(net, "envelope", 1);
  net.set_m_0_apriori();
  // A priori: m0 is the a priori value even before any adjustment, and the
  // coefficient the two-sided normal quantile (1.959964 for 0.95).
  EXPECT_EQ(net.m_0(), 1.0);
  EXPECT_FALSE(net.is_adjusted());
  EXPECT_NEAR(net.conf_int_coef(), 1.959964, 1e-6);
  net.set_m_0_aposteriori();
  // Student's t for 1 degree of freedom and upper tail 0.025: tan(pi (0.5 -
  // 0.025)) = 12.7062.
  EXPECT_NEAR(net.conf_int_coef(), std::tan(PI * 0.475), 1e-3);
  EXPECT_TRUE(net.is_adjusted());
}

TEST(LocalNetworkLevelling, StagesAndTheirInvalidation) {
  set_kelo_language(en);
  LocalNetwork net;
  levelling(net, "envelope", 1);
  EXPECT_EQ(net.getAdjInputData(), nullptr) << "nothing built yet";
  net.trans_VWV();
  ASSERT_TRUE(net.is_adjusted());
  ASSERT_NE(net.getAdjInputData(), nullptr);
  EXPECT_EQ(net.getAdjInputData()->mat()->rows(), 3);

  // Setters other than the solver keep the results.
  net.apriori_m_0(5);
  net.tol_abs(1);
  net.conf_pr(0.9);
  EXPECT_TRUE(net.is_adjusted());

  // Another solver drops every stage, and the envelope solver's input of the
  // earlier build is no longer handed out.
  net.set_algorithm("svd");
  EXPECT_FALSE(net.is_adjusted());
  EXPECT_EQ(net.getAdjInputData(), nullptr);
  EXPECT_NEAR(net.m_0(), std::sqrt(12.0 * 25), 1e-9);
  EXPECT_EQ(net.getAdjInputData(), nullptr) << "a dense solver holds no input data";

  for (LocalNetwork::Update level :
       {LocalNetwork::update_points, LocalNetwork::update_observations,
        LocalNetwork::update_equations, LocalNetwork::update_adjustment}) {
    net.trans_VWV();
    net.update(level);
    EXPECT_FALSE(net.is_adjusted());
    EXPECT_NEAR(net.trans_VWV(), 12 * 25, 1e-8);
  }
}

// The check value of each observation belongs to the adjustment it comes
// from. Weighting the closing height difference 1/4 (its deviation 2 mm):
// N = [[2, -1], [-1, 5/4]], det 3/2, N^-1 = [[5/4, 1], [1, 2]] / (3/2), and
// q_bb = w a' N^-1 a = 5/6, 5/6 and (1/4) 2 / (3/2) = 1/3 (they sum to the 2
// unknowns).
TEST(LocalNetworkLevelling, ObservationCheckFollowsTheWeights) {
  set_kelo_language(en);
  for (const char* solver : {"envelope", "cholesky"}) {
    SCOPED_TRACE(solver);
    LocalNetwork net;
    levelling(net, solver, 1);
    net.trans_VWV();
    for (int i = 1; i <= 3; ++i)
      EXPECT_NEAR(net.obs_control(i), 100 * (1 - std::sqrt(2.0 / 3)), 1e-7);
    net.observations.clusters.front()->scaleCov(3, 2);
    net.update(LocalNetwork::update_observations);
    net.trans_VWV();
    const double q_bb[] = {5.0 / 6, 5.0 / 6, 1.0 / 3};
    for (int i = 1; i <= 3; ++i)
      EXPECT_NEAR(net.obs_control(i), 100 * (1 - std::sqrt(q_bb[i - 1])), 1e-7);
  }
}

TEST(LocalNetworkLevelling, NoSolverChosen) {
  set_kelo_language(en);
  LocalNetwork net;
  point_z(net, "1", 100, State::fixed);
  point_z(net, "2", 101, State::free);
  ClusterOf<HeightDifferences>(net).add<H_Diff>(1, "1", "2", 1.0, 0.0).done();
  for (int attempt = 0; attempt < 2; ++attempt) {
    expect_throw<Exception::string>([&] { net.trans_VWV(); }, "### network : unknown algorithm ###",
                                    "adjusted without a solver");
    EXPECT_FALSE(net.is_adjusted());
  }
}
