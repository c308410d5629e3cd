#pragma once

#include "numerics/sparse/adjacency.h"
#include "numerics/sparse/sparse_matrix.h"

namespace ZEF_kelo {

// The column graph of a sparse matrix: two unknowns are adjacent when one row
// uses both. Each node's neighbours come in ascending order, each once, never
// the node itself. A column number outside 1..columns is refused.
template <typename Float = double, typename Index = int>
class SparseMatrixGraph {
 public:
  explicit SparseMatrixGraph(const SparseMatrix<Float, Index>* matrix);
  SparseMatrixGraph(const SparseMatrixGraph&) = delete;
  SparseMatrixGraph& operator=(const SparseMatrixGraph&) = delete;
  ~SparseMatrixGraph() = default;

  // True when every column is reached from column 1; false without columns.
  bool connected() const;

  const Adjacency<Index>& adjacency() const { return adjacency_; }

 private:
  Adjacency<Index> adjacency_;
};

extern template class SparseMatrixGraph<double, int>;

}  // namespace ZEF_kelo
