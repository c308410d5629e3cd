#include "numerics/lsq/adj_svd.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "numerics/core/matvec_texts.h"
#include "numerics/lsq/least_norm_rounding.h"

namespace ZEF_kelo {

template <typename Float, typename Index, typename Exc>
void AdjSVD<Float, Index, Exc>::solve() {
  if (this->solved_) return;
  const Mat<Float, Index, Exc>& A = this->checked_problem();
  const Vec<Float, Index, Exc>& b = *this->b_;
  // A fresh copy: a decomposition that failed left the old one half done.
  svd_.reset(A);
  column_scale_.clear();
  decided_ = false;
  decide();
  svd_.solve(b, this->x_);
  unscale(this->x_);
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
  unscale(step);
  this->x_ -= step;
  this->r_ = A * this->x_;
  this->r_ -= b;
  this->solved_ = true;
  // Not a singular problem whose dependent unknowns a caller may set
  // aside: no datum of these observations is carried, as where rounding
  // hides an unknown.
  if (!least_norm_outlasts_rounding(A, b))
    this->fail(MatvecText::svd_least_norm_below_rounding, Exception::matvec::NoConvergence);
}

// Whether the least norm outlasts the rounding of the design matrix
// (LeastNormRounding). With a defect A itself is decomposed: V's null
// columns are orthonormal over the subset, and Q S x = V W+^2 V' S x.
// Without one nothing goes through a null space, and the cofactors of the
// decomposition at hand cost a row of V each.
template <typename Float, typename Index, typename Exc>
bool AdjSVD<Float, Index, Exc>::least_norm_outlasts_rounding(const Mat<Float, Index, Exc>& A,
                                                             const Vec<Float, Index, Exc>& b) {
  const auto at = [](Index i) { return static_cast<std::size_t>(i - 1); };
  const Index N = A.cols();
  const std::size_t n = at(N + 1);
  const Mat<Float, Index, Exc>& V = svd_.SVD_V();
  const Vec<Float, Index, Exc>& W = svd_.SVD_W();
  std::vector<Float> sx(n, Float(0)), t(n, Float(0)), qsx(n, Float(0));
  std::vector<Index> null;
  if (svd_.nullity() > 0) {
    for (const Index s : svd_.least_norm_subset()) sx[at(s)] += this->x_(s);
    for (Index l = 1; l <= N; ++l) {
      if (svd_.singular_value_zero(l)) {
        null.push_back(l);
        continue;
      }
      for (Index k = 1; k <= N; ++k) t[at(l)] += V(k, l) * sx[at(k)];
      t[at(l)] /= W(l) * W(l);
    }
    for (Index i = 1; i <= N; ++i)
      for (Index l = 1; l <= N; ++l) qsx[at(i)] += V(i, l) * t[at(l)];
  }
  const LeastNormRounding rounding = LeastNormRounding::of_dense_design(
      A.begin(), at(A.rows() + 1), n, null.empty() ? nullptr : qsx.data(), this->x_.begin(),
      b.begin(), this->r_.begin());
  const auto unknown = [](std::size_t k) { return static_cast<Index>(k + 1); };
  // The cofactors of the unknowns in their own units: the columns that
  // were decomposed at unit length scale them back.
  const auto cofactor = [&](std::size_t k, Index l) {
    return svd_.q_xx(unknown(k), l) / (scale(unknown(k)) * scale(l));
  };
  LeastNormRounding::LeastNorm least_norm;
  least_norm.defect = null.size();
  least_norm.null = [&](std::size_t k, std::size_t j) { return V(unknown(k), null[j]); };
  least_norm.cofactor = [&](std::size_t k) { return cofactor(k, unknown(k)); };
  least_norm.cofactor_row = [&](std::size_t k, std::vector<double>& row) {
    row.resize(n);
    for (Index l = 1; l <= N; ++l) row[at(l)] = cofactor(k, l);
  };
  least_norm.design = LeastNormRounding::dense_product(A.begin(), at(A.rows() + 1), n);
  return rounding.outlasts(least_norm);
}

// A value below the threshold, a share of the largest singular value, or
// within the decomposition's rounding of it, may belong to unknowns whose
// columns are far shorter than the longest (a point held only by
// observations of 1e9 times the variance of the others): the decomposition
// of A cannot carry it. With every column at unit length it can. Where
// those columns have full rank, their decomposition solves the problem.
// With a defect the least norm is over the unknowns in their own units,
// which that decomposition does not give: A's stands where both count the
// same null vectors, and the svd refuses where the columns' own scale
// keeps one that A counted zero. Columns within 1e3 of each other leave
// A's rounding (100 eps of the largest) far below the null share of the
// shortest, and are not decomposed twice.
template <typename Float, typename Index, typename Exc>
void AdjSVD<Float, Index, Exc>::decide() {
  if (decided_) return;
  std::optional<Exc> refusal;
  try {
    svd_.svd();
  } catch (const Exc& e) {
    if (std::string(e.what()) != MatvecText::svd_rounding_hides_unknown) throw;
    refusal = e;
  }
  if (!refusal && svd_.nullity() == 0) {
    decided_ = true;
    return;
  }
  const Mat<Float, Index, Exc>& A = this->checked_problem();
  std::vector<Float> lengths = svd_.column_norms();
  Float longest = 0, shortest = 0;
  for (Float& length : lengths) {
    if (!(length > Float(0))) length = Float(1);
    longest = std::max(longest, length);
    shortest = shortest == Float(0) ? length : std::min(shortest, length);
  }
  if (!refusal && longest <= 1e3 * shortest) {
    decided_ = true;
    return;
  }
  Mat<Float, Index, Exc> scaled = A;
  for (Index i = 1; i <= A.rows(); ++i)
    for (Index k = 1; k <= A.cols(); ++k) scaled(i, k) /= lengths[static_cast<std::size_t>(k - 1)];
  SVD<Float, Index, Exc> in_scale;
  in_scale.reset(scaled);
  Index scaled_nullity = -1;
  try {
    scaled_nullity = in_scale.nullity();
  } catch (const Exc&) {
  }
  if (scaled_nullity == 0) {
    svd_.reset(scaled);
    svd_.svd();
    column_scale_ = std::move(lengths);
    decided_ = true;
    return;
  }
  if (refusal) throw *refusal;
  if (scaled_nullity < 0 || scaled_nullity < svd_.nullity())
    throw Exc(Exception::matvec::NoConvergence, MatvecText::svd_rounding_hides_unknown);
  decided_ = true;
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
