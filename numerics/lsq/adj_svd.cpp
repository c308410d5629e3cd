#include "numerics/lsq/adj_svd.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "numerics/core/bisected_epsilon.h"
#include "numerics/core/exact_sum.h"
#include "numerics/core/matvec_texts.h"
#include "numerics/lsq/least_norm_rounding.h"
#include "numerics/lsq/solution_refinement.h"

namespace ZEF_kelo {

template <typename Float, typename Index, typename Exc>
void AdjSVD<Float, Index, Exc>::solve() {
  if (this->solved_) return;
  const Mat<Float, Index, Exc>& A = this->checked_problem();
  const Vec<Float, Index, Exc>& b = *this->b_;
  // A fresh copy: a decomposition that failed left the old one half done.
  svd_.reset(A);
  column_scale_.clear();
  own_units_ = false;
  decided_ = false;
  decide();
  if (!solved_in_own_units(A, b)) {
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
  }
  // Through the columns' own units the null vectors and the least norm
  // carry those columns' rounding: both are taken on against A itself.
  if (own_units_ && !refined_against_design(A, b))
    refuse(MatvecText::svd_least_norm_below_rounding);
  this->r_ = A * this->x_;
  this->r_ -= b;
  if (residuals_may_move_result(A)) {
    if (!refined_through_normals(svd_, A, b, column_scale_.empty() ? nullptr : &column_scale_,
                                 true))
      refuse(MatvecText::svd_least_norm_below_rounding);
    this->r_ = A * this->x_;
    this->r_ -= b;
  }
  this->solved_ = true;
  // Not a singular problem whose dependent unknowns a caller may set
  // aside: no datum of these observations is carried, as where rounding
  // hides an unknown.
  const LeastNormRounding::Verdict verdict = rounding_verdict(A, b);
  if (verdict == LeastNormRounding::Verdict::least_norm_lost)
    refuse(MatvecText::svd_least_norm_below_rounding);
  if (verdict == LeastNormRounding::Verdict::cofactors_lost)
    refuse(MatvecText::svd_cofactors_below_rounding);
  if (!own_rounding_may_move_result(A)) return;
  const LeastNormRounding::Verdict second = second_opinion(A, b);
  if (second == LeastNormRounding::Verdict::least_norm_lost)
    refuse(MatvecText::svd_least_norm_below_rounding);
  if (second == LeastNormRounding::Verdict::cofactors_lost)
    refuse(MatvecText::svd_cofactors_below_rounding);
  // Not condemned, yet a least norm that the decomposition may move by a
  // unit through its null vectors: those are taken on against A.
  if (svd_.nullity() == 0) return;
  if (!refined_against_design(A, b)) refuse(MatvecText::svd_least_norm_below_rounding);
  this->r_ = A * this->x_;
  this->r_ -= b;
}

// With a defect A itself is decomposed, and where its kept part runs short
// (kept_part_runs_short) its solution is off by eps cond(A)^2 of the
// residual's share in the weakest kept direction. The columns at unit
// length keep those digits where they count the same null vectors: their
// kept part, in the unknowns' units and taken off A's null columns (which
// hold the null space in those units), gives the least norm, refined
// through A. The cofactors, the defect and the dependent unknowns stay
// A's. False, x_ unset, where the route does not apply or does not settle.
template <typename Float, typename Index, typename Exc>
bool AdjSVD<Float, Index, Exc>::solved_in_own_units(const Mat<Float, Index, Exc>& A,
                                                    const Vec<Float, Index, Exc>& b) {
  if (!column_scale_.empty() || !kept_part_runs_short()) return false;
  std::vector<Float> lengths = svd_.column_norms();
  if (columns_within_1e3(lengths)) return false;
  SVD<Float, Index, Exc> own;
  own.reset(columns_at_unit_length(A, lengths));
  const std::vector<Index> subset = svd_.least_norm_subset();
  try {
    own.min_x(static_cast<Index>(subset.size()), subset.data());
    if (own.nullity() != svd_.nullity()) return false;
    own.in_own_units(lengths, null_columns());
  } catch (const Exc&) {
    // Rounding hides an unknown of the columns' own scale, or the subset
    // weighs A's null columns as noise against its kept values.
    return false;
  }
  own.solve(b, this->x_);
  return refined_through_normals(own, A, b, nullptr);
}

// One step with the decomposition stops at the residual orthogonal to its
// left singular vectors, turned by eps cond of what it decomposed: the
// solution stays off by that share of the residual's solution. Steps of
// the normal equations with
// the residual formed from A (d = Q A' (b - A x), Q the least norm's
// cofactors) go on down to A's own rounding, as with the solvers of the
// normal equations, and keep the least norm: Q's columns lie where it does.
template <typename Float, typename Index, typename Exc>
bool AdjSVD<Float, Index, Exc>::refined_through_normals(SVD<Float, Index, Exc>& own,
                                                        const Mat<Float, Index, Exc>& A,
                                                        const Vec<Float, Index, Exc>& b,
                                                        const std::vector<Float>* scale,
                                                        bool exact_sums) {
  const auto at = [](Index i) { return static_cast<std::size_t>(i - 1); };
  const Index M = A.rows(), N = A.cols();
  const Mat<Float, Index, Exc>& V = own.SVD_V();
  const Vec<Float, Index, Exc>& W = own.SVD_W();
  std::vector<Float> kept(at(N + 1));
  // With exact sums, each residual's rounding to double, kept apart: a
  // residual far above the fit's own digits otherwise leaves its rounding
  // in A' r, eps |r| over the weakest kept value in the unknowns.
  std::vector<double> residual_rest(exact_sums ? at(M + 1) : 0);
  const auto residual = [&](const double* x, double* r) {
    for (Index i = 1; i <= M; ++i) {
      if (exact_sums) {
        ExactSum sum(b(i));
        for (Index k = 1; k <= N; ++k) sum.add_product(-A(i, k), x[at(k)]);
        r[at(i)] = sum.value();
        residual_rest[at(i)] = sum.rest();
        continue;
      }
      double sum = b(i);
      for (Index k = 1; k <= N; ++k) sum -= A(i, k) * x[at(k)];
      r[at(i)] = sum;
    }
  };
  const auto gradient = [&](const double* r, double* g) {
    for (Index k = 1; k <= N; ++k) {
      if (exact_sums) {
        ExactSum sum(0);
        for (Index i = 1; i <= M; ++i) {
          sum.add_product(A(i, k), r[at(i)]);
          sum.add_product(A(i, k), residual_rest[at(i)]);
        }
        g[at(k)] = sum.value();
        continue;
      }
      double sum = 0;
      for (Index i = 1; i <= M; ++i) sum += A(i, k) * r[at(i)];
      g[at(k)] = sum;
    }
  };
  const auto through_cofactors = [&](double* g) {
    if (scale != nullptr)
      for (Index k = 1; k <= N; ++k) g[at(k)] /= (*scale)[at(k)];
    for (Index l = 1; l <= N; ++l) {
      double sum = 0;
      if (!own.singular_value_zero(l))
        for (Index k = 1; k <= N; ++k) sum += V(k, l) * g[at(k)];
      kept[at(l)] = own.singular_value_zero(l) ? 0 : sum / (W(l) * W(l));
    }
    for (Index k = 1; k <= N; ++k) {
      double sum = 0;
      for (Index l = 1; l <= N; ++l) sum += V(k, l) * kept[at(l)];
      g[at(k)] = scale != nullptr ? sum / (*scale)[at(k)] : sum;
    }
  };
  return refined_through_design(this->x_.begin(), at(N + 1), at(M + 1), residual, gradient,
                                through_cofactors, [](double*) {});
}

// Whether the least norm and its cofactors outlast the rounding of the
// design matrix (LeastNormRounding). With a defect A itself is decomposed:
// V's null columns are orthonormal over the subset, and Q S x = V W+^2 V'
// S x. Without one nothing goes through a null space, and the cofactors of
// the decomposition at hand cost a row of V each.
template <typename Float, typename Index, typename Exc>
LeastNormRounding::Verdict AdjSVD<Float, Index, Exc>::rounding_verdict(
    const Mat<Float, Index, Exc>& A, const Vec<Float, Index, Exc>& b, bool held) {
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
      b.begin(), this->r_.begin(), nullptr, nullptr, held);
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
  least_norm.magnitude_transposed =
      LeastNormRounding::dense_magnitude_transposed(A.begin(), at(A.rows() + 1), n);
  if (!null.empty())
    least_norm.subset = LeastNormRounding::flags_of_subset(svd_.least_norm_subset(), n);
  least_norm.held = held;
  if (held)
    return rounding.outlasts(least_norm) ? LeastNormRounding::Verdict::carried
                                         : LeastNormRounding::Verdict::least_norm_lost;
  return rounding.verdict(least_norm);
}

template <typename Float, typename Index, typename Exc>
bool AdjSVD<Float, Index, Exc>::held_part_outlasts() {
  if (!this->solved_) solve();
  if (svd_.nullity() == 0) return true;
  return rounding_verdict(this->checked_problem(), *this->b_, true) !=
         LeastNormRounding::Verdict::least_norm_lost;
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
// keeps one that A counted zero. Where A's decomposition itself refuses,
// the columns' own null space stands (taken_to_own_units). Columns within
// 1e3 of each other leave A's rounding (100 eps of the largest) far below
// the null share of the shortest, and are not decomposed twice.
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
  if (columns_within_1e3(lengths) && !refusal) {
    decided_ = true;
    return;
  }
  const Mat<Float, Index, Exc> scaled = columns_at_unit_length(A, lengths);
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
  if (refusal) {
    if (scaled_nullity > 0 && taken_to_own_units(in_scale, lengths)) {
      decided_ = true;
      return;
    }
    throw *refusal;
  }
  if (scaled_nullity < 0 || scaled_nullity < svd_.nullity())
    throw Exc(Exception::matvec::NoConvergence, MatvecText::svd_rounding_hides_unknown);
  decided_ = true;
}

// A's decomposition refused: its threshold and the columns' own scale
// disagree on which values are null, as where the units of the unknowns
// hide one (SVD::svd). Where the columns at unit length count a null
// space of their own, that one, taken to the unknowns' units, and their
// kept part, taken off it, stand for A's decomposition (in_own_units):
// the least norm and the cofactors over the unknowns in their own units,
// the kept part with the condition of those columns. False where the
// subset cannot hold that null space.
template <typename Float, typename Index, typename Exc>
bool AdjSVD<Float, Index, Exc>::taken_to_own_units(SVD<Float, Index, Exc>& in_scale,
                                                   const std::vector<Float>& lengths) {
  const std::vector<Index> subset = svd_.least_norm_subset();
  try {
    in_scale.min_x(static_cast<Index>(subset.size()), subset.data());
    in_scale.in_own_units(lengths, null_columns_in_own_units(in_scale, lengths));
  } catch (const Exc&) {
    return false;
  }
  svd_ = in_scale;
  own_units_ = true;
  return true;
}

template <typename Float, typename Index, typename Exc>
bool AdjSVD<Float, Index, Exc>::columns_within_1e3(std::vector<Float>& lengths) {
  Float longest = 0, shortest = 0;
  for (Float& length : lengths) {
    if (!(length > Float(0))) length = Float(1);
    longest = std::max(longest, length);
    shortest = shortest == Float(0) ? length : std::min(shortest, length);
  }
  return longest <= 1e3 * shortest;
}

template <typename Float, typename Index, typename Exc>
Mat<Float, Index, Exc> AdjSVD<Float, Index, Exc>::columns_at_unit_length(
    const Mat<Float, Index, Exc>& A, const std::vector<Float>& lengths) {
  Mat<Float, Index, Exc> scaled = A;
  for (Index i = 1; i <= A.rows(); ++i)
    for (Index k = 1; k <= A.cols(); ++k) scaled(i, k) /= lengths[static_cast<std::size_t>(k - 1)];
  return scaled;
}

// The null columns of V as decomposed (before a subset reshapes them).
template <typename Float, typename Index, typename Exc>
Mat<Float, Index, Exc> AdjSVD<Float, Index, Exc>::null_columns() {
  const Mat<Float, Index, Exc>& V = svd_.SVD_V_as_decomposed();
  Mat<Float, Index, Exc> null(V.rows(), svd_.nullity());
  Index c = 0;
  for (Index l = 1; l <= V.cols(); ++l) {
    if (!svd_.singular_value_zero(l)) continue;
    ++c;
    for (Index k = 1; k <= V.rows(); ++k) null(k, c) = V(k, l);
  }
  return null;
}

// A's decomposition leaves the solution off by about eps cond(A)^2 of
// the residual's share in its weakest kept direction (the left singular
// vectors turned by eps cond(A)); where that passes 1e-3, as the solvers
// of the normal equations measure it, the columns' own scale decides.
// Below it the route moved no coordinate of 2,040 generated g3 networks
// by 1e-7 mm (211 of them between 1e-7 and 1e-3).
template <typename Float, typename Index, typename Exc>
bool AdjSVD<Float, Index, Exc>::kept_part_runs_short() {
  if (svd_.nullity() == 0) return false;
  constexpr Float kept_share = Float(1e-3);
  const Float condition = cond();
  return bisected_epsilon<Float>() * condition * condition > kept_share;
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
