#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <random>
#include <vector>

#include "numerics/lsq/blocked_householder.h"
#include "numerics/kernels/reflectors.h"

namespace ZEF_kelo {
namespace {

std::vector<double> random_values(std::size_t n, std::mt19937& rng) {
  std::uniform_real_distribution<double> value(-1.0, 1.0);
  std::vector<double> v(n);
  for (double& x : v) x = value(rng);
  return v;
}

std::size_t at(int i) { return static_cast<std::size_t>(i); }

// The vector builds keep every product and sum apart and in the same order
// as the portable one, so they give the same bits. Shapes cover whole tiles
// and every remainder of rows, columns and reflectors.
TEST(ReflectorKernels, VectorBuildsGiveTheBaselineBits) {
  std::mt19937 rng(15);
  struct Shape {
    int nb, rows, cols;
  };
  const Shape shapes[] = {{1, 1, 1},     {3, 5, 11}, {4, 64, 12},   {5, 65, 13},
                          {32, 130, 25}, {7, 3, 40}, {32, 200, 37}, {0, 4, 12}};
  for (const Shape& s : shapes) {
    SCOPED_TRACE(testing::Message() << s.nb << " x " << s.rows << " x " << s.cols);
    const std::ptrdiff_t ldx = s.cols + 3;  // rows of x with a gap after them
    const std::vector<double> v = random_values(at(s.rows) * at(s.nb), rng);
    const std::vector<double> x = random_values(at(s.rows) * at(s.cols + 3), rng);
    const std::vector<double> w0 = random_values(at(s.nb) * at(s.cols), rng);
    std::vector<double> w1 = w0, w2 = w0;
    kernels::add_vt_x(v.data(), s.nb, x.data(), ldx, s.rows, s.cols, w1.data());
    kernels::baseline::add_vt_x(v.data(), s.nb, x.data(), ldx, s.rows, s.cols, w2.data());
    EXPECT_EQ(w1, w2);
    // The plain sums in the same order give the same bits: the tiles and
    // chunks change which sums run together, never the order within one.
    std::vector<double> plain = w0;
    for (int b = 0; b < s.nb; ++b)
      for (int c = 0; c < s.cols; ++c)
        for (int k = 0; k < s.rows; ++k)
          plain[at(s.cols * b + c)] += v[at(s.nb * k + b)] * x[at(ldx * k + c)];
    EXPECT_EQ(w1, plain);

    std::vector<double> x1 = x, x2 = x;
    kernels::subtract_v_w(v.data(), s.nb, w1.data(), s.rows, s.cols, x1.data(), ldx);
    kernels::baseline::subtract_v_w(v.data(), s.nb, w1.data(), s.rows, s.cols, x2.data(), ldx);
    EXPECT_EQ(x1, x2);
    plain = x;  // the gap after each row stays as it was
    for (int k = 0; k < s.rows; ++k)
      for (int c = 0; c < s.cols; ++c) {
        double sum = 0;
        for (int b = 0; b < s.nb; ++b) sum += v[at(s.nb * k + b)] * w1[at(s.cols * b + c)];
        plain[at(ldx * k + c)] -= sum;
      }
    EXPECT_EQ(x1, plain);
  }
}

// Q R reproduces the matrix and Q has orthonormal columns, for shapes with
// one block of reflectors, several, a last narrow one, a square matrix and
// a zero column (no reflector needed for it).
TEST(BlockedHouseholder, QTimesRIsTheMatrixAndQIsOrthonormal) {
  std::mt19937 rng(1915);
  struct Shape {
    int rows, cols, zero_column;  // zero_column 0: none
  };
  const Shape shapes[] = {{1, 1, 0},   {5, 3, 0},    {40, 32, 0},   {41, 33, 0},
                          {70, 70, 0}, {150, 75, 5}, {300, 64, 64}, {9, 2, 1}};
  for (const Shape& s : shapes) {
    SCOPED_TRACE(testing::Message() << s.rows << " x " << s.cols);
    const std::size_t m = at(s.rows), n = at(s.cols);
    std::vector<double> a = random_values(m * n, rng);
    if (s.zero_column > 0)
      for (std::size_t k = 0; k < m; ++k) a[k * n + at(s.zero_column - 1)] = 0;
    std::vector<double> f = a;
    BlockedHouseholder qr;
    qr.factorize(f.data(), s.rows, s.cols);

    // Q from Q applied to the first columns of the identity.
    std::vector<double> q(m * n, 0.0);
    for (std::size_t j = 0; j < n; ++j) q[j * n + j] = 1;
    qr.apply_q(q.data(), s.cols, s.cols);

    for (std::size_t i = 0; i < m; ++i)
      for (std::size_t j = 0; j < n; ++j) {
        double qr_ij = 0;  // (Q R)(i, j), R upper triangular
        for (std::size_t l = 0; l <= j; ++l) qr_ij += q[i * n + l] * f[l * n + j];
        EXPECT_NEAR(qr_ij, a[i * n + j], 1e-13 * static_cast<double>(n)) << i << ", " << j;
      }
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t j = 0; j < n; ++j) {
        double dot = 0;
        for (std::size_t k = 0; k < m; ++k) dot += q[k * n + i] * q[k * n + j];
        EXPECT_NEAR(dot, i == j ? 1.0 : 0.0, 1e-14 * static_cast<double>(m)) << i << ", " << j;
      }
  }
}

}  // namespace
}  // namespace ZEF_kelo
