#include "numerics/lsq/adj_svd.h"

namespace ZEF_kelo {

template <typename Float, typename Index, typename Exc>
void AdjSVD<Float, Index, Exc>::solve() {
  if (this->solved_) return;
  const Mat<Float, Index, Exc>& A = this->checked_problem();
  const Vec<Float, Index, Exc>& b = *this->b_;
  // A fresh copy: a decomposition that failed left the old one half done.
  svd_.reset(A);
  svd_.solve(b, this->x_);
  this->r_ = A * this->x_;
  this->r_ -= b;
  // One step of refinement with the same decomposition: the solution
  // carries the rounding of the singular vectors times the condition,
  // which the residuals' own solution takes out (a coordinate held only
  // through a column 1e-8 of the others is otherwise off by 3e-8 of its
  // value). The step keeps the least norm: the residuals' solution lies
  // where the solution does.
  Vec<Float, Index, Exc> step;
  svd_.solve(this->r_, step);
  this->x_ -= step;
  this->r_ = A * this->x_;
  this->r_ -= b;
  this->solved_ = true;
}

template <typename Float, typename Index, typename Exc>
Float AdjSVD<Float, Index, Exc>::cond() {
  const Vec<Float, Index, Exc>& W = svd_.SVD_W();
  Float largest = 0, smallest = 0;
  bool any = false;
  for (Index i = 1; i <= W.dim(); ++i) {
    if (svd_.singular_value_zero(i)) continue;
    const Float w = ABS(W(i));
    if (!any || w > largest) largest = w;
    if (!any || w < smallest) smallest = w;
    any = true;
  }
  return any ? largest / smallest : Float(0);
}

template class AdjSVD<double, int, Exception::matvec>;

}  // namespace ZEF_kelo
