#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "numerics/lsq/adj.h"
#include "numerics/lsq/adj_chol_dec.h"
#include "numerics/lsq/adj_envelope.h"
#include "numerics/lsq/adj_gso.h"
#include "numerics/lsq/adj_svd.h"
#include "least_squares_reference.h"

namespace ZEF_kelo {
namespace {

using kelo_test::Block;
using kelo_test::Problem;
using kelo_test::Reference;

// Direction cosines of the distance between two points of the free plane
// network below: d(dist) = -c dxi - s dyi + c dxj + s dyj.
std::vector<double> distance_row(const double (*xy)[2], int i, int j) {
  const double dx = xy[j][0] - xy[i][0], dy = xy[j][1] - xy[i][1];
  const double d = std::sqrt(dx * dx + dy * dy);
  std::vector<double> row(8, 0.0);
  row[static_cast<std::size_t>(2 * i)] = -dx / d;
  row[static_cast<std::size_t>(2 * i + 1)] = -dy / d;
  row[static_cast<std::size_t>(2 * j)] = dx / d;
  row[static_cast<std::size_t>(2 * j + 1)] = dy / d;
  return row;
}

std::vector<Problem> problems() {
  static const double xy[4][2] = {{0, 0}, {100, 0}, {100, 80}, {10, 90}};
  Problem plane{"free plane network, datum on points 1 to 3",
                {},
                {3.1, -2.0, 1.5, 0.7, -1.2, 2.4},
                {{1, 0, {4}}, {1, 0, {9}}, {1, 0, {4}}, {1, 0, {1}}, {1, 0, {2.25}}, {1, 0, {1}}},
                // two translations and the rotation about the origin
                {{1, 0, 1, 0, 1, 0, 1, 0}, {0, 1, 0, 1, 0, 1, 0, 1}, {}},
                true,
                {1, 2, 3, 4, 5, 6}};
  for (int i = 0; i < 4; ++i) {
    plane.null_space[2].push_back(-xy[i][1]);
    plane.null_space[2].push_back(xy[i][0]);
  }
  const int pairs[6][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};
  for (const auto& p : pairs) plane.A.push_back(distance_row(xy, p[0], p[1]));

  return {
      {"full rank, uncorrelated",
       {{1, 0}, {1, 1}, {1, 2}, {1, 3}},
       {1, 2.1, 2.9, 4.2},
       {{1, 0, {1}}, {1, 0, {4}}, {1, 0, {1}}, {1, 0, {2}}},
       {},
       false,
       {}},
      {"correlated blocks",
       {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, -1, 0}, {0, 1, -1}},
       {10.01, 20.02, 29.97, -9.98, -10.05},
       {{2, 1, {4, 2, 5}}, {3, 2, {2, 0.5, 0.2, 3, 0.4, 1.5}}},
       {},
       false,
       {}},
      {"free levelling network",
       {{-1, 1, 0, 0}, {0, -1, 1, 0}, {0, 0, -1, 1}, {1, 0, 0, -1}, {-1, 0, 1, 0}},
       {1.02, 2.01, -0.52, -2.48, 3.05},
       {{1, 0, {1}}, {1, 0, {1}}, {1, 0, {2}}, {1, 0, {2}}, {1, 0, {1.5}}},
       {{1, 1, 1, 1}},
       false,
       {}},
      plane,
      {"unknown in no observation",
       {{1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {1, 0, 0}},
       {1, 3.1, 2.05, 0.98},
       {{1, 0, {1}}, {1, 0, {1}}, {1, 0, {1}}, {1, 0, {1}}},
       {{0, 0, 1}},
       false,
       {}},
      {"as many observations as unknowns",
       {{2, 1, 0}, {1, 3, 1}, {0, 1, 4}},
       {1, 2, 3},
       {{3, 1, {1, 0.3, 2, 0.5, 1.5}}},
       {},
       false,
       {}},
  };
}

double scale_of(const std::vector<double>& v) {
  double s = 0;
  for (double e : v) s = std::max(s, std::fabs(e));
  return s;
}
double scale_of(const kelo_test::Matrix& m) {
  double s = 0;
  for (const auto& row : m) s = std::max(s, scale_of(row));
  return s;
}

// Relative to the value, or to the largest value of its kind where the value
// itself is (nearly) zero.
void expect_close(double actual, double expected, double scale, const std::string& what) {
  EXPECT_LE(std::fabs(actual - expected), 1e-9 * std::max({std::fabs(expected), scale, 1e-300}))
      << what << ": " << actual << " expected " << expected;
}

struct Results {
  std::function<double(int)> x, r;
  double rtr;
  int defect;
  std::function<double(int, int)> q_xx, q_bb;
};

Results results_of(AdjBase<>& a) {
  return {[&a](int i) { return a.unknowns()(i); },
          [&a](int i) { return a.residuals()(i); },
          a.sum_of_squares(),
          a.defect(),
          [&a](int i, int j) { return a.q_xx(i, j); },
          [&a](int i, int j) { return a.q_bb(i, j); }};
}

// r and qbb in the space of the solver's observations, b there for the scale
// of the residuals (which vanish for a problem without redundancy).
void expect_results(const Results& got, const Reference& ref, const kelo_test::Vector& r,
                    const kelo_test::Vector& b, const kelo_test::Matrix& qbb,
                    const std::string& who) {
  const double b_scale = scale_of(b);
  const int n = static_cast<int>(ref.x.size()), m = static_cast<int>(r.size());
  EXPECT_EQ(got.defect, ref.defect) << who;
  for (int i = 1; i <= n; ++i)
    expect_close(got.x(i), ref.x[static_cast<std::size_t>(i - 1)], scale_of(ref.x), who + " x");
  for (int i = 1; i <= m; ++i)
    expect_close(got.r(i), r[static_cast<std::size_t>(i - 1)], b_scale, who + " r");
  expect_close(got.rtr, ref.rtr, b_scale * b_scale, who + " sum of squares");
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j)
      expect_close(got.q_xx(i, j),
                   ref.Qxx[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(j - 1)],
                   scale_of(ref.Qxx), who + " q_xx");
  for (int i = 1; i <= m; ++i)
    for (int j = 1; j <= m; ++j)
      expect_close(got.q_bb(i, j),
                   qbb[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(j - 1)],
                   scale_of(qbb), who + " q_bb");
}

// The unknowns a solver marks dependent are as many as the defect, and the
// decorrelated problem without them has full rank.
void expect_dependent_unknowns(AdjBase<>& solver, const Reference& ref, const std::string& who) {
  const int n = static_cast<int>(ref.x.size());
  std::vector<int> kept;
  for (int i = 1; i <= n; ++i)
    if (!solver.lindep(i)) kept.push_back(i);
  EXPECT_EQ(n - static_cast<int>(kept.size()), ref.defect) << who;
  kelo_test::Matrix reduced;
  for (const auto& row : ref.Ad) {
    reduced.emplace_back();
    for (int k : kept) reduced.back().push_back(row[static_cast<std::size_t>(k - 1)]);
  }
  EXPECT_EQ(kelo_test::rank_of(reduced), static_cast<int>(kept.size())) << who;
}

Mat<> to_mat(const kelo_test::Matrix& m) {
  Mat<> out(static_cast<int>(m.size()), static_cast<int>(m[0].size()));
  for (int i = 1; i <= out.rows(); ++i)
    for (int j = 1; j <= out.cols(); ++j)
      out(i, j) = m[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(j - 1)];
  return out;
}
Vec<> to_vec(const kelo_test::Vector& v) {
  Vec<> out(static_cast<int>(v.size()));
  for (int i = 1; i <= out.dim(); ++i) out(i) = v[static_cast<std::size_t>(i - 1)];
  return out;
}

struct DenseSolver {
  const char* name;
  std::function<std::unique_ptr<AdjBaseFull<>>()> make;
};

const DenseSolver dense_solvers[] = {
    {"AdjGSO", [] { return std::make_unique<AdjGSO<>>(); }},
    {"AdjSVD", [] { return std::make_unique<AdjSVD<>>(); }},
    {"AdjCholDec", [] { return std::make_unique<AdjCholDec<>>(); }},
};

TEST(LeastSquaresSolvers, DenseSolversAgreeWithTheBorderedNormalEquations) {
  for (const Problem& p : problems()) {
    const Reference ref = kelo_test::reference(p);
    const Mat<> A = to_mat(ref.Ad);
    const Vec<> b = to_vec(ref.bd);
    for (const DenseSolver& s : dense_solvers) {
      const std::string who = std::string(s.name) + ", " + p.name;
      std::unique_ptr<AdjBaseFull<>> solver = s.make();
      if (p.subset_given) solver->min_x(static_cast<int>(p.subset.size()), p.subset.data());
      solver->reset(A, b);
      expect_results(results_of(*solver), ref, ref.rd, ref.bd, ref.Qbbd, who);
      expect_dependent_unknowns(*solver, ref, who);
    }
  }
}

// The problem as the sparse solver and the front take it: the nonzero
// elements of A, the covariance blocks, b and the subset when one is given.
std::unique_ptr<AdjInputData> input_data(const Problem& p) {
  const int m = static_cast<int>(p.A.size()), n = static_cast<int>(p.A[0].size());
  auto A = std::make_unique<SparseMatrix<>>(m * n, m, n);
  for (const auto& row : p.A) {
    A->new_row();
    for (int j = 1; j <= n; ++j)
      if (row[static_cast<std::size_t>(j - 1)] != 0)
        A->add_element(row[static_cast<std::size_t>(j - 1)], j);
  }
  int values = 0;
  for (const Block& blk : p.cov) values += static_cast<int>(blk.band.size());
  auto C = std::make_unique<BlockDiagonal<>>(static_cast<int>(p.cov.size()), values);
  for (const Block& blk : p.cov) C->add_block(blk.dim, blk.width, blk.band.data());
  auto input = std::make_unique<AdjInputData>();
  input->set_mat(A.release());
  input->set_cov(C.release());
  input->set_rhs(to_vec(p.b));
  if (p.subset_given) {
    auto list = std::make_unique<IntegerList<>>(static_cast<int>(p.subset.size()));
    for (int k = 0; k < list->dim(); ++k) (*list)(k) = p.subset[static_cast<std::size_t>(k)];
    input->set_minx(list.release());
  }
  return input;
}

// The envelope solver takes the input as it is: residuals and sum of squares
// in the input's space, q_bb of the decorrelated observations.
TEST(LeastSquaresSolvers, EnvelopeSolverAgreesWithTheBorderedNormalEquations) {
  for (const Problem& p : problems()) {
    const Reference ref = kelo_test::reference(p);
    const std::unique_ptr<AdjInputData> input = input_data(p);
    const std::string who = std::string("AdjEnvelope, ") + p.name;
    AdjEnvelope<> a;
    if (p.subset_given) a.min_x(static_cast<int>(p.subset.size()), p.subset.data());
    a.reset(input.get());
    expect_results(results_of(a), ref, ref.r, p.b, ref.Qbbd, who);
    expect_dependent_unknowns(a, ref, who);
  }
}

// Through the front every solver gives residuals and q_bb in the input's
// space. The front is asked for the defect and the cofactors first: it
// adjusts on any first query.
TEST(LeastSquaresSolvers, FrontGivesTheSameResultsWithEveryAlgorithm) {
  for (const Problem& p : problems()) {
    const Reference ref = kelo_test::reference(p);
    const std::unique_ptr<AdjInputData> input = input_data(p);
    for (Adj::algorithm alg : {Adj::envelope, Adj::gso, Adj::svd, Adj::cholesky}) {
      const std::string who = "Adj algorithm " + std::to_string(alg) + ", " + p.name;
      Adj adj;
      adj.set_algorithm(alg);
      adj.init(input.get());
      const int defect = adj.defect();
      const Results got{[&](int i) { return adj.x()(i); },
                        [&](int i) { return adj.r()(i); },
                        adj.rtr(),
                        defect,
                        [&](int i, int j) { return adj.q_xx(i, j); },
                        [&](int i, int j) { return adj.q_bb(i, j); }};
      expect_results(got, ref, ref.r, p.b, ref.Qbb, who);
    }
  }
}

}  // namespace
}  // namespace ZEF_kelo
