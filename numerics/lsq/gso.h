#pragma once

#include <vector>

#include "numerics/matrix/mat_base.h"
#include "numerics/lsq/gso_panels.h"
#include "numerics/lsq/min_norm_subset.h"
#include "numerics/matrix/vec.h"

namespace ZEF_kelo {

// Modified Gram-Schmidt orthogonalisation with column pivoting of a work
// matrix W of M observation rows over N unit rows, with N unknown columns and
// the right-hand side as column N + 1. The first pass orthogonalises the
// unknown columns over the observation rows and finds the dependent ones (the
// rank defect); the second pass orthonormalises the dependent (null-space)
// columns over the unit rows of a subset of unknowns, which turns the
// particular solution into the one of least norm over that subset.
template <typename Float = double, typename Index = int, typename Exc = Exception::matvec>
class GSO {
 public:
  GSO() = default;
  GSO(const GSO&) = delete;
  GSO& operator=(const GSO&) = delete;

  // The matrix is borrowed: it must outlive the passes and the queries.
  void reset(MatBase<Float, Index, Exc>* matrix, Index M, Index N);
  void gso1();
  // Throws Exception::matvec code 3 when a null-space column has no weight
  // on the subset (no subset then fixes the solution), when the least norm
  // over it cannot carry its digits, or when the first pass could not
  // decide whether a column is dependent.
  void gso2();

  // The subset of unknowns (from 1) whose norm the second pass minimises.
  // Without a list given, or after min_x(), all unknowns 1..N of the matrix.
  void min_x(Index n, const Index* list);
  void min_x() { subset_.clear(); }

  Index defect() {
    gso1();
    return defect_;
  }
  bool lindep(Index i) {
    gso1();
    return norms_(i) == Float(0);
  }
  // Set on the first pass of this object and kept for its life.
  Float tolerance() const { return tolerance_; }
  // After the second pass: the null vectors orthonormal over the subset
  // (N x defect, column-major) and the subset's unknowns (from 1, each as
  // often as listed).
  const std::vector<Float>& null_space() const { return null_space_; }
  const std::vector<Index>& least_norm_subset() const { return row_list_; }

 private:
  Index& order(Index position) { return column_order_[static_cast<std::size_t>(position)]; }
  // The second pass changes only the unit rows: it works on a copy of them
  // by columns, U(k, c) = W(M + k, c).
  Float& U(Index k, Index c) {
    return unit_rows_[static_cast<std::size_t>(c - 1) * static_cast<std::size_t>(N_) +
                      static_cast<std::size_t>(k - 1)];
  }
  template <typename SquaredNorm>
  Float choose_pivot(Index l, Index nc, SquaredNorm squared_norm);
  void load_unit_rows();
  void store_unit_rows();
  Float sum_over_subset(Index c1, Index c2);
  Float whole_squares(Index c);  // over every unit row
  static Float squared_length(const std::vector<Float>& v);
  bool subset_holds_null_space_on_column_scale();
  void take_out_of_columns_from(Index first, Index l);
  void orthogonalise_again(Index l);
  void orthonormalise_null_space();
  bool least_norm_carries_digits();
  bool dependences_beyond_doubt() const;
  Float largest_scaled_singular_value() const;

  MatBase<Float, Index, Exc>* matrix_ = nullptr;  // borrowed from the caller
  Index M_ = 0;
  Index N_ = 0;
  Index defect_ = 0;
  bool done_ = false;
  Vec<Float, Index, Exc> norms_;
  Float tolerance_ = 0;
  MinNormSubset<Index, Exc> subset_;
  std::vector<Index> column_order_;  // 1-based: position -> column
  std::vector<Index> row_list_;      // the subset's unit rows (from 1) in the second pass
  GSOPanels panels_;                 // the first pass's copy of the matrix
  std::vector<Float> unit_rows_;
  std::vector<Float> null_space_;
  std::vector<Float> column_lengths_;  // over the observation rows, by unknown
  bool graded_by_units_ = false;       // the second pass orthogonalises twice
  bool rank_in_doubt_ = false;         // a dependence of the first pass not beyond doubt
  Float largest_scaled_ = 0;           // singular value of the columns at unit length
  // The share of its combination's scaled length times largest_scaled_ at
  // or below which a dependent column's remainder is a dependence beyond
  // doubt.
  static constexpr Float undecided_share = Float(1e-10);
};

extern template class GSO<double, int, Exception::matvec>;

}  // namespace ZEF_kelo
