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
#include "tests/numerics/dense_reference.h"
#include "tests/numerics/least_squares_problems.h"

namespace ZEF_kelo {
namespace {

using namespace test_problems;
using dense_reference::Matrix;
using dense_reference::MinimumNorm;

// ---------------------------------------------------------------------------
// Small problems worked by hand.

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
  const auto input = heights_from_a_fixed_point().input();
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

// One observation r x = 1 of three unknowns whose third coefficient c is
// about 2e-4 of the first (the small height term of a line nearly level):
// defect 2, the least norm x = r / |r|^2 and its cofactors r r' / |r|^4.
// The order keeps the third unknown as the pivot: its element of N^+,
// 1/c^2 = 3e7, beside its variance c^2 / |r|^4 = 2e-8, which the transform
// to the least norm took 14 to 23 % off.
TEST(AdjEnvelope, LeastNormVarianceFarBelowItsElementOfTheInverse) {
  for (const double c : {1.7e-4, 1.9e-4, 2.1e-4}) {
    SCOPED_TRACE(c);
    const std::vector<double> r = {1, 0.5, c};
    const auto input = from_dense_rows("nearly level line", {r}, {1.0}, {{1, 0, {1.0}}}).input();
    AdjEnvelope<> adj;
    adj.reset(input.get());
    EXPECT_EQ(adj.defect(), 2);
    const double length2 = 1.25 + c * c;
    for (int i = 1; i <= 3; ++i) {
      const double ri = r[static_cast<std::size_t>(i - 1)];
      EXPECT_NEAR(adj.unknowns()(i), ri / length2, 1e-12 * std::abs(ri / length2));
      for (int j = 1; j <= 3; ++j) {
        const double q = ri * r[static_cast<std::size_t>(j - 1)] / (length2 * length2);
        EXPECT_NEAR(adj.q_xx(i, j), q, 1e-9 * std::abs(q)) << i << ", " << j;
      }
    }
  }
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
// Comparison with the dense reference: the weighted normal equations formed
// and solved directly, the least norm by projection.

struct Reference : dense_reference::Reference {
  Matrix q0_xx;  // before the datum
};

// min_x: the minimum-norm unknowns (from 1), each entry counted; dropped:
// the unknowns whose pivots the solver dropped (for q0_xx).
Reference reference(const Problem& p, const std::vector<int>& min_x,
                    const std::vector<bool>& dropped) {
  const dense_reference::Reference dense =
      dense_reference::reference(p, min_x, MinimumNorm::projected);
  return {dense, dense_reference::inverse_of_kept(dense.N, dropped)};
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
template <typename T>
double scale_of(const T& values) {
  return std::max(1e-300, dense_reference::largest_magnitude(values));
}
constexpr double relative = 1e-9;

enum class Query { unknowns, residuals, sum_of_squares, q_xx, q0_xx, q_bb, interleaved };

// Asks every query in the given order and compares with the reference.
void compare(AdjEnvelope<>& adj, const Reference& ref, const std::vector<Query>& order) {
  const int n = static_cast<int>(ref.x.size()), m = static_cast<int>(ref.r.size());
  const double sx = scale_of(ref.x), sr = scale_of(ref.r);
  const double sq = scale_of(ref.Qxx), sq0 = scale_of(ref.q0_xx), sb = scale_of(ref.Qbbd);
  auto at = [](int i) { return static_cast<std::size_t>(i - 1); };
  auto check_q_xx = [&](int i, int j) {
    ASSERT_NEAR(adj.q_xx(i, j), ref.Qxx[at(i)][at(j)], relative * sq) << "q_xx " << i << "," << j;
  };
  auto check_q0_xx = [&](int i, int j) {
    ASSERT_NEAR(adj.q0_xx(i, j), ref.q0_xx[at(i)][at(j)], relative * sq0)
        << "q0_xx " << i << "," << j;
  };
  auto check_q_bb = [&](int i, int j) {
    ASSERT_NEAR(adj.q_bb(i, j), ref.Qbbd[at(i)][at(j)], relative * sb) << "q_bb " << i << "," << j;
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
        ASSERT_NEAR(adj.sum_of_squares(), ref.rtr, relative * std::max(1.0, ref.rtr));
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
    const double scale = scale_of(ref.Qxx);
    const int n = c.problem.cols;
    const auto at = [](int i) { return static_cast<std::size_t>(i - 1); };
    for (const int band : {0, 1, 3, n - 1}) {
      SCOPED_TRACE("band " + std::to_string(band));
      AdjEnvelope<> rows, columns;
      rows.reset(input.get());
      columns.reset(input.get());
      for (int i = 1; i <= n; ++i)
        for (int j = i; j <= std::min(n, i + band); ++j)
          ASSERT_NEAR(rows.q_xx(i, j), ref.Qxx[at(i)][at(j)], relative * scale) << i << "," << j;
      for (int j = 1; j <= n; ++j)
        for (int i = std::max(1, j - band); i <= j; ++i)
          ASSERT_NEAR(columns.q_xx(i, j), ref.Qxx[at(i)][at(j)], relative * scale) << i << "," << j;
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
      // Read in one call, the pairs give the numbers of that announcement
      // read pair by pair, bit for bit.
      AdjEnvelope<> bulk;
      bulk.reset(input.get());
      std::vector<double> values;
      bulk.announced_q_xx(pairs, {}, values);
      ASSERT_EQ(values.size(), pairs.size());
      for (std::size_t k = 0; k < pairs.size(); ++k)
        ASSERT_EQ(values[k], announced.q_xx(pairs[k].first, pairs[k].second)) << k;
      announced.announce_q_xx(pairs);
      for (int i = 1; i <= n; ++i)
        for (int j = i; j <= std::min(n, i + band); ++j) {
          ASSERT_NEAR(announced.q_xx(i, j), ref.Qxx[at(i)][at(j)], relative * scale)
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

// The unknowns 1..n in a random order: an order unrelated to the solver's.
std::vector<int> shuffled_unknowns(int n, std::mt19937& rng) {
  std::vector<int> unknowns(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) unknowns[static_cast<std::size_t>(i)] = i + 1;
  std::shuffle(unknowns.begin(), unknowns.end(), rng);
  return unknowns;
}

// A band in an order unrelated to the solver's (the unknowns shuffled)
// puts hundreds of its elements outside the inverse's envelope, each met by
// few: they are worked out many panels to a pass over the factor. Each must
// be the very number that the recurrence gives for the element alone (a
// fresh solver asked that element first).
TEST(AdjEnvelope, ManyAnnouncedElementsAreEachTheRecurrenceAlone) {
  std::mt19937 rng(2718);
  const Problem problem = levelling(420, 30, true, 0, rng);
  const auto input = problem.input();
  const int n = problem.cols;
  const std::vector<int> shuffled = shuffled_unknowns(n, rng);
  std::vector<std::pair<int, int>> pairs;
  for (std::size_t k = 0; k + 1 < shuffled.size(); ++k)
    pairs.emplace_back(shuffled[k], shuffled[k + 1]);

  AdjEnvelope<> announced;
  announced.reset(input.get());
  std::vector<double> values;
  announced.announced_q_xx(pairs, {}, values);
  for (std::size_t k = 0; k < pairs.size(); k += 3) {  // a third of them: each costs a solver
    AdjEnvelope<> alone;
    alone.reset(input.get());
    ASSERT_EQ(values[k], alone.q_xx(pairs[k].first, pairs[k].second)) << k;
  }
}

// Asked in parts at once, the pairs give the numbers of each part announced
// alone and read pair by pair, bit for bit: the solver weighs each element
// (alone or by its column) among those of its own part, whatever the other
// parts hold. Here each hub unknown meets twenty elements, split by the
// parts' ends into more and fewer than a column is worth.
TEST(AdjEnvelope, AnnouncedInPartsAsEachPartAnnouncedAlone) {
  std::mt19937 rng(3141);
  const Problem problem = levelling(420, 30, true, 0, rng);
  const auto input = problem.input();
  const int n = problem.cols;
  const std::vector<int> shuffled = shuffled_unknowns(n, rng);
  std::vector<std::pair<int, int>> pairs;
  for (std::size_t k = 0; k < 380; ++k) pairs.emplace_back(shuffled[380 + k / 20], shuffled[k]);
  std::vector<std::size_t> part_ends;
  for (std::size_t end = 37; end < pairs.size(); end += 37) part_ends.push_back(end);
  part_ends.push_back(pairs.size());

  AdjEnvelope<> parts;
  parts.reset(input.get());
  std::vector<double> values;
  parts.announced_q_xx(pairs, part_ends, values);

  AdjEnvelope<> alone;
  alone.reset(input.get());
  std::size_t begin = 0;
  for (const std::size_t end : part_ends) {
    alone.announce_q_xx(std::vector<std::pair<int, int>>(pairs.begin() + static_cast<long>(begin),
                                                         pairs.begin() + static_cast<long>(end)));
    for (std::size_t k = begin; k < end; ++k)
      ASSERT_EQ(values[k], alone.q_xx(pairs[k].first, pairs[k].second)) << k;
    begin = end;
  }
  EXPECT_THROW(parts.announced_q_xx(pairs, {10, 5, pairs.size()}, values), Exception::matvec);
  EXPECT_THROW(parts.announced_q_xx(pairs, {10}, values), Exception::matvec);
}

}  // namespace
}  // namespace ZEF_kelo
