#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include "numerics/kernels/plane_rotation.h"
#include "numerics/lsq/svd.h"
#include "tests/numerics/least_squares_problems.h"

namespace ZEF_kelo {
namespace {

struct Dense {
  Mat<> A;
  Vec<> b;
};

Dense dense(const test_problems::Problem& p) {
  const int rows = static_cast<int>(p.rows.size());
  Dense d{Mat<>(rows, p.cols), Vec<>(rows)};
  d.A.set_zero();
  for (int i = 1; i <= rows; ++i) {
    for (const auto& entry : p.rows[static_cast<std::size_t>(i - 1)])
      d.A(i, entry.first) = entry.second;
    d.b(i) = p.rhs[static_cast<std::size_t>(i - 1)];
  }
  return d;
}

std::vector<double> sorted_values(SVD<>& svd) {
  const Vec<>& W = svd.SVD_W();
  std::vector<double> w(W.begin(), W.end());
  std::sort(w.begin(), w.end());
  return w;
}

double largest_abs(const Vec<>& v) {
  double m = 0;
  for (double x : v) m = std::max(m, std::abs(x));
  return m;
}

// A tall matrix is decomposed through its triangular factor; the direct
// decomposition of the same matrix is the reference. Both must agree to
// rounding in every result: the singular values (in any order), the nullity,
// the least-norm solution over all unknowns and over a subset, and the
// cofactors. Independently of the reference, the cofactors of the
// observations add up to the rank (the trace of the projection onto the
// columns of A), and the unknowns marked dependent leave a full-rank matrix.
TEST(SvdOfTallMatrix, AgreesWithTheDirectDecomposition) {
  std::mt19937 rng(150);
  struct Case {
    const char* name;
    test_problems::Problem problem;
    int nullity;
  };
  std::vector<Case> cases;
  cases.push_back({"levelling, fixed", test_problems::levelling(80, 100, true, 0, rng), 0});
  cases.push_back({"levelling, free", test_problems::levelling(70, 90, false, 0, rng), 1});
  cases.push_back({"plane, fixed", test_problems::plane(5, true, false, 0, rng), 0});
  // More rotations than one batch of the iterations holds.
  cases.push_back({"larger plane, fixed", test_problems::plane(7, true, false, 0, rng), 0});
  cases.push_back({"plane, free", test_problems::plane(5, false, false, 0, rng), 3});
  cases.push_back({"plane, directions only", test_problems::plane(4, false, true, 0, rng), 4});
  {
    // Two levelling lines without a connection or a fixed point: two null
    // vectors, and a column that no observation touches.
    test_problems::Problem p = test_problems::levelling(40, 30, false, 0, rng);
    test_problems::Problem q = test_problems::levelling(30, 20, false, 0, rng);
    for (auto row : q.rows) {
      for (auto& entry : row) entry.first += p.cols;
      p.rows.push_back(row);
    }
    p.rhs.insert(p.rhs.end(), q.rhs.begin(), q.rhs.end());
    p.cols += q.cols + 1;
    cases.push_back({"two free lines and an unused unknown", p, 3});
  }

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Dense d = dense(c.problem);
    const int m = d.A.rows(), n = d.A.cols();
    ASSERT_GT(m, n);
    SVD<> fast, direct;
    direct.reduce_tall(false);
    fast.reset(d.A);
    direct.reset(d.A);

    EXPECT_EQ(fast.nullity(), c.nullity);
    EXPECT_EQ(direct.nullity(), c.nullity);
    const std::vector<double> wf = sorted_values(fast), wd = sorted_values(direct);
    for (std::size_t i = 0; i < wf.size(); ++i) EXPECT_NEAR(wf[i], wd[i], 1e-13 * wd.back()) << i;

    const auto compare_results = [&](const char* what) {
      SCOPED_TRACE(what);
      Vec<> xf, xd;
      fast.solve(d.b, xf);
      direct.solve(d.b, xd);
      const double scale = largest_abs(xd);
      for (int i = 1; i <= n; ++i) EXPECT_NEAR(xf(i), xd(i), 1e-11 * scale) << i;
      // |q_xx(i, j)| is at most the root of q_xx(i, i) q_xx(j, j); an
      // unknown that no observation touches has cofactors of rounding size.
      for (int i = 1; i <= n; ++i)
        for (int j = i; j <= n; j += 7) {
          const double bound = std::sqrt(direct.q_xx(i, i) * direct.q_xx(j, j));
          EXPECT_NEAR(fast.q_xx(i, j), direct.q_xx(i, j), 1e-11 * bound + 1e-14) << i << ", " << j;
        }
    };
    compare_results("all unknowns");
    {
      // Independently of the reference: the residuals of a least-squares
      // solution are orthogonal to the columns of A.
      Vec<> x;
      fast.solve(d.b, x);
      Vec<> r = d.A * x;
      r -= d.b;
      for (int j = 1; j <= n; ++j) {
        double dot = 0, size = 0;
        for (int i = 1; i <= m; ++i) {
          dot += d.A(i, j) * r(i);
          size += std::abs(d.A(i, j) * r(i));
        }
        EXPECT_LE(std::abs(dot), 1e-12 * (size + 1)) << j;
      }
    }
    if (c.nullity > 0) {
      // The least norm over the second half of the unknowns.
      std::vector<int> subset;
      for (int i = n / 2 + 1; i <= n; ++i) subset.push_back(i);
      fast.min_x(static_cast<int>(subset.size()), subset.data());
      direct.min_x(static_cast<int>(subset.size()), subset.data());
      compare_results("subset");
      fast.min_x();
      direct.min_x();
    }

    double trace = 0;
    for (int i = 1; i <= m; ++i) {
      trace += fast.q_bb(i, i);
      for (int j = i; j <= m; j += 11) EXPECT_NEAR(fast.q_bb(i, j), direct.q_bb(i, j), 1e-12);
      for (int j = 1; j <= n; j += 5)
        EXPECT_NEAR(fast.q_bx(i, j), direct.q_bx(i, j), 1e-11 * std::sqrt(direct.q_xx(j, j)));
    }
    EXPECT_NEAR(trace, n - c.nullity, 1e-10);

    // Without the columns of the marked unknowns the matrix has full rank.
    std::vector<int> kept;
    for (int j = 1; j <= n; ++j)
      if (!fast.lindep(j)) kept.push_back(j);
    ASSERT_EQ(static_cast<int>(kept.size()), n - c.nullity);
    Mat<> reduced(m, static_cast<int>(kept.size()));
    for (int i = 1; i <= m; ++i)
      for (std::size_t j = 0; j < kept.size(); ++j)
        reduced(i, static_cast<int>(j + 1)) = d.A(i, kept[j]);
    SVD<> check;
    check.reset(reduced);
    EXPECT_EQ(check.nullity(), 0);
  }
}

// A matrix far from 1 in either direction: the tall path works wherever the
// direct one does (the iterations square the singular values in their
// shifts, which bounds both near 1e+-150), with singular values that scale
// with the matrix and the same nullity.
TEST(SvdOfTallMatrix, ScaledFarFromOne) {
  std::mt19937 rng(1500);
  const Dense d = dense(test_problems::plane(4, false, false, 0, rng));
  SVD<> reference;
  reference.reset(d.A);
  const std::vector<double> w = sorted_values(reference);
  for (const double scale : {1e-140, 1e140}) {
    SCOPED_TRACE(scale);
    Mat<> scaled = d.A;
    for (double& e : scaled) e *= scale;
    SVD<> fast, direct;
    direct.reduce_tall(false);
    fast.reset(scaled);
    direct.reset(scaled);
    EXPECT_EQ(fast.nullity(), 3);
    EXPECT_EQ(direct.nullity(), 3);
    const std::vector<double> wf = sorted_values(fast), wd = sorted_values(direct);
    for (std::size_t i = 3; i < w.size(); ++i) {
      EXPECT_NEAR(wf[i] / scale, w[i], 1e-12 * w.back()) << i;
      EXPECT_NEAR(wd[i] / scale, w[i], 1e-12 * w.back()) << i;
    }
  }
}

// The rotations applied a band of rows at a time give the bits of one
// rotation at a time over whole columns, for lengths around the band's and
// with changes of sign among them.
TEST(PlaneRotations, BandsGiveTheBitsOfOneRotationAtATime) {
  std::mt19937 rng(1511);
  std::uniform_real_distribution<double> value(-1.0, 1.0), angle(0.0, 6.283185307179586);
  for (const std::size_t length : {1u, 31u, 32u, 33u, 100u}) {
    SCOPED_TRACE(length);
    const int columns = 9;
    std::vector<double> matrix(length * columns);
    for (double& e : matrix) e = value(rng);
    std::vector<kernels::PlaneRotation> rotations;
    for (int r = 0; r < 200; ++r) {
      const int x = static_cast<int>(rng() % columns), y = static_cast<int>(rng() % columns);
      const double t = angle(rng);
      if (r % 17 == 0)
        rotations.push_back({x, -1, 0, 0});
      else if (x != y)
        rotations.push_back({x, y, std::cos(t), std::sin(t)});
    }
    std::vector<double> expected = matrix;
    for (const kernels::PlaneRotation& rotation : rotations) {
      double* x = expected.data() + length * static_cast<std::size_t>(rotation.x);
      if (rotation.y < 0) {
        for (std::size_t k = 0; k < length; ++k) x[k] = -x[k];
        continue;
      }
      double* y = expected.data() + length * static_cast<std::size_t>(rotation.y);
      for (std::size_t k = 0; k < length; ++k) {
        const double xk = x[k], yk = y[k];
        x[k] = xk * rotation.c + yk * rotation.s;
        y[k] = yk * rotation.c - xk * rotation.s;
      }
    }
    kernels::apply_rotations(matrix.data(), length, rotations.data(), rotations.size());
    EXPECT_EQ(matrix, expected);
  }
}

}  // namespace
}  // namespace ZEF_kelo
