#pragma once

#include <algorithm>
#include <cstddef>

#include "numerics/matrix/cov_mat.h"

namespace ZEF_kelo {

// The Cholesky factor of a band covariance C = R' R, kept as the rows of the
// upper factor R from their diagonal (the band storage of CovMat and of
// BlockDiagonal). Decorrelating a vector is the forward substitution
// R' y = v; correlating it again is v = R' y. Both are written here once,
// for every caller that holds such a factor.

// Row r of R as held by a CovMat after Adj::choldec.
template <typename Float, typename Index, typename Exc>
class CovMatRows {
 public:
  explicit CovMatRows(const CovMat<Float, Index, Exc>& factor) : factor_(factor) {}
  const Float* begin(Index r) const { return factor_[r]; }
  const Float* end(Index r) const {
    return factor_[r] + std::min(factor_.bandWidth(), factor_.dim() - r) + 1;
  }

 private:
  const CovMat<Float, Index, Exc>& factor_;
};

// Solves R' y = v in place on rows first..last of R for t right-hand sides:
// row r of v holds t values at v + (r - first) t. Rows before `first` are
// taken as zero (they stay zero, so the work starts there); rows of R that
// reach beyond `last` are cut there. Each element of y is its value less
// the products from the rows above, in ascending order, then divided by the
// diagonal: the arithmetic of the textbook row-by-row substitution.
template <typename Float, typename Index, typename Rows>
void band_forward_substitution(const Rows& R, Index first, Index last, Float* v,
                               std::size_t t = 1) {
  for (Index r = first; r <= last; ++r) {
    const Float* u = R.begin(r);
    const Index length =
        std::min(static_cast<Index>(R.end(r) - u), static_cast<Index>(last - r + 1));
    Float* vr = v + static_cast<std::size_t>(r - first) * t;
    for (std::size_t q = 0; q < t; ++q) vr[q] /= u[0];
    for (Index k = 1; k < length; ++k) {
      Float* vk = vr + static_cast<std::size_t>(k) * t;
      for (std::size_t q = 0; q < t; ++q) vk[q] -= u[k] * vr[q];
    }
  }
}

// v = R' v in place for rows 1..dim of a CovMat factor (v[0] is row 1): from
// the last row up, so that each row still reads the values above it.
template <typename Float, typename Index, typename Exc>
void band_factor_multiply(const CovMat<Float, Index, Exc>& factor, Float* v) {
  const Index b = factor.bandWidth();
  for (Index j = factor.dim(); j >= 1; --j) {
    Float sum = 0;
    for (Index k = std::max(Index(1), j - b); k <= j; ++k) sum += factor(j, k) * v[k - 1];
    v[j - 1] = sum;
  }
}

}  // namespace ZEF_kelo
