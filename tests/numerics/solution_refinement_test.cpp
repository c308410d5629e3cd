// Refinement through the design matrix on Läuchli's least-squares problem
//   A = [1 1; d 0; 0 d],  N = A'A = [1+d² 1; 1 1+d²],
// whose normal equations lose 1+d² to rounding once d² nears ε:
// eps * cond(N) = 2 ε / d². Worked by hand, N x = A'b gives
//   x1 - x2 = (b2 - b3) / d,  x1 + x2 = (2 b1 + d (b2 + b3)) / (2 + d²),
// each a few roundings from the exact least squares whatever d is, which
// the test holds the refinement to. With the first column repeated (a
// defect of one, null vector (1, 0, -1)/√2), the least norm splits the
// first unknown over the two equal columns: (x1/2, x2, x1/2).
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "numerics/lsq/solution_refinement.h"

namespace ZEF_kelo {
namespace {

struct Case {
  const char* name;
  double d;
  double noise;  // times the residual pattern (0.7, -1.3, 0.4) * 1e-8
  bool repeated_column;
  bool settles;
};

// The problem's rows (b = A (1, 2) + noise) and the solve of its normal
// equations by their own Cholesky factor, the third unknown (where its
// column repeats the first) held at 0 as a factor drops a dependent one.
struct Lauchli {
  explicit Lauchli(const Case& c) : d(c.d), columns(c.repeated_column ? 3 : 2) {
    const double noise[3] = {0.7e-8, -1.3e-8, 0.4e-8};
    rows = {{{1, 1, 1}, {d, 0, d}, {0, d, 0}}};
    for (std::size_t i = 0; i < 3; ++i) b[i] = rows[i][0] + 2 * rows[i][1] + c.noise * noise[i];
    double n11 = 0, n21 = 0, n22 = 0;
    for (const auto& row : rows) {
      n11 += row[0] * row[0];
      n21 += row[1] * row[0];
      n22 += row[1] * row[1];
    }
    l11 = std::sqrt(n11);
    l21 = n21 / l11;
    l22 = std::sqrt(n22 - l21 * l21);
  }
  void residual(const double* x, double* r) const {
    for (std::size_t i = 0; i < 3; ++i) {
      r[i] = b[i];
      for (std::size_t j = 0; j < columns; ++j) r[i] -= rows[i][j] * x[j];
    }
  }
  void gradient(const double* r, double* g) const {
    for (std::size_t j = 0; j < columns; ++j) {
      g[j] = 0;
      for (std::size_t i = 0; i < 3; ++i) g[j] += rows[i][j] * r[i];
    }
  }
  void solve(double* g) const {
    const double y1 = g[0] / l11, y2 = (g[1] - l21 * y1) / l22;
    g[1] = y2 / l22;
    g[0] = (y1 - l21 * g[1]) / l11;
    if (columns == 3) g[2] = 0;
  }
  // Off the null vector (1, 0, -1)/√2 where the first column repeats.
  void project(double* g) const {
    if (columns < 3) return;
    const double along = (g[0] - g[2]) / 2;
    g[0] -= along;
    g[2] += along;
  }
  // The least squares worked by hand (see the top of the file).
  std::vector<double> exact() const {
    const double difference = (b[1] - b[2]) / d;
    const double sum = (2 * b[0] + d * (b[1] + b[2])) / (2 + d * d);
    const double x1 = (sum + difference) / 2, x2 = (sum - difference) / 2;
    if (columns == 3) return {x1 / 2, x2, x1 / 2};
    return {x1, x2};
  }

  double d;
  std::size_t columns;
  std::array<std::array<double, 3>, 3> rows{};
  std::array<double, 3> b{};
  double l11 = 0, l21 = 0, l22 = 0;
};

double largest_difference(const std::vector<double>& x, const std::vector<double>& y) {
  double largest = 0;
  for (std::size_t k = 0; k < x.size(); ++k) largest = std::fmax(largest, std::fabs(x[k] - y[k]));
  return largest;
}

TEST(SolutionRefinement, ReachesTheLeastSquaresWhereTheNormalEquationsFallShort) {
  // eps * cond(N): 0.044 at d = 1e-7, 0.28 at 4e-8, 2.0 at 1.5e-8, where
  // the factor keeps not even the order of its weakest direction.
  const Case cases[] = {
      {"moderate", 1e-7, 0, false, true},
      {"moderate_noisy", 1e-7, 1, false, true},
      {"near_one_noisy", 4e-8, 1, false, true},
      {"near_one_large_residuals", 4e-8, 30, false, true},
      {"repeated_column_noisy", 1e-7, 1, true, true},
      {"beyond_one", 1.5e-8, 1, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Lauchli problem(c);
    const std::vector<double> exact = problem.exact();
    std::vector<double> x(problem.columns, 0.0);
    std::vector<double> r(3);
    for (std::size_t i = 0; i < 3; ++i) r[i] = problem.b[i];
    problem.gradient(r.data(), x.data());
    problem.solve(x.data());
    problem.project(x.data());
    // The factor's own solution is per cents off: what is to be mended.
    EXPECT_GT(largest_difference(x, exact), 1e-3);
    const bool settled = refined_through_design(
        x.data(), x.size(), 3, [&](const double* v, double* out) { problem.residual(v, out); },
        [&](const double* v, double* out) { problem.gradient(v, out); },
        [&](double* g) { problem.solve(g); }, [&](double* g) { problem.project(g); });
    EXPECT_EQ(settled, c.settles);
    // A's own rounding: eps * cond(A) (about 2e-9 at d = 1e-7) times x.
    if (c.settles) {
      EXPECT_LT(largest_difference(x, exact), 1e-8 * std::fabs(exact[1]));
    }
  }
}

}  // namespace
}  // namespace ZEF_kelo
