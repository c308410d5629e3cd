#pragma once

#include "numerics/matrix/chol_dec.h"
#include "numerics/matrix/mat_base.h"
#include "numerics/core/matvec_texts.h"

namespace ZEF_kelo {

// A symmetric matrix in packed storage: the lower triangle row by row, so that
// (i, j) with i >= j is element i(i - 1)/2 + j, counting from 1. It holds the
// normal equations of the dense Cholesky solver: its L L' decomposition drops
// pivots that fall below the tolerance instead of failing, so a semi-definite
// matrix decomposes too and defect() counts what was dropped.
template <typename Float = double, typename Index = int, typename Exc = Exception::matvec>
class SymMat : public MatBase<Float, Index, Exc>, public CholDec<Float, Index, Exc> {
  using Base = MatBase<Float, Index, Exc>;
  using Dec = CholDec<Float, Index, Exc>;

 public:
  SymMat() : Dec(Float(1e-8)) {}
  explicit SymMat(Index n)
      : Base(n, n, packed_size(n, MatvecText::symmat_reset_dim)), Dec(Float(1e-8)) {}
  SymMat(const SymMat&) = default;
  SymMat(SymMat&&) noexcept = default;
  SymMat& operator=(const SymMat&) = default;
  SymMat& operator=(SymMat&&) noexcept = default;

  Index dim() const { return this->rows(); }
  // The pivots that the last cholDec set to zero.
  Index defect() const { return dropped_pivots_; }

  Float& operator()(Index i, Index j) final { return this->begin()[position(i, j)]; }
  Float operator()(Index i, Index j) const final { return this->begin()[position(i, j)]; }

  void reset(Index n) {
    if (n < 0) throw Exc(Exception::matvec::BadDimension, MatvecText::symmat_reset_dim);
    reset(n, n);
  }
  void reset(Index rows, Index cols) override;

  void cholDec() override;
  void solve(Vec<Float, Index, Exc>& rhs) const override;
  // In place, for a positive definite matrix.
  void invert() override;

 private:
  static Index position(Index i, Index j) {
    return i >= j ? i * (i - 1) / 2 + j - 1 : j * (j - 1) / 2 + i - 1;
  }
  static Index packed_size(Index n, const char* operation);

  Index dropped_pivots_ = 0;
};

extern template class SymMat<double, int, Exception::matvec>;

}  // namespace ZEF_kelo
