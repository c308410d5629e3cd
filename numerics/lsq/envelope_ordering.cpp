/*
 * Builds the envelope solver's problem from the decorrelated design matrix. order fixes the matrix
 * and a reverse Cuthill-McKee order; order_last reorders the same matrix with chosen unknowns
 * last. set_up then fills the normal right-hand side and each entry's envelope position. The
 * Design products, column_norms and normal_columns read those stored positions, so they follow
 * whichever order was set last. design_operators wraps the products and the factor's solve, by
 * position, as callbacks that borrow both objects.
 */
#include "numerics/lsq/envelope_ordering.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace ZEF_kelo {

void EnvelopeOrdering::order(const AdjInputData* input, Envelope<double, int>& normal,
                             Vec<>& normal_rhs) {
  homogenization_.reset(input);
  matrix_ = homogenization_.mat();
  // The cached norms belong to the previous matrix; order_last keeps them because it reorders the
  // same matrix.
  norms_by_column_.clear();
  const SparseMatrixGraph<> graph(matrix_);
  reverse_cuthill_mckee_.reset(&graph.adjacency());
  ordering_ = &reverse_cuthill_mckee_;
  set_up(graph, normal, normal_rhs);
}

void EnvelopeOrdering::order_last(const std::vector<int>& last, Envelope<double, int>& normal,
                                  Vec<>& normal_rhs) {
  // Reads matrix_, so order must have run first; the graph is rebuilt from that same matrix.
  const SparseMatrixGraph<> graph(matrix_);
  // with_last_ takes the reverse Cuthill-McKee order as its base and moves `last` to the end of
  // it.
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
  entry_positions_.resize(static_cast<std::size_t>(A.nonzeroes()));
  for (int i = 1; i <= A.rows(); ++i) {
    // Offsets count from row 1's first entry, the same offset entry_positions(i) uses, so
    // positions stay parallel to the stored values.
    int* k = entry_positions_.data() + (A.ibegin(i) - A.ibegin(1));
    for (const auto e : A.row(i)) {
      *k = position(e.column);
      // Each entry adds its value times the row's right-hand side at its column's position, giving
      // A'^T b' in envelope order.
      normal_rhs(*k++) += e.value * b(i);
    }
  }
  normal.set(&A, &graph, ordering_);
}

std::vector<double> EnvelopeOrdering::column_norms() const {
  const SparseMatrix<>& A = *matrix_;
  const std::size_t columns = static_cast<std::size_t>(A.columns());
  // Recomputes only after order emptied the cache; later calls just permute the cached norms into
  // the current order.
  if (norms_by_column_.size() != columns) {
    norms_by_column_.assign(columns, 0.0);
    for (int i = 1; i <= A.rows(); ++i)
      for (const auto e : A.row(i))
        norms_by_column_[static_cast<std::size_t>(e.column - 1)] += e.value * e.value;
    for (double& norm : norms_by_column_) norm = std::sqrt(norm);
  }
  std::vector<double> norms(columns);
  for (int column = 1; column <= A.columns(); ++column)
    norms[static_cast<std::size_t>(position(column) - 1)] =
        norms_by_column_[static_cast<std::size_t>(column - 1)];
  return norms;
}

void EnvelopeOrdering::normal_columns(const std::vector<int>& positions,
                                      std::vector<std::vector<double>>& g) const {
  const SparseMatrix<>& A = *matrix_;
  const std::size_t count = positions.size();
  for (std::vector<double>& column : g) std::fill(column.begin(), column.end(), 0.0);
  // Each asked column's slot m + 1 by column number, 0 for the others: one
  // look-up per entry of A finds the entries of the columns asked for.
  std::vector<std::size_t> slot(static_cast<std::size_t>(A.columns()) + 1, 0);
  for (std::size_t m = 0; m < count; ++m)
    slot[static_cast<std::size_t>(unknown(positions[m]))] = m + 1;
  std::vector<double> reached(count);
  for (int i = 1; i <= A.rows(); ++i) {
    // Row i of A' e(k) sums 0 and the row's entries in column k: the
    // products with the zeros of e(k) leave such a sum unchanged.
    std::fill(reached.begin(), reached.end(), 0.0);
    bool any = false;
    for (const auto e : A.row(i)) {
      const std::size_t m = slot[static_cast<std::size_t>(e.column)];
      if (m == 0) continue;
      // reached[m] collects row i's entries in the m-th asked column. A row with none of them adds
      // nothing to any g[m] and is skipped.
      reached[m - 1] += e.value;
      any = true;
    }
    if (!any) continue;
    for (std::size_t m = 0; m < count; ++m) {
      if (reached[m] == 0) continue;
      for (const auto e : A.row(i))
        g[m][static_cast<std::size_t>(position(e.column) - 1)] += e.value * reached[m];
    }
  }
}

void EnvelopeOrdering::Design::product(const double* v, int n, double* r) const {
  const SparseMatrix<>& A = ordering_.matrix();
  for (int i = 1; i <= A.rows(); ++i) {
    const int* k = ordering_.entry_positions(i);
    double sum = 0;
    for (const double *value = A.begin(i), *end = A.end(i); value != end; ++value, ++k)
      if (*k <= n) sum += *value * v[*k - 1];
    r[i - 1] = sum;
  }
}

void EnvelopeOrdering::Design::transposed_product(const double* r, int n, double* g) const {
  const SparseMatrix<>& A = ordering_.matrix();
  std::fill(g, g + n, 0.0);
  for (int i = 1; i <= A.rows(); ++i) {
    const int* k = ordering_.entry_positions(i);
    const double ri = r[i - 1];
    for (const double *value = A.begin(i), *end = A.end(i); value != end; ++value, ++k)
      if (*k <= n) g[*k - 1] += *value * ri;
  }
}

DesignOperators design_operators(const Envelope<double, int>& factor,
                                 const EnvelopeOrdering& ordering) {
  const int cols = factor.dim();
  const Envelope<double, int>::Design& design = ordering.design();
  DesignOperators operators;
  operators.rows = static_cast<std::size_t>(ordering.matrix().rows());
  // The lambdas capture design and factor by reference, so the ordering and the factor must
  // outlive the operators; cols, the factor's dimension, bounds the positions used.
  operators.product = [&design, cols](const double* v, double* r) { design.product(v, cols, r); };
  operators.transposed_product = [&design, cols](const double* r, double* g) {
    design.transposed_product(r, cols, g);
  };
  operators.solve = [&factor, cols](double* x) { factor.solve(x, cols); };
  operators.normal_columns = [&ordering](const std::vector<std::size_t>& columns,
                                         std::vector<std::vector<double>>& g) {
    std::vector<int> positions;
    // Columns arrive numbered from 0; envelope positions count from 1.
    for (const std::size_t column : columns) positions.push_back(static_cast<int>(column) + 1);
    ordering.normal_columns(positions, g);
  };
  operators.solve_each = [&factor, cols](const std::vector<double*>& x) {
    factor.solve(x.data(), x.size(), cols);
  };
  return operators;
}

}  // namespace ZEF_kelo
