#include "numerics/sparse/block_diagonal.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace ZEF_kelo {

template <typename Float, typename Index>
BlockDiagonal<Float, Index>::BlockDiagonal(Index blocks, Index nonz)
    : block_capacity_(blocks), value_capacity_(nonz) {
  if (blocks < 0 || nonz < 0)
    throw Exception::matvec(Exception::matvec::BadDimension, MatvecText::negative_size);
  values_.reset(new Float[static_cast<std::size_t>(nonz)]);
  dims_.assign(static_cast<std::size_t>(blocks) + 1, Index(0));
  widths_.assign(static_cast<std::size_t>(blocks) + 1, Index(0));
  starts_.assign(static_cast<std::size_t>(blocks) + 2, 0);
}

template <typename Float, typename Index>
void BlockDiagonal<Float, Index>::add_block(Index dim, Index width, const Float* band) {
  if (blocks_ >= block_capacity_)
    throw Exception::matvec(Exception::matvec::BadDimension, MatvecText::block_capacity);
  // A width beyond n - 1 would make the stored count wrong for every later
  // reader of the block.
  if (dim < 0 || width < 0 || (width > 0 && width > dim - 1))
    throw Exception::matvec(Exception::matvec::BadDimension, MatvecText::block_shape);
  const Index count = band_size(dim, width);
  if (count > value_capacity_ - nonz_)
    throw Exception::matvec(Exception::matvec::BadDimension, MatvecText::block_capacity);
  std::copy(band, band + count, values_.get() + nonz_);
  ++blocks_;
  dims_[static_cast<std::size_t>(blocks_)] = dim;
  widths_[static_cast<std::size_t>(blocks_)] = width;
  nonz_ += count;
  dim_ += dim;
  starts_[static_cast<std::size_t>(blocks_) + 1] = static_cast<std::size_t>(nonz_);
}

template <typename Float, typename Index>
std::unique_ptr<BlockDiagonal<Float, Index>> BlockDiagonal<Float, Index>::replicate(
    Index blocks, Index nonz) const {
  if (blocks < blocks_ || nonz < nonz_)
    throw Exception::matvec(Exception::matvec::BadDimension, MatvecText::block_replicate);
  auto copy = std::make_unique<BlockDiagonal>(blocks, nonz);
  for (Index i = 1; i <= blocks_; ++i) copy->add_block(dim(i), width(i), begin(i));
  return copy;
}

template <typename Float, typename Index>
Index BlockDiagonal<Float, Index>::cholDec(Float tol) {
  std::vector<Float> limit;
  for (Index b = 1; b <= blocks_; ++b) {
    const Index n = dim(b);
    const Index w = width(b);
    // Each pivot against its own variance before the elimination, so that
    // the verdict is the same in any units.
    limit.resize(static_cast<std::size_t>(n));
    const Float* diagonal = begin(b);
    for (Index j = 1; j <= n; ++j) {
      limit[static_cast<std::size_t>(j - 1)] = tol * diagonal[0];
      diagonal += 1 + std::min(w, n - j);
    }
    Float* row = begin(b);  // row j of the block: its diagonal, then f values
    for (Index j = 1; j <= n; ++j) {
      const Float e = row[0];
      // A pivot that is not positive, or not a number, fails even where its
      // variance was 0.
      if (!(e >= limit[static_cast<std::size_t>(j - 1)] && e > 0)) return b;
      const Index f = std::min(w, n - j);
      // Row j + p starts 1 + min(w, n - (j + p - 1)) values after row j + p - 1.
      Float* lower = row;
      Index lower_length = f;
      for (Index p = 1; p <= f; ++p) {
        lower += 1 + lower_length;
        lower_length = std::min(w, n - j - p);
        const Float t = row[p] / e;
        for (Index q = p; q <= f; ++q) lower[q - p] -= t * row[q];
      }
      const Float s = std::sqrt(e);
      row[0] = s;
      for (Index p = 1; p <= f; ++p) row[p] /= s;
      row += 1 + f;
    }
  }
  return 0;
}

template class BlockDiagonal<double, int>;

}  // namespace ZEF_kelo
