#include "numerics/lsq/adj_gso.h"

#include <cmath>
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
  std::vector<Float> first_pass;
  try {
    if (gso_.defect() > 0) {
      if (drops_a_kept_value(A))
        throw Exc(Exception::matvec::Singular, MatvecText::gso_undecided_defect);
      first_pass.assign(
          W_.begin() + static_cast<std::size_t>(M) * static_cast<std::size_t>(N + 1),
          W_.begin() + static_cast<std::size_t>(M + N) * static_cast<std::size_t>(N + 1));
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

// Whether the dependent columns' null vectors (their unit rows after the
// first pass, 1 at their own unknown) span a motion that the observations
// carry (span_holds_a_kept_value): a column's remainder alone may stay
// below the null share where the combinations of near parallel ones do
// not. The kept columns' unit rows V_K give the inverse of their normal
// equations, V_K V_K', which leads a null vector to its least motion.
template <typename Float, typename Index, typename Exc>
bool AdjGSO<Float, Index, Exc>::drops_a_kept_value(const Mat<Float, Index, Exc>& A) {
  const auto at = [](Index i) { return static_cast<std::size_t>(i - 1); };
  const std::size_t n = at(N_ + 1);
  std::vector<double> scale(n, 0.0);
  for (Index i = 1; i <= M_; ++i)
    for (Index k = 1; k <= N_; ++k) scale[at(k)] += A(i, k) * A(i, k);
  for (double& s : scale) s = std::sqrt(s);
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
