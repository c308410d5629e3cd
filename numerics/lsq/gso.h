#pragma once

#include <vector>

#include "numerics/matrix/mat_base.h"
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
  // on the subset: no subset then fixes the solution.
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

 private:
  // The passes work on a copy of the matrix by columns (each column
  // contiguous), written back after each pass, and keep for each column the
  // range of rows outside which it holds only zeros: products with those
  // zeros add nothing to a sum, and the work follows the filled part.
  Float& W(Index i, Index j) {
    return columns_[static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(M_ + N_) +
                    static_cast<std::size_t>(i - 1)];
  }
  void load();
  void store();
  Index& lo(Index c) { return lo_[static_cast<std::size_t>(c)]; }
  Index& hi(Index c) { return hi_[static_cast<std::size_t>(c)]; }
  Index& order(Index position) { return column_order_[static_cast<std::size_t>(position)]; }
  void modified_gso(Index r1, Index r2, Index nc, Index nr, bool store_norms, bool second_pass);
  Float sum_over_rows(Index nr, Index c1, Index c2);
  // out[i] = sum_over_rows(nr, c, others[i]) for i < count; c = 0: the norm
  // of each column of others.
  void inner_products(Index nr, Index c, const Index* others, Index count, Float* out);

  MatBase<Float, Index, Exc>* matrix_ = nullptr;  // borrowed from the caller
  Index M_ = 0;
  Index N_ = 0;
  Index defect_ = 0;
  bool done_ = false;
  Vec<Float, Index, Exc> norms_;
  Float tolerance_ = 0;
  MinNormSubset<Index, Exc> subset_;
  std::vector<Index> column_order_;  // 1-based: position -> column
  std::vector<Index> row_list_;      // 1-based: rows of norms and inner products
  bool rows_in_order_ = false;       // the row list is 1, 2, ..., nr
  std::vector<Float> columns_;
  std::vector<Index> lo_, hi_;  // 1-based by column; lo > hi: an empty column
  std::vector<Float> products_;
};

extern template class GSO<double, int, Exception::matvec>;

}  // namespace ZEF_kelo
