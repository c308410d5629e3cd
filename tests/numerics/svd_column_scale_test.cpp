#include <gtest/gtest.h>

#include <cmath>

#include "numerics/lsq/adj_svd.h"

namespace ZEF_kelo {
namespace {

// Five rows, each twice: once with the residual +e, once with -e. The
// residuals of the pair cancel in A' r, so x* with B x* = c solves the
// least squares problem exactly, and with x*_4 = 0 over the zero column
// (the null vector e_4, exact) it is the least norm. Column 3 is 2^-k of
// the others (kept condition of A 5e7 to 8e8, of its columns at unit
// length 1.5): A's own decomposition turns its left singular vectors by
// eps cond(A), which the residual carries into x*_3 at 50 eps of it;
// decomposed at unit length and refined through A it keeps a few eps.
struct Case {
  const char* name;
  int short_exponent;
};

TEST(SVDColumnScale, LeastNormOfShortColumnBesideANullVector) {
  const Case cases[] = {{"column 3 at 2^-26", 26}, {"column 3 at 2^-30", 30}};
  const double B[][3] = {{1, 4, 3}, {2, -1, 7}, {-3, 2, 1}, {5, 1, -2}, {1, 3, 5}};
  const double noise[] = {1, -2, 1, 3, -1};
  constexpr double e = 1000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const double s = std::ldexp(1.0, -c.short_exponent);
    const double expected[] = {1, -2, 3 / s, 0};
    Mat<> A(10, 4);
    Vec<> b(10);
    for (int i = 1; i <= 5; ++i) {
      const double* r = B[i - 1];
      const double row[] = {r[0], r[1], s * r[2], 0};
      // Exact in binary: integers, and 3 r[2] from the short column.
      const double fit = r[0] - 2 * r[1] + 3 * r[2];
      for (int k = 1; k <= 4; ++k) A(i, k) = A(i + 5, k) = row[k - 1];
      b(i) = fit + e * noise[i - 1];
      b(i + 5) = fit - e * noise[i - 1];
    }
    AdjSVD<> svd;
    svd.reset(A, b);
    const Vec<>& x = svd.unknowns();
    EXPECT_EQ(svd.defect(), 1);
    for (int k = 1; k <= 4; ++k)
      EXPECT_NEAR(x(k), expected[k - 1], 1e-13 + 2e-15 * std::abs(expected[k - 1])) << k;
  }
}

// Column 4 = column 1 + 2 column 3 exactly: the null vector (1, 0, 2, -1)
// mixes the long columns with the short one, and the least norm over the
// unknowns in their own units takes a share of x_3, held to eps over 2^-26
// of the others, into x_1 and x_4. The decomposition at unit length does
// not settle there; A's own decomposition gives x* = (1, 1, 0, 1), which
// is orthogonal to the null vector and fits every row, to the 1e-3 that
// the short column leaves its weak direction (1, 0, -1, -1).
TEST(SVDColumnScale, NullVectorAcrossTheScalesKeepsTheDecompositionOfA) {
  const double B[][3] = {{1, 4, 3}, {2, -1, 7}, {-3, 2, 1}, {5, 1, -2}, {1, 3, 5}};
  const double noise[] = {1, -2, 1, 3, -1};
  const double s = std::ldexp(1.0, -26);
  const double expected[] = {1, 1, 0, 1};
  Mat<> A(10, 4);
  Vec<> b(10);
  for (int i = 1; i <= 5; ++i) {
    const double* r = B[i - 1];
    const double row[] = {r[0], r[1], s * r[2], r[0] + 2 * s * r[2]};
    const double fit = 2 * r[0] + r[1] + 2 * s * r[2];
    for (int k = 1; k <= 4; ++k) A(i, k) = A(i + 5, k) = row[k - 1];
    b(i) = fit + noise[i - 1];
    b(i + 5) = fit - noise[i - 1];
  }
  AdjSVD<> svd;
  svd.reset(A, b);
  const Vec<>& x = svd.unknowns();
  EXPECT_EQ(svd.defect(), 1);
  for (int k = 1; k <= 4; ++k) EXPECT_NEAR(x(k), expected[k - 1], 2e-3) << k;
}

}  // namespace
}  // namespace ZEF_kelo
