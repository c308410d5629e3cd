#pragma once

#include <utility>
#include <vector>

#include "numerics/core/huge_page_allocator.h"
#include "numerics/lsq/inverse_columns.h"
#include "numerics/lsq/move_to_front.h"
#include "numerics/matrix/vec.h"
#include "numerics/sparse/envelope.h"

namespace ZEF_kelo {

// Elements of (L D L')^+ outside the envelope of the selected inverse, from
// the factor and the inverse inside the envelope (both borrowed, unchanged
// while this is used). An element costs either a recurrence over the
// envelope restricted to the columns it needs, or a whole column solved
// once and cached, which answers every later element of that row or column
// (the matrix is symmetric). A writer of a covariance band asks along a row
// or down a column: the first element outside the envelope that an index
// meets is worked out alone, a second one with the same index solves and
// keeps its column. A band then costs at most one solve per row or column,
// whatever order the writer takes, and a narrow band, whose rows meet few
// elements outside, hardly any.
class OutsideCofactors {
 public:
  using Position = std::pair<int, int>;  // a < b, envelope positions

  void reset(const Envelope<double, int>* factor, const Envelope<double, int>* inverse);

  // Element (a, b), outside the inverse's envelope.
  double element(int a, int b);

  // The recurrence of element() for pairs a < b together, many of them in
  // one pass over the factor; values[k] for pairs[k], each the very number
  // the recurrence gives alone.
  void recurrences(const Position* pairs, int count, double* values);

  // Columns that will be read, solved ahead together; only which columns
  // are ready changes, each holds the bits of its solve alone.
  void solve_ahead(const std::vector<int>& positions);
  bool solved_ahead(int position) const { return ahead_.find(position) != nullptr; }

 private:
  void solve_column(int k, Vec<>& column) const;
  double recurrence(int a, int b);
  // The recurrences of pairs[which[k]], k < count (at most panels_per_sweep
  // panels), in one pass over the factor; tops[i]: first(b) of pairs[i] in
  // the inverse.
  void sweep(const Position* pairs, const int* tops, const int* which, int count, double* values);
  static constexpr int panels_per_sweep = 8;
  template <class Worked>
  double row_coefficient(int w, int a, int b, int top, Worked worked) const;

  const Envelope<double, int>* factor_ = nullptr;
  const Envelope<double, int>* inverse_ = nullptr;
  int cols_ = 0;
  static constexpr int cache_size = 3;
  Vec<> cache_[cache_size];  // columns of (L D L')^+ keyed by envelope position
  MoveToFront<cache_size, int, int> cache_index_{0};
  int last_miss_[2] = {0, 0};  // the positions of the last element worked out alone
  InverseColumns ahead_;
  Vec<> work_;
  std::vector<double, HugePageAllocator<double>> panel_work_;  // the kernels' panel buffer
};

}  // namespace ZEF_kelo
