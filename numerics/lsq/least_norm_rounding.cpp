#include "numerics/lsq/least_norm_rounding.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "numerics/kernels/vectors.h"

namespace ZEF_kelo {

namespace {

constexpr double unit = 1;
constexpr double eps = std::numeric_limits<double>::epsilon() / 2;

}  // namespace

inline void LeastNormRounding::spread(const double* value, const int* column, std::size_t count,
                                      int base, double y, double residual) {
  double* const ay = through_null_.data();
  double* const ar = through_residuals_.data();
  double* const ac = column_magnitudes_.data();
  for (std::size_t e = 0; e < count; ++e) {
    const std::size_t k = static_cast<std::size_t>(column[e] - base);
    const double a = std::abs(value[e]);
    ay[k] += a * y;
    ar[k] += a * residual;
    ac[k] += a;
  }
}

// The kept part's magnitudes: without a defect beside the residuals'
// (spread_kept), with one beside the null space's where asked
// (LeastNorm::held).
inline void LeastNormRounding::spread_held(const double* value, const int* column,
                                           std::size_t count, int base, double residual,
                                           double kept) {
  double* const as = through_cofactors_.data();
  const double residual_and_kept = residual + kept;
  for (std::size_t e = 0; e < count; ++e)
    as[static_cast<std::size_t>(column[e] - base)] += std::abs(value[e]) * residual_and_kept;
  kept_weight_.push_back(kept);
}

inline void LeastNormRounding::spread_kept(const double* value, const int* column,
                                           std::size_t count, int base, double residual,
                                           double kept) {
  double* const ar = through_residuals_.data();
  double* const ac = column_magnitudes_.data();
  for (std::size_t e = 0; e < count; ++e) {
    const std::size_t k = static_cast<std::size_t>(column[e] - base);
    const double a = std::abs(value[e]);
    ar[k] += a * residual;
    ac[k] += a;
  }
  spread_held(value, column, count, base, residual, kept);
}

void LeastNormRounding::add_row(const double* value, const int* column, std::size_t count, int base,
                                const double* q_s_x, const double* x, double rhs) {
  double y = 0, fit = -rhs;
  if (q_s_x != nullptr) {
    for (std::size_t e = 0; e < count; ++e) {
      const int k = column[e] - base;
      fit += value[e] * x[k];
      y += value[e] * q_s_x[k];
    }
    spread(value, column, count, base, std::abs(y), std::abs(fit));
    return;
  }
  double kept = std::abs(rhs);
  for (std::size_t e = 0; e < count; ++e) {
    const double ax = value[e] * x[column[e] - base];
    fit += ax;
    kept += std::abs(ax);
  }
  spread_kept(value, column, count, base, std::abs(fit), kept);
}

LeastNormRounding LeastNormRounding::of_dense_design(const double* A, std::size_t rows,
                                                     std::size_t cols, const double* q_s_x,
                                                     const double* x, const double* rhs,
                                                     const double* residuals,
                                                     const std::size_t* nonzero_start,
                                                     const int* nonzero_column, bool held) {
  LeastNormRounding rounding(cols, rows);
  std::vector<int> every_column(cols);
  std::iota(every_column.begin(), every_column.end(), 0);
  const int n = static_cast<int>(cols);
  std::vector<double> value_at;
  std::vector<int> column;
  for (std::size_t i = 0; i < rows; ++i) {
    const double* row = A + i * cols;
    const double y = q_s_x != nullptr ? std::abs(kernels::dot(row, q_s_x, n)) : 0.0;
    const double r = std::abs(residuals[i]);
    double kept = std::abs(rhs[i]);
    if (q_s_x == nullptr || held)
      for (std::size_t k = 0; k < cols; ++k) kept += std::abs(row[k] * x[k]);
    const double* value = row;
    const int* column_of = every_column.data();
    std::size_t count = cols;
    if (nonzero_start != nullptr && std::isfinite(y) && std::isfinite(r) && std::isfinite(kept)) {
      value_at.clear();
      column.clear();
      for (std::size_t e = nonzero_start[i]; e < nonzero_start[i + 1]; ++e) {
        column.push_back(nonzero_column[e] - 1);
        value_at.push_back(row[column.back()]);
      }
      value = value_at.data();
      column_of = column.data();
      count = column.size();
    }
    if (q_s_x != nullptr) {
      rounding.spread(value, column_of, count, 0, y, r);
      if (held) rounding.spread_held(value, column_of, count, 0, r, kept);
    } else
      rounding.spread_kept(value, column_of, count, 0, r, kept);
  }
  return rounding;
}

std::function<void(const std::vector<double>&, std::vector<double>&)>
LeastNormRounding::dense_product(const double* A, std::size_t rows, std::size_t cols) {
  return [A, rows, cols](const std::vector<double>& v, std::vector<double>& product) {
    product.resize(rows);
    for (std::size_t i = 0; i < rows; ++i)
      product[i] = kernels::dot(A + i * cols, v.data(), static_cast<int>(cols));
  };
}

// The kept part counts without a defect, and with one only where asked
// (LeastNorm::held). With one, a step of a linearization far from its
// solution (a free point moved by 8.5e10 mm, kept weights of 1.4e14) makes
// its first-order term several units at every solver alike, where nothing
// shows the data's rounding moving the least norm so: the null space's and
// the residuals' terms judge it there.
// Without a defect, a row whose |A| |x| + |b| exceeds 1/eps^2 standard
// deviations is no measurement (an observed value of 7e150 m): the caller
// refuses such a problem and names the observation, so the bound leaves it.
bool LeastNormRounding::judged_without_defect() const {
  const double measurable = 1 / (eps * eps);
  return std::all_of(kept_weight_.begin(), kept_weight_.end(),
                     [measurable](double w) { return w <= measurable; });
}

bool LeastNormRounding::outlasts(const LeastNorm& least_norm) const {
  const std::size_t n = through_null_.size(), defect = least_norm.defect;
  const bool kept = defect == 0 || least_norm.held;
  if (kept && !judged_without_defect()) return true;
  const std::vector<double>& ay = through_null_;
  const std::vector<double>& as = kept ? through_cofactors_ : through_residuals_;
  std::vector<double> moved(defect, 0.0);  // |G'| |A'| |y|
  for (std::size_t j = 0; j < defect; ++j)
    for (std::size_t k = 0; k < n; ++k) moved[j] += std::abs(least_norm.null(k, j)) * ay[k];
  // |q(k, l)| <= sqrt(q(k, k) q(l, l)) for cofactors: a bound in n
  // cofactors, twice over and with their rounding, decides most unknowns
  // without a row of them.
  std::vector<double> root(n);
  double widest = 0;
  for (std::size_t l = 0; l < n; ++l) {
    const double q = least_norm.cofactor(l);
    root[l] = std::sqrt(std::max(q, 0.0));
    widest = std::max(widest, std::abs(q));
  }
  double through_roots = 0, through_rounding = 0;
  for (std::size_t l = 0; l < n; ++l) {
    through_roots += root[l] * as[l];
    through_rounding += as[l];
  }
  constexpr double cofactor_rounding = 1e-10;
  std::vector<double> row;
  for (std::size_t k = 0; k < n; ++k) {
    double bound = 0;
    for (std::size_t j = 0; j < defect; ++j) bound += std::abs(least_norm.null(k, j)) * moved[j];
    const double above = root[k] * through_roots + cofactor_rounding * widest * through_rounding;
    if (2 * eps * (bound + above) <= unit) continue;
    least_norm.cofactor_row(k, row);
    bound += kept ? kept_row(least_norm, row) : through_row(row, through_residuals_);
    if (!(eps * bound <= unit)) return false;
  }
  return true;
}

// |Q| |A'| |r| + |A+| w at one unknown from its row of Q: row k of A+ is
// A times it, in which the rows of A cancel what |Q| |A'| adds up (columns
// of a coordinate and an angle unit apart).
double LeastNormRounding::kept_row(const LeastNorm& least_norm,
                                   const std::vector<double>& cofactor_row) const {
  if (!least_norm.design) return through_row(cofactor_row, through_cofactors_);
  double sum = through_row(cofactor_row, through_residuals_);
  std::vector<double> product(kept_weight_.size());
  least_norm.design(cofactor_row, product);
  for (std::size_t i = 0; i < product.size(); ++i) sum += std::abs(product[i]) * kept_weight_[i];
  return sum;
}

double LeastNormRounding::through_row(const std::vector<double>& cofactor_row,
                                      const std::vector<double>& magnitudes) {
  double sum = 0;
  for (std::size_t l = 0; l < cofactor_row.size(); ++l)
    sum += std::abs(cofactor_row[l]) * magnitudes[l];
  return sum;
}

std::function<void(const std::vector<double>&, std::vector<double>&)>
LeastNormRounding::dense_magnitude_transposed(const double* A, std::size_t rows, std::size_t cols) {
  return [A, rows, cols](const std::vector<double>& u, std::vector<double>& product) {
    product.assign(cols, 0.0);
    for (std::size_t i = 0; i < rows; ++i) {
      const double* row = A + i * cols;
      const double ui = u[i];
      for (std::size_t k = 0; k < cols; ++k) product[k] += std::abs(row[k]) * ui;
    }
  };
}

namespace {

// |A|' |A v|: how far the rounding of A carries the vector v through it.
std::vector<double> through_design(const LeastNormRounding::LeastNorm& least_norm,
                                   const std::vector<double>& v) {
  std::vector<double> product, magnitudes;
  least_norm.design(v, product);
  for (double& p : product) p = std::abs(p);
  least_norm.magnitude_transposed(product, magnitudes);
  return magnitudes;
}

}  // namespace

LeastNormRounding::Verdict LeastNormRounding::verdict(const LeastNorm& least_norm) const {
  if (!outlasts(least_norm)) return Verdict::least_norm_lost;
  if (!cofactors_outlast(least_norm)) return Verdict::cofactors_lost;
  return Verdict::carried;
}

bool LeastNormRounding::cofactors_outlast(const LeastNorm& least_norm) const {
  const std::size_t n = column_magnitudes_.size();
  if (!least_norm.design || !least_norm.magnitude_transposed || n == 0) return true;
  constexpr double share = 0.02;  // of a variance: 1 % of a standard deviation
  const std::size_t defect = least_norm.defect;
  const std::vector<double>& lengths = column_magnitudes_;
  std::vector<double> q(n);
  double widest = 0, trace = 0, scaled_trace = 0;
  for (std::size_t l = 0; l < n; ++l) {
    q[l] = least_norm.cofactor(l);
    widest = std::max(widest, std::abs(q[l]));
    const double positive = std::max(q[l], 0.0);
    trace += positive;
    scaled_trace += lengths[l] * lengths[l] * positive;
  }
  const double kept_share = 2 * eps * std::sqrt(static_cast<double>(n) * scaled_trace);
  std::vector<double> null_reach(defect, 0.0);  // |G'| c
  for (std::size_t j = 0; j < defect; ++j)
    for (std::size_t l = 0; l < n; ++l)
      null_reach[j] += std::abs(least_norm.null(l, j)) * lengths[l];
  const auto in_subset = [&](std::size_t l) {
    return least_norm.subset.empty() || least_norm.subset[l];
  };
  std::vector<double> row, other;
  for (std::size_t k = 0; k < n; ++k) {
    const double allowed = share * std::abs(q[k]) + eps * widest;
    double through_null = 0;  // |G_k| |G'| c
    for (std::size_t j = 0; j < defect; ++j)
      through_null += std::abs(least_norm.null(k, j)) * null_reach[j];
    const double root = std::sqrt(std::max(q[k], 0.0));
    if (kept_share * std::abs(q[k]) + 2 * eps * trace * root * through_null <= allowed) continue;
    least_norm.cofactor_row(k, row);
    const std::vector<double> kept = through_design(least_norm, row);
    double bound = through_row(row, kept);
    if (defect > 0) {
      std::vector<double> q_s_q(n, 0.0);  // Q S Q e_k
      for (std::size_t l = 0; l < n; ++l) {
        if (!in_subset(l) || row[l] == 0) continue;
        least_norm.cofactor_row(l, other);
        for (std::size_t i = 0; i < n; ++i) q_s_q[i] += other[i] * row[l];
      }
      const std::vector<double> moved = through_design(least_norm, q_s_q);
      for (std::size_t j = 0; j < defect; ++j) {
        double reach = 0;
        for (std::size_t l = 0; l < n; ++l) reach += std::abs(least_norm.null(l, j)) * moved[l];
        bound += std::abs(least_norm.null(k, j)) * reach;
      }
    }
    if (!(2 * eps * bound <= allowed)) return false;
  }
  return normal_equations_hold(least_norm, q);
}

std::function<std::size_t(std::size_t, const double*&, const int*&)> LeastNormRounding::dense_rows(
    const double* A, std::size_t cols) {
  std::vector<int> every_column(cols);
  std::iota(every_column.begin(), every_column.end(), 0);
  return [A, cols, every_column](std::size_t i, const double*& value, const int*& column) {
    value = A + i * cols;
    column = every_column.data();
    return cols;
  };
}

namespace {

// A sum of products carried to about eps^2: each product and each addition
// split into its value and its exact rounding (fma), the roundings summed
// beside.
struct CarriedSum {
  double sum = 0, carry = 0;
  void add(double a, double b) {
    const double product = a * b;
    const double product_rounding = std::fma(a, b, -product);
    const double total = sum + product;
    const double back = total - sum;
    carry += product_rounding + ((sum - (total - back)) + (product - back));
    sum = total;
  }
};

// N v = A'(A v) for the rows of a LeastNorm, carried to about eps^2.
void carried_normal_product(const LeastNormRounding::LeastNorm& least_norm,
                            const std::vector<double>& v, std::vector<double>& product) {
  const double* value;
  const int* column;
  const int base = least_norm.design_row_base;
  std::vector<CarriedSum> normal(v.size());
  for (std::size_t i = 0; i < least_norm.rows; ++i) {
    const std::size_t count = least_norm.design_row(i, value, column);
    CarriedSum t;
    for (std::size_t e = 0; e < count; ++e)
      t.add(value[e], v[static_cast<std::size_t>(column[e] - base)]);
    const double high = t.sum + t.carry, low = t.carry - (high - t.sum);
    for (std::size_t e = 0; e < count; ++e) {
      CarriedSum& u = normal[static_cast<std::size_t>(column[e] - base)];
      u.add(value[e], high);
      u.add(value[e], low);
    }
  }
  product.resize(v.size());
  for (std::size_t l = 0; l < v.size(); ++l) product[l] = normal[l].sum + normal[l].carry;
}

}  // namespace

bool LeastNormRounding::normal_equations_hold(const LeastNorm& least_norm,
                                              const std::vector<double>& q) {
  using Reach = LeastNorm::NormalEquations;
  if (!least_norm.design_row || !least_norm.cofactor_row) return true;
  if (least_norm.defect > 0 && least_norm.normal_equations == Reach::without_defect) return true;
  constexpr double share = 0.02;  // of a variance: 1 % of a standard deviation
  // A standard deviation of a thousandth of a unit has no digits to lose.
  constexpr double negligible = 1e-6 * unit * unit;
  const std::size_t defect = least_norm.defect;
  const bool null_vectors_move = defect > 0 && least_norm.normal_equations == Reach::null_vectors;
  const auto in_subset = [&](std::size_t l) {
    return least_norm.subset.empty() || least_norm.subset[l];
  };
  const std::size_t n = q.size();
  std::vector<double> root(n);
  double subset_trace = 0;
  for (std::size_t l = 0; l < n; ++l) {
    root[l] = std::sqrt(std::max(q[l], 0.0));
    if (in_subset(l)) subset_trace += std::max(q[l], 0.0);
  }
  // || |A| s ||^2 and (|A| s)' |A| |g_j|, s_l = sqrt(Q_ll), in one pass.
  double spread = 0;
  std::vector<double> null_spread(null_vectors_move ? defect : 0, 0.0);
  const double* value;
  const int* column;
  const int base = least_norm.design_row_base;
  for (std::size_t i = 0; i < least_norm.rows; ++i) {
    const std::size_t count = least_norm.design_row(i, value, column);
    double sum = 0;
    for (std::size_t e = 0; e < count; ++e)
      sum += std::abs(value[e]) * root[static_cast<std::size_t>(column[e] - base)];
    spread += sum * sum;
    for (std::size_t j = 0; j < null_spread.size(); ++j) {
      double through = 0;
      for (std::size_t e = 0; e < count; ++e)
        through +=
            std::abs(value[e] * least_norm.null(static_cast<std::size_t>(column[e] - base), j));
      null_spread[j] += sum * through;
    }
  }
  // Forming N adds up a row's products, factoring it up to n more: each
  // rounds by eps. Through the null vectors, g_j moves by Q N g_j and Q_kk
  // by 2 sum_j G_kj (Q N g_j)' S Q e_k, at most 2 eps s_k tr(S Q) sum_j
  // |G_kj| (|A| s)' |A| |g_j|.
  const double rounding = eps * static_cast<double>(n + 2);
  std::vector<double> row, normal, residual(n);
  std::vector<std::vector<double>> moved;  // Q N g_j, worked out once asked
  for (std::size_t k = 0; k < n; ++k) {
    const double allowed = share * std::abs(q[k]) + negligible;
    double through_null = 0;
    for (std::size_t j = 0; j < null_spread.size(); ++j)
      through_null += std::abs(least_norm.null(k, j)) * null_spread[j];
    if (rounding * (spread * std::abs(q[k]) + 2 * root[k] * subset_trace * through_null) <= allowed)
      continue;
    least_norm.cofactor_row(k, row);
    carried_normal_product(least_norm, row, normal);
    double change = 0;  // (Q R)_kk, R e_k = P' e_k - N Q e_k
    for (std::size_t l = 0; l < n; ++l) {
      double projected = l == k ? 1.0 : 0.0;
      if (in_subset(l))
        for (std::size_t j = 0; j < defect; ++j)
          projected -= least_norm.null(l, j) * least_norm.null(k, j);
      residual[l] = projected - normal[l];
    }
    for (std::size_t l = 0; l < n; ++l) change += row[l] * residual[l];
    if (null_vectors_move && moved.empty()) {
      std::vector<std::vector<double>> normal_null(defect);
      std::vector<double> g(n), other;
      for (std::size_t j = 0; j < defect; ++j) {
        for (std::size_t l = 0; l < n; ++l) g[l] = least_norm.null(l, j);
        carried_normal_product(least_norm, g, normal_null[j]);
      }
      moved.assign(defect, std::vector<double>(n, 0.0));
      for (std::size_t l = 0; l < n; ++l) {
        least_norm.cofactor_row(l, other);
        for (std::size_t j = 0; j < defect; ++j)
          for (std::size_t m = 0; m < n; ++m) moved[j][l] += other[m] * normal_null[j][m];
      }
    }
    for (std::size_t j = 0; j < moved.size(); ++j) {
      double along = 0;  // (Q N g_j)' S Q e_k
      for (std::size_t l = 0; l < n; ++l)
        if (in_subset(l)) along += moved[j][l] * row[l];
      change += 2 * least_norm.null(k, j) * along;
    }
    if (!(std::abs(change) <= allowed)) return false;
  }
  return true;
}

}  // namespace ZEF_kelo
