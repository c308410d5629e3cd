#pragma once

#include <vector>

#include "numerics/lsq/adj_base_full.h"
#include "numerics/lsq/gso.h"
#include "numerics/lsq/least_norm_rounding.h"

namespace ZEF_kelo {

// Least squares by modified Gram-Schmidt orthogonalisation of the columns of
// A, without normal equations. The work matrix carries the unit matrix below
// A and -b beside it: after both passes its top block holds the orthonormal
// columns, its unit block R^-1 (in the minimum-norm form), and the last
// column the residuals over the solution.
template <typename Float = double, typename Index = int, typename Exc = Exception::matvec>
class AdjGSO : public AdjBaseFull<Float, Index, Exc> {
 public:
  AdjGSO() = default;

  void reset(const Mat<Float, Index, Exc>& A, const Vec<Float, Index, Exc>& b) override {
    AdjBaseFull<Float, Index, Exc>::reset(A, b);
  }
  void solve() override;
  // Solves first when a problem was given and is not yet solved.
  Index defect() override;
  bool lindep(Index i) override;
  Float q_xx(Index i, Index j) override;
  Float q_bb(Index i, Index j) override;
  Float q_bx(Index i, Index j) override;  // observation i, unknown j

  // The subset takes effect at the next solve; without one, all unknowns.
  void min_x(Index n, const Index* list) override { gso_.min_x(n, list); }
  void min_x() override { gso_.min_x(); }

  // The tolerance of the dependency test, set by the first solve.
  Float tolerance() const { return gso_.tolerance(); }

 private:
  Float sum_of_products(Index row1, Index row2) const;
  std::vector<double> column_norms(const Mat<Float, Index, Exc>& A) const;
  bool drops_a_kept_value(const Mat<Float, Index, Exc>& A, const std::vector<double>& scale);
  std::vector<double> dependent_remainders();
  std::vector<Index> kept_columns();
  bool remainders_leave_least_norm(const Mat<Float, Index, Exc>& A, const Vec<Float, Index, Exc>& b,
                                   const std::vector<Float>& first_pass,
                                   const std::vector<double>& scale,
                                   const std::vector<double>& remainders);
  bool null_space_holds_least_norm(const Mat<Float, Index, Exc>& A, const Vec<Float, Index, Exc>& b,
                                   const std::vector<Float>& first_pass);
  LeastNormRounding::Verdict rounding_verdict(const Mat<Float, Index, Exc>& A,
                                              const Vec<Float, Index, Exc>& b);

  Index M_ = 0;
  Index N_ = 0;
  Mat<Float, Index, Exc> W_;
  GSO<Float, Index, Exc> gso_;
};

extern template class AdjGSO<double, int, Exception::matvec>;

}  // namespace ZEF_kelo
