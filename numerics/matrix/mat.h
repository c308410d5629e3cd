#pragma once

#include "numerics/matrix/mat_base.h"
#include "numerics/core/matvec_texts.h"
#include "numerics/matrix/vec.h"

namespace ZEF_kelo {

template <typename Float, typename Index, typename Exc>
class TransMat;

// A rectangular matrix stored row by row: (i, j) at (i - 1) * cols + (j - 1).
template <typename Float = double, typename Index = int, typename Exc = Exception::matvec>
class Mat : public MatBase<Float, Index, Exc> {
  using Base = MatBase<Float, Index, Exc>;

 public:
  Mat() = default;
  Mat(Index rows, Index cols)
      : Base(rows, cols, Base::element_count(rows, cols, MatvecText::mat_shape)) {}
  explicit Mat(const TransMat<Float, Index, Exc>& t);

  Float& operator()(Index i, Index j) final {
    return this->begin()[(i - 1) * this->cols() + (j - 1)];
  }
  Float operator()(Index i, Index j) const final {
    return this->begin()[(i - 1) * this->cols() + (j - 1)];
  }

  // In place: rows and cols are exchanged and (i, j) becomes the old (j, i).
  void transpose() override { *this = Mat(TransMat<Float, Index, Exc>(*this)); }
};

// The transpose of a Mat, read through element access: it holds a copy of the
// matrix's array unchanged, with rows and cols exchanged.
template <typename Float = double, typename Index = int, typename Exc = Exception::matvec>
class TransMat : public MatBase<Float, Index, Exc> {
  using Base = MatBase<Float, Index, Exc>;

 public:
  TransMat() = default;
  explicit TransMat(const Mat<Float, Index, Exc>& m) : Base(m.cols(), m.rows(), m) {}

  Float& operator()(Index i, Index j) final {
    return this->begin()[(j - 1) * this->rows() + (i - 1)];
  }
  Float operator()(Index i, Index j) const final {
    return this->begin()[(j - 1) * this->rows() + (i - 1)];
  }
};

template <typename Float, typename Index, typename Exc>
Mat<Float, Index, Exc>::Mat(const TransMat<Float, Index, Exc>& t) : Mat(t.rows(), t.cols()) {
  for (Index i = 1; i <= t.rows(); ++i)
    for (Index j = 1; j <= t.cols(); ++j) (*this)(i, j) = t(i, j);
}

template <typename Float, typename Index, typename Exc>
TransMat<Float, Index, Exc> trans(const Mat<Float, Index, Exc>& m) {
  return TransMat<Float, Index, Exc>(m);
}

template <typename Float, typename Index, typename Exc>
Vec<Float, Index, Exc> operator*(const Mat<Float, Index, Exc>& a, const Vec<Float, Index, Exc>& v) {
  if (a.cols() != v.dim()) throw Exc(Exception::matvec::BadDimension, MatvecText::mat_times_vec);
  Vec<Float, Index, Exc> result(a.rows());
  for (Index i = 1; i <= a.rows(); ++i) {
    Float sum = 0;
    for (Index j = 1; j <= a.cols(); ++j) sum += a(i, j) * v(j);
    result(i) = sum;
  }
  return result;
}

}  // namespace ZEF_kelo
