/*
 * Steps through the k-subsets of 1..n in lexicographic order, kept 1-based in combination_; count_
 * falls to 0 after the last one.
 */
#include "numerics/core/comb.h"

namespace ZEF_kelo {

void Comb::reset(int n, int k) {
  combination_.clear();
  combination_.shrink_to_fit();
  if (n < k || n <= 0 || k <= 0) {
    n_ = count_ = k_ = 0;
    return;
  }
  n_ = n;
  k_ = k;
  combination_.resize(static_cast<std::size_t>(k));
  begin();
}

void Comb::begin() {
  count_ = k_;
  for (int i = 0; i < k_; ++i) combination_[static_cast<std::size_t>(i)] = i + 1;
}

void Comb::next() {
  if (count_ == 0) return;
  auto c = [this](int i) -> int& { return combination_[static_cast<std::size_t>(i - 1)]; };
  if (c(k_) < n_) {
    ++c(k_);
    return;
  }
  for (int j = k_ - 1; j >= 1; --j) {
    // Position j can grow while n - k + j leaves room for the larger entries after it; with n 4
    // and k 2 at 14, c(1)=1 < 3 gives 23.
    if (c(j) < n_ - k_ + j) {
      ++c(j);
      for (int i = j + 1; i <= k_; ++i) c(i) = c(j) + i - j;
      return;
    }
  }
  count_ = 0;
}

}  // namespace ZEF_kelo
