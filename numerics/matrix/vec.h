/*
 * Column and row vectors indexed from 1 over the shared element array. TransVec holds its own copy
 * of a Vec's elements, and a TransVec times a Vec gives their dot product.
 */
#pragma once

#include "numerics/matrix/mat_vec_base.h"
#include "numerics/core/matvec_texts.h"

namespace ZEF_kelo {

// Base of column and row vectors: elements 1..dim.
template <typename Float = double, typename Index = int, typename Exc = Exception::matvec>
class VecBase : public MatVecBase<Float, Index, Exc> {
  using Base = MatVecBase<Float, Index, Exc>;

 public:
  VecBase() = default;
  explicit VecBase(Index dim) : Base(dim) {}

  Index dim() const { return this->size(); }
  // An unchanged dimension keeps the elements; any other dimension leaves them unset.
  void reset(Index dim) { this->resize(dim); }

  // Index 1 maps to begin()[0]. There is no range check, so i must lie in 1..dim.
  Float& operator()(Index i) { return this->begin()[i - 1]; }
  Float operator()(Index i) const { return this->begin()[i - 1]; }

  // Summed from the first element upwards, starting at 0.
  Float dot(const VecBase& v) const {
    if (dim() != v.dim()) throw Exc(Exception::matvec::BadDimension, MatvecText::dot_sizes);
    Float sum = 0;
    const Float* a = this->begin();
    const Float* b = v.begin();
    // Empty vectors give 0.
    for (Index i = 0; i < dim(); ++i) sum += a[i] * b[i];
    return sum;
  }
};

// A column vector.
template <typename Float = double, typename Index = int, typename Exc = Exception::matvec>
class Vec : public VecBase<Float, Index, Exc> {
 public:
  Vec() = default;
  explicit Vec(Index dim) : VecBase<Float, Index, Exc>(dim) {}

  Vec& operator-=(const Vec& v) {
    // sub refuses differing sizes. Writing into *this works because each element is read before it
    // is written.
    this->sub(v, *this);
    return *this;
  }
  Vec& operator*=(Float x) {
    // Returns Vec& rather than the base reference, so chained expressions keep the Vec type.
    VecBase<Float, Index, Exc>::operator*=(x);
    return *this;
  }
  Vec& operator/=(Float x) {
    // Implemented as multiplication by 1 / x, so x = 0 gives infinities for floating types rather
    // than an exception.
    VecBase<Float, Index, Exc>::operator/=(x);
    return *this;
  }
};

// A row vector: a copy of a column vector's elements.
template <typename Float = double, typename Index = int, typename Exc = Exception::matvec>
class TransVec : public VecBase<Float, Index, Exc> {
 public:
  TransVec() = default;
  // The MemRep copy constructor allocates a new array, so later changes to v do not reach this row
  // vector.
  explicit TransVec(const Vec<Float, Index, Exc>& v) : VecBase<Float, Index, Exc>(v) {}
};

template <typename Float, typename Index, typename Exc>
TransVec<Float, Index, Exc> trans(const Vec<Float, Index, Exc>& v) {
  return TransVec<Float, Index, Exc>(v);
}

// Row vector times column vector: their dot product.
template <typename Float, typename Index, typename Exc>
Float operator*(TransVec<Float, Index, Exc> row, Vec<Float, Index, Exc> column) {
  return row.dot(column);
}

}  // namespace ZEF_kelo
