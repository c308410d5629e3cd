/*
 * Builds the column graph of a sparse matrix as a compressed adjacency list and tests it for
 * connectivity. The constructor gives each column a slice of a scratch array and fills it with the
 * columns sharing a row with it. It then sorts and deduplicates each slice and copies it into
 * adjacency_, which connected() walks from column 1.
 */
#include "numerics/sparse/sparse_matrix_graph.h"

#include <algorithm>
#include <vector>

namespace ZEF_kelo {

template <typename Float, typename Index>
SparseMatrixGraph<Float, Index>::SparseMatrixGraph(const SparseMatrix<Float, Index>* matrix)
    : adjacency_(matrix->columns()) {
  const Index n = matrix->columns();
  // Two passes over the rows: count the pairs of each column, then place
  // them; sorting each node's list and dropping repeats leaves every pair
  // once in ascending order.
  std::vector<std::size_t> count(static_cast<std::size_t>(n) + 2, 0);
  // Checked before any column number indexes count or pairs below.
  if (!matrix->columns_within(n, matrix->rows()))
    throw Exception::matvec(Exception::matvec::BadDimension, MatvecText::graph_column);
  for (Index i = 1; i <= matrix->rows(); ++i) {
    const Index m = matrix->size(i);
    // Each entry may pair with the other m - 1 of its row, so count is an upper bound; a column
    // repeated in a row leaves slots unused.
    for (const auto e : matrix->row(i))
      count[static_cast<std::size_t>(e.column)] += static_cast<std::size_t>(m - 1);
  }
  std::vector<std::size_t> start(static_cast<std::size_t>(n) + 2, 0);
  // Prefix sums: counts 2, 1, 3 for columns 1..3 give starts 0, 2, 3 and start[4] = 6, the scratch
  // size.
  for (Index k = 1; k <= n; ++k)
    start[static_cast<std::size_t>(k) + 1] = start[static_cast<std::size_t>(k)] +
                                              count[static_cast<std::size_t>(k)];
  std::vector<Index> pairs(start[static_cast<std::size_t>(n) + 1]);
  // fill[k] is column k's next free slot; afterwards it marks where the slice really ends,
  // possibly before start[k + 1].
  std::vector<std::size_t> fill(start.begin(), start.end());
  for (Index i = 1; i <= matrix->rows(); ++i) {
    const Index* c = matrix->ibegin(i);
    const Index m = matrix->size(i);
    // A row with columns 2 and 5 puts 5 in column 2's slice and 2 in column 5's.
    for (Index p = 0; p < m; ++p)
      for (Index q = 0; q < m; ++q)
        if (p != q && c[p] != c[q]) pairs[fill[static_cast<std::size_t>(c[p])]++] = c[q];
  }
  Index total = 0;
  for (Index k = 1; k <= n; ++k) {
    auto first = pairs.begin() + static_cast<std::ptrdiff_t>(start[static_cast<std::size_t>(k)]);
    auto last = pairs.begin() + static_cast<std::ptrdiff_t>(fill[static_cast<std::size_t>(k)]);
    std::sort(first, last);
    // unique leaves stale values past the kept ones, so fill is cut back and only the kept part is
    // copied below.
    const auto kept = std::unique(first, last) - first;
    fill[static_cast<std::size_t>(k)] = start[static_cast<std::size_t>(k)] +
                                         static_cast<std::size_t>(kept);
    total += static_cast<Index>(kept);
  }
  adjacency_.neighbours.reset(total);
  adjacency_.starts(1) = 0;
  adjacency_.starts(2) = 0;
  Index position = 0;
  for (Index k = 1; k <= n; ++k) {
    adjacency_.starts(k) = position;
    auto first = pairs.begin() + static_cast<std::ptrdiff_t>(start[static_cast<std::size_t>(k)]);
    auto last = pairs.begin() + static_cast<std::ptrdiff_t>(fill[static_cast<std::size_t>(k)]);
    for (auto it = first; it != last; ++it) adjacency_.neighbours(position++) = *it;
    adjacency_.starts(k + 1) = position;
  }
}

template <typename Float, typename Index>
bool SparseMatrixGraph<Float, Index>::connected() const {
  const Index n = adjacency_.nodes();
  if (n <= 0) return false;
  IntegerList<Index> marks(n + 1);
  marks.set_zero();
  // Nodes are marked when pushed, so each enters the stack at most once; unreached reaches zero
  // only when every column is marked.
  std::vector<Index> stack{1};
  marks(1) = 1;
  Index unreached = n - 1;
  while (!stack.empty()) {
    const Index v = stack.back();
    stack.pop_back();
    for (const Index* w = adjacency_.begin(v); w != adjacency_.end(v); ++w) {
      if (marks(*w)) continue;
      marks(*w) = 1;
      --unreached;
      stack.push_back(*w);
    }
  }
  return unreached == 0;
}

template class SparseMatrixGraph<double, int>;

}  // namespace ZEF_kelo
