#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "numerics/sparse/block_diagonal.h"

namespace ZEF_kelo {

// Where each global row r of a block diagonal keeps its band values: begin(r)
// at its diagonal element, end(r) past the last value right of it. Built over
// a block diagonal whose shape no longer changes; it reads the values in
// place, so it also sees the factor after BlockDiagonal::cholDec.
template <typename Float = double, typename Index = int>
class UpperBlockDiagonal {
 public:
  explicit UpperBlockDiagonal(const BlockDiagonal<Float, Index>* blocks);
  UpperBlockDiagonal(const UpperBlockDiagonal&) = delete;
  UpperBlockDiagonal& operator=(const UpperBlockDiagonal&) = delete;
  ~UpperBlockDiagonal() = default;

  const Float* begin(Index r) const { return rows_[static_cast<std::size_t>(r)]; }
  const Float* end(Index r) const { return rows_[static_cast<std::size_t>(r) + 1]; }

 private:
  const BlockDiagonal<Float, Index>* blocks_;  // borrowed
  std::vector<const Float*> rows_;
};

template <typename Float, typename Index>
UpperBlockDiagonal<Float, Index>::UpperBlockDiagonal(const BlockDiagonal<Float, Index>* blocks)
    : blocks_(blocks) {
  if (blocks_->dim() == 0) return;
  rows_.assign(static_cast<std::size_t>(blocks_->dim()) + 2, nullptr);
  std::size_t r = 1;
  for (Index b = 1; b <= blocks_->blocks(); ++b) {
    const Index n = blocks_->dim(b);
    const Index w = blocks_->width(b);
    const Float* position = blocks_->begin(b);
    for (Index j = 1; j <= n; ++j) {
      rows_[r++] = position;
      position += std::min(w + 1, n - j + 1);
    }
    rows_[r] = position;
  }
}

extern template class UpperBlockDiagonal<double, int>;

}  // namespace ZEF_kelo
