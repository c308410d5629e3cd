#pragma once

#include <vector>

namespace ZEF_kelo {

// Generates the k-element subsets of {1, ..., n} in lexicographic order:
//   for (Comb c(4, 2); c.count(); c.next()) ... c[1], c[2] ...
// gives 12, 13, 14, 23, 24, 34.
class Comb {
 public:
  Comb() = default;
  Comb(int n, int k) { reset(n, k); }

  // No combination exists (count 0) when n < k, n <= 0 or k <= 0.
  void reset(int n, int k);
  void begin();
  void next();

  // k while a combination is available, 0 once they are exhausted.
  int count() const { return count_; }
  int n() const { return n_; }
  int k() const { return k_; }
  // Element i = 1..k of the current combination.
  int operator[](int i) const { return combination_[static_cast<std::size_t>(i - 1)]; }

 private:
  int n_ = 0;
  int count_ = 0;
  int k_ = 0;
  std::vector<int> combination_;
};

}  // namespace ZEF_kelo
