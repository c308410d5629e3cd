#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <vector>

#include "numerics/lsq/least_norm_rounding.h"

namespace ZEF_kelo {
namespace {

// A = [1 -2; 0 3], Q S x = (1, 1), r = (0.5, -1): y = A Q S x = (-1, 3),
// so |A'| |y| = (1*1 + 0*3, 2*1 + 3*3) = (1, 11) and |A'| |r| =
// (1*0.5 + 0*1, 2*0.5 + 3*1) = (0.5, 4).
TEST(LeastNormRounding, MagnitudesThroughTheRowsOfADenseDesign) {
  const double A[] = {1, -2, 0, 3};
  const double q_s_x[] = {1, 1};
  const double r[] = {0.5, -1};
  const LeastNormRounding rounding = LeastNormRounding::of_dense_design(A, 2, 2, q_s_x, r);
  EXPECT_EQ(rounding.through_null(), (std::vector<double>{1, 11}));
  EXPECT_EQ(rounding.through_residuals(), (std::vector<double>{0.5, 4}));
}

// Two unknowns, one null vector G = (1, 0), the rounding eps = 2^-53 =
// 1.11e-16, a unit of 1. Through the null space the first unknown moves
// by eps * |G(0)| * |G(0)| |A'||y|(0): within the unit up to |A'||y| =
// 2^53 = 9.007e15. Through the residuals the cheap test takes |q(k, l)|
// <= sqrt(q(k, k) q(l, l)): with Q = I and |A'||r| = (a, a) it bounds
// 2 eps (2a + 2e-10 a), below 1 up to a = 2.25e15; above that the row of
// cofactors decides, eps * (|q(k, 0)| + |q(k, 1)|) a, within the unit up
// to a = 9.007e15 for Q = I and half that for Q = [1 -1; -1 1].
TEST(LeastNormRounding, RefusesWhereTheRoundingMovesAnUnknownBeyondAUnit) {
  struct Case {
    const char* what;
    double through_null;
    double through_residuals;
    double off_diagonal;
    bool outlasts;
    int rows_read;
  };
  const Case cases[] = {
      {"null space, 0.999 of a unit", 9.0e15, 0, 0, true, 1},
      {"null space, 1.01 units", 9.1e15, 0, 0, false, 1},
      {"residuals, the diagonal decides", 0, 2.0e15, 0, true, 0},
      {"residuals, rows decide, 0.44 of a unit", 0, 4.0e15, 0, true, 2},
      {"residuals, 1.11 units", 0, 1.0e16, 0, false, 1},
      {"correlated cofactors, 0.67 of a unit", 0, 3.0e15, -1, true, 2},
      {"correlated cofactors, 1.11 units", 0, 5.0e15, -1, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const double Q[2][2] = {{1, c.off_diagonal}, {c.off_diagonal, 1}};
    int rows_read = 0;
    LeastNormRounding::LeastNorm least_norm;
    least_norm.defect = 1;
    least_norm.null = [](std::size_t k, std::size_t) { return k == 0 ? 1.0 : 0.0; };
    least_norm.cofactor = [&](std::size_t k) { return Q[k][k]; };
    least_norm.cofactor_row = [&](std::size_t k, std::vector<double>& row) {
      ++rows_read;
      row.assign(Q[k], Q[k] + 2);
    };
    const LeastNormRounding rounding({c.through_null, 0},
                                     {c.through_residuals, c.through_residuals});
    EXPECT_EQ(rounding.outlasts(least_norm), c.outlasts);
    EXPECT_EQ(rows_read, c.rows_read);
  }
}

}  // namespace
}  // namespace ZEF_kelo
