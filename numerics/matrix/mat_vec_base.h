#pragma once

#include <algorithm>

#include "numerics/core/matvec_texts.h"
#include "numerics/matrix/mem_rep.h"

namespace ZEF_kelo {

// Element-wise operations over all elements of a vector or matrix.
template <typename Float = double, typename Index = int, typename Exc = Exception::matvec>
class MatVecBase : public MemRep<Float, Index, Exc> {
  using Rep = MemRep<Float, Index, Exc>;

 public:
  MatVecBase() = default;
  explicit MatVecBase(Index size) : Rep(size) {}

  void set_all(Float x) { std::fill(this->begin(), this->end(), x); }
  void set_zero() { set_all(Float(0)); }

  MatVecBase& operator*=(Float x) {
    for (Float& e : *this) e *= x;
    return *this;
  }
  MatVecBase& operator/=(Float x) { return *this *= Float(1) / x; }

  // result = this - a, element by element; result may be this object.
  void sub(const MatVecBase& a, MatVecBase& result) const {
    if (this->size() != a.size() || this->size() != result.size())
      throw Exc(Exception::matvec::BadDimension, MatvecText::sub_sizes);
    const Float* x = this->begin();
    const Float* y = a.begin();
    Float* r = result.begin();
    for (Index i = 0; i < this->size(); ++i) r[i] = x[i] - y[i];
  }

  Float Abs(Float x) const { return x >= Float(0) ? x : -x; }
};

}  // namespace ZEF_kelo
