#include <gtest/gtest.h>

#include <cstddef>
#include <random>
#include <vector>

#include "numerics/lsq/gso_kernels.h"
#include "numerics/sparse/envelope_kernels.h"

namespace ZEF_kelo {
namespace {

namespace kernels = envelope_kernels;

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

    const std::ptrdiff_t stride = n + 3;
    const std::vector<double> c = random_values(panel, rng), d = random_values(panel, rng);
    std::vector<double> p1 = random_values(static_cast<std::size_t>(stride) * panel, rng), p2 = p1;
    kernels::panel_axpy(a.data(), p1.data(), stride, n, c.data());
    kernels::baseline::panel_axpy(a.data(), p2.data(), stride, n, c.data());
    EXPECT_EQ(p1, p2);
    kernels::panel_axpy2(a.data(), b.data(), p1.data(), stride, n, c.data(), d.data());
    kernels::baseline::panel_axpy2(a.data(), b.data(), p2.data(), stride, n, c.data(), d.data());
    EXPECT_EQ(p1, p2);
  }
}

// The same for the Gram-Schmidt panels: every lane a sum of its own in row
// order, so the vector builds give the baseline bits lane by lane.
TEST(GSOKernels, VectorBuildsGiveTheBaselineBits) {
  namespace gso = gso_kernels;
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
