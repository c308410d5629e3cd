#include "numerics/lsq/adj_svd.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "numerics/core/bisected_epsilon.h"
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
  this->r_ = A * this->x_;
  this->r_ -= b;
  this->solved_ = true;
  // Not a singular problem whose dependent unknowns a caller may set
  // aside: no datum of these observations is carried, as where rounding
  // hides an unknown.
  const LeastNormRounding::Verdict verdict = rounding_verdict(A, b);
  if (verdict == LeastNormRounding::Verdict::least_norm_lost)
    this->fail(MatvecText::svd_least_norm_below_rounding, Exception::matvec::NoConvergence);
  if (verdict == LeastNormRounding::Verdict::cofactors_lost)
    this->fail(MatvecText::svd_cofactors_below_rounding, Exception::matvec::NoConvergence);
  if (!own_rounding_may_move_result(A)) return;
  const LeastNormRounding::Verdict second = second_opinion(A, b);
  if (second == LeastNormRounding::Verdict::least_norm_lost)
    this->fail(MatvecText::svd_least_norm_below_rounding, Exception::matvec::NoConvergence);
  if (second == LeastNormRounding::Verdict::cofactors_lost)
    this->fail(MatvecText::svd_cofactors_below_rounding, Exception::matvec::NoConvergence);
}

// A's decomposition is backward stable in norm: it is that of A + dA with
// ||dA|| about eps of the largest singular value, which for rows of very
// different weight is far more than the rounding of A's own elements. A
// kept singular value near eps of the largest then turns its vector into
// the null space by eps times their ratio, and the least norm and the
// cofactors of an unknown that only the null space moves go with it (a
// height held by a column of 8e-9 beside one of 156, written 1.9 m off,
// its standard deviation 2 m for 7e-7 mm). Where that may
// pass a unit, the columns at unit length, which keep such a value far
// above their rounding, give a second result with a reach of its own: a
// written result farther from it than a unit beyond that reach is not the
// least norm.
template <typename Float, typename Index, typename Exc>
bool AdjSVD<Float, Index, Exc>::own_rounding_may_move_result(const Mat<Float, Index, Exc>& A) {
  if (!column_scale_.empty()) return false;
  const std::vector<Float> unit_scale(static_cast<std::size_t>(A.cols()), Float(1));
  const std::vector<Float> reach = normwise_reach(svd_, A, unit_scale, this->x_, Float(1));
  return std::any_of(reach.begin(), reach.end(), [](Float r) { return !(r <= Float(1)); });
}

// The least norm and its cofactors from the columns at unit length, with
// the null vectors of those columns taken to the unknowns' units (A's own
// null vectors are the ones in doubt), against the written ones. Only a
// difference beyond a unit (1 % of a standard deviation) and the second
// result's own first-order reach condemns the written result; where the
// columns count another nullity, or their result does not settle, nothing
// is judged.
template <typename Float, typename Index, typename Exc>
LeastNormRounding::Verdict AdjSVD<Float, Index, Exc>::second_opinion(
    const Mat<Float, Index, Exc>& A, const Vec<Float, Index, Exc>& b) {
  using Verdict = LeastNormRounding::Verdict;
  const auto at = [](Index i) { return static_cast<std::size_t>(i - 1); };
  const Index N = A.cols();
  std::vector<Float> lengths = svd_.column_norms();
  columns_within_1e3(lengths);
  SVD<Float, Index, Exc> own;
  own.reset(columns_at_unit_length(A, lengths));
  const Vec<Float, Index, Exc> written = this->x_;
  bool settled = false;
  try {
    const Index nullity = own.nullity();
    if (nullity != svd_.nullity()) return Verdict::carried;
    if (nullity > 0) {
      const std::vector<Index> subset = svd_.least_norm_subset();
      own.min_x(static_cast<Index>(subset.size()), subset.data());
      own.in_own_units(lengths, null_columns_in_own_units(own, lengths));
      own.solve(b, this->x_);
      settled = refined_through_normals(own, A, b, nullptr);
    } else {
      own.solve(b, this->x_);
      for (Index k = 1; k <= N; ++k) this->x_(k) /= lengths[at(k)];
      settled = refined_through_normals(own, A, b, &lengths);
    }
  } catch (const Exc&) {
    settled = false;
  }
  const Vec<Float, Index, Exc> other = this->x_;
  this->x_ = written;
  if (!settled) return Verdict::carried;
  const std::vector<Float> reach = normwise_reach(own, A, lengths, other, Float(0));
  for (Index k = 1; k <= N; ++k)
    if (!(ABS(written(k) - other(k)) <= 1 + reach[at(k)])) return Verdict::least_norm_lost;
  const std::vector<Float> sd_reach = normwise_sd_reach(own, A, lengths);
  const std::vector<Float> other_q = cofactor_diagonal(own, lengths);
  const auto other_sd = [&](Index k) { return std::sqrt(other_q[at(k)]); };
  Float widest = 0;
  for (Index k = 1; k <= N; ++k) widest = std::max(widest, other_sd(k));
  // As the standard deviations are compared: 1 % of each, beside the
  // rounding of the largest variance.
  const Float floor = std::sqrt(std::numeric_limits<Float>::epsilon()) * widest;
  // The reach of a variance is of first order: where it is not small
  // against the variance itself (the second result lost the digits of a
  // standard deviation of 112 mm, showing 12 mm within a reach of 78 mm),
  // only a difference far beyond it condemns the written one.
  constexpr Float beyond_first_order = 10;
  for (Index k = 1; k <= N; ++k) {
    const Float mine = std::sqrt(std::max(q_xx(k, k), Float(0)));
    const Float theirs = other_sd(k);
    if (!(ABS(mine - theirs) <=
          Float(0.01) * theirs + floor + beyond_first_order * sd_reach[at(k)]))
      return Verdict::cofactors_lost;
  }
  return Verdict::carried;
}

// F of the cofactors Q = F^-1 V W+^2 V' F^-1 in the unknowns' own units,
// from a decomposition of A S^-1: S, or 1 where the decomposition carries
// a null space and was taken to those units (in_own_units).
template <typename Float, typename Index, typename Exc>
std::vector<Float> AdjSVD<Float, Index, Exc>::units_of_cofactors(
    SVD<Float, Index, Exc>& d, const std::vector<Float>& lengths) {
  if (d.nullity() == 0) return lengths;
  return std::vector<Float>(lengths.size(), Float(1));
}

// The cofactors times v in the unknowns' own units.
template <typename Float, typename Index, typename Exc>
std::vector<Float> AdjSVD<Float, Index, Exc>::cofactors_times(SVD<Float, Index, Exc>& d,
                                                              const std::vector<Float>& lengths,
                                                              const std::vector<Float>& v) {
  const auto at = [](Index i) { return static_cast<std::size_t>(i - 1); };
  const Mat<Float, Index, Exc>& V = d.SVD_V();
  const Vec<Float, Index, Exc>& W = d.SVD_W();
  const Index N = V.rows();
  const std::vector<Float> f = units_of_cofactors(d, lengths);
  std::vector<Float> t(at(N + 1), Float(0)), product(at(N + 1), Float(0));
  for (Index l = 1; l <= N; ++l) {
    if (d.singular_value_zero(l)) continue;
    Float sum = 0;
    for (Index m = 1; m <= N; ++m) sum += V(m, l) / f[at(m)] * v[at(m)];
    t[at(l)] = sum / (W(l) * W(l));
  }
  for (Index k = 1; k <= N; ++k) {
    Float sum = 0;
    for (Index l = 1; l <= N; ++l) sum += V(k, l) * t[at(l)];
    product[at(k)] = sum / f[at(k)];
  }
  return product;
}

template <typename Float, typename Index, typename Exc>
std::vector<Float> AdjSVD<Float, Index, Exc>::cofactor_diagonal(SVD<Float, Index, Exc>& d,
                                                                const std::vector<Float>& lengths) {
  const auto at = [](Index i) { return static_cast<std::size_t>(i - 1); };
  const std::vector<Float> f = units_of_cofactors(d, lengths);
  const Mat<Float, Index, Exc>& V = d.SVD_V();
  const Vec<Float, Index, Exc>& W = d.SVD_W();
  std::vector<Float> diagonal(f.size());
  for (Index k = 1; k <= V.rows(); ++k) {
    Float sum = 0;
    for (Index l = 1; l <= V.cols(); ++l)
      if (!d.singular_value_zero(l)) sum += V(k, l) * V(k, l) / (W(l) * W(l));
    diagonal[at(k)] = std::max(sum / (f[at(k)] * f[at(k)]), Float(0));
  }
  return diagonal;
}

// To first order, with D = A S^-1 decomposed as D + dD, ||dD|| <= delta =
// eps/2 of its largest singular value, Q the least norm's cofactors and G
// its null vectors in the unknowns' units (orthonormal over the subset T),
// x moves by -A+ dD S x (no defect only: with one, as for the rounding of
// A's elements, the kept part is left to the null space's and the
// residuals' terms), Q S dD' r and G G' T S dD' y with y = A Q T x:
//   |dx_k| <= delta (sqrt(Q_kk) ||S x|| + |(Q S) e_k| ||r|| + |G_k| ||G' T S|| ||y||)
// with ||G' T S|| at most the root of the largest row sum of |G' T S^2 T
// G|. |(Q S) e_k| is first screened by sqrt(Q_kk tr(Q S^2)) and read
// exactly only where the screen passes `limit`.
template <typename Float, typename Index, typename Exc>
std::vector<Float> AdjSVD<Float, Index, Exc>::normwise_reach(SVD<Float, Index, Exc>& d,
                                                             const Mat<Float, Index, Exc>& A,
                                                             const std::vector<Float>& lengths,
                                                             const Vec<Float, Index, Exc>& x,
                                                             Float limit) {
  const auto at = [](Index i) { return static_cast<std::size_t>(i - 1); };
  const Index N = A.cols(), M = A.rows();
  const NormwiseTerms terms = normwise_terms(d, A, lengths, x);
  std::vector<Float> unit(at(N + 1), Float(0));
  const std::vector<Float> q = cofactor_diagonal(d, lengths);
  Float trace = 0;
  for (Index k = 1; k <= N; ++k) trace += q[at(k)] * lengths[at(k)] * lengths[at(k)];
  Float residual = 0;
  for (Index i = 1; i <= M; ++i) {
    Float t = -(*this->b_)(i);
    for (Index k = 1; k <= N; ++k) t += A(i, k) * x(k);
    residual += t * t;
  }
  residual = std::sqrt(residual);
  std::vector<Float> reach(at(N + 1));
  for (Index k = 1; k <= N; ++k) {
    const Float root = std::sqrt(q[at(k)]);
    const Float fixed = terms.null_share[at(k)] * terms.through_null +
                        (terms.defect == 0 ? root * terms.scaled_x : Float(0));
    Float bound = terms.delta * (fixed + root * std::sqrt(trace) * residual);
    if (!(bound <= limit)) {
      unit[at(k)] = 1;
      const std::vector<Float> row = cofactors_times(d, lengths, unit);
      unit[at(k)] = 0;
      Float scaled = 0;
      for (Index l = 1; l <= N; ++l)
        scaled += row[at(l)] * lengths[at(l)] * row[at(l)] * lengths[at(l)];
      bound = terms.delta * (fixed + std::sqrt(scaled) * residual);
    }
    reach[at(k)] = bound;
  }
  return reach;
}

// The first-order reach of each standard deviation under the same
// perturbation: with A+' e_k = A Q e_k,
//   |dQ_kk| <= 2 delta (|S Q e_k| |A Q e_k| + |G_k| ||G' T S|| |A Q T Q e_k|),
// and a standard deviation moves by at most |dQ_kk| / (2 sd) and sqrt(|dQ_kk|).
template <typename Float, typename Index, typename Exc>
std::vector<Float> AdjSVD<Float, Index, Exc>::normwise_sd_reach(SVD<Float, Index, Exc>& d,
                                                                const Mat<Float, Index, Exc>& A,
                                                                const std::vector<Float>& lengths) {
  const auto at = [](Index i) { return static_cast<std::size_t>(i - 1); };
  const Index N = A.cols(), M = A.rows();
  const NormwiseTerms terms = normwise_terms(d, A, lengths, this->x_);
  std::vector<Float> subset(at(N + 1), Float(0)), unit(at(N + 1), Float(0));
  for (const Index s : svd_.least_norm_subset()) subset[at(s)] += 1;
  std::vector<Float> reach(at(N + 1));
  for (Index k = 1; k <= N; ++k) {
    unit[at(k)] = 1;
    const std::vector<Float> column = cofactors_times(d, lengths, unit);
    unit[at(k)] = 0;
    std::vector<Float> in_subset(column);
    for (Index l = 1; l <= N; ++l) in_subset[at(l)] *= subset[at(l)];
    const std::vector<Float> twice = cofactors_times(d, lengths, in_subset);
    Float scaled = 0, through = 0, through_twice = 0;
    for (Index l = 1; l <= N; ++l)
      scaled += column[at(l)] * lengths[at(l)] * column[at(l)] * lengths[at(l)];
    for (Index i = 1; i <= M; ++i) {
      Float t = 0, u = 0;
      for (Index l = 1; l <= N; ++l) {
        t += A(i, l) * column[at(l)];
        u += A(i, l) * twice[at(l)];
      }
      through += t * t;
      through_twice += u * u;
    }
    const Float dq = 2 * terms.delta *
                     (std::sqrt(scaled) * std::sqrt(through) +
                      terms.null_share[at(k)] * terms.null_norm * std::sqrt(through_twice));
    const Float sd = std::sqrt(std::max(column[at(k)], Float(0)));
    reach[at(k)] = sd > 0 ? std::min(std::sqrt(dq), dq / (2 * sd)) : std::sqrt(dq);
  }
  return reach;
}

template <typename Float, typename Index, typename Exc>
typename AdjSVD<Float, Index, Exc>::NormwiseTerms AdjSVD<Float, Index, Exc>::normwise_terms(
    SVD<Float, Index, Exc>& d, const Mat<Float, Index, Exc>& A, const std::vector<Float>& lengths,
    const Vec<Float, Index, Exc>& x) {
  const auto at = [](Index i) { return static_cast<std::size_t>(i - 1); };
  const Index N = A.cols(), M = A.rows();
  const Mat<Float, Index, Exc>& V = d.SVD_V();
  const Vec<Float, Index, Exc>& W = d.SVD_W();
  NormwiseTerms terms;
  Float largest = 0;
  for (Index l = 1; l <= N; ++l) largest = std::max(largest, ABS(W(l)));
  terms.delta = std::numeric_limits<Float>::epsilon() / 2 * largest;
  for (Index k = 1; k <= N; ++k) {
    const Float s = x(k) * lengths[at(k)];
    terms.scaled_x += s * s;
  }
  terms.scaled_x = std::sqrt(terms.scaled_x);
  std::vector<Index> null;
  for (Index l = 1; l <= N; ++l)
    if (d.singular_value_zero(l)) null.push_back(l);
  terms.defect = null.size();
  terms.null_share.assign(at(N + 1), Float(0));
  if (null.empty()) return terms;
  std::vector<Float> subset(at(N + 1), Float(0));
  for (const Index s : svd_.least_norm_subset()) subset[at(s)] += 1;
  std::vector<Float> tx(at(N + 1));
  for (Index k = 1; k <= N; ++k) tx[at(k)] = subset[at(k)] * x(k);
  const std::vector<Float> qtx = cofactors_times(d, lengths, tx);
  Float y = 0;
  for (Index i = 1; i <= M; ++i) {
    Float t = 0;
    for (Index k = 1; k <= N; ++k) t += A(i, k) * qtx[at(k)];
    y += t * t;
  }
  Float widest_row = 0;
  for (const Index i : null) {
    Float row = 0;
    for (const Index j : null) {
      Float t = 0;
      for (Index k = 1; k <= N; ++k)
        t += V(k, i) * V(k, j) * subset[at(k)] * lengths[at(k)] * lengths[at(k)];
      row += ABS(t);
    }
    widest_row = std::max(widest_row, row);
  }
  terms.null_norm = std::sqrt(widest_row);
  terms.through_null = terms.null_norm * std::sqrt(y);
  for (Index k = 1; k <= N; ++k) {
    Float g = 0;
    for (const Index l : null) g += V(k, l) * V(k, l);
    terms.null_share[at(k)] = std::sqrt(g);
  }
  return terms;
}

// The null columns of the columns at unit length taken to the unknowns'
// units (x = S^-1 y) and made orthonormal there, twice over.
template <typename Float, typename Index, typename Exc>
Mat<Float, Index, Exc> AdjSVD<Float, Index, Exc>::null_columns_in_own_units(
    SVD<Float, Index, Exc>& own, const std::vector<Float>& lengths) {
  const Mat<Float, Index, Exc>& V = own.SVD_V_as_decomposed();
  const Index N = V.rows();
  Mat<Float, Index, Exc> null(N, own.nullity());
  Index c = 0;
  for (Index l = 1; l <= V.cols(); ++l) {
    if (!own.singular_value_zero(l)) continue;
    ++c;
    for (Index k = 1; k <= N; ++k) null(k, c) = V(k, l) / lengths[static_cast<std::size_t>(k - 1)];
    for (int pass = 0; pass < 2; ++pass) {
      for (Index p = 1; p < c; ++p) {
        Float t = 0;
        for (Index k = 1; k <= N; ++k) t += null(k, p) * null(k, c);
        for (Index k = 1; k <= N; ++k) null(k, c) -= t * null(k, p);
      }
      Float norm = 0;
      for (Index k = 1; k <= N; ++k) norm += null(k, c) * null(k, c);
      norm = std::sqrt(norm);
      for (Index k = 1; k <= N; ++k) null(k, c) /= norm;
    }
  }
  return null;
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
                                                        const std::vector<Float>* scale) {
  const auto at = [](Index i) { return static_cast<std::size_t>(i - 1); };
  const Index M = A.rows(), N = A.cols();
  const Mat<Float, Index, Exc>& V = own.SVD_V();
  const Vec<Float, Index, Exc>& W = own.SVD_W();
  std::vector<Float> kept(at(N + 1));
  const auto residual = [&](const double* x, double* r) {
    for (Index i = 1; i <= M; ++i) {
      double sum = b(i);
      for (Index k = 1; k <= N; ++k) sum -= A(i, k) * x[at(k)];
      r[at(i)] = sum;
    }
  };
  const auto gradient = [&](const double* r, double* g) {
    for (Index k = 1; k <= N; ++k) {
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
    const Mat<Float, Index, Exc>& A, const Vec<Float, Index, Exc>& b) {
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
  least_norm.magnitude_transposed =
      LeastNormRounding::dense_magnitude_transposed(A.begin(), at(A.rows() + 1), n);
  if (!null.empty())
    least_norm.subset = LeastNormRounding::flags_of_subset(svd_.least_norm_subset(), n);
  return rounding.verdict(least_norm);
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
  if (refusal) throw *refusal;
  if (scaled_nullity < 0 || scaled_nullity < svd_.nullity())
    throw Exc(Exception::matvec::NoConvergence, MatvecText::svd_rounding_hides_unknown);
  decided_ = true;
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
