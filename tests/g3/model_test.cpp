#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>

#include "g3/error_texts.h"
#include "g3/model.h"
#include "g3_fixtures.h"
#include "numerics/lsq/adj.h"

namespace ZEF_kelo {
namespace {

using g3_test::add_cluster;
using g3_test::from_to;
using g3_test::vector;

// The minimal model worked by hand. A fixed at (4000000, 1000000, 4850000) m,
// B and C free, placed by the first two vectors: B = A + (100, 50, -20),
// C = B + (30, -60, 10) = A + (130, -10, -10). Each component has the
// variance 4 mm^2, so the weight is 1/4.
//
// Right-hand sides (observed - computed, mm): rows of A->B and B->C are 0,
// the x row of A->C is 129.997 - 130 = -3 mm, its y and z rows 0. With the
// geocentric shifts x_B, x_C (the rotation to N, E, U changes nothing of the
// sums of squares) the x rows read x_B = 0, x_C - x_B = 0, x_C = -3; the
// normal equations (1/4) [2 -1; -1 2] x = (1/4) (0, -3) give x_B = -1,
// x_C = -2 mm. Residuals r = A x - b: -1, -1, +1 mm; the y and z rows 0.
// Sum of squares (1 + 1 + 1) / 4 = 0.75 over 9 - 6 = 3 degrees of freedom:
// m0^2 = 0.25, m0 = 0.5. Cofactors 4 [2 -1; -1 2]^-1 = (4/3) [2 1; 1 2], so
// the variance of each adjusted coordinate is 0.25 * 8/3 = 2/3 mm^2, and of
// B's x and C's x together 0.25 * 4/3 = 1/3 mm^2.
void build_minimal(g3::Model& m) {
  g3::Point* a = m.get_point("A");
  a->set_xyz(4000000, 1000000, 4850000);
  a->set_fixed_position();
  m.get_point("B")->set_free_position();
  m.get_point("C")->set_free_position();
  add_cluster(m, 4.0, vector("A", "B", 100, 50, -20), vector("B", "C", 30, -60, 10),
              vector("A", "C", 129.997, -10, -10));
}

const g3::Vector& observed_vector(g3::Model& m, std::size_t k) {
  return dynamic_cast<const g3::Vector&>(*m.obs.clusters[0]->observation_list[k]);
}

void expect_minimal_results(g3::Model& m) {
  EXPECT_EQ(m.dm_rows, 9);
  EXPECT_EQ(m.dm_cols, 6);
  EXPECT_EQ(m.adj->defect(), 0);
  EXPECT_EQ(m.redundancy, 3);
  const Vec<>& r = m.adj->r();
  const double residual[9] = {-1, 0, 0, -1, 0, 0, 1, 0, 0};
  for (int i = 1; i <= 9; ++i) EXPECT_NEAR(r(i), residual[i - 1], 1e-9) << "row " << i;
  EXPECT_NEAR(m.adj->rtr(), 0.75, 1e-9);
  EXPECT_NEAR(m.aposteriori_sd, 0.5, 1e-9);
  EXPECT_NEAR(m.variance_factor, 0.25, 1e-9);
  // Adjusted differences: observed plus residual.
  const double adjusted_dx[3] = {99.999, 29.999, 129.998};
  for (std::size_t k = 0; k < 3; ++k)
    EXPECT_NEAR(observed_vector(m, k).dx() + r(static_cast<int>(3 * k + 1)) / 1000, adjusted_dx[k],
                1e-9);

  g3::Point* b = m.points->find("B");
  g3::Point* c = m.points->find("C");
  EXPECT_NEAR(b->X(), 4000099.99900, 1e-8);
  EXPECT_NEAR(c->X(), 4000129.99800, 1e-8);
  EXPECT_NEAR(b->Y(), 1000050, 1e-8);
  EXPECT_NEAR(c->Z(), 4849990, 1e-8);
  for (g3::Point* p : {b, c}) {
    p->set_cov_neu();
    p->set_cov_xyz();
    EXPECT_NEAR(p->cxx, 2.0 / 3, 1e-9);
    EXPECT_NEAR(p->cyy, 2.0 / 3, 1e-9);
    EXPECT_NEAR(p->czz, 2.0 / 3, 1e-9);
    EXPECT_NEAR(p->cxy, 0, 1e-9);
    EXPECT_NEAR(p->cnn + p->cee + p->cuu, 2.0, 1e-9);  // the trace survives the rotation
  }
  g3::Point* a = m.points->find("A");
  a->set_cov_neu();
  EXPECT_EQ(a->cnn, 0.0);  // fixed: no unknowns
  EXPECT_EQ(a->X(), 4000000.0);
}

class G3MinimalModel : public ::testing::TestWithParam<Adj::algorithm> {};

TEST_P(G3MinimalModel, AdjustsAsWorkedByHand) {
  g3::Model m;
  build_minimal(m);
  m.adj->set_algorithm(GetParam());
  m.update_adjustment();
  EXPECT_TRUE(m.check_adjustment());
  EXPECT_TRUE(m.graph_is_connected());
  expect_minimal_results(m);
}

INSTANTIATE_TEST_SUITE_P(AllSolvers, G3MinimalModel,
                         ::testing::Values(Adj::envelope, Adj::gso, Adj::svd, Adj::cholesky));

TEST(G3Model, AdjustingTwiceOrAgainAfterAResetAddsTheCorrectionsOnce) {
  g3::Model m;
  build_minimal(m);
  m.update_adjustment();
  const double n_b = m.points->find("B")->N();
  m.update_adjustment();  // already adjusted: nothing is added
  EXPECT_EQ(m.points->find("B")->N(), n_b);
  expect_minimal_results(m);

  // Linearised again at the adjusted positions: the new solution is zero
  // and the corrections stay, without any results being written between.
  for (void (g3::Model::*drop)() : {&g3::Model::reset, &g3::Model::reset_parameters}) {
    (m.*drop)();
    EXPECT_FALSE(m.check_parameters());
    m.update_adjustment();
    EXPECT_NEAR(m.points->find("B")->N(), n_b, 1e-9);  // rounding of 4e6 m
    expect_minimal_results(m);
  }
}

TEST(G3Model, StagesRunTheOnesBeforeAndOnlyResetsDropThem) {
  g3::Model m;
  build_minimal(m);
  EXPECT_FALSE(m.check_init());
  m.update_observations();
  EXPECT_TRUE(m.check_observations());
  EXPECT_FALSE(m.check_linearization());
  EXPECT_EQ(m.dm_rows, 9);
  EXPECT_EQ(m.active_obs->size(), 3u);
  // N, E, U of A (fixed, listed with a mark), then of B and C.
  EXPECT_EQ(m.unknowns->size(), 9u);
  EXPECT_EQ(m.points->find("A")->N.index(), 0u);
  EXPECT_TRUE(m.points->find("A")->N.has_index());
  m.update_adjustment();

  // Settings and new observations change nothing until the host resets.
  m.set_tol_abs(0.5);
  m.set_apriori_sd(2.0);
  m.set_conf_level(0.99);
  m.set_angular_units_degrees();
  add_cluster(m, 4.0, from_to<g3::Distance>("B", "C", 67.823));
  EXPECT_TRUE(m.check_adjustment());
  EXPECT_EQ(m.dm_rows, 9);
  EXPECT_THROW(m.set_apriori_sd(0), Exception::string);
  EXPECT_THROW(m.set_apriori_sd(-1), Exception::string);
  EXPECT_EQ(m.apriori_sd, 2.0);

  // A point fixed after the adjustment: reset_parameters revises again.
  m.set_tol_abs(1000);
  m.points->find("C")->set_fixed_position();
  m.reset_parameters();
  EXPECT_TRUE(m.check_init());
  EXPECT_FALSE(m.check_parameters());
  m.update_linearization();
  EXPECT_EQ(m.dm_cols, 3);
  EXPECT_EQ(m.dm_rows, 10);
  // The blocks handed to the solver are the covariances over apriori_sd^2.
  const BlockDiagonal<>* cov = m.adj_input()->cov();
  ASSERT_EQ(cov->blocks(), 2);
  EXPECT_EQ(cov->begin(1)[0], 1.0);
  EXPECT_EQ(cov->begin(2)[0], 1.0);

  m.reset();
  EXPECT_FALSE(m.check_init());
}

TEST(G3Model, WithoutRedundancyTheAprioriFactorCanStillBeUsed) {
  // One vector to one free point: 3 rows, 3 unknowns, nothing to spare.
  for (const int use_aposteriori : {1, 0}) {
    g3::Model m;
    m.get_point("A")->set_xyz(4000000, 1000000, 4850000);
    m.get_point("A")->set_fixed_position();
    m.get_point("B")->set_free_position();
    m.get_point("D")->set_xyz(4000500, 1000000, 4850000);
    m.get_point("D")->set_free_position();  // no observation touches D
    add_cluster(m, 4.0, vector("A", "B", 100, 50, -20));
    m.use_aposteriori = use_aposteriori;
    m.set_apriori_sd(2.0);
    m.update_adjustment();
    EXPECT_EQ(m.redundancy, 0);
    EXPECT_EQ(m.aposteriori_sd, 0.0);
    EXPECT_EQ(m.variance_factor, use_aposteriori ? 0.0 : 4.0);
    // Weights from variance 4 over apriori_sd^2 = 4: cofactors 1, times 4.
    g3::Point* b = m.points->find("B");
    b->set_cov_neu();
    EXPECT_NEAR(b->cnn, use_aposteriori ? 0.0 : 4.0, 1e-12);
    const g3::Point* d = m.points->find("D");
    EXPECT_TRUE(d->height.free());
    EXPECT_FALSE(d->height.has_index());
    EXPECT_EQ(d->height.correction(), 0.0);
    EXPECT_EQ(d->X(), 4000500.0);
  }
}

TEST(G3Model, StatesOfThePointsBecomeTheStatesOfTheirUnknowns) {
  g3::Model m;
  struct Case {
    const char* name;
    void (g3::Parameter::*n)();
    void (g3::Parameter::*e)();
    bool free_horizontal, unused;
  };
  // Constrained N with free E is free in both; fixed N with free E unused.
  const Case cases[] = {
      {"P1", &g3::Parameter::set_constr, &g3::Parameter::set_free, true, false},
      {"P2", &g3::Parameter::set_fixed, &g3::Parameter::set_free, false, true},
      {"P3", &g3::Parameter::set_constr, &g3::Parameter::set_constr, true, false}};
  for (const Case& c : cases) {
    g3::Point* p = m.get_point(c.name);
    (p->N.*c.n)();
    (p->E.*c.e)();
  }
  m.update_parameters();
  for (const Case& c : cases) {
    const g3::Point* p = m.points->find(c.name);
    EXPECT_EQ(p->free_horizontal_position(), c.free_horizontal) << c.name;
    EXPECT_EQ(p->N.unused() && p->E.unused(), c.unused) << c.name;
  }
  EXPECT_TRUE(m.points->find("P3")->constr_horizontal_position());
}

TEST(G3Model, ConstrainedPointsCarryTheMinimumNormCondition) {
  // A free network: three points known only by their vectors, all
  // constrained; the defect 3 is taken up over the constrained points.
  g3::Model m;
  m.get_point("A")->set_xyz(4000000, 1000000, 4850000);
  for (const char* name : {"A", "B", "C"}) m.get_point(name)->set_constr_position();
  add_cluster(m, 4.0, vector("A", "B", 100, 50, -20), vector("B", "C", 30, -60, 10),
              vector("A", "C", 129.997, -10, -10));
  m.update_adjustment();
  EXPECT_EQ(m.dm_cols, 9);
  EXPECT_EQ(m.adj->defect(), 3);
  EXPECT_EQ(m.redundancy, 3);
  ASSERT_NE(m.adj_input()->minx(), nullptr);
  EXPECT_EQ(m.adj_input()->minx()->dim(), 9);
  EXPECT_NEAR(m.aposteriori_sd, 0.5, 1e-9);
  // Minimum norm: the x shifts -1, -2 of B and C relative to A spread so
  // that they sum to zero: A +1, B 0, C -1 mm.
  EXPECT_NEAR(m.points->find("A")->X(), 4000000.001, 1e-8);
  EXPECT_NEAR(m.points->find("B")->X(), 4000100.000, 1e-8);
  EXPECT_NEAR(m.points->find("C")->X(), 4000129.999, 1e-8);
}

TEST(G3Model, RightHandSidesBeyondTheLimitAreRejected) {
  g3::Model m;
  build_minimal(m);
  // B-C lies sqrt(30^2 + 60^2 + 10^2) = 67.8232998312527 m apart: 1000.5 mm
  // more is rejected, 999.5 mm more is kept.
  const double bc = std::sqrt(30.0 * 30 + 60 * 60 + 10 * 10);
  add_cluster(m, 4.0, from_to<g3::Distance>("B", "C", bc + 1.0005));
  add_cluster(m, 4.0, from_to<g3::Distance>("C", "B", bc + 0.9995));
  // A vector of 10 m between points 11.5 m apart along X.
  m.get_point("D")->set_xyz(4000011.5, 1000000, 4850000);
  m.get_point("D")->set_free_position();
  add_cluster(m, 4.0, vector("A", "D", 10, 0, 0));
  // Heights are never rejected, 5 m off or not.
  m.get_point("D")->set_geoid(40);
  add_cluster(m, 4.0, g3_test::height("D", m.points->find("D")->H() - 40 + 5));

  m.update_adjustment();
  ASSERT_EQ(m.rejected_obs.size(), 2u);
  const g3::Model::Rejected& distance = m.rejected_obs.front();
  EXPECT_EQ(distance.criterion, g3::Model::Rejected::rhs);
  EXPECT_NEAR(distance.data[0], 1000.5, 1e-6);
  EXPECT_FALSE(distance.observation->active());
  const g3::Model::Rejected& vec = m.rejected_obs.back();
  EXPECT_NEAR(vec.data[0], -1500, 1e-6);
  EXPECT_NEAR(vec.data[1], 0, 1e-6);
  EXPECT_EQ(vec.observation->dimension(), 3);
  // 9 vector rows, the kept distance and the height.
  EXPECT_EQ(m.dm_rows, 11);
  EXPECT_EQ(m.active_obs->size(), 5u);
  EXPECT_TRUE(m.check_adjustment());

  // A new first stage empties the list; the rejected stay inactive.
  m.reset();
  m.update_adjustment();
  EXPECT_TRUE(m.rejected_obs.empty());
  EXPECT_EQ(m.dm_rows, 11);
}

TEST(G3Model, NothingToAdjustFailsAndKeepsTheLastInput) {
  g3::Model empty;
  empty.get_point("A")->set_xyz(4000000, 1000000, 4850000);
  try {
    empty.update_adjustment();
    ADD_FAILURE() << "adjusted without observations";
  } catch (const Exception::string& e) {
    EXPECT_STREQ(e.what(), g3::error_text::no_parameters);
  }
  EXPECT_FALSE(empty.check_linearization());
  EXPECT_EQ(empty.adj_input(), nullptr);

  // An adjusted model whose points are all fixed afterwards: the new pass
  // has no unknowns; what the solver holds stays valid.
  g3::Model m;
  build_minimal(m);
  m.update_adjustment();
  const AdjInputData* before = m.adj_input();
  for (const char* name : {"B", "C"}) m.points->find(name)->set_fixed_position();
  m.reset();
  EXPECT_THROW(m.update_adjustment(), Exception::string);
  EXPECT_EQ(m.adj_input(), before);
  EXPECT_NEAR(m.adj->rtr(), 0.75, 1e-9);

  // The project equations are written after a linearisation that succeeds.
  for (const char* name : {"B", "C"}) m.points->find(name)->set_free_position();
  m.reset_parameters();
  std::ostringstream out;
  m.write_xml_adjustment_input_data(out);
  EXPECT_NE(out.str().find("<adj-input-data>"), std::string::npos);
  EXPECT_NE(m.adj_input(), before);
}

TEST(G3Model, GeometryOfPointsIncludesTheirCorrections) {
  g3::Model m;
  g3::Point* p = m.get_point("P");
  p->set_blh(0.8, 0.3, 100);
  g3::Point* q = m.get_point("Q");
  q->set_xyz(p->X() + 3, p->Y() - 4, p->Z() + 12);
  q->X.set_correction(1);
  const E_3 d = m.vector(*p, *q);
  EXPECT_NEAR(d.x, 4, 1e-9);
  EXPECT_NEAR(d.y, -4, 1e-9);
  EXPECT_NEAR(d.z, 12, 1e-9);
  const E_3 n = m.normal(*p);
  EXPECT_NEAR(n.x, std::cos(0.8) * std::cos(0.3), 1e-15);
  p->db.set_init_value(1e-3);
  const E_3 v = m.vertical(*p);
  EXPECT_NEAR(v.z, std::sin(0.801), 1e-15);
  const E_3 i = m.instrument(*p, 2);
  EXPECT_NEAR(i.z, p->Z() + 2 * std::sin(0.801), 1e-9);
}

}  // namespace
}  // namespace ZEF_kelo
