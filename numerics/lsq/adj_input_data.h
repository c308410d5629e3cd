#pragma once

#include <memory>
#include <ostream>

#include "numerics/sparse/block_diagonal.h"
#include "numerics/sparse/integer_list.h"
#include "numerics/sparse/sparse_matrix.h"
#include "numerics/matrix/vec.h"

namespace ZEF_kelo {

// One linearised least-squares problem handed from an observation model to
// the solvers: the design matrix A, the block-diagonal covariance C of the
// observations, the right-hand side b and, optionally, the unknowns (from 1)
// that carry the minimum-norm condition. It owns all four. The solvers need
// A, C and b with rows(A) = dim(C) = dim(b).
class AdjInputData {
 public:
  AdjInputData() = default;
  AdjInputData(const AdjInputData&) = delete;
  AdjInputData& operator=(const AdjInputData&) = delete;
  ~AdjInputData() = default;

  // Each setter takes ownership of the object given (which may be null) and
  // deletes the one held before.
  void set_mat(SparseMatrix<>* matrix) { reset_owned(mat_, matrix); }
  void set_cov(BlockDiagonal<>* covariance) { reset_owned(cov_, covariance); }
  void set_minx(IntegerList<>* list) { reset_owned(minx_, list); }
  void set_rhs(Vec<> rhs) { rhs_ = std::move(rhs); }

  // The held parts, owned by this object; null when not set.
  const SparseMatrix<>* mat() const { return mat_.get(); }
  const BlockDiagonal<>* cov() const { return cov_.get(); }
  const IntegerList<>* minx() const { return minx_.get(); }
  const Vec<>& rhs() const { return rhs_; }

  void swap(AdjInputData* other);

  // The adj-input-data element of the data document, in the stream's current
  // floating-point format. A part that is missing (or a matrix that fails
  // its check) is left out.
  std::ostream& write_xml(std::ostream& out) const;

 private:
  template <typename T>
  static void reset_owned(std::unique_ptr<T>& held, T* given) {
    if (held.get() != given) held.reset(given);
  }

  std::unique_ptr<SparseMatrix<>> mat_;
  std::unique_ptr<BlockDiagonal<>> cov_;
  Vec<> rhs_;
  std::unique_ptr<IntegerList<>> minx_;
};

}  // namespace ZEF_kelo
