#include "numerics/lsq/adj_gso.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "numerics/core/matvec_texts.h"
#include "numerics/lsq/design_null_space.h"
#include "numerics/lsq/dropped_motion.h"
#include "numerics/lsq/least_norm_rounding.h"

namespace ZEF_kelo {

namespace {

// x = V_K V_K' x over the N unknowns (from x[0]): the inverse of the normal
// equations of the kept columns K from their unit rows after the first
// pass, unit(k, c) for unknown k and column c (both from 1), the dependent
// unknowns held at 0.
template <typename Index, typename Unit>
void solve_by_kept_rows(const std::vector<Index>& kept, Index N, Unit unit, double* x) {
  const auto at = [](Index i) { return static_cast<std::size_t>(i - 1); };
  std::vector<double> t(kept.size());
  for (std::size_t c = 0; c < kept.size(); ++c)
    for (Index k = 1; k <= N; ++k) t[c] += unit(k, kept[c]) * x[at(k)];
  for (Index k = 1; k <= N; ++k) {
    double sum = 0;
    for (std::size_t c = 0; c < kept.size(); ++c) sum += unit(k, kept[c]) * t[c];
    x[at(k)] = sum;
  }
}

using Columns = std::vector<std::vector<double>>;

// X = P^-1 R for d x d matrices (row-major), by Gauss-Jordan elimination
// with partial pivoting; false where P is singular.
bool solved_small(std::vector<double> P, std::vector<double>& R, std::size_t d) {
  for (std::size_t c = 0; c < d; ++c) {
    std::size_t p = c;
    for (std::size_t r = c + 1; r < d; ++r)
      if (std::abs(P[r * d + c]) > std::abs(P[p * d + c])) p = r;
    if (!(std::abs(P[p * d + c]) > 0)) return false;
    for (std::size_t j = 0; j < d; ++j) {
      std::swap(P[p * d + j], P[c * d + j]);
      std::swap(R[p * d + j], R[c * d + j]);
    }
    const double pivot = P[c * d + c];
    for (std::size_t j = 0; j < d; ++j) {
      P[c * d + j] /= pivot;
      R[c * d + j] /= pivot;
    }
    for (std::size_t r = 0; r < d; ++r) {
      if (r == c) continue;
      const double f = P[r * d + c];
      for (std::size_t j = 0; j < d; ++j) {
        P[r * d + j] -= f * P[c * d + j];
        R[r * d + j] -= f * R[c * d + j];
      }
    }
  }
  return true;
}

// The products u' w v of every pair of columns (row-major).
std::vector<double> products(const Columns& u, const Columns& v, const std::vector<double>& w) {
  std::vector<double> p(u.size() * v.size(), 0.0);
  for (std::size_t a = 0; a < u.size(); ++a)
    for (std::size_t c = 0; c < v.size(); ++c) p[a * v.size() + c] = weighted_dot(u[a], v[c], w);
  return p;
}

}  // namespace

template <typename Float, typename Index, typename Exc>
void AdjGSO<Float, Index, Exc>::solve() {
  if (this->solved_) return;
  const Mat<Float, Index, Exc>& A = this->checked_problem();
  const Vec<Float, Index, Exc>& b = *this->b_;
  const Index M = A.rows(), N = A.cols();
  M_ = M;
  N_ = N;
  W_.reset(M + N, N + 1);
  for (Index i = 1; i <= M; ++i) {
    for (Index j = 1; j <= N; ++j) W_(i, j) = A(i, j);
    W_(i, N + 1) = -b(i);
  }
  for (Index i = 1; i <= N; ++i)
    for (Index j = 1; j <= N + 1; ++j) W_(M + i, j) = i == j ? Float(1) : Float(0);

  gso_.reset(&W_, M, N);
  gso_.gso1();
  Vec<Float, Index, Exc>& r = this->r_;
  Vec<Float, Index, Exc>& x = this->x_;
  r.reset(M);
  x.reset(N);
  // The second pass changes only the unit block, so the residuals are final
  // after the first one.
  for (Index i = 1; i <= M; ++i) r(i) = W_(i, N + 1);
  // The unit rows after the first pass: the particular solution, its null
  // vectors and the kept columns' inverse, for the least norm's check.
  // With them the columns' norms and the dependent columns' remainders.
  std::vector<Float> first_pass;
  std::vector<double> scale, remainders;
  try {
    if (gso_.defect() > 0) {
      scale = column_norms(A);
      if (drops_a_kept_value(A, scale))
        throw Exc(Exception::matvec::Singular, MatvecText::gso_undecided_defect);
      first_pass.assign(
          W_.begin() + static_cast<std::size_t>(M) * static_cast<std::size_t>(N + 1),
          W_.begin() + static_cast<std::size_t>(M + N) * static_cast<std::size_t>(N + 1));
      remainders = dependent_remainders();
    }
    gso_.gso2();
  } catch (const Exc& e) {
    if (e.error() != Exception::matvec::Singular) throw;
    for (Index i = 1; i <= N; ++i) x(i) = 0;
    this->solved_ = true;
    const std::string text = e.what();
    this->failure_ = text == MatvecText::gso_lost_digits ? MatvecText::gso_lost_digits
                     : text == MatvecText::gso_undecided_defect
                         ? MatvecText::gso_undecided_defect
                         : MatvecText::gso_bad_regularization;
    throw;
  }
  for (Index i = 1; i <= N; ++i) x(i) = W_(M + i, N + 1);
  this->solved_ = true;
  // A null space off the pseudo-inverse's is judged before the rounding of
  // the cofactors: its least norm may be metres off where svd's is right,
  // and the refusal names svd.
  if (gso_.defect() > 0 && !remainders_leave_least_norm(A, b, first_pass, scale, remainders))
    this->fail(MatvecText::gso_lost_digits);
  const LeastNormRounding::Verdict verdict = rounding_verdict(A, b);
  if (verdict == LeastNormRounding::Verdict::least_norm_lost)
    this->fail(MatvecText::gso_least_norm_below_rounding);
  if (verdict == LeastNormRounding::Verdict::cofactors_lost)
    this->fail(MatvecText::gso_cofactors_below_rounding);
  if (gso_.defect() > 0 && !null_space_holds_least_norm(A, b, first_pass))
    this->fail(MatvecText::gso_lost_digits);
}

// Whether the least norm and its cofactors outlast the rounding of the
// design matrix (LeastNormRounding). The unit block holds R^-1 with the
// null columns taken out: its rows' products are the least norm's
// cofactors Q, at hand with a defect or without.
template <typename Float, typename Index, typename Exc>
LeastNormRounding::Verdict AdjGSO<Float, Index, Exc>::rounding_verdict(
    const Mat<Float, Index, Exc>& A, const Vec<Float, Index, Exc>& b) {
  const auto at = [](Index i) { return static_cast<std::size_t>(i - 1); };
  const auto unknown = [](std::size_t k) { return static_cast<Index>(k + 1); };
  const std::size_t n = at(N_ + 1);
  const bool with_null = gso_.defect() > 0;
  std::vector<Float> sx(n, Float(0)), t(n, Float(0)), qsx(n, Float(0));
  if (with_null) {
    for (const Index s : gso_.least_norm_subset()) sx[at(s)] += this->x_(s);
    for (Index k = 1; k <= N_; ++k)
      for (Index j = 1; j <= N_; ++j) t[at(j)] += W_(M_ + k, j) * sx[at(k)];
    for (Index i = 1; i <= N_; ++i)
      for (Index j = 1; j <= N_; ++j) qsx[at(i)] += W_(M_ + i, j) * t[at(j)];
  }
  const LeastNormRounding rounding =
      LeastNormRounding::of_dense_design(A.begin(), at(M_ + 1), n, with_null ? qsx.data() : nullptr,
                                         this->x_.begin(), b.begin(), this->r_.begin());
  const std::vector<Float>& null = gso_.null_space();
  LeastNormRounding::LeastNorm least_norm;
  least_norm.defect = at(gso_.defect() + 1);
  least_norm.null = [&](std::size_t k, std::size_t j) { return null[j * n + k]; };
  least_norm.cofactor = [&](std::size_t k) {
    return sum_of_products(M_ + unknown(k), M_ + unknown(k));
  };
  least_norm.cofactor_row = [&](std::size_t k, std::vector<double>& row) {
    row.resize(n);
    for (Index l = 1; l <= N_; ++l) row[at(l)] = sum_of_products(M_ + unknown(k), M_ + l);
  };
  least_norm.design = LeastNormRounding::dense_product(A.begin(), at(M_ + 1), n);
  least_norm.magnitude_transposed =
      LeastNormRounding::dense_magnitude_transposed(A.begin(), at(M_ + 1), n);
  least_norm.design_row = LeastNormRounding::dense_rows(A.begin(), n);
  least_norm.rows = at(M_ + 1);
  // The null vectors come out of the same orthogonalization as the kept
  // columns and carry its rounding: with a defect their move counts too.
  least_norm.normal_equations = LeastNormRounding::LeastNorm::NormalEquations::null_vectors;
  if (with_null)
    least_norm.subset = LeastNormRounding::flags_of_subset(gso_.least_norm_subset(), n);
  return rounding.verdict(least_norm);
}

// The norms of A's columns.
template <typename Float, typename Index, typename Exc>
std::vector<double> AdjGSO<Float, Index, Exc>::column_norms(const Mat<Float, Index, Exc>& A) const {
  const auto at = [](Index i) { return static_cast<std::size_t>(i - 1); };
  std::vector<double> scale(at(N_ + 1), 0.0);
  for (Index i = 1; i <= M_; ++i)
    for (Index k = 1; k <= N_; ++k) scale[at(k)] += A(i, k) * A(i, k);
  for (double& s : scale) s = std::sqrt(s);
  return scale;
}

// After the first pass, |A g| of each dependent column's null vector g (1
// at its own unknown): the column's remainder over its own unit entry,
// both on the column's scale.
template <typename Float, typename Index, typename Exc>
std::vector<double> AdjGSO<Float, Index, Exc>::dependent_remainders() {
  std::vector<double> remainders;
  for (Index c = 1; c <= N_; ++c) {
    if (!gso_.lindep(c)) continue;
    double squares = 0;
    for (Index i = 1; i <= M_; ++i) squares += W_(i, c) * W_(i, c);
    const double own = std::abs(W_(M_ + c, c));
    remainders.push_back(own > 0 ? std::sqrt(squares) / own : 0.0);
  }
  return remainders;
}

// Whether the dependent columns' null vectors (their unit rows after the
// first pass, 1 at their own unknown) span a motion that the observations
// carry (span_holds_a_kept_value): a column's remainder alone may stay
// below the null share where the combinations of near parallel ones do
// not. The kept columns' unit rows V_K give the inverse of their normal
// equations, V_K V_K', which leads a null vector to its least motion.
template <typename Float, typename Index, typename Exc>
bool AdjGSO<Float, Index, Exc>::drops_a_kept_value(const Mat<Float, Index, Exc>& A,
                                                   const std::vector<double>& scale) {
  const auto at = [](Index i) { return static_cast<std::size_t>(i - 1); };
  const std::size_t n = at(N_ + 1);
  std::vector<std::vector<double>> span;
  for (Index c = 1; c <= N_; ++c) {
    if (!gso_.lindep(c)) continue;
    const Float own = W_(M_ + c, c);
    if (!(scale[at(c)] > 0) || own == Float(0)) continue;
    std::vector<double> v(n);
    for (Index k = 1; k <= N_; ++k) v[at(k)] = W_(M_ + k, c) / own;
    span.push_back(std::move(v));
  }
  DesignOperators design = dense_design_operators(A.begin(), at(M_ + 1), n);
  const std::vector<Index> kept = kept_columns();
  design.solve = [&](double* x) {
    solve_by_kept_rows(
        kept, N_, [&](Index k, Index c) { return W_(M_ + k, c); }, x);
  };
  return span_holds_a_kept_value(design, scale, span);
}

template <typename Float, typename Index, typename Exc>
std::vector<Index> AdjGSO<Float, Index, Exc>::kept_columns() {
  std::vector<Index> kept;
  for (Index c = 1; c <= N_; ++c)
    if (!gso_.lindep(c)) kept.push_back(c);
  return kept;
}

// The least norm that the second pass formed (the last unit column) from
// the particular solution y of the first and the null vectors, against one
// correction through the design matrix (corrected_least_norm), with the
// kept columns' unit rows of the first pass as the inverse of their normal
// equations. The array holds the null vectors to the condition of A times
// the rounding, and y may be far longer than the least norm: their product
// reaches it (2 mm on a free network whose least norm a rounding of A
// moves by less than 0.1 mm). Where the corrected least norm stands a
// second correction (checked_least_norm), it is the solution; the
// cofactors of the second pass stay, their null vectors' error reaching
// them only relative to their own size.
template <typename Float, typename Index, typename Exc>
bool AdjGSO<Float, Index, Exc>::null_space_holds_least_norm(const Mat<Float, Index, Exc>& A,
                                                            const Vec<Float, Index, Exc>& b,
                                                            const std::vector<Float>& first_pass) {
  const std::size_t n = static_cast<std::size_t>(N_);
  if (first_pass.size() != n * (n + 1)) return true;
  const auto unit = [&](Index k, Index c) {
    return first_pass[static_cast<std::size_t>(k - 1) * (n + 1) + static_cast<std::size_t>(c - 1)];
  };
  std::vector<double> particular(n), least_norm(n), weights(n, 0.0);
  for (Index k = 1; k <= N_; ++k) {
    particular[static_cast<std::size_t>(k - 1)] = unit(k, N_ + 1);
    least_norm[static_cast<std::size_t>(k - 1)] = W_(M_ + k, N_ + 1);
  }
  for (const Index s : gso_.least_norm_subset()) weights[static_cast<std::size_t>(s - 1)] += 1;
  const std::vector<Float>& null_space = gso_.null_space();
  std::vector<std::vector<double>> null;
  for (auto g = null_space.begin(); g != null_space.end(); g += static_cast<std::ptrdiff_t>(n))
    null.emplace_back(g, g + static_cast<std::ptrdiff_t>(n));
  DesignOperators design = dense_design_operators(A.begin(), static_cast<std::size_t>(M_), n);
  const std::vector<Index> kept = kept_columns();
  design.solve = [&](double* x) { solve_by_kept_rows(kept, N_, unit, x); };
  const CheckedLeastNorm checked = checked_least_norm(
      std::move(null), particular.data(), least_norm.data(), b.begin(), weights, design);
  if (checked.verdict != CheckedLeastNorm::mended)
    return checked.verdict == CheckedLeastNorm::carried;
  Vec<Float, Index, Exc>& x = this->x_;
  for (Index k = 1; k <= N_; ++k) x(k) = checked.least_norm[static_cast<std::size_t>(k - 1)];
  // The residuals of the mended least norm: the first pass's differ from
  // them by the error the correction took out.
  Vec<Float, Index, Exc>& r = this->r_;
  design.product(x.begin(), r.begin());
  for (Index i = 1; i <= M_; ++i) r(i) -= b(i);
  return rounding_verdict(A, b) == LeastNormRounding::Verdict::carried;
}

// The first pass's null vectors G (1 at their own dependent unknown) span
// the null space of A less the dependent columns' remainders A G, not the
// motions that A itself moves least. The least norm of the pseudo-inverse
// leaves out the latter, the invariant subspace V of the normal equations
// N = A'A nearest to G: where the remainders are of the order of the
// weakest motion kept, the two part by the square of their ratio (a least
// motion 1.6e-12 of the largest singular value beside one kept at 7.7e-12
// in the unknowns' units: the null vectors 0.16 % apart, a least norm of
// 2,200 km 100 m, its standard deviations 4.5 %). V's kept rows solve
// N_KK V_K + N_KD = V_K M with M = (V'V)^-1 V'N V, which the kept columns'
// inverse Q_K reaches by steps V_K = G_K + Q_K V_K M. Over V, the normal
// equations less their part there, N - V L V' (V orthonormal, L = V'N V),
// hold Q_K + W (L^-1 - V'W)^-1 W' (W = Q_K V) as the kept columns' inverse.
// Where the least norm or a standard deviation over V parts from the one
// over G by more than a unit or 1 %, the array's dependence is not the
// pseudo-inverse's.
template <typename Float, typename Index, typename Exc>
bool AdjGSO<Float, Index, Exc>::remainders_leave_least_norm(const Mat<Float, Index, Exc>& A,
                                                            const Vec<Float, Index, Exc>& b,
                                                            const std::vector<Float>& first_pass,
                                                            const std::vector<double>& scale,
                                                            const std::vector<double>& remainders) {
  const std::size_t n = static_cast<std::size_t>(N_);
  if (first_pass.size() != n * (n + 1)) return true;
  const auto at = [](Index i) { return static_cast<std::size_t>(i - 1); };
  const auto unit = [&](Index k, Index c) { return first_pass[at(k) * (n + 1) + at(c)]; };
  const std::vector<Index> kept = kept_columns();
  DesignOperators design = dense_design_operators(A.begin(), at(M_ + 1), n);
  const auto solve = [&](std::vector<double>& x) { solve_by_kept_rows(kept, N_, unit, x.data()); };
  Columns G;
  for (Index c = 1; c <= N_; ++c) {
    if (!gso_.lindep(c)) continue;
    const double own = unit(c, c);
    if (!(own != 0)) return true;
    std::vector<double> g(n);
    for (Index k = 1; k <= N_; ++k) g[at(k)] = unit(k, c) / own;
    G.push_back(std::move(g));
  }
  const std::size_t d = G.size();
  const std::vector<double> ones(n, 1.0);
  std::vector<double> moved(design.rows);
  // A remainder within 1000 roundings of its products, at most |A| |g| <=
  // |A|_F |g|, holds no motion of A: the null vector is the
  // pseudo-inverse's to rounding, and the rounding of A (LeastNormRounding)
  // judges the rest.
  double frobenius = 0;
  for (const double s : scale) frobenius += s * s;
  bool remainder_above_rounding = false;
  for (std::size_t a = 0; a < d && a < remainders.size(); ++a)
    remainder_above_rounding =
        remainder_above_rounding ||
        remainders[a] > 1000 * std::numeric_limits<double>::epsilon() *
                            std::sqrt(frobenius * weighted_dot(G[a], G[a], ones));
  if (!remainder_above_rounding) return true;
  const auto normal = [&](const Columns& h) {
    Columns nh(h.size(), std::vector<double>(n));
    for (std::size_t a = 0; a < h.size(); ++a) {
      design.product(h[a].data(), moved.data());
      design.transposed_product(moved.data(), nh[a].data());
    }
    return nh;
  };
  // The steps shrink by the squared ratio of the remainders to the weakest
  // kept motion: where they do not settle, that ratio is no longer small.
  constexpr int max_steps = 8;
  Columns V = G;
  bool settled = false;
  double last = std::numeric_limits<double>::infinity();
  for (int step = 0; step < max_steps && !settled; ++step) {
    std::vector<double> M = products(V, normal(V), ones);
    if (!solved_small(products(V, V, ones), M, d)) return false;
    Columns next = G;
    double change = 0, size = 0;
    for (std::size_t a = 0; a < d; ++a) {
      std::vector<double> t(n, 0.0);
      for (std::size_t c = 0; c < d; ++c)
        for (std::size_t k = 0; k < n; ++k) t[k] += V[c][k] * M[c * d + a];
      solve(t);
      for (std::size_t k = 0; k < n; ++k) {
        next[a][k] += t[k];
        change = std::max(change, std::abs(next[a][k] - V[a][k]));
        size = std::max(size, std::abs(next[a][k]));
      }
    }
    // Settled at rounding, or where the steps stop falling: the kept
    // columns' inverse then rounds each step by more than is left.
    settled = change <= std::numeric_limits<double>::epsilon() * size || change > last / 2;
    last = change;
    V = std::move(next);
  }
  if (!settled) return false;
  // Over V, the kept columns' inverse less V's part.
  Columns unit_v = V;
  if (!orthonormal_over(unit_v, ones)) return false;
  Columns W = unit_v;
  for (std::vector<double>& w : W) solve(w);
  const std::vector<double> L = products(unit_v, normal(unit_v), ones);
  const std::vector<double> VW = products(unit_v, W, ones);
  // (L^-1 - V'W)^-1 = L (I - V'W L)^-1, symmetric: the solve of
  // (I - L W'V) X = L.
  std::vector<double> I_less(d * d, 0.0), CL = L;
  for (std::size_t a = 0; a < d; ++a)
    for (std::size_t c = 0; c < d; ++c) {
      double sum = 0;
      for (std::size_t e = 0; e < d; ++e) sum += L[a * d + e] * VW[e * d + c];
      I_less[a * d + c] = (a == c ? 1.0 : 0.0) - sum;
    }
  if (!solved_small(I_less, CL, d)) return false;
  // The least norm over each span, on the subset's weights. Over V the
  // particular solution y of the first pass moves by W (L^-1 - V'W)^-1 V'y
  // less (Q_K + W (L^-1 - V'W)^-1 W') V'A'b, the part of A'b along V
  // taken out. As N V = V L and b = A y - r, V'A'b = L V'y - (A V)'r,
  // which holds the rounding of A to that of the residuals r.
  std::vector<double> weights(n, 0.0);
  for (const Index s : gso_.least_norm_subset()) weights[at(s)] += 1;
  Columns over_g = G, over_v = V;
  if (!orthonormal_over(over_g, weights) || !orthonormal_over(over_v, weights)) return false;
  std::vector<double> x_g(n), residuals(design.rows);
  for (Index k = 1; k <= N_; ++k) x_g[at(k)] = unit(k, N_ + 1);
  design.product(x_g.data(), residuals.data());
  for (std::size_t i = 0; i < design.rows; ++i) residuals[i] -= b.begin()[i];
  std::vector<double> x_v = x_g, along(d), along_b(d, 0.0), part(d, 0.0);
  for (std::size_t a = 0; a < d; ++a) {
    along[a] = weighted_dot(unit_v[a], x_g, ones);
    design.product(unit_v[a].data(), moved.data());
    for (std::size_t i = 0; i < design.rows; ++i) along_b[a] -= moved[i] * residuals[i];
  }
  for (std::size_t a = 0; a < d; ++a)
    for (std::size_t c = 0; c < d; ++c) along_b[a] += L[a * d + c] * along[c];
  // y moves by W (CL (V'y - V'W V'A'b) - V'A'b).
  for (std::size_t a = 0; a < d; ++a) {
    double sum = along[a];
    for (std::size_t c = 0; c < d; ++c) sum -= VW[a * d + c] * along_b[c];
    along[a] = sum;
  }
  for (std::size_t a = 0; a < d; ++a)
    for (std::size_t c = 0; c < d; ++c) part[a] += CL[a * d + c] * along[c];
  for (std::size_t a = 0; a < d; ++a)
    for (std::size_t k = 0; k < n; ++k) x_v[k] += W[a][k] * (part[a] - along_b[a]);
  project_out_over(over_g, weights, x_g);
  project_out_over(over_v, weights, x_v);
  for (std::size_t k = 0; k < n; ++k)
    if (!(std::abs(x_v[k] - x_g[k]) <= 1)) return false;
  // The cofactors over each: P Q_K P' (P the projection along the span
  // over the subset).
  for (std::vector<double>& w : W) project_out_over(over_v, weights, w);
  double largest = 0;
  std::vector<double> q_g(n, 0.0), q_v(n, 0.0);
  for (const Index c : kept) {
    std::vector<double> column_g(n), column_v(n);
    for (Index k = 1; k <= N_; ++k) column_g[at(k)] = column_v[at(k)] = unit(k, c);
    project_out_over(over_g, weights, column_g);
    project_out_over(over_v, weights, column_v);
    for (std::size_t k = 0; k < n; ++k) {
      q_g[k] += column_g[k] * column_g[k];
      q_v[k] += column_v[k] * column_v[k];
    }
  }
  for (std::size_t k = 0; k < n; ++k) {
    for (std::size_t a = 0; a < d; ++a)
      for (std::size_t c = 0; c < d; ++c) q_v[k] += W[a][k] * CL[a * d + c] * W[c][k];
    largest = std::max(largest, q_v[k]);
  }
  // A variance within the rounding of the largest holds no digits to part.
  const double floor = std::numeric_limits<double>::epsilon() * largest;
  for (std::size_t k = 0; k < n; ++k)
    if (!(std::abs(q_v[k] - q_g[k]) <= 0.02 * q_v[k] + floor)) return false;
  return true;
}

template <typename Float, typename Index, typename Exc>
Index AdjGSO<Float, Index, Exc>::defect() {
  if (!this->solved_ && this->A_ != nullptr) solve();
  return gso_.defect();
}

template <typename Float, typename Index, typename Exc>
bool AdjGSO<Float, Index, Exc>::lindep(Index i) {
  if (!this->solved_) solve();
  this->check_unknown(i, N_);
  return gso_.lindep(i);
}

template <typename Float, typename Index, typename Exc>
Float AdjGSO<Float, Index, Exc>::sum_of_products(Index row1, Index row2) const {
  Float sum = 0;
  for (Index k = 1; k <= N_; ++k) sum += W_(row1, k) * W_(row2, k);
  return sum;
}

template <typename Float, typename Index, typename Exc>
Float AdjGSO<Float, Index, Exc>::q_xx(Index i, Index j) {
  this->solved_solution();
  this->check_unknown(i, N_);
  this->check_unknown(j, N_);
  return sum_of_products(M_ + i, M_ + j);
}

template <typename Float, typename Index, typename Exc>
Float AdjGSO<Float, Index, Exc>::q_bb(Index i, Index j) {
  this->solved_solution();
  this->check_observation(i, M_);
  this->check_observation(j, M_);
  return sum_of_products(i, j);
}

template <typename Float, typename Index, typename Exc>
Float AdjGSO<Float, Index, Exc>::q_bx(Index i, Index j) {
  this->solved_solution();
  this->check_observation(i, M_);
  this->check_unknown(j, N_);
  return sum_of_products(i, M_ + j);
}

template class AdjGSO<double, int, Exception::matvec>;

}  // namespace ZEF_kelo
