#pragma once

#include "numerics/lsq/adj_base_full.h"
#include "numerics/lsq/svd.h"

namespace ZEF_kelo {

// Least squares by the singular value decomposition of A: x = V W+ U' b, of
// least norm over all unknowns or over the subset given with min_x. The only
// solver that gives a condition number.
template <typename Float = double, typename Index = int, typename Exc = Exception::matvec>
class AdjSVD : public AdjBaseFull<Float, Index, Exc> {
 public:
  AdjSVD() = default;

  void reset(const Mat<Float, Index, Exc>& A, const Vec<Float, Index, Exc>& b) override {
    AdjBaseFull<Float, Index, Exc>::reset(A, b);
    svd_.reset(A);
  }
  void solve() override;
  Index defect() override { return svd_.nullity(); }
  bool lindep(Index i) override { return svd_.lindep(i); }
  Float q_xx(Index i, Index j) override {
    if (!this->solved_) solve();
    return svd_.q_xx(i, j);
  }
  Float q_bb(Index i, Index j) override {
    if (!this->solved_) solve();
    return svd_.q_bb(i, j);
  }
  Float q_bx(Index i, Index j) override {
    if (!this->solved_) solve();
    return svd_.q_bx(i, j);
  }
  // Applied at once to a decomposed singular problem (the cofactors change;
  // the unknowns of an earlier solve stay until the next reset).
  void min_x(Index n, const Index* list) override { svd_.min_x(n, list); }
  void min_x() override { svd_.min_x(); }
  // The largest singular value over the smallest one not counted as zero;
  // 0 when none is left.
  Float cond() override;

  Float tolerance() const { return svd_.tolerance(); }

 private:
  SVD<Float, Index, Exc> svd_;
};

extern template class AdjSVD<double, int, Exception::matvec>;

}  // namespace ZEF_kelo
