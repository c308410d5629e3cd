#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "numerics/lsq/adj_envelope.h"
#include "numerics/lsq/move_to_front.h"
#include "numerics/core/matvec_texts.h"
#include "tests/numerics/expect_matvec.h"
#include "tests/numerics/generated_networks.h"

namespace ZEF_kelo {
namespace {

using namespace generated;

// ---------------------------------------------------------------------------
// Small problems worked by hand.

// One height difference h = 2 between two free heights: row (-1, 1), unit
// variance, defect 1 (the null vector (1, 1)).
Problem height_difference() {
  Problem p;
  p.cols = 2;
  p.rows = {{{1, -1.0}, {2, 1.0}}};
  p.blocks = {{1, 0, {1.0}}};
  p.rhs = {2.0};
  return p;
}

TEST(AdjEnvelope, FreeHeightDifference) {
  const auto input = height_difference().input();
  AdjEnvelope<> adj;
  adj.reset(input.get());
  // Minimum norm over both: x = (-h/2, h/2); T = I - (1,1)(1,1)'/2 and
  // N^+ = diag(1, 0) (the second pivot drops) give q_xx = [[1, -1], [-1, 1]] / 4.
  EXPECT_EQ(adj.defect(), 1);
  EXPECT_FALSE(adj.lindep(1));
  EXPECT_TRUE(adj.lindep(2));
  EXPECT_DOUBLE_EQ(adj.unknowns()(1), -1.0);
  EXPECT_DOUBLE_EQ(adj.unknowns()(2), 1.0);
  EXPECT_DOUBLE_EQ(adj.q_xx(1, 1), 0.25);
  EXPECT_DOUBLE_EQ(adj.q_xx(2, 2), 0.25);
  EXPECT_DOUBLE_EQ(adj.q_xx(1, 2), -0.25);
  EXPECT_DOUBLE_EQ(adj.q0_xx(1, 1), 1.0);
  EXPECT_DOUBLE_EQ(adj.q0_xx(1, 2), 0.0);
  EXPECT_DOUBLE_EQ(adj.q0_xx(2, 2), 0.0);
  EXPECT_NEAR(adj.sum_of_squares(), 0.0, 1e-30);
  EXPECT_NEAR(adj.residuals()(1), 0.0, 1e-15);
  EXPECT_DOUBLE_EQ(adj.q_bb(1, 1), 1.0);  // (-1, 1) diag(1, 0) (-1, 1)'

  // Over unknown 1 only: x = (0, h), q_xx = [[0, 0], [0, 1]]; the cofactors
  // follow the new list without a new reset.
  const int first[] = {1};
  adj.min_x(1, first);
  EXPECT_NEAR(adj.unknowns()(1), 0.0, 1e-15);
  EXPECT_DOUBLE_EQ(adj.unknowns()(2), 2.0);
  EXPECT_NEAR(adj.q_xx(1, 1), 0.0, 1e-15);
  EXPECT_DOUBLE_EQ(adj.q_xx(2, 2), 1.0);

  // An empty list (given without a pointer) cannot fix the datum, and the
  // next query fails the same way.
  adj.min_x(0, nullptr);
  expect_matvec([&] { adj.unknowns(); }, Exception::matvec::Singular,
                MatvecText::bad_regularization);
  expect_matvec([&] { adj.q_xx(1, 1); }, Exception::matvec::Singular,
                MatvecText::bad_regularization);
  EXPECT_EQ(adj.defect(), 1);  // what does not need the datum still answers

  // An unknown outside 1..2 is refused when the list is used.
  const int outside[] = {1, 3};
  adj.min_x(2, outside);
  expect_matvec([&] { adj.unknowns(); }, Exception::matvec::Singular,
                MatvecText::envelope_min_x_range);
  expect_matvec([&] { adj.min_x(-1, outside); }, Exception::matvec::BadDimension,
                MatvecText::envelope_min_x_count);

  adj.min_x();
  EXPECT_DOUBLE_EQ(adj.unknowns()(2), 1.0);
}

TEST(AdjEnvelope, FullRankProblemIgnoresTheList) {
  // Heights 1 and 2 from a fixed point: h1 = 1, h2 = 3, h2 - h1 = 2.1, unit
  // weights. N = [[2, -1], [-1, 2]], N^-1 = [[2, 1], [1, 2]] / 3,
  // A'b = (1 - 2.1, 3 + 2.1) = (-1.1, 5.1), x = (2.9, 9.1) / 3.
  Problem p;
  p.cols = 2;
  p.rows = {{{1, 1.0}}, {{2, 1.0}}, {{1, -1.0}, {2, 1.0}}};
  p.blocks = {{3, 0, {1, 1, 1}}};
  p.rhs = {1, 3, 2.1};
  const auto input = p.input();
  AdjEnvelope<> adj;
  adj.reset(input.get());
  EXPECT_EQ(adj.defect(), 0);
  EXPECT_FALSE(adj.lindep(1));
  EXPECT_FALSE(adj.lindep(2));
  EXPECT_DOUBLE_EQ(adj.unknowns()(1), 2.9 / 3);
  EXPECT_DOUBLE_EQ(adj.unknowns()(2), 9.1 / 3);
  const int none[] = {2};
  adj.min_x(1, none);
  EXPECT_DOUBLE_EQ(adj.unknowns()(1), 2.9 / 3);
  adj.min_x(0, nullptr);
  EXPECT_DOUBLE_EQ(adj.unknowns()(2), 9.1 / 3);
  for (int i = 1; i <= 2; ++i)
    for (int j = 1; j <= 2; ++j) {
      EXPECT_DOUBLE_EQ(adj.q_xx(i, j), (i == j ? 2.0 : 1.0) / 3);
      EXPECT_EQ(adj.q_xx(i, j), adj.q0_xx(i, j));
    }
  // Residuals r = A x - b: (2.9/3 - 1, 9.1/3 - 3, 6.2/3 - 2.1), each 1/30 in size.
  EXPECT_NEAR(adj.residuals()(1), -0.1 / 3, 1e-15);
  EXPECT_NEAR(adj.residuals()(3), -0.1 / 3, 1e-15);
  EXPECT_NEAR(adj.sum_of_squares(), 0.03 / 9, 1e-16);
}

TEST(AdjEnvelope, QueriesRefusedOrOutOfRange) {
  AdjEnvelope<> fresh;
  expect_matvec([&] { fresh.q_bx(1, 1); }, Exception::matvec::Singular,
                MatvecText::q_bx_not_implemented);
  expect_matvec([&] { fresh.unknowns(); }, Exception::matvec::BadDimension,
                MatvecText::no_input_data);

  const auto input = height_difference().input();
  AdjEnvelope<> adj;
  adj.reset(input.get());
  expect_matvec([&] { adj.q_bx(1, 1); }, Exception::matvec::Singular,
                MatvecText::q_bx_not_implemented);
  expect_matvec([&] { adj.q_xx(0, 1); }, Exception::matvec::BadDimension, MatvecText::index_range);
  expect_matvec([&] { adj.q0_xx(1, 3); }, Exception::matvec::BadDimension, MatvecText::index_range);
  expect_matvec([&] { adj.q_bb(2, 1); }, Exception::matvec::BadDimension, MatvecText::index_range);
  expect_matvec([&] { adj.lindep(3); }, Exception::matvec::BadDimension, MatvecText::index_range);
}

TEST(AdjEnvelope, BadCovarianceIsRefused) {
  Problem p = height_difference();
  p.blocks = {{1, 0, {-1.0}}};
  const auto input = p.input();
  AdjEnvelope<> adj;
  adj.reset(input.get());
  expect_matvec([&] { adj.unknowns(); }, Exception::matvec::NotPositiveDefinite,
                MatvecText::not_positive_definite);
}

TEST(MoveToFront, EvictsTheLeastRecentlyUsed) {
  MoveToFront<3, int, int> cache(0);
  EXPECT_EQ(cache.size(), 3u);
  const auto a = cache.get(7);
  const auto b = cache.get(8);
  const auto c = cache.get(9);
  EXPECT_FALSE(a.second || b.second || c.second);
  EXPECT_EQ((std::vector<int>{a.first, b.first, c.first}), (std::vector<int>{0, 1, 2}));
  const auto d = cache.get(10);  // 7 goes, 10 takes its slot
  EXPECT_FALSE(d.second);
  EXPECT_EQ(d.first, a.first);
  EXPECT_FALSE(cache.get(7).second);  // 8 went for it
  EXPECT_FALSE(cache.get(8).second);  // and 9 for this one
  EXPECT_TRUE(cache.get(7).second);
  cache.erase();
  EXPECT_FALSE(cache.get(7).second);
}

// ---------------------------------------------------------------------------
// Comparison with a dense reference: the weighted normal equations formed and
// solved directly.

using Dense = std::vector<std::vector<double>>;

Dense zeros(std::size_t r, std::size_t c) { return Dense(r, std::vector<double>(c, 0.0)); }

Dense multiply(const Dense& A, const Dense& B) {
  Dense C = zeros(A.size(), B.empty() ? 0 : B[0].size());
  for (std::size_t i = 0; i < A.size(); ++i)
    for (std::size_t k = 0; k < B.size(); ++k)
      for (std::size_t j = 0; j < C[i].size(); ++j) C[i][j] += A[i][k] * B[k][j];
  return C;
}

Dense transpose(const Dense& A) {
  Dense T = zeros(A.empty() ? 0 : A[0].size(), A.size());
  for (std::size_t i = 0; i < A.size(); ++i)
    for (std::size_t j = 0; j < A[i].size(); ++j) T[j][i] = A[i][j];
  return T;
}

// Gauss-Jordan with partial pivoting.
Dense inverse(Dense M) {
  const std::size_t n = M.size();
  Dense I = zeros(n, n);
  for (std::size_t i = 0; i < n; ++i) I[i][i] = 1;
  for (std::size_t c = 0; c < n; ++c) {
    std::size_t p = c;
    for (std::size_t r = c + 1; r < n; ++r)
      if (std::abs(M[r][c]) > std::abs(M[p][c])) p = r;
    std::swap(M[c], M[p]);
    std::swap(I[c], I[p]);
    const double d = M[c][c];
    for (std::size_t j = 0; j < n; ++j) {
      M[c][j] /= d;
      I[c][j] /= d;
    }
    for (std::size_t r = 0; r < n; ++r) {
      if (r == c || M[r][c] == 0) continue;
      const double f = M[r][c];
      for (std::size_t j = 0; j < n; ++j) {
        M[r][j] -= f * M[c][j];
        I[r][j] -= f * I[c][j];
      }
    }
  }
  return I;
}

struct Reference {
  std::vector<double> x, r;
  double sum_of_squares = 0;
  Dense q_xx, q0_xx, q_bb;
};

// min_x: the minimum-norm unknowns (from 1), each entry counted; dropped:
// the unknowns whose pivots the solver dropped (for q0_xx).
Reference reference(const Problem& p, const std::vector<int>& min_x,
                    const std::vector<bool>& dropped) {
  const std::size_t m = p.rows.size(), n = static_cast<std::size_t>(p.cols);
  Dense A = zeros(m, n), C = zeros(m, m);
  for (std::size_t i = 0; i < m; ++i)
    for (const auto& e : p.rows[i]) A[i][static_cast<std::size_t>(e.first - 1)] += e.second;
  std::size_t offset = 0;
  for (const Block& b : p.blocks) {
    std::size_t k = 0;
    for (std::size_t i = 0; i < static_cast<std::size_t>(b.dim); ++i)
      for (std::size_t j = i; j <= std::min(i + static_cast<std::size_t>(b.width),
                                            static_cast<std::size_t>(b.dim) - 1);
           ++j)
        C[offset + i][offset + j] = C[offset + j][offset + i] = b.band[k++];
    offset += static_cast<std::size_t>(b.dim);
  }
  const Dense W = inverse(C);
  const Dense At = transpose(A);
  const Dense N = multiply(multiply(At, W), A);
  Dense bcol = zeros(m, 1);
  for (std::size_t i = 0; i < m; ++i) bcol[i][0] = p.rhs[i];
  const Dense c = multiply(multiply(At, W), bcol);

  // Orthonormal null space Z; N^+ = (N + Z Z')^-1 - Z Z'.
  Dense Z = zeros(n, p.null_space.size());
  for (std::size_t k = 0; k < p.null_space.size(); ++k) {
    std::vector<double> z = p.null_space[k];
    for (std::size_t l = 0; l < k; ++l) {
      double t = 0;
      for (std::size_t i = 0; i < n; ++i) t += z[i] * Z[i][l];
      for (std::size_t i = 0; i < n; ++i) z[i] -= t * Z[i][l];
    }
    double norm = 0;
    for (const double v : z) norm += v * v;
    for (std::size_t i = 0; i < n; ++i) Z[i][k] = z[i] / std::sqrt(norm);
  }
  const Dense ZZ = p.null_space.empty() ? zeros(n, n) : multiply(Z, transpose(Z));
  Dense Np = N;
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < n; ++j) Np[i][j] += ZZ[i][j];
  Np = inverse(Np);
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < n; ++j) Np[i][j] -= ZZ[i][j];

  // T = I - Z (Z'SZ)^-1 Z'S moves any solution to the least norm over S.
  Dense T = zeros(n, n);
  for (std::size_t i = 0; i < n; ++i) T[i][i] = 1;
  if (!p.null_space.empty()) {
    Dense S = zeros(n, n);
    for (const int u : min_x)
      S[static_cast<std::size_t>(u - 1)][static_cast<std::size_t>(u - 1)] += 1;
    const Dense ZtS = multiply(transpose(Z), S);
    const Dense P = multiply(multiply(Z, inverse(multiply(ZtS, Z))), ZtS);
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t j = 0; j < n; ++j) T[i][j] -= P[i][j];
  }
  Reference ref;
  const Dense x = multiply(T, multiply(Np, c));
  for (std::size_t i = 0; i < n; ++i) ref.x.push_back(x[i][0]);
  const Dense Ax = multiply(A, x);
  for (std::size_t i = 0; i < m; ++i) ref.r.push_back(Ax[i][0] - p.rhs[i]);
  for (std::size_t i = 0; i < m; ++i)
    for (std::size_t j = 0; j < m; ++j) ref.sum_of_squares += ref.r[i] * W[i][j] * ref.r[j];
  ref.q_xx = multiply(multiply(T, Np), transpose(T));

  // Before the datum: the inverse over the unknowns kept, 0 for the dropped.
  std::vector<std::size_t> kept;
  for (std::size_t i = 0; i < n; ++i)
    if (!dropped[i]) kept.push_back(i);
  Dense NF = zeros(kept.size(), kept.size());
  for (std::size_t i = 0; i < kept.size(); ++i)
    for (std::size_t j = 0; j < kept.size(); ++j) NF[i][j] = N[kept[i]][kept[j]];
  NF = inverse(NF);
  ref.q0_xx = zeros(n, n);
  for (std::size_t i = 0; i < kept.size(); ++i)
    for (std::size_t j = 0; j < kept.size(); ++j) ref.q0_xx[kept[i]][kept[j]] = NF[i][j];

  // Observations decorrelated by C = R'R: A' = R^-T A, then A' N^+ A'^T.
  Dense R = C;  // upper Cholesky factor, row by row
  for (std::size_t i = 0; i < m; ++i) {
    for (std::size_t k = 0; k < i; ++k) R[i][i] -= R[k][i] * R[k][i];
    R[i][i] = std::sqrt(R[i][i]);
    for (std::size_t j = i + 1; j < m; ++j) {
      for (std::size_t k = 0; k < i; ++k) R[i][j] -= R[k][i] * R[k][j];
      R[i][j] /= R[i][i];
    }
    for (std::size_t j = 0; j < i; ++j) R[i][j] = 0;
  }
  const Dense Ah = multiply(inverse(transpose(R)), A);
  ref.q_bb = multiply(multiply(Ah, Np), transpose(Ah));
  return ref;
}

// A null vector is one: A z = 0 (checks the generators themselves).
void expect_null_space(const Problem& p) {
  for (const auto& z : p.null_space)
    for (const Row& r : p.rows) {
      double s = 0;
      for (const auto& e : r) s += e.second * z[static_cast<std::size_t>(e.first - 1)];
      ASSERT_NEAR(s, 0.0, 1e-12);
    }
}

// Agreement to 1e-9 relative to the largest reference value of the quantity.
double scale_of(const std::vector<double>& v) {
  double s = 1e-300;
  for (const double e : v) s = std::max(s, std::abs(e));
  return s;
}
double scale_of(const Dense& M) {
  double s = 1e-300;
  for (const auto& row : M) s = std::max(s, scale_of(row));
  return s;
}
constexpr double relative = 1e-9;

enum class Query { unknowns, residuals, sum_of_squares, q_xx, q0_xx, q_bb, interleaved };

// Asks every query in the given order and compares with the reference.
void compare(AdjEnvelope<>& adj, const Reference& ref, const std::vector<Query>& order) {
  const int n = static_cast<int>(ref.x.size()), m = static_cast<int>(ref.r.size());
  const double sx = scale_of(ref.x), sr = scale_of(ref.r);
  const double sq = scale_of(ref.q_xx), sq0 = scale_of(ref.q0_xx), sb = scale_of(ref.q_bb);
  auto at = [](int i) { return static_cast<std::size_t>(i - 1); };
  auto check_q_xx = [&](int i, int j) {
    ASSERT_NEAR(adj.q_xx(i, j), ref.q_xx[at(i)][at(j)], relative * sq) << "q_xx " << i << "," << j;
  };
  auto check_q0_xx = [&](int i, int j) {
    ASSERT_NEAR(adj.q0_xx(i, j), ref.q0_xx[at(i)][at(j)], relative * sq0)
        << "q0_xx " << i << "," << j;
  };
  auto check_q_bb = [&](int i, int j) {
    ASSERT_NEAR(adj.q_bb(i, j), ref.q_bb[at(i)][at(j)], relative * sb) << "q_bb " << i << "," << j;
  };
  for (const Query q : order) switch (q) {
      case Query::unknowns:
        for (int i = 1; i <= n; ++i)
          ASSERT_NEAR(adj.unknowns()(i), ref.x[at(i)], relative * sx) << "x " << i;
        break;
      case Query::residuals:
        for (int i = 1; i <= m; ++i)
          ASSERT_NEAR(adj.residuals()(i), ref.r[at(i)], relative * sr) << "r " << i;
        break;
      case Query::sum_of_squares:
        ASSERT_NEAR(adj.sum_of_squares(), ref.sum_of_squares,
                    relative * std::max(1.0, ref.sum_of_squares));
        break;
      case Query::q_xx:
        for (int i = 1; i <= n; ++i)
          for (int j = 1; j <= n; ++j) check_q_xx(i, j);
        break;
      case Query::q0_xx:
        for (int j = n; j >= 1; --j)
          for (int i = 1; i <= n; ++i) check_q0_xx(i, j);
        break;
      case Query::q_bb:
        for (int i = 1; i <= m; ++i)
          for (int j = 1; j <= m; ++j) check_q_bb(i, j);
        break;
      case Query::interleaved:
        // The kinds of cofactor alternate on the same and on nearby indices.
        for (int i = 1; i <= n; ++i)
          for (int j = std::max(1, i - 7); j <= std::min(n, i + 7); ++j) {
            check_q0_xx(i, j);
            check_q_xx(j, i);
            check_q0_xx(n + 1 - j, i);
            check_q_bb(std::min(i, m), std::min(j, m));
          }
        break;
    }
}

const std::vector<std::vector<Query>> orders = {
    {Query::unknowns, Query::residuals, Query::sum_of_squares, Query::q_xx, Query::q0_xx,
     Query::q_bb},
    {Query::q_bb, Query::q0_xx, Query::q_xx, Query::residuals, Query::unknowns,
     Query::sum_of_squares},
    {Query::interleaved, Query::q_xx, Query::unknowns, Query::q_bb, Query::residuals,
     Query::sum_of_squares},
    {Query::q_xx, Query::interleaved, Query::q0_xx, Query::sum_of_squares, Query::unknowns,
     Query::residuals},
};

std::vector<bool> dropped_of(AdjEnvelope<>& adj, int cols) {
  std::vector<bool> dropped;
  for (int i = 1; i <= cols; ++i) dropped.push_back(adj.lindep(i));
  return dropped;
}

TEST(AdjEnvelope, FullRankProblemsAgreeWithDenseReference) {
  std::mt19937 rng(20210);
  std::vector<Problem> problems;
  for (const int band : {0, 1, 2}) {
    problems.push_back(levelling(30, 12, true, band, rng));
    problems.push_back(plane(3, true, false, band, rng));
  }
  for (std::size_t k = 0; k < problems.size(); ++k) {
    const Problem& p = problems[k];
    SCOPED_TRACE("problem " + std::to_string(k));
    const auto input = p.input();
    for (const auto& order : orders) {
      AdjEnvelope<> adj;
      adj.reset(input.get());
      ASSERT_EQ(adj.defect(), 0);
      const Reference ref =
          reference(p, {}, std::vector<bool>(static_cast<std::size_t>(p.cols), false));
      compare(adj, ref, order);
    }
  }
}

TEST(AdjEnvelope, FreeNetworksAgreeWithDenseReference) {
  std::mt19937 rng(4711);
  struct Case {
    const char* name;
    Problem problem;
    std::vector<std::vector<int>> lists;  // empty list = min_x () over all
  };
  std::vector<Case> cases;
  for (const int band : {0, 2}) {
    Problem lev = levelling(25, 10, false, band, rng);
    std::vector<int> all(static_cast<std::size_t>(lev.cols));
    for (int i = 1; i <= lev.cols; ++i) all[static_cast<std::size_t>(i - 1)] = i;
    cases.push_back({"levelling", lev, {{}, all, {7}, {3, 11, 20}, {4, 4, 9}}});
    Problem net = plane(3, false, false, band, rng);
    // Coordinates of points 1, 5 and 9; of two points; all coordinates.
    std::vector<int> coordinates;
    for (int i = 1; i <= 18; ++i) coordinates.push_back(i);
    cases.push_back({"plane", net, {{}, {1, 2, 9, 10, 17, 18}, {3, 4, 15, 16}, coordinates}});
  }
  cases.push_back({"directions only", plane(3, false, true, 1, rng), {{}, {1, 2, 9, 10, 17, 18}}});

  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    expect_null_space(c.problem);
    const auto input = c.problem.input();
    for (std::size_t o = 0; o < orders.size(); ++o) {
      // One solver through all lists: a new list must not reuse cofactors
      // or the solution of the one before.
      AdjEnvelope<> adj;
      adj.reset(input.get());
      ASSERT_EQ(adj.defect(), static_cast<int>(c.problem.null_space.size()));
      const std::vector<bool> dropped = dropped_of(adj, c.problem.cols);
      for (std::size_t l = 0; l < c.lists.size(); ++l) {
        const std::vector<int>& list = l == 0 ? c.lists[1] : c.lists[l];
        SCOPED_TRACE("order " + std::to_string(o) + " list " + std::to_string(l));
        if (l == 0)
          adj.min_x();
        else
          adj.min_x(static_cast<int>(list.size()), list.data());
        std::vector<int> used = list;
        if (l == 0) {
          used.clear();
          for (int i = 1; i <= c.problem.cols; ++i) used.push_back(i);
        }
        compare(adj, reference(c.problem, used, dropped), orders[(o + l) % orders.size()]);
      }
    }
  }
}

TEST(AdjEnvelope, DefaultListFollowsTheProblem) {
  // A default list made for a larger problem must not outlive it; a given
  // list is kept and checked against the new problem.
  std::mt19937 rng(99);
  const Problem large = levelling(40, 5, false, 0, rng);
  const Problem small = levelling(6, 2, false, 1, rng);
  const auto large_input = large.input();
  const auto small_input = small.input();
  AdjEnvelope<> adj;
  adj.reset(large_input.get());
  adj.unknowns();
  adj.reset(small_input.get());
  std::vector<int> all;
  for (int i = 1; i <= small.cols; ++i) all.push_back(i);
  compare(adj, reference(small, all, dropped_of(adj, small.cols)), orders[0]);

  const int list[] = {30};
  adj.reset(large_input.get());
  adj.min_x(1, list);
  compare(adj, reference(large, {30}, dropped_of(adj, large.cols)), orders[2]);
  adj.reset(small_input.get());
  expect_matvec([&] { adj.unknowns(); }, Exception::matvec::Singular,
                MatvecText::envelope_min_x_range);
}

}  // namespace
}  // namespace ZEF_kelo

namespace ZEF_kelo {
namespace {

// A covariance band asked the way a results writer asks it: along the rows
// (i, i..i+band) or down the columns (j - band..j, j), for each band width
// from the diagonal alone to the full matrix. Elements outside the envelope
// of the inverse come from the restricted recurrence or from a cached
// column, depending on the order; every order must give the dense
// reference's numbers, with and without a datum defect, and a solver asked
// each element alone (always the recurrence) the same as one asked in bands.
TEST(AdjEnvelope, CovarianceBandInAnyOrderAgreesWithDenseReference) {
  std::mt19937 rng(1523);
  struct Case {
    const char* name;
    Problem problem;
  };
  const Case cases[] = {
      {"fixed plane", plane(6, true, false, 1, rng)},
      {"free plane", plane(6, false, false, 0, rng)},
      {"fixed levelling", levelling(60, 40, true, 1, rng)},
      {"free levelling", levelling(60, 40, false, 2, rng)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto input = c.problem.input();
    AdjEnvelope<> probe;
    probe.reset(input.get());
    std::vector<int> all;
    for (int i = 1; i <= c.problem.cols; ++i) all.push_back(i);
    const Reference ref = reference(c.problem, all, dropped_of(probe, c.problem.cols));
    const double scale = scale_of(ref.q_xx);
    const int n = c.problem.cols;
    const auto at = [](int i) { return static_cast<std::size_t>(i - 1); };
    for (const int band : {0, 1, 3, n - 1}) {
      SCOPED_TRACE("band " + std::to_string(band));
      AdjEnvelope<> rows, columns;
      rows.reset(input.get());
      columns.reset(input.get());
      for (int i = 1; i <= n; ++i)
        for (int j = i; j <= std::min(n, i + band); ++j)
          ASSERT_NEAR(rows.q_xx(i, j), ref.q_xx[at(i)][at(j)], relative * scale) << i << "," << j;
      for (int j = 1; j <= n; ++j)
        for (int i = std::max(1, j - band); i <= j; ++i)
          ASSERT_NEAR(columns.q_xx(i, j), ref.q_xx[at(i)][at(j)], relative * scale)
              << i << "," << j;
    }
    // Announced first, the band's elements outside the envelope are worked
    // out together: each must be the very number the recurrence gives alone.
    for (const int band : {1, 3, n - 1}) {
      SCOPED_TRACE("announced band " + std::to_string(band));
      AdjEnvelope<> announced;
      announced.reset(input.get());
      std::vector<std::pair<int, int>> pairs;
      for (int i = n; i >= 1; --i)
        for (int j = i; j <= std::min(n, i + band); ++j) pairs.emplace_back(j, i);
      announced.announce_q_xx(pairs);
      for (int i = 1; i <= n; ++i)
        for (int j = i; j <= std::min(n, i + band); ++j) {
          ASSERT_NEAR(announced.q_xx(i, j), ref.q_xx[at(i)][at(j)], relative * scale)
              << i << "," << j;
          if (band > 1 || (i + j) % 4 != 0) continue;  // a sample against the recurrence
          AdjEnvelope<> alone;
          alone.reset(input.get());
          ASSERT_EQ(announced.q_xx(i, j), alone.q_xx(i, j)) << i << "," << j;
        }
    }
    for (int i = 1; i <= n; i += 5)
      for (int j = 1; j <= n; j += 3) {
        AdjEnvelope<> alone, banded;
        alone.reset(input.get());
        banded.reset(input.get());
        for (int k = 1; k <= n; ++k) banded.q_xx(i, k);
        EXPECT_NEAR(alone.q_xx(i, j), banded.q_xx(i, j), 1e-12 * scale) << i << "," << j;
      }
  }
}

}  // namespace
}  // namespace ZEF_kelo
