#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <new>
#include <cmath>
#include <vector>

#include "numerics/core/band_size.h"
#include "numerics/core/huge_page_allocator.h"
#include "numerics/lsq/adj.h"
#include "numerics/matrix/band_factor.h"
#include "numerics/matrix/vec.h"
#include "numerics/sparse/sparse_matrix.h"

namespace ZEF_kelo {
namespace {

TEST(BandStorageSize, CountsAndRefusesOverflow) {
  struct Case {
    long long dim, band, limit;
    bool fits;
    long long size;
  };
  // n (b + 1) - b (b + 1) / 2: 5 x 2 gives 15 - 3 = 12; a full 46341 x 46340
  // band holds 46341 * 46342 / 2 = 1,073,767,311 values (fits an int), a
  // full 65536 x 65535 band 2,147,516,416 (does not).
  const Case cases[] = {
      {0, 0, INT_MAX, true, 0},
      {5, 0, INT_MAX, true, 5},
      {5, 2, INT_MAX, true, 12},
      {5, 4, INT_MAX, true, 15},
      {46341, 46340, INT_MAX, true, 1073767311LL},
      {65536, 65535, INT_MAX, false, 0},
      {65536, 65535, LLONG_MAX, true, 2147516416LL},
      {INT_MAX, INT_MAX - 1, LLONG_MAX, true, 2305843008139952128LL},
      {LLONG_MAX, 1, LLONG_MAX, false, 0},
  };
  for (const Case& c : cases) {
    const auto size = band_storage_size(c.dim, c.band, c.limit);
    ASSERT_EQ(size.has_value(), c.fits) << c.dim << " " << c.band;
    if (c.fits) {
      EXPECT_EQ(*size, c.size) << c.dim << " " << c.band;
    }
  }
}

// Blocks below 2 MiB come from operator new, larger ones from the aligned
// allocation: growing across the boundary, copying and shrinking must hand
// every block back the way it came (the sanitizer build checks the pairing)
// and keep the values.
TEST(HugePageAllocator, BlocksOnBothSidesOfTheBoundaryKeepTheirValues) {
  std::vector<double, HugePageAllocator<double>> values(1000, 1.5);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(values.data()) % 64, 0u);  // a cache line
  values.resize(std::size_t(3) << 18, 2.5);                             // 6 MiB
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(values.data()) % (std::size_t(2) << 20), 0u);
  const auto copy = values;
  values.resize(10);
  values.shrink_to_fit();
  EXPECT_EQ(values[9], 1.5);
  EXPECT_EQ(copy[999], 1.5);
  EXPECT_EQ(copy.back(), 2.5);
  EXPECT_THROW(values.get_allocator().allocate(std::size_t(-1) / 4), std::bad_array_new_length);
}

TEST(SparseMatrixKernels, RowViewProductResidualAndColumns) {
  // Row 1: 2 x1 - x3; row 2: x2 + x2 (a column named twice adds); row 3 empty.
  SparseMatrix<> A(4, 3, 3);
  A.new_row();
  A.add_element(2, 1);
  A.add_element(-1, 3);
  A.new_row();
  A.add_element(1, 2);
  A.add_element(1, 2);
  A.new_row();
  std::vector<std::pair<int, double>> row1;
  for (const auto e : A.row(1)) row1.emplace_back(e.column, e.value);
  EXPECT_EQ(row1, (std::vector<std::pair<int, double>>{{1, 2.0}, {3, -1.0}}));
  EXPECT_EQ(A.row(3).size(), 0);

  Vec<> x(3), b(3), r(3);
  x(1) = 1, x(2) = 2, x(3) = 3;
  b(1) = 1, b(2) = 1, b(3) = 1;
  A.residual(x, b, r);
  // 2 - 3 - 1 = -2; 2 + 2 - 1 = 3; 0 - 1 = -1.
  EXPECT_EQ(r(1), -2);
  EXPECT_EQ(r(2), 3);
  EXPECT_EQ(r(3), -1);
  EXPECT_TRUE(A.columns_within(3));
  EXPECT_FALSE(A.columns_within(2));
  EXPECT_TRUE(A.columns_within(2, 0));
}

TEST(BandFactor, ForwardSubstitutionAndMultiplyUndoEachOther) {
  // C = G G' for the band covariance below; forward substitution must solve
  // G y = v exactly as a dense triangular solve, for one right-hand side and
  // for several side by side, and multiplying by G must give v back.
  const int n = 5, band = 2;
  CovMat<> G(n, band);
  for (int i = 1; i <= n; ++i)
    for (int j = i; j <= std::min(n, i + band); ++j) G(i, j) = i == j ? 4.0 + i : 1.0 / (i + j);
  Adj::choldec(G);
  const CovMat<>& factor = G;  // reads as 0 outside the band
  const std::vector<double> v = {1, -2, 0.5, 3, -1};
  const auto at = [](int i) { return static_cast<std::size_t>(i - 1); };  // row i from 1

  // Dense reference: y(i) = (v(i) - sum_k G(i, k) y(k)) / G(i, i).
  std::vector<double> reference(v);
  for (int i = 1; i <= n; ++i) {
    for (int k = 1; k < i; ++k) reference[at(i)] -= factor(i, k) * reference[at(k)];
    reference[at(i)] /= factor(i, i);
  }

  std::vector<double> y(v);
  band_forward_substitution(CovMatRows<double, int, Exception::matvec>(G), 1, n, y.data());
  EXPECT_EQ(y, reference);

  // Three right-hand sides: v, 2 v and 0, row by row.
  std::vector<double> many(3 * v.size());
  for (std::size_t i = 0; i < v.size(); ++i) {
    many[3 * i] = v[i];
    many[3 * i + 1] = 2 * v[i];
  }
  band_forward_substitution(CovMatRows<double, int, Exception::matvec>(G), 1, n, many.data(), 3);
  for (std::size_t i = 0; i < v.size(); ++i) {
    EXPECT_EQ(many[3 * i], reference[i]);
    EXPECT_DOUBLE_EQ(many[3 * i + 1], 2 * reference[i]);
    EXPECT_EQ(many[3 * i + 2], 0);
  }

  band_factor_multiply(G, y.data());
  for (std::size_t i = 0; i < v.size(); ++i) EXPECT_NEAR(y[i], v[i], 1e-14);
}

}  // namespace
}  // namespace ZEF_kelo
