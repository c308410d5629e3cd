#pragma once

#include <memory>

#include "numerics/lsq/adj_input_data.h"
#include "numerics/sparse/sparse_matrix.h"
#include "numerics/matrix/vec.h"

namespace ZEF_kelo {

// The share of its own variance (its diagonal before the elimination) below
// which a pivot of a covariance block is refused as not positive definite:
// some fifty units of rounding.
inline constexpr double covariance_pivot_share = 1e-14;

// Turns the weighted problem of an AdjInputData (A, C, b) into one of unit
// weight: A' = R^-T A and b' = R^-T b with C = R'R block by block, so that
// A'^T A' = A^T C^-1 A. Rows of uncorrelated observations are only scaled;
// rows of a correlated cluster are combined over the columns the cluster
// uses. The input must stay unchanged from reset() to the last use of A', b'.
template <typename Float = double, typename Index = int>
class Homogenization {
 public:
  Homogenization() = default;
  Homogenization(const Homogenization&) = delete;
  Homogenization& operator=(const Homogenization&) = delete;
  ~Homogenization() = default;

  void reset(const AdjInputData* input) {
    matrix_.reset();
    rhs_.reset(0);
    input_ = input;
    done_ = false;
  }

  // A' and b', computed once per reset. A' is owned by this object and valid
  // until the next reset.
  const SparseMatrix<Float, Index>* mat() {
    run();
    return matrix_.get();
  }
  const Vec<Float, Index>& rhs() {
    run();
    return rhs_;
  }

  void run();

 private:
  const AdjInputData* input_ = nullptr;  // borrowed
  std::unique_ptr<SparseMatrix<Float, Index>> matrix_;
  Vec<Float, Index> rhs_;
  bool done_ = false;
};

extern template class Homogenization<double, int>;

}  // namespace ZEF_kelo
