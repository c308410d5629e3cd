#pragma once

#include "numerics/lsq/adj_input_data.h"
#include "numerics/lsq/design_null_space.h"
#include "numerics/lsq/homogenization.h"
#include "numerics/matrix/vec.h"
#include <vector>

#include "numerics/sparse/envelope.h"
#include "numerics/sparse/ordering_with_last.h"
#include "numerics/sparse/reverse_cuthill_mckee.h"
#include "numerics/sparse/sparse_matrix_graph.h"
#include "numerics/sparse/sparse_matrix.h"

namespace ZEF_kelo {

// The problem of the envelope solver in its own order: the decorrelated
// design matrix A' and right-hand side b' (unit weight), the reverse
// Cuthill-McKee order of the unknowns, and the normal equations A'^T A' in
// an envelope with their right-hand side A'^T b' in that order.
class EnvelopeOrdering {
 public:
  // The input is borrowed and must stay unchanged while this is used.
  void order(const AdjInputData* input, Envelope<double, int>& normal, Vec<>& normal_rhs);
  // The same problem, ordered again with the unknowns `last` (numbered from
  // 1, each once) at the end, in that order.
  void order_last(const std::vector<int>& last, Envelope<double, int>& normal, Vec<>& normal_rhs);

  const SparseMatrix<>& matrix() const { return *matrix_; }  // A'
  const Vec<>& rhs() { return homogenization_.rhs(); }       // b'
  int position(int unknown) const { return ordering_->position(unknown); }
  int unknown(int position) const { return ordering_->permutation(position); }
  // The length of each column of A' by envelope position (from 0): an
  // entry of a null vector times its column's length is what the motion
  // changes the observations by, the same whatever the unknown's unit.
  std::vector<double> column_norms() const;
  // g[m] = A'^T A' e(positions[m]) (distinct positions from 1, g[m] sized by
  // envelope position) over the rows that column reaches only: where A' is
  // finite, the products over every row add exact zeros elsewhere.
  void normal_columns(const std::vector<int>& positions, std::vector<std::vector<double>>& g) const;
  // A' with its columns in the envelope's order, for the rank decisions of
  // the decomposition; valid while this ordering is.
  const Envelope<double, int>::Design& design() const { return design_; }
  // The positions (from 1) of row i's entries of A', parallel to the row's
  // values.
  const int* entry_positions(int i) const {
    return entry_positions_.data() + (matrix_->ibegin(i) - matrix_->ibegin(1));
  }

 private:
  class Design : public Envelope<double, int>::Design {
   public:
    explicit Design(const EnvelopeOrdering& ordering) : ordering_(ordering) {}
    int rows() const override { return ordering_.matrix().rows(); }
    void product(const double* v, int n, double* r) const override;
    void transposed_product(const double* r, int n, double* g) const override;

   private:
    const EnvelopeOrdering& ordering_;
  };

  // The normal equations and their right-hand side in the current order.
  void set_up(const SparseMatrixGraph<>& graph, Envelope<double, int>& normal, Vec<>& normal_rhs);

  Homogenization<> homogenization_;
  ReverseCuthillMcKee<> reverse_cuthill_mckee_;
  OrderingWithLast<> with_last_;
  const SparseMatrixOrdering<>* ordering_ = &reverse_cuthill_mckee_;  // one of the two
  const SparseMatrix<>* matrix_ = nullptr;                            // owned by homogenization_
  // The column norms by unknown, taken once per matrix: each order only
  // places them. Empty until asked for.
  mutable std::vector<double> norms_by_column_;
  // The position of each entry's column in the current order, entry by
  // entry of A' as stored: the products read it in place of the ordering.
  std::vector<int> entry_positions_;
  Design design_{*this};
};

// The design matrix of the ordering and the solve of its decomposed normal
// equations, by envelope position, for the search of the design matrix's
// null space. Both are borrowed while the operators are used.
DesignOperators design_operators(const Envelope<double, int>& factor,
                                 const EnvelopeOrdering& ordering);

}  // namespace ZEF_kelo
