#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "numerics/core/exception.h"
#include "numerics/core/matvec_texts.h"

namespace ZEF_kelo {

// An owned array of integers, numbered from 0 (unlike the matrix classes).
// It carries permutations, marks, the lists of an adjacency and the unknowns
// of the minimum-norm condition. Handed on by pointer, never copied.
template <typename Index = int>
class IntegerList {
 public:
  IntegerList() = default;
  explicit IntegerList(Index n) { reset(n); }
  IntegerList(const IntegerList&) = delete;
  IntegerList& operator=(const IntegerList&) = delete;
  IntegerList(IntegerList&&) noexcept = default;
  IntegerList& operator=(IntegerList&&) noexcept = default;
  ~IntegerList() = default;

  // New entries are zero (callers still set what they read).
  void reset(Index n) {
    if (n < 0) throw Exception::matvec(Exception::matvec::BadDimension, MatvecText::negative_size);
    items_.assign(static_cast<std::size_t>(n), Index(0));
  }
  void reset() {
    items_.clear();
    items_.shrink_to_fit();
  }

  void set_all(Index v) { std::fill(items_.begin(), items_.end(), v); }
  void set_zero() { set_all(Index(0)); }

  Index& operator()(Index i) { return items_[static_cast<std::size_t>(i)]; }
  Index operator()(Index i) const { return items_[static_cast<std::size_t>(i)]; }

  Index dim() const { return static_cast<Index>(items_.size()); }
  Index* begin() { return items_.data(); }
  Index* end() { return items_.data() + items_.size(); }
  const Index* begin() const { return items_.data(); }
  const Index* end() const { return items_.data() + items_.size(); }

 private:
  std::vector<Index> items_;
};

extern template class IntegerList<int>;

}  // namespace ZEF_kelo
