#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include <limits>

#include "numerics/core/band_size.h"
#include "numerics/core/exception.h"
#include "numerics/core/matvec_texts.h"

namespace ZEF_kelo {

// The covariance matrix of all observation components as a sequence of
// symmetric band blocks, one per cluster. Block i (from 1) of dimension n and
// width w (off-diagonals kept, w <= n - 1) is stored as its upper band row by
// row, each row holding its diagonal and the min(w, n - j) elements to its
// right: the storage order of CovMat, so a cluster's band is copied as it is.
template <typename Float = double, typename Index = int>
class BlockDiagonal {
 public:
  BlockDiagonal(Index blocks, Index nonz);
  BlockDiagonal(const BlockDiagonal&) = delete;
  BlockDiagonal& operator=(const BlockDiagonal&) = delete;
  ~BlockDiagonal() = default;

  // Number of values a block of dimension n and width w stores.
  // Refuses a count beyond the index type.
  static Index band_size(Index n, Index w) {
    const auto size = band_storage_size(n, w, std::numeric_limits<Index>::max());
    if (!size) throw Exception::matvec(Exception::matvec::BadDimension, MatvecText::block_shape);
    return static_cast<Index>(*size);
  }

  // Copies band_size(dim, width) values.
  void add_block(Index dim, Index width, const Float* band);

  Index blocks() const { return blocks_; }
  Index dim() const { return dim_; }
  Index dim(Index i) const { return dims_[static_cast<std::size_t>(i)]; }
  Index width(Index i) const { return widths_[static_cast<std::size_t>(i)]; }
  Index nonzeroes() const { return nonz_; }
  const Float* begin(Index i) const { return values_.get() + offset(i); }
  const Float* end(Index i) const { return values_.get() + offset(i + 1); }
  Float* begin(Index i) { return values_.get() + offset(i); }
  Float* end(Index i) { return values_.get() + offset(i + 1); }

  std::unique_ptr<BlockDiagonal> replicate(Index blocks, Index nonz) const;
  std::unique_ptr<BlockDiagonal> replicate() const { return replicate(blocks_, nonz_); }

  // Each block in place becomes its upper Cholesky factor R (block = R'R) in
  // the same band storage. Returns 0, or the number of the first block with a
  // pivot below tol times its own variance (or not positive); that block is
  // left partly factored, later ones untouched.
  Index cholDec(Float tol);

 private:
  std::size_t offset(Index i) const { return starts_[static_cast<std::size_t>(i)]; }

  Index block_capacity_;
  Index value_capacity_;
  Index blocks_ = 0;
  std::unique_ptr<Float[]> values_;
  Index nonz_ = 0;
  Index dim_ = 0;
  std::vector<Index> dims_;
  std::vector<Index> widths_;
  std::vector<std::size_t> starts_;  // entry i starts block i, entry i + 1 ends it
};

extern template class BlockDiagonal<double, int>;

}  // namespace ZEF_kelo
