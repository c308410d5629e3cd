// svd's judgement of what its own decomposition error may do to a result.
#include "numerics/lsq/adj_svd.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

#include "numerics/core/exact_sum.h"
#include "numerics/core/exception.h"
#include "numerics/lsq/least_norm_rounding.h"

namespace ZEF_kelo {

namespace {

// Column c taken off the columns before it and brought to unit length,
// twice over.
template <typename Float, typename Index, typename Exc>
void orthonormalize_column(Mat<Float, Index, Exc>& columns, Index c) {
  const Index N = columns.rows();
  for (int pass = 0; pass < 2; ++pass) {
    for (Index p = 1; p < c; ++p) {
      Float t = 0;
      for (Index k = 1; k <= N; ++k) t += columns(k, p) * columns(k, c);
      for (Index k = 1; k <= N; ++k) columns(k, c) -= t * columns(k, p);
    }
    Float norm = 0;
    for (Index k = 1; k <= N; ++k) norm += columns(k, c) * columns(k, c);
    norm = std::sqrt(norm);
    for (Index k = 1; k <= N; ++k) columns(k, c) /= norm;
  }
}

}  // namespace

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

// Without a defect the refined solution is that of the decomposition,
// whose residuals are orthogonal to (A + dA)' rather than to A': it stays
// off the least squares by Q dA' r, at most delta |(Q S) e_k| ||r|| at
// unknown k, which no step through the decomposition takes out (a
// network at a kept condition of 2e9 whose translation of 8.7e6 mm came
// out 3.5 mm off). Where that may pass a unit, steps of the normal
// equations with A' r summed exactly take it out (refined_through_normals).
// With |(Q S) e_k| at most 1 / (w_min^2 S_k) the residuals r_ as written
// screen most problems first. A row whose |A| |x| + |b| is not finite or
// exceeds 1/eps^2 standard deviations is no measurement: the caller names
// it, as LeastNormRounding leaves it.
template <typename Float, typename Index, typename Exc>
bool AdjSVD<Float, Index, Exc>::residuals_may_move_result(const Mat<Float, Index, Exc>& A) {
  if (svd_.nullity() > 0) return false;
  const Float eps = std::numeric_limits<Float>::epsilon() / 2;
  const Vec<Float, Index, Exc>& W = svd_.SVD_W();
  Float largest = 0, smallest = 0;
  for (Index l = 1; l <= W.dim(); ++l) {
    largest = std::max(largest, ABS(W(l)));
    smallest = l == 1 ? ABS(W(l)) : std::min(smallest, ABS(W(l)));
  }
  const Float shortest = column_scale_.empty()
                             ? Float(1)
                             : *std::min_element(column_scale_.begin(), column_scale_.end());
  Float residual = 0;
  for (Index i = 1; i <= this->r_.dim(); ++i) residual += this->r_(i) * this->r_(i);
  if (eps * largest * std::sqrt(residual) <= smallest * smallest * shortest) return false;
  const Float measurable = 1 / (eps * eps);
  for (Index i = 1; i <= A.rows(); ++i) {
    Float weight = ABS((*this->b_)(i));
    for (Index k = 1; k <= A.cols(); ++k) weight += ABS(A(i, k) * this->x_(k));
    if (!(weight <= measurable)) return false;
  }
  const std::vector<Float> lengths =
      column_scale_.empty() ? std::vector<Float>(static_cast<std::size_t>(A.cols()), Float(1))
                            : column_scale_;
  const std::vector<Float> reach = normwise_reach(svd_, A, lengths, this->x_, Float(1), true);
  return std::any_of(reach.begin(), reach.end(), [](Float r) { return !(r <= Float(1)); });
}

// The decomposition of A + dA turns A's null vectors into its weakest kept
// direction by about eps ||A|| over that value, and a residual formed in
// double carries eps ||A|| ||x||, which the same value takes to the
// unknowns (a coordinate 935 mm off the least norm at a kept condition
// of 1e11). Both are taken on against A itself, whose elements are exact: a
// null vector g less the decomposition's solution of A g, formed with
// exact sums, is null to the square of that turn; the least norm over the
// null space so refined, refined in turn through the normal equations with
// exact sums, goes down to the digits A carries. The cofactors follow the
// refined null space. False where the refinement does not settle.
template <typename Float, typename Index, typename Exc>
bool AdjSVD<Float, Index, Exc>::refined_against_design(const Mat<Float, Index, Exc>& A,
                                                       const Vec<Float, Index, Exc>& b) {
  const Index M = A.rows(), N = A.cols();
  Mat<Float, Index, Exc> null = null_columns();
  Vec<Float, Index, Exc> image(M), step;
  for (Index c = 1; c <= null.cols(); ++c) {
    for (int pass = 0; pass < 2; ++pass) {
      for (Index i = 1; i <= M; ++i) {
        ExactSum sum(0);
        for (Index k = 1; k <= N; ++k) sum.add_product(A(i, k), null(k, c));
        image(i) = sum.value();
      }
      svd_.solve(image, step);
      for (Index k = 1; k <= N; ++k) null(k, c) -= step(k);
    }
    orthonormalize_column(null, c);
  }
  svd_.in_own_units(std::vector<Float>(static_cast<std::size_t>(N), Float(1)), null);
  svd_.solve(b, this->x_);
  return refined_through_normals(svd_, A, b, nullptr, true);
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
// exactly only where the screen passes `limit`. With `residuals_only`,
// the residuals' term alone.
template <typename Float, typename Index, typename Exc>
std::vector<Float> AdjSVD<Float, Index, Exc>::normwise_reach(SVD<Float, Index, Exc>& d,
                                                             const Mat<Float, Index, Exc>& A,
                                                             const std::vector<Float>& lengths,
                                                             const Vec<Float, Index, Exc>& x,
                                                             Float limit, bool residuals_only) {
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
    const Float fixed = residuals_only ? Float(0)
                                       : terms.null_share[at(k)] * terms.through_null +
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
    orthonormalize_column(null, c);
  }
  return null;
}

using DoubleMat = Mat<double, int, Exception::matvec>;
using DoubleVec = Vec<double, int, Exception::matvec>;
using DoubleSvd = SVD<double, int, Exception::matvec>;
template bool AdjSVD<double, int, Exception::matvec>::own_rounding_may_move_result(
    const DoubleMat&);
template bool AdjSVD<double, int, Exception::matvec>::residuals_may_move_result(const DoubleMat&);
template bool AdjSVD<double, int, Exception::matvec>::refined_against_design(const DoubleMat&,
                                                                             const DoubleVec&);
template LeastNormRounding::Verdict AdjSVD<double, int, Exception::matvec>::second_opinion(
    const DoubleMat&, const DoubleVec&);
template std::vector<double> AdjSVD<double, int, Exception::matvec>::units_of_cofactors(
    DoubleSvd&, const std::vector<double>&);
template std::vector<double> AdjSVD<double, int, Exception::matvec>::cofactors_times(
    DoubleSvd&, const std::vector<double>&, const std::vector<double>&);
template std::vector<double> AdjSVD<double, int, Exception::matvec>::cofactor_diagonal(
    DoubleSvd&, const std::vector<double>&);
template std::vector<double> AdjSVD<double, int, Exception::matvec>::normwise_reach(
    DoubleSvd&, const DoubleMat&, const std::vector<double>&, const DoubleVec&, double, bool);
template std::vector<double> AdjSVD<double, int, Exception::matvec>::normwise_sd_reach(
    DoubleSvd&, const DoubleMat&, const std::vector<double>&);
template AdjSVD<double, int, Exception::matvec>::NormwiseTerms
AdjSVD<double, int, Exception::matvec>::normwise_terms(DoubleSvd&, const DoubleMat&,
                                                       const std::vector<double>&,
                                                       const DoubleVec&);
template DoubleMat AdjSVD<double, int, Exception::matvec>::null_columns_in_own_units(
    DoubleSvd&, const std::vector<double>&);

}  // namespace ZEF_kelo
