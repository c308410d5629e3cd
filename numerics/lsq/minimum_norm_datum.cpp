#include "numerics/lsq/minimum_norm_datum.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "numerics/lsq/design_null_space.h"

namespace ZEF_kelo {

namespace {

inline std::size_t at(long i) { return static_cast<std::size_t>(i); }

// The regularisation tolerance: the square root of the machine epsilon,
// shared by every solver and fixed on first use.
double regularization_tolerance() {
  static const double s_tol = std::sqrt(std::numeric_limits<double>::epsilon());
  return s_tol;
}

}  // namespace

double MinimumNormDatum::dot(int p, int q) const {
  const double* u = null_column(p);
  const double* v = null_column(q);
  double sum = 0;
  for (const int k : weighted_) sum += weight_[at(k)] * u[k - 1] * v[k - 1];
  return sum;
}

MinimumNormDatum::Outcome MinimumNormDatum::solve(const Envelope<double, int>& factor,
                                                  const EnvelopeOrdering& ordering, const Vec<>& x0,
                                                  const std::vector<int>* list,
                                                  const Envelope<double, int>::Design* design,
                                                  const std::vector<std::vector<double>>& null) {
  const int cols = factor.dim();
  cols_ = at(cols);
  defect_ = factor.defect();
  if (defect_ == 0) {
    x_ = x0;
    return Outcome::solved;
  }

  // Weights of the chosen unknowns by envelope position; without a list
  // every unknown of this problem takes part once.
  weight_.assign(cols_ + 1, 0.0);
  weighted_.clear();
  const auto add = [&](int unknown) {
    const int k = ordering.position(unknown);
    if (weight_[at(k)] == 0) weighted_.push_back(k);
    weight_[at(k)] += 1;
  };
  if (list) {
    for (const int u : *list)
      if (u < 1 || u > cols) return Outcome::unknown_out_of_range;
    for (const int u : *list) add(u);
  } else {
    for (int u = 1; u <= cols; ++u) add(u);
  }
  std::sort(weighted_.begin(), weighted_.end());

  // The null vector of each dropped pivot as the decomposition checked it,
  // corrected by the design matrix where given (weak pivots left the factor
  // short of half its digits).
  const int d = defect_;
  G_.assign(cols_ * at(d + 1), 0.0);
  if (!null.empty() && null.size() == at(d)) {
    for (int m = 1; m <= d; ++m)
      for (int k = 1; k <= cols; ++k)
        null_column(m)[k - 1] = null[at(m - 1)][at(ordering.unknown(k) - 1)];
  } else {
    int m = 0;
    for (int j = 1; j <= cols; ++j)
      if (factor.diagonal(j) == 0) factor.null_vector(j, null_column(++m), design);
  }
  for (int k = 1; k <= cols; ++k) null_column(d + 1)[k - 1] = x0(ordering.unknown(k));

  // Modified Gram-Schmidt in the inner product of the chosen unknowns;
  // removing the null-space part from the last column gives the solution.
  const double tol = regularization_tolerance();
  const bool decided = !null.empty() && null.size() == at(d);
  for (int n = 1; n <= d; ++n) {
    const double norm = std::sqrt(dot(n, n));
    // Null vectors that the design matrix decided have no unit entry of
    // their own: what the chosen unknowns hold of each is judged against
    // its whole length.
    double limit = tol;
    if (decided) {
      double whole = 0;
      for (std::size_t k = 0; k < cols_; ++k) whole += null_column(n)[k] * null_column(n)[k];
      limit *= std::sqrt(whole);
    }
    if (norm < limit) return Outcome::no_datum;
    double* gn = null_column(n);
    for (int k = 0; k < cols; ++k) gn[k] /= norm;
    for (int e = n + 1; e <= d + 1; ++e) {
      const double t = dot(n, e);
      double* ge = null_column(e);
      for (int k = 0; k < cols; ++k) ge[k] -= t * gn[k];
    }
  }
  x_.reset(cols);
  for (int k = 1; k <= cols; ++k) x_(ordering.unknown(k)) = null_column(d + 1)[k - 1];
  solve_transform(factor);
  return Outcome::solved;
}

void MinimumNormDatum::solve_transform(const Envelope<double, int>& factor) {
  const int d = defect_;
  H_.assign(cols_ * at(d), 0.0);
  M_.assign(at(d) * at(d), 0.0);
  std::vector<double> h(cols_);
  for (int m = 1; m <= d; ++m) {
    std::fill(h.begin(), h.end(), 0.0);
    const double* g = null_column(m);
    for (const int k : weighted_) h[at(k - 1)] = weight_[at(k)] * g[k - 1];
    factor.solve(h.data(), static_cast<int>(cols_));
    for (std::size_t k = 0; k < cols_; ++k) H_[k * at(d) + at(m - 1)] = h[k];
  }
  for (int m = 1; m <= d; ++m)
    for (int n = 1; n <= d; ++n) {
      const double* g = null_column(m);
      double sum = 0;
      for (const int k : weighted_)
        sum += weight_[at(k)] * g[k - 1] * H_[at(k - 1) * at(d) + at(n - 1)];
      M_[at(m - 1) * at(d) + at(n - 1)] = sum;
    }
}

// T N^+ T' = N^+ - H G' - G H' + G M G' at positions a, b.
double MinimumNormDatum::cofactor(double q, int a, int b) const {
  const int d = defect_;
  if (d == 0) return q;
  const double* Ha = H_.data() + at(a - 1) * at(d);
  const double* Hb = H_.data() + at(b - 1) * at(d);
  for (int m = 1; m <= d; ++m) {
    const double Gam = null_column(m)[a - 1];
    const double Gbm = null_column(m)[b - 1];
    q -= Ha[m - 1] * Gbm + Gam * Hb[m - 1];
    double row = 0;
    for (int n = 1; n <= d; ++n) row += M_[at(m - 1) * at(d) + at(n - 1)] * null_column(n)[b - 1];
    q += Gam * row;
  }
  return q;
}

MinimumNormDatum::Datum MinimumNormDatum::steadier_datum(const Envelope<double, int>& factor,
                                                         const EnvelopeOrdering& ordering,
                                                         const std::vector<int>* list) {
  const int cols = factor.dim();
  const std::vector<int>& weak = factor.weak_rows();
  if (factor.defect() == 0 && weak.empty()) return {};
  const std::size_t n = at(cols);
  // The unknowns of the least norm, by envelope position (all without a
  // list; a list naming an unknown outside the problem is refused later).
  std::vector<bool> listed(n, list == nullptr);
  if (list)
    for (const int u : *list)
      if (u >= 1 && u <= cols) listed[at(ordering.position(u) - 1)] = true;
  // The norms of the design matrix's columns: an entry of a null vector
  // times its column's norm is what the motion changes the observations by,
  // the same whatever the unknown's unit.
  std::vector<double> scale(n, 0.0);
  const SparseMatrix<>& A = ordering.matrix();
  for (int i = 1; i <= A.rows(); ++i)
    for (const auto e : A.row(i)) scale[at(ordering.position(e.column) - 1)] += e.value * e.value;
  for (double& s : scale) s = std::sqrt(s);

  const Envelope<double, int>::Design* design = weak.empty() ? nullptr : &ordering.design();
  // The null vectors, each 1 at its dropped unknown, side by side; with
  // weak pivots those of the refused proposals too, as candidates.
  std::vector<int> candidate_rows;
  if (design) {
    std::vector<bool> confirmed;
    std::vector<double> ratios;
    for (int j = 1, w = 0; j <= cols; ++j) {
      const bool dropped = factor.diagonal(j) == 0;
      const bool refused = w < static_cast<int>(weak.size()) && weak[at(w)] == j;
      if (!dropped && !refused) continue;
      candidate_rows.push_back(j);
      confirmed.push_back(dropped);
      ratios.push_back(refused ? factor.weak_ratios()[at(w++)] : 0.0);
    }
    std::vector<int> likeliest;
    for (const std::size_t k : likeliest_candidates(confirmed, ratios))
      likeliest.push_back(candidate_rows[k]);
    candidate_rows = std::move(likeliest);
  } else {
    for (int j = 1; j <= cols; ++j)
      if (factor.diagonal(j) == 0) candidate_rows.push_back(j);
  }
  std::vector<std::vector<double>> null;
  for (const int j : candidate_rows) {
    null.emplace_back(n, 0.0);
    factor.null_vector(j, null.back().data(), design);
  }
  if (design) {
    // Weak pivots leave the factor's decisions in doubt, and an order that
    // kept a combination of nearly dependent columns may hide the datum
    // behind their rounding: the datum is chosen anew from the null space
    // that the design matrix shows on the span of every proposal.
    DesignOperators operators;
    operators.rows = static_cast<std::size_t>(A.rows());
    operators.product = [&](const double* v, double* r) { design->product(v, cols, r); };
    operators.transposed_product = [&](const double* r, double* g) {
      design->transposed_product(r, cols, g);
    };
    operators.solve = [&](double* x) { factor.solve(x, cols); };
    std::optional<std::vector<std::vector<double>>> found_null =
        design_null_space(null, scale, operators);
    if (!found_null) return {};
    null = std::move(*found_null);
  } else {
    // How far a null vector moves a chosen unknown against its dropped
    // one: in the least norm's own units where both are chosen, on their
    // columns' scales otherwise.
    double largest = 0;
    std::size_t m = 0;
    for (int j = 1; j <= cols; ++j) {
      if (factor.diagonal(j) != 0) continue;
      const std::vector<double>& v = null[m++];
      const std::size_t dropped = at(j - 1);
      for (std::size_t k = 0; k < n; ++k) {
        if (!listed[k]) continue;
        const double moved =
            listed[dropped] ? std::abs(v[k]) : std::abs(v[k]) * scale[k] / scale[dropped];
        largest = std::max(largest, moved);
      }
    }
    const double limit = 1 / std::sqrt(std::sqrt(std::numeric_limits<double>::epsilon()));
    if (!(largest > limit)) return {};
  }

  Datum found;
  if (design) {
    const std::vector<std::size_t> rows = pivoted_datum(null, scale);
    if (rows.size() != null.size()) return {};
    for (const std::size_t row : rows)
      found.unknowns.push_back(ordering.unknown(static_cast<int>(row) + 1));
    // A datum the decomposition has dropped already stands as it is.
    std::vector<int> dropped, chosen(found.unknowns);
    for (int j = 1; j <= cols; ++j)
      if (factor.diagonal(j) == 0) dropped.push_back(ordering.unknown(j));
    std::sort(dropped.begin(), dropped.end());
    std::sort(chosen.begin(), chosen.end());
    if (chosen == dropped) return {};
    found.decided = true;
    for (const std::vector<double>& v : null) {
      found.null.emplace_back(n);
      for (std::size_t k = 0; k < n; ++k)
        found.null.back()[at(ordering.unknown(static_cast<int>(k) + 1) - 1)] = v[k];
    }
    return found;
  }

  // Complete pivoting over the chosen unknowns, in the least norm's units.
  const std::vector<std::size_t> rows = complete_pivoting(null, listed);
  if (rows.size() != null.size()) return {};
  for (const std::size_t row : rows)
    found.unknowns.push_back(ordering.unknown(static_cast<int>(row) + 1));
  return found;
}

}  // namespace ZEF_kelo
