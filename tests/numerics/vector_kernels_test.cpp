#include <gtest/gtest.h>

#include <cstddef>
#include <random>
#include <vector>

#include "numerics/kernels/gso_panel.h"
#include "numerics/kernels/envelope_panel.h"
#include "numerics/kernels/vectors.h"

namespace ZEF_kelo {
namespace {

std::vector<double> random_values(std::size_t n, std::mt19937& rng) {
  std::uniform_real_distribution<double> value(-1.0, 1.0);
  std::vector<double> v(n);
  for (double& x : v) x = value(rng);
  return v;
}

// The kernels that the processor's vector extensions run against the
// portable build: the vector builds keep every product and sum apart and in
// the same order, so they must give the same bits. Lengths cover the empty
// loop, the remainders of every vector width and long rows.
TEST(EnvelopeKernels, VectorBuildsGiveTheBaselineBits) {
  std::mt19937 rng(77);
  constexpr int panel = kernels::panel;
  for (const int n : {0, 1, 2, 3, 5, 7, 8, 9, 15, 16, 17, 31, 64, 257}) {
    SCOPED_TRACE(n);
    const auto size = static_cast<std::size_t>(n);
    const std::vector<double> a = random_values(size, rng), b = random_values(size, rng);
    EXPECT_EQ(kernels::dot(a.data(), b.data(), n), kernels::baseline::dot(a.data(), b.data(), n));

    std::vector<double> y1 = random_values(size, rng), y2 = y1;
    kernels::axpy(y1.data(), a.data(), 0.37, n);
    kernels::baseline::axpy(y2.data(), a.data(), 0.37, n);
    EXPECT_EQ(y1, y2);

    const std::vector<double> side_by_side = random_values(size * panel, rng);
    double acc1[panel], acc2[panel];
    kernels::panel_dot(a.data(), side_by_side.data(), n, acc1);
    kernels::baseline::panel_dot(a.data(), side_by_side.data(), n, acc2);
    for (int k = 0; k < panel; ++k) EXPECT_EQ(acc1[k], acc2[k]) << k;

    const std::vector<double> c = random_values(panel, rng), d = random_values(panel, rng);

    std::vector<double> q1 = random_values(size * panel, rng), q2 = q1;
    kernels::panel_add(a.data(), n, c.data(), q1.data());
    kernels::baseline::panel_add(a.data(), n, c.data(), q2.data());
    EXPECT_EQ(q1, q2);
    const double* rows[] = {a.data(), b.data()};
    const double* coefficients[] = {c.data(), d.data()};
    kernels::panel_add_pairs(rows, coefficients, 1, n, q1.data());
    kernels::baseline::panel_add_pairs(rows, coefficients, 1, n, q2.data());
    EXPECT_EQ(q1, q2);
  }
}

// The forward solve of several rows of L at once, in every build the
// processor runs, against the same rows solved one after the other with the
// portable panel_dot: each row's sum is formed in the same order, so the
// bits agree. The rows start where a real envelope puts them: together,
// staggered forwards and backwards, some only inside the block (their
// terms all come from the rows just solved), one with no term at all.
TEST(EnvelopeKernels, ForwardSolveOfRowsTogetherSumsAsPanelDot) {
  constexpr int panel = kernels::panel;
  struct Case {
    const char* name;
    int t;                   // the first row, relative to the panel's first column
    std::vector<int> start;  // each row's first column, start[j] <= t + j
  };
  const Case cases[] = {
      {"one row", 9, {2}},
      {"one row without terms", 4, {4}},
      {"same start", 17, {0, 0, 0, 0}},
      {"same start, odd length", 18, {1, 1, 1, 1}},
      {"staggered", 40, {3, 4, 6, 9}},
      {"backwards", 40, {12, 7, 5, 0}},
      {"two rows", 31, {5, 2}},
      {"three rows", 30, {2, 3, 3}},
      {"starting inside the block", 20, {18, 21, 19, 23}},
      {"last row without terms", 20, {0, 1, 2, 23}},
      {"all start at the first row", 11, {11, 11, 11, 11}},
  };
  std::mt19937 rng(15);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int rows = static_cast<int>(c.start.size());
    ASSERT_LE(rows, kernels::forward_rows);
    std::vector<std::vector<double>> l;
    const double* rows_of_l[kernels::forward_rows];
    for (int j = 0; j < rows; ++j) {
      const auto length = static_cast<std::size_t>(c.t + j - c.start[static_cast<std::size_t>(j)]);
      l.push_back(random_values(length, rng));
    }
    for (int j = 0; j < rows; ++j) rows_of_l[j] = l[static_cast<std::size_t>(j)].data();
    const std::vector<double> y =
        random_values(static_cast<std::size_t>((c.t + rows) * panel), rng);

    std::vector<double> expected = y;
    for (int j = 0; j < rows; ++j) {
      const int first = c.start[static_cast<std::size_t>(j)], row = c.t + j;
      double acc[panel];
      kernels::baseline::panel_dot(rows_of_l[j], expected.data() + panel * first, row - first, acc);
      for (int b = 0; b < panel; ++b) expected[static_cast<std::size_t>(panel * row + b)] -= acc[b];
    }

    std::vector<double> solved = y;
    kernels::panel_forward(rows_of_l, c.start.data(), c.t, rows, solved.data());
    EXPECT_EQ(solved, expected) << "chosen build";
    for (const kernels::WidthBuild& build : kernels::width_builds()) {
      solved = y;
      build.panel_forward(rows_of_l, c.start.data(), c.t, rows, solved.data());
      EXPECT_EQ(solved, expected) << build.name;
    }
  }
}

// The panel kernels of every build the processor runs, one build per vector
// width, against the portable one (the chosen build alone is compared
// above), and the inverse's pairs of rows of L: several pairs in one pass
// must add as one pass per pair, in the pairs' order.
TEST(EnvelopeKernels, PanelKernelsOfEveryWidthGiveTheBaselineBits) {
  std::mt19937 rng(16);
  constexpr int panel = kernels::panel;
  constexpr int most = 2 * kernels::pairs_per_pass;
  for (const int n : {0, 1, 2, 3, 8, 17, 64}) {
    SCOPED_TRACE(n);
    const auto size = static_cast<std::size_t>(n);
    std::vector<std::vector<double>> l, c;
    const double* rows[most];
    const double* coefficients[most];
    for (std::size_t r = 0; r < most; ++r) {
      l.push_back(random_values(size, rng));
      c.push_back(random_values(panel, rng));
    }
    for (std::size_t r = 0; r < most; ++r) {
      rows[r] = l[r].data();
      coefficients[r] = c[r].data();
    }
    const std::vector<double> y = random_values(size * panel, rng);

    double expected[panel];
    kernels::baseline::panel_dot(rows[0], y.data(), n, expected);
    std::vector<double> once = y;
    kernels::baseline::panel_add(rows[0], n, coefficients[0], once.data());
    // dot's four chains, started at each of them, the run split in two.
    for (int first_chain = 0; first_chain < 4; ++first_chain) {
      double whole[4 * panel] = {}, split[4 * panel] = {};
      kernels::baseline::panel_dot_chains(rows[0], y.data(), n, first_chain, whole);
      const int half = n / 2;
      kernels::panel_dot_chains(rows[0], y.data(), half, first_chain, split);
      kernels::panel_dot_chains(rows[0] + half, y.data() + panel * half, n - half,
                                first_chain + half, split);
      for (int b = 0; b < 4 * panel; ++b) EXPECT_EQ(split[b], whole[b]) << first_chain << " " << b;
      // Lane b's chains, turned to start at its first column, are dot's.
      if (n % 4 == 0)
        for (int b = 0; b < panel; ++b) {
          std::vector<double> lane(size);
          for (std::size_t k = 0; k < size; ++k)
            lane[k] = y[panel * k + static_cast<std::size_t>(b)];
          const auto chain = [&](int c) { return whole[panel * ((first_chain + c) & 3) + b]; };
          EXPECT_EQ((chain(0) + chain(2)) + (chain(1) + chain(3)),
                    kernels::baseline::dot(rows[0], lane.data(), n));
        }
      for (const kernels::WidthBuild& build : kernels::width_builds()) {
        double chains[4 * panel] = {};
        build.panel_dot_chains(rows[0], y.data(), n, first_chain, chains);
        for (int b = 0; b < 4 * panel; ++b)
          EXPECT_EQ(chains[b], whole[b]) << build.name << " " << b;
      }
    }

    for (const kernels::WidthBuild& build : kernels::width_builds()) {
      SCOPED_TRACE(build.name);
      double acc[panel];
      build.panel_dot(rows[0], y.data(), n, acc);
      for (int b = 0; b < panel; ++b) EXPECT_EQ(acc[b], expected[b]) << b;
      std::vector<double> p = y;
      build.panel_add(rows[0], n, coefficients[0], p.data());
      EXPECT_EQ(p, once);
    }

    for (int pairs = 1; pairs <= kernels::pairs_per_pass; ++pairs) {
      SCOPED_TRACE(pairs);
      std::vector<double> pair_by_pair = y;
      for (int q = 0; q < pairs; ++q)
        kernels::baseline::panel_add_pairs(rows + 2 * q, coefficients + 2 * q, 1, n,
                                           pair_by_pair.data());
      std::vector<double> p = y;
      kernels::panel_add_pairs(rows, coefficients, pairs, n, p.data());
      EXPECT_EQ(p, pair_by_pair) << "chosen build";
      for (const kernels::WidthBuild& build : kernels::width_builds()) {
        p = y;
        build.panel_add_pairs(rows, coefficients, pairs, n, p.data());
        EXPECT_EQ(p, pair_by_pair) << build.name;
      }
    }
  }
}

// The same for the Gram-Schmidt panels: every lane a sum of its own in row
// order, so the vector builds give the baseline bits lane by lane.
TEST(GSOKernels, VectorBuildsGiveTheBaselineBits) {
  namespace gso = kernels::gso;
  constexpr int lanes = gso::lanes;
  std::mt19937 rng(78);
  for (const int n : {0, 1, 2, 3, 7, 16, 33, 257}) {
    SCOPED_TRACE(n);
    const auto size = static_cast<std::size_t>(n);
    const std::vector<double> c = random_values(size, rng),
                              panel = random_values(size * lanes, rng);
    const std::vector<double> f = random_values(lanes, rng), start = random_values(lanes, rng);
    std::vector<double> d = random_values(lanes, rng);
    d[3] = 1.0;  // the divisor of a column left as it is

    std::vector<double> t1(lanes), t2(lanes);
    gso::dot(c.data(), panel.data(), n, t1.data());
    gso::baseline::dot(c.data(), panel.data(), n, t2.data());
    EXPECT_EQ(t1, t2);

    std::vector<double> s1 = start, s2 = start;
    gso::add_squares(panel.data(), n, s1.data());
    gso::baseline::add_squares(panel.data(), n, s2.data());
    EXPECT_EQ(s1, s2);

    std::vector<double> p1 = panel, p2 = panel;
    gso::axpy(p1.data(), c.data(), f.data(), n);
    gso::baseline::axpy(p2.data(), c.data(), f.data(), n);
    EXPECT_EQ(p1, p2);

    s1 = start;
    s2 = start;
    gso::axpy_add_squares(p1.data(), c.data(), f.data(), n, s1.data());
    gso::baseline::axpy_add_squares(p2.data(), c.data(), f.data(), n, s2.data());
    EXPECT_EQ(p1, p2);
    EXPECT_EQ(s1, s2);

    gso::divide(p1.data(), d.data(), n);
    gso::baseline::divide(p2.data(), d.data(), n);
    EXPECT_EQ(p1, p2);
  }
}

}  // namespace
}  // namespace ZEF_kelo
