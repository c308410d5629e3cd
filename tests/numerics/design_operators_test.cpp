#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "numerics/lsq/envelope_ordering.h"
#include "tests/numerics/least_squares_problems.h"

namespace ZEF_kelo {
namespace {

using namespace test_problems;

// The same bits, signed zeros included.
void expect_bits(const std::vector<double>& got, const std::vector<double>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t k = 0; k < got.size(); ++k)
    ASSERT_EQ(std::memcmp(&got[k], &want[k], sizeof(double)), 0)
        << "entry " << k << ": " << got[k] << " against " << want[k];
}

// The envelope's shortcuts for several unknowns at once must give the very
// bits of the plain operators on one unknown at a time: the normal
// equations' columns through A' and A, those products against the
// entries of A', and the factor's solves, on free
// networks (dropped pivots) and a fixed one, for the first and last
// unknowns and ones in between.
TEST(DesignOperators, ShortcutsGiveTheBitsOfThePlainOperators) {
  std::mt19937 rng(47);
  struct Case {
    const char* name;
    Problem problem;
  };
  const Case cases[] = {
      {"plane grid", plane(6, true, false, 2, rng)},
      {"free plane grid", plane(5, false, false, 1, rng)},
      {"free directions", plane(5, false, true, 1, rng)},
      {"free levelling", levelling(40, 20, false, 2, rng)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto input = c.problem.input();
    EnvelopeOrdering ordering;
    Envelope<double, int> factor;
    Vec<> rhs;
    ordering.order(input.get(), factor, rhs);
    factor.cholDec(0);
    const DesignOperators design = design_operators(factor, ordering);
    const std::size_t n = static_cast<std::size_t>(factor.dim());
    std::vector<std::size_t> columns = {n - 1, 0, n / 2, n - 2, 1};

    std::vector<std::vector<double>> shortcut(columns.size(), std::vector<double>(n, 7.0));
    design.normal_columns(columns, shortcut);
    std::vector<double> r(design.rows);
    for (std::size_t m = 0; m < columns.size(); ++m) {
      std::vector<double> plain(n, 0.0);
      plain[columns[m]] = 1;
      design.product(plain.data(), r.data());
      design.transposed_product(r.data(), plain.data());
      expect_bits(shortcut[m], plain);
    }

    // A' and A'^T as products over the rows' entries, each entry placed by
    // the ordering and summed in the row's order, on vectors with zeros of
    // both signs and over a leading part of the unknowns too.
    const SparseMatrix<>& A = ordering.matrix();
    const auto drawn = [&rng](std::size_t size) {
      std::vector<double> u(size);
      for (std::size_t k = 0; k < size; ++k)
        u[k] = k % 3 == 0 ? (k % 2 == 0 ? 0.0 : -0.0) : double(rng() % 2001) / 1000 - 1;
      return u;
    };
    const std::vector<double> v = drawn(n), w = drawn(design.rows);
    for (const int leading : {static_cast<int>(n), static_cast<int>(n) / 2}) {
      const std::size_t kept = static_cast<std::size_t>(leading);
      std::vector<double> got(design.rows), want(design.rows), got_t(kept), want_t(kept, 0.0);
      ordering.design().product(v.data(), leading, got.data());
      ordering.design().transposed_product(w.data(), leading, got_t.data());
      for (int i = 1; i <= A.rows(); ++i) {
        const std::size_t row = static_cast<std::size_t>(i - 1);
        double sum = 0;
        for (const auto e : A.row(i)) {
          const std::size_t k = static_cast<std::size_t>(ordering.position(e.column) - 1);
          if (k >= kept) continue;
          sum += e.value * v[k];
          want_t[k] += e.value * w[row];
        }
        want[row] = sum;
      }
      expect_bits(got, want);
      expect_bits(got_t, want_t);
    }

    // The solves, on those columns and on full vectors of both signs.
    std::vector<std::vector<double>> x = shortcut;
    for (int extra = 0; extra < 2; ++extra) {
      x.emplace_back(n);
      for (double& e : x.back()) e = double(rng() % 2001) / 1000 - 1;
    }
    std::vector<std::vector<double>> alone = x;
    std::vector<double*> each;
    for (std::vector<double>& v : x) each.push_back(v.data());
    design.solve_each(each);
    for (std::size_t m = 0; m < x.size(); ++m) {
      design.solve(alone[m].data());
      expect_bits(x[m], alone[m]);
    }
  }
}

// Vectors that are +0 up to their last rows skip the forward steps there,
// which must change no bit: not where a leading entry is -0 (which the
// forward step turns to +0), and not where the factor holds a value that
// is not finite in the rows skipped (whose products with +0 are NaN),
// whether or not the backward steps read that row.
TEST(DesignOperators, SolvesOfVectorsHeldAtZeroGiveTheBitsOfTheFullSolve) {
  std::mt19937 rng(53);
  const Problem problem = plane(6, false, false, 1, rng);
  const auto input = problem.input();
  EnvelopeOrdering ordering;
  Envelope<double, int> factor;
  Vec<> rhs;
  ordering.order(input.get(), factor, rhs);
  factor.cholDec(0);
  const std::size_t n = static_cast<std::size_t>(factor.dim());
  struct Case {
    const char* name;
    std::size_t first_set;  // rows before it +0 (or -0 where asked)
    bool minus_zero;        // entry 0 of the first vector -0
    bool infinite_factor;   // row 3's first value of the factor infinite
  };
  const Case cases[] = {
      {"last rows", n - 6, false, false},
      {"last row", n - 1, false, false},
      {"all zero", n, false, false},
      {"a leading -0", n - 6, true, false},
      {"an infinite factor value skipped", n - 6, false, true},
      {"an infinite factor value, all zero", n, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Envelope<double, int> altered = factor;
    if (c.infinite_factor) {
      ASSERT_LT(altered.first(3), 3);
      altered.begin(3)[0] = std::numeric_limits<double>::infinity();
    }
    std::vector<std::vector<double>> x(3, std::vector<double>(n, 0.0));
    for (std::size_t m = 0; m < x.size(); ++m)
      for (std::size_t k = c.first_set + m; k < n; ++k) x[m][k] = double(rng() % 2001) / 1000 - 1;
    if (c.minus_zero) x[0][0] = -0.0;
    std::vector<std::vector<double>> alone = x;
    std::vector<double*> each;
    for (std::vector<double>& v : x) each.push_back(v.data());
    altered.solve(each.data(), each.size(), altered.dim());
    for (std::size_t m = 0; m < x.size(); ++m) {
      altered.solve(alone[m].data(), altered.dim());
      expect_bits(x[m], alone[m]);
    }
  }
}

}  // namespace
}  // namespace ZEF_kelo
