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
#include "tests/numerics/dense_reference.h"
#include "tests/numerics/dense_tables.h"
#include "tests/numerics/least_squares_problems.h"

namespace ZEF_kelo {
namespace {

using dense_reference::largest_magnitude;
using dense_reference::Matrix;
using dense_reference::MinimumNorm;
using dense_reference::Reference;
using dense_reference::Vector;
using test_problems::Problem;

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
void expect_results(const Results& got, const Reference& ref, const Vector& r, const Vector& b,
                    const Matrix& qbb, const std::string& who) {
  const double b_scale = largest_magnitude(b);
  const int n = static_cast<int>(ref.x.size()), m = static_cast<int>(r.size());
  EXPECT_EQ(got.defect, ref.defect) << who;
  for (int i = 1; i <= n; ++i)
    expect_close(got.x(i), ref.x[static_cast<std::size_t>(i - 1)], largest_magnitude(ref.x),
                 who + " x");
  for (int i = 1; i <= m; ++i)
    expect_close(got.r(i), r[static_cast<std::size_t>(i - 1)], b_scale, who + " r");
  expect_close(got.rtr, ref.rtr, b_scale * b_scale, who + " sum of squares");
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j)
      expect_close(got.q_xx(i, j),
                   ref.Qxx[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(j - 1)],
                   largest_magnitude(ref.Qxx), who + " q_xx");
  for (int i = 1; i <= m; ++i)
    for (int j = 1; j <= m; ++j)
      expect_close(got.q_bb(i, j),
                   qbb[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(j - 1)],
                   largest_magnitude(qbb), who + " q_bb");
}

// The unknowns a solver marks dependent are as many as the defect, and the
// decorrelated problem without them has full rank.
void expect_dependent_unknowns(AdjBase<>& solver, const Reference& ref, const std::string& who) {
  const int n = static_cast<int>(ref.x.size());
  std::vector<int> kept;
  for (int i = 1; i <= n; ++i)
    if (!solver.lindep(i)) kept.push_back(i);
  EXPECT_EQ(n - static_cast<int>(kept.size()), ref.defect) << who;
  Matrix reduced;
  for (const auto& row : ref.Ad) {
    reduced.emplace_back();
    for (int k : kept) reduced.back().push_back(row[static_cast<std::size_t>(k - 1)]);
  }
  EXPECT_EQ(dense_reference::rank_of(reduced), static_cast<int>(kept.size())) << who;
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
  for (const Problem& p : test_problems::comparison_problems()) {
    const Reference ref = dense_reference::reference(p, MinimumNorm::bordered);
    const Mat<> A = dense_tables::mat(ref.Ad);
    const Vec<> b = dense_tables::vec(ref.bd);
    for (const DenseSolver& s : dense_solvers) {
      const std::string who = std::string(s.name) + ", " + p.name;
      std::unique_ptr<AdjBaseFull<>> solver = s.make();
      if (!p.subset.empty()) solver->min_x(static_cast<int>(p.subset.size()), p.subset.data());
      solver->reset(A, b);
      expect_results(results_of(*solver), ref, ref.rd, ref.bd, ref.Qbbd, who);
      expect_dependent_unknowns(*solver, ref, who);
    }
  }
}

// The envelope solver takes the input as it is: residuals and sum of squares
// in the input's space, q_bb of the decorrelated observations.
TEST(LeastSquaresSolvers, EnvelopeSolverAgreesWithTheBorderedNormalEquations) {
  for (const Problem& p : test_problems::comparison_problems()) {
    const Reference ref = dense_reference::reference(p, MinimumNorm::bordered);
    const std::unique_ptr<AdjInputData> input = p.input();
    const std::string who = std::string("AdjEnvelope, ") + p.name;
    AdjEnvelope<> a;
    if (!p.subset.empty()) a.min_x(static_cast<int>(p.subset.size()), p.subset.data());
    a.reset(input.get());
    expect_results(results_of(a), ref, ref.r, p.rhs, ref.Qbbd, who);
    expect_dependent_unknowns(a, ref, who);
  }
}

// Through the front every solver gives residuals and q_bb in the input's
// space. The front is asked for the defect and the cofactors first: it
// adjusts on any first query.
TEST(LeastSquaresSolvers, FrontGivesTheSameResultsWithEveryAlgorithm) {
  for (const Problem& p : test_problems::comparison_problems()) {
    const Reference ref = dense_reference::reference(p, MinimumNorm::bordered);
    const std::unique_ptr<AdjInputData> input = p.input();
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
      expect_results(got, ref, ref.r, p.rhs, ref.Qbb, who);
    }
  }
}

}  // namespace
}  // namespace ZEF_kelo
