#include "numerics/lsq/envelope_ordering.h"

#include "numerics/sparse/sparse_matrix_graph.h"

namespace ZEF_kelo {

void EnvelopeOrdering::order(const AdjInputData* input, Envelope<double, int>& normal,
                             Vec<>& normal_rhs) {
  homogenization_.reset(input);
  matrix_ = homogenization_.mat();
  const SparseMatrix<>& A = *matrix_;
  const Vec<>& b = homogenization_.rhs();

  const SparseMatrixGraph<> graph(&A);
  ordering_.reset(&graph.adjacency());

  normal_rhs.reset(A.columns());
  normal_rhs.set_zero();
  for (int i = 1; i <= A.rows(); ++i)
    for (const auto e : A.row(i)) normal_rhs(ordering_.position(e.column)) += e.value * b(i);
  normal.set(&A, &graph, &ordering_);
}

}  // namespace ZEF_kelo
