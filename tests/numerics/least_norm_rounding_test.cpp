#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "numerics/lsq/least_norm_rounding.h"

namespace ZEF_kelo {
namespace {

// The cofactors of two unknowns read from Q (the caller's, outliving the
// result), each row read counted.
LeastNormRounding::LeastNorm two_unknowns(const double (&Q)[2][2], int& rows_read) {
  LeastNormRounding::LeastNorm least_norm;
  least_norm.cofactor = [&Q](std::size_t k) { return Q[k][k]; };
  least_norm.cofactor_row = [&Q, &rows_read](std::size_t k, std::vector<double>& row) {
    ++rows_read;
    row.assign(Q[k], Q[k] + 2);
  };
  return least_norm;
}

// A = [1 -2; 0 3], Q S x = (1, 1), x = (2, 1), b = (-1, 2): y = A Q S x
// = (-1, 3), so |A'| |y| = (1*1 + 0*3, 2*1 + 3*3) = (1, 11); r = A x - b
// = (0 + 1, 3 - 2) = (1, 1), so |A'| |r| = (1*1 + 0*1, 2*1 + 3*1) = (1,
// 5). Without a defect (no Q S x) the kept part counts: row by row w =
// |A| |x| + |b| = (1*2 + 2*1 + 1, 0*2 + 3*1 + 2) = (5, 5), so |A'| (|r| +
// w) = (1*6 + 0*6, 2*6 + 3*6) = (6, 30); the columns' sums of magnitudes
// |A'| 1 = (1, 5) either way. The same rows given densely,
// densely with an index of their nonzeros, or one by one (which work out r
// themselves), add up alike.
TEST(LeastNormRounding, MagnitudesThroughTheRowsOfADenseDesign) {
  const double A[] = {1, -2, 0, 3};
  const double q_s_x[] = {1, 1};
  const double x[] = {2, 1};
  const double b[] = {-1, 2};
  const double r[] = {1, 1};
  const std::size_t nonzero_start[] = {0, 2, 3};
  const int nonzero_column[] = {1, 2, 2};
  for (const bool defect : {true, false}) {
    SCOPED_TRACE(defect ? "defect" : "no defect");
    const double* null = defect ? q_s_x : nullptr;
    LeastNormRounding by_rows(2);
    by_rows.add_row(A, nonzero_column, 2, 1, null, x, b[0]);
    by_rows.add_row(A + 3, nonzero_column + 2, 1, 1, null, x, b[1]);
    const LeastNormRounding ways[] = {
        LeastNormRounding::of_dense_design(A, 2, 2, null, x, b, r),
        LeastNormRounding::of_dense_design(A, 2, 2, null, x, b, r, nonzero_start, nonzero_column),
        by_rows,
    };
    for (const LeastNormRounding& rounding : ways) {
      EXPECT_EQ(rounding.through_null(),
                (std::vector<double>{defect ? 1.0 : 0.0, defect ? 11.0 : 0.0}));
      EXPECT_EQ(rounding.through_residuals(), (std::vector<double>{1, 5}));
      EXPECT_EQ(rounding.through_cofactors(),
                (std::vector<double>{defect ? 0.0 : 6.0, defect ? 0.0 : 30.0}));
      const std::vector<double> kept_weight =
          defect ? std::vector<double>{} : std::vector<double>{5, 5};
      EXPECT_EQ(rounding.kept_weight(), kept_weight);
      EXPECT_EQ(rounding.column_magnitudes(), (std::vector<double>{1, 5}));
    }
  }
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
    LeastNormRounding::LeastNorm least_norm = two_unknowns(Q, rows_read);
    least_norm.defect = 1;
    least_norm.null = [](std::size_t k, std::size_t) { return k == 0 ? 1.0 : 0.0; };
    const LeastNormRounding rounding({c.through_null, 0},
                                     {c.through_residuals, c.through_residuals},
                                     {c.through_residuals, c.through_residuals}, {});
    EXPECT_EQ(rounding.outlasts(least_norm), c.outlasts);
    EXPECT_EQ(rows_read, c.rows_read);
  }
}

// Without a defect, A = [1 0; 1 1]: N = [2 1; 1 1], Q = [1 -1; -1 2] and
// A+ = Q A' = [1 0; -1 1]. With r = 0 and the kept weights w = (0, c) by
// row, |A'| (|r| + w) = (c, c) and |Q| |A'| w = (2c, 3c), but |A+| w =
// (0, c): the rows of A cancel at the first unknown. The cheap test,
// sqrt(q(k, k)) (1 + sqrt 2) c (+ 1e-10 of 2 * 2c), twice eps, keeps both
// unknowns below 1 up to c = 1.3e15. Above that each row of cofactors
// decides through A: the second unknown moves by eps c, within the unit
// up to c = 9.007e15. Without the design product |Q| |A'| w stands in, and
// at c = 6e15 the first unknown's 2 eps c = 1.33 refuses.
TEST(LeastNormRounding, TheKeptPartMovesThroughARowOfThePseudoInverse) {
  struct Case {
    const char* what;
    double c;
    bool with_design;
    bool outlasts;
    int rows_read;
  };
  const Case cases[] = {
      {"the diagonal decides", 1.0e15, true, true, 0},
      {"rows decide, 0.67 of a unit", 6.0e15, true, true, 2},
      {"rows decide, 1.11 units", 1.0e16, true, false, 2},
      {"|Q| |A'| in place of A+", 6.0e15, false, false, 1},
  };
  const double A[2][2] = {{1, 0}, {1, 1}};
  const double Q[2][2] = {{1, -1}, {-1, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int rows_read = 0;
    LeastNormRounding::LeastNorm least_norm = two_unknowns(Q, rows_read);
    if (c.with_design)
      least_norm.design = [&](const std::vector<double>& v, std::vector<double>& product) {
        product = {A[0][0] * v[0] + A[0][1] * v[1], A[1][0] * v[0] + A[1][1] * v[1]};
      };
    const LeastNormRounding rounding({0, 0}, {0, 0}, {c.c, c.c}, {0, c.c});
    EXPECT_EQ(rounding.outlasts(least_norm), c.outlasts);
    EXPECT_EQ(rows_read, c.rows_read);
  }
}

// With a defect the part the observations hold counts only where asked
// (held). The rows of the first test, gathered densely with `held`: the
// kept weights w = (5, 5) and |A'| (|r| + w) = (6, 30) as without a
// defect, beside |A'| |y| = (1, 11); without it neither. Then the second
// test's A = [1 0; 1 1], Q = [1 -1; -1 2] and w = (0, c) with one null
// vector that nothing moves: held, the second unknown moves by eps c
// (0.67 of a unit at c = 6e15, 1.11 at 1e16); not held, nothing is left to
// move it.
TEST(LeastNormRounding, WithADefectTheHeldPartCountsWhereAsked) {
  const double A[] = {1, -2, 0, 3};
  const double q_s_x[] = {1, 1};
  const double x[] = {2, 1};
  const double b[] = {-1, 2};
  const double r[] = {1, 1};
  for (const bool held : {true, false}) {
    SCOPED_TRACE(held ? "held" : "not held");
    const LeastNormRounding rounding =
        LeastNormRounding::of_dense_design(A, 2, 2, q_s_x, x, b, r, nullptr, nullptr, held);
    EXPECT_EQ(rounding.through_null(), (std::vector<double>{1, 11}));
    EXPECT_EQ(rounding.through_residuals(), (std::vector<double>{1, 5}));
    EXPECT_EQ(rounding.through_cofactors(),
              (std::vector<double>{held ? 6.0 : 0.0, held ? 30.0 : 0.0}));
    const std::vector<double> kept_weight =
        held ? std::vector<double>{5, 5} : std::vector<double>{};
    EXPECT_EQ(rounding.kept_weight(), kept_weight);
  }
  struct Case {
    double c;
    bool held;
    bool outlasts;
  };
  const Case cases[] = {{6.0e15, true, true}, {1.0e16, true, false}, {1.0e16, false, true}};
  const double design[2][2] = {{1, 0}, {1, 1}};
  const double Q[2][2] = {{1, -1}, {-1, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.c) + (c.held ? " held" : " not held"));
    int rows_read = 0;
    LeastNormRounding::LeastNorm least_norm = two_unknowns(Q, rows_read);
    least_norm.defect = 1;
    least_norm.null = [](std::size_t k, std::size_t) { return k == 0 ? 1.0 : 0.0; };
    least_norm.design = [&](const std::vector<double>& v, std::vector<double>& product) {
      product = {design[0][0] * v[0] + design[0][1] * v[1],
                 design[1][0] * v[0] + design[1][1] * v[1]};
    };
    least_norm.held = c.held;
    const LeastNormRounding rounding({0, 0}, {0, 0}, {c.c, c.c}, {0, c.c});
    EXPECT_EQ(rounding.outlasts(least_norm), c.outlasts);
  }
}

// A = [1 1; 1 1+d], rows nearly parallel, no defect: A^-1 = [1+d -1; -1
// 1] / d, Q = A^-1 A^-T = [(1+d)^2+1  -(2+d); -(2+d)  2] / d^2 and A Q =
// A^-T. For the second unknown Q e_1 = (-(2+d), 2) / d^2, A Q e_1 = (-1,
// 1) / d and |A'| |A Q e_1| = (2, 2+d) / d, so the bound 2 eps (2(2+d) +
// 2(2+d)) / d^3 is 4 eps (2+d) / d of Q_11 = 2 / d^2; the first unknown's
// comes to 8 eps / d as well, to first order in d. At d = 2^-44 that is
// 2^-6 = 1.6 % (a standard deviation 0.8 %): carried; at d = 2^-45, 3.1
// %: lost at the first unknown. The screen, 2 eps sqrt(n sum c_l^2 Q_ll)
// with the columns' sums of magnitudes c = (2, 2+d), comes to 11.3 eps /
// d, 2.2 % at d = 2^-44: it reads the rows there, and at d = 1 (a share of
// 2e-15) none.
TEST(LeastNormRounding, CofactorsMoveByTheRoundingOfNearlyParallelRows) {
  struct Case {
    const char* what;
    double d;
    bool outlast;
    int rows_read;
  };
  const Case cases[] = {
      {"well conditioned, the screen decides", 1, true, 0},
      {"1.6 % of a variance, carried", std::ldexp(1.0, -44), true, 2},
      {"3.1 % of a variance, lost", std::ldexp(1.0, -45), false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const double d = c.d;
    const double A[] = {1, 1, 1, 1 + d};
    const double zero[] = {0, 0};
    const double Q[2][2] = {{((1 + d) * (1 + d) + 1) / (d * d), -(2 + d) / (d * d)},
                            {-(2 + d) / (d * d), 2 / (d * d)}};
    int rows_read = 0;
    LeastNormRounding::LeastNorm least_norm = two_unknowns(Q, rows_read);
    least_norm.design = LeastNormRounding::dense_product(A, 2, 2);
    least_norm.magnitude_transposed = LeastNormRounding::dense_magnitude_transposed(A, 2, 2);
    const LeastNormRounding rounding =
        LeastNormRounding::of_dense_design(A, 2, 2, nullptr, zero, zero, zero);
    EXPECT_EQ(rounding.cofactors_outlast(least_norm), c.outlast);
    EXPECT_EQ(rows_read, c.rows_read);
  }
}

}  // namespace
}  // namespace ZEF_kelo
