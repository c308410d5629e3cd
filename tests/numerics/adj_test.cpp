/*
 * Tests for the Adj front end. They cover the algorithm setter, the Cholesky factor and forward
 * substitution on a 2x2 matrix, and the minimum-norm list taken from the input under each of four
 * algorithms. Errors are checked by thrown text: algorithm values outside the range and queries
 * made before any input.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "numerics/lsq/adj.h"
#include "numerics/core/matvec_texts.h"
#include "tests/numerics/expect_matvec.h"

namespace ZEF_kelo {
namespace {

using Exception::matvec;

TEST(Adj, SetAlgorithmOutsideTheRangeKeepsTheOldValue) {
  Adj adj;
  EXPECT_EQ(adj.get_algorithm(), Adj::envelope);
  adj.set_algorithm(Adj::svd);
  // texts below has four entries indexed by algorithm, so valid values are 0 to 3; each of these
  // must throw and leave svd set.
  for (int value : {4, -1, 100}) {
    expect_throw<Exception::adjustment>(
        [&] { adj.set_algorithm(static_cast<Adj::algorithm>(value)); }, "### unknown algorithm",
        std::to_string(value));
    EXPECT_EQ(adj.get_algorithm(), Adj::svd) << value;
  }
}

// [[4, 2], [2, 5]] = G G' with G = [[2, 0], [1, 2]]; G v = (2, 3) gives
// v = (1, 1).
TEST(Adj, CholeskyFactorAndForwardSubstitution) {
  CovMat<> C(2, 1);
  C(1, 1) = 4;
  C(1, 2) = 2;
  C(2, 2) = 5;
  // choldec overwrites C with its lower factor: G11 = sqrt 4 = 2, G21 = 2 / 2 = 1, G22 = sqrt(5 -
  // 1) = 2.
  Adj::choldec(C);
  const CovMat<>& G = C;
  EXPECT_DOUBLE_EQ(G(1, 1), 2.0);
  EXPECT_DOUBLE_EQ(G(2, 1), 1.0);
  EXPECT_DOUBLE_EQ(G(2, 2), 2.0);
  Vec<> v(2);
  v(1) = 2;
  v(2) = 3;
  // Solved in place: v1 = 2 / 2 = 1, then v2 = (3 - 1 * 1) / 2 = 1.
  Adj::forwardSubstitution(G, v);
  EXPECT_DOUBLE_EQ(v(1), 1.0);
  EXPECT_DOUBLE_EQ(v(2), 1.0);
}

// One height difference h = 3 between two free heights, unit variance.
std::unique_ptr<AdjInputData> two_heights(bool with_list, int list_entries) {
  auto A = std::make_unique<SparseMatrix<>>(2, 1, 2);
  A->new_row();
  A->add_element(-1, 1);
  A->add_element(1, 2);
  auto C = std::make_unique<BlockDiagonal<>>(1, 1);
  const double one = 1;
  C->add_block(1, 0, &one);
  Vec<> b(1);
  b(1) = 3;
  auto input = std::make_unique<AdjInputData>();
  input->set_mat(A.release());
  input->set_cov(C.release());
  input->set_rhs(b);
  if (with_list) {
    auto list = std::make_unique<IntegerList<>>(list_entries);
    // The list is indexed from 0 but holds unknowns from 1, so list_entries 1 gives {1}.
    for (int k = 0; k < list_entries; ++k) (*list)(k) = k + 1;
    input->set_minx(list.release());
  }
  return input;
}

// Without a list all unknowns carry the condition: x = (-1.5, 1.5). With the
// list {1}: x = (0, 3). With an empty list the condition cannot be met: the
// solver's error, and the front stays unsolved (the next query fails again).
TEST(Adj, MinimumNormListOfTheInput) {
  // Indexed by the algorithm value, so the order must match envelope, gso, svd, cholesky.
  const char* texts[] = {"AdjEnvelope::solve_x() --- bad regularization",
                         MatvecText::gso_bad_regularization, MatvecText::svd_min_subset,
                         MatvecText::chol_bad_regularization};
  for (Adj::algorithm alg : {Adj::envelope, Adj::gso, Adj::svd, Adj::cholesky}) {
    const std::string who = "algorithm " + std::to_string(alg);
    Adj adj;
    adj.set_algorithm(alg);
    const auto all = two_heights(false, 0);
    // With x2 - x1 = 3 and least norm x1 + x2 = 0: x = (-1.5, 1.5).
    adj.init(all.get());
    EXPECT_NEAR(adj.x()(1), -1.5, 1e-12) << who;
    EXPECT_NEAR(adj.x()(2), 1.5, 1e-12) << who;

    const auto first = two_heights(true, 1);
    // Each init replaces the input, so the list {1} now holds x1 = 0.
    adj.init(first.get());
    EXPECT_NEAR(adj.x()(1), 0.0, 1e-12) << who;
    EXPECT_NEAR(adj.x()(2), 3.0, 1e-12) << who;

    const auto empty = two_heights(true, 0);
    adj.init(empty.get());
    // A second round checks the failure is not replaced by a stale answer.
    for (int round = 0; round < 2; ++round) {
      expect_matvec([&] { adj.x(); }, matvec::Singular, texts[alg], who);
    }
  }
}

TEST(Adj, NoInput) {
  Adj adj;
  expect_throw<matvec>([&] { adj.defect(); }, MatvecText::adj_no_input);
}

}  // namespace
}  // namespace ZEF_kelo
