#include "numerics/lsq/envelope_ordering.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace ZEF_kelo {

void EnvelopeOrdering::order(const AdjInputData* input, Envelope<double, int>& normal,
                             Vec<>& normal_rhs) {
  homogenization_.reset(input);
  matrix_ = homogenization_.mat();
  const SparseMatrixGraph<> graph(matrix_);
  reverse_cuthill_mckee_.reset(&graph.adjacency());
  ordering_ = &reverse_cuthill_mckee_;
  set_up(graph, normal, normal_rhs);
}

void EnvelopeOrdering::order_last(const std::vector<int>& last, Envelope<double, int>& normal,
                                  Vec<>& normal_rhs) {
  const SparseMatrixGraph<> graph(matrix_);
  with_last_.set(&reverse_cuthill_mckee_, last);
  with_last_.reset(&graph.adjacency());
  ordering_ = &with_last_;
  set_up(graph, normal, normal_rhs);
}

void EnvelopeOrdering::set_up(const SparseMatrixGraph<>& graph, Envelope<double, int>& normal,
                              Vec<>& normal_rhs) {
  const SparseMatrix<>& A = *matrix_;
  const Vec<>& b = homogenization_.rhs();
  normal_rhs.reset(A.columns());
  normal_rhs.set_zero();
  for (int i = 1; i <= A.rows(); ++i)
    for (const auto e : A.row(i)) normal_rhs(position(e.column)) += e.value * b(i);
  normal.set(&A, &graph, ordering_);
}

std::vector<double> EnvelopeOrdering::column_norms() const {
  const SparseMatrix<>& A = *matrix_;
  std::vector<double> norms(static_cast<std::size_t>(A.columns()), 0.0);
  for (int i = 1; i <= A.rows(); ++i)
    for (const auto e : A.row(i))
      norms[static_cast<std::size_t>(position(e.column) - 1)] += e.value * e.value;
  for (double& norm : norms) norm = std::sqrt(norm);
  return norms;
}

void EnvelopeOrdering::Design::product(const double* v, int n, double* r) const {
  const SparseMatrix<>& A = ordering_.matrix();
  for (int i = 1; i <= A.rows(); ++i) {
    double sum = 0;
    for (const auto e : A.row(i)) {
      const int k = ordering_.position(e.column);
      if (k <= n) sum += e.value * v[k - 1];
    }
    r[i - 1] = sum;
  }
}

void EnvelopeOrdering::Design::transposed_product(const double* r, int n, double* g) const {
  const SparseMatrix<>& A = ordering_.matrix();
  std::fill(g, g + n, 0.0);
  for (int i = 1; i <= A.rows(); ++i)
    for (const auto e : A.row(i)) {
      const int k = ordering_.position(e.column);
      if (k <= n) g[k - 1] += e.value * r[i - 1];
    }
}

DesignOperators design_operators(const Envelope<double, int>& factor,
                                 const EnvelopeOrdering& ordering) {
  const int cols = factor.dim();
  const Envelope<double, int>::Design& design = ordering.design();
  DesignOperators operators;
  operators.rows = static_cast<std::size_t>(ordering.matrix().rows());
  operators.product = [&design, cols](const double* v, double* r) { design.product(v, cols, r); };
  operators.transposed_product = [&design, cols](const double* r, double* g) {
    design.transposed_product(r, cols, g);
  };
  operators.solve = [&factor, cols](double* x) { factor.solve(x, cols); };
  return operators;
}

}  // namespace ZEF_kelo
