#include "numerics/lsq/dropped_motion.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "numerics/core/design_rank_test.h"

namespace ZEF_kelo {

namespace {

// The null vectors v = e(j) - N^+ N e(j) of the dropped unknowns j, with
// N e(j) = A' a(j): one vector of n values each.
std::vector<std::vector<double>> null_vectors(const DesignOperators& design,
                                              const std::vector<double>& scale,
                                              const std::vector<std::size_t>& columns) {
  const std::size_t n = scale.size();
  std::vector<std::vector<double>> v(columns.size(), std::vector<double>(n, 0.0));
  // Skipping the zeros of e(j) is exact only where no entry of A is
  // infinite or undefined, which finite column norms show.
  const bool finite =
      std::all_of(scale.begin(), scale.end(), [](double norm) { return std::isfinite(norm); });
  if (design.normal_columns && finite) {
    design.normal_columns(columns, v);
  } else {
    std::vector<double> r(design.rows);
    for (std::size_t m = 0; m < columns.size(); ++m) {
      v[m][columns[m]] = 1;
      design.product(v[m].data(), r.data());
      design.transposed_product(r.data(), v[m].data());
    }
  }
  if (design.solve_each) {
    std::vector<double*> each;
    for (std::vector<double>& x : v) each.push_back(x.data());
    design.solve_each(each);
  } else {
    for (std::vector<double>& x : v) design.solve(x.data());
  }
  for (std::size_t m = 0; m < columns.size(); ++m) {
    for (double& e : v[m]) e = -e;
    v[m][columns[m]] = 1;
  }
  return v;
}

// The ratio ||A v|| / ||S v|| of the null vector v of the dropped unknown,
// led by the design matrix to the least motion it leaves. A first ratio at
// or below `settled` is taken as it is: the steps only lower ||A v||, and
// ||S v|| moves little while v keeps its 1 at its own unknown.
double dropped_ratio(const DesignOperators& design, const std::vector<double>& scale,
                     std::vector<double>& v, double settled) {
  const std::size_t n = scale.size();
  std::vector<double> r(design.rows);
  const auto ratio = [&](double squares) {
    double columns = 0;
    for (std::size_t k = 0; k < n; ++k) columns += scale[k] * scale[k] * v[k] * v[k];
    return std::sqrt(squares / columns);
  };
  design.product(v.data(), r.data());
  double squares = 0;
  for (const double e : r) squares += e * e;
  if (ratio(squares) <= settled) return ratio(squares);
  // Where weak pivots left the factor short of half its digits, its own
  // corrections may stop far from the least motion; conjugate gradients
  // through A, with the factor as the preconditioner, reach it. The solve
  // holds every dropped unknown at 0, so v keeps its 1 and its 0 at
  // the others dropped.
  squares = solved_by_conjugate_gradients(
      v.data(), n, design.rows, [&](const double* u, double* out) { design.product(u, out); },
      [&](const double* u, double* out) { design.product(u, out); },
      [&](const double* residual, double* gradient) {
        design.transposed_product(residual, gradient);
      },
      [&](double* gradient) { design.solve(gradient); });
  return ratio(squares);
}

double dot(const std::vector<double>& u, const std::vector<double>& v) {
  double sum = 0;
  for (std::size_t i = 0; i < u.size(); ++i) sum += u[i] * v[i];
  return sum;
}

// The vectors v made orthonormal in the columns' scale (S v), by
// Gram-Schmidt twice: the same span however graded.
void orthonormal_in_scale(const std::vector<double>& scale, std::vector<std::vector<double>>& v) {
  const auto scaled_dot = [&](const std::vector<double>& a, const std::vector<double>& b) {
    double sum = 0;
    for (std::size_t k = 0; k < scale.size(); ++k) sum += scale[k] * scale[k] * a[k] * b[k];
    return sum;
  };
  for (std::size_t c = 0; c < v.size(); ++c) {
    for (int pass = 0; pass < 2; ++pass)
      for (std::size_t p = 0; p < c; ++p) {
        const double t = scaled_dot(v[p], v[c]);
        for (std::size_t k = 0; k < scale.size(); ++k) v[c][k] -= t * v[p][k];
      }
    const double norm = std::sqrt(scaled_dot(v[c], v[c]));
    if (norm > 0)
      for (double& e : v[c]) e /= norm;
  }
}

// The largest ratio ||A v|| / ||S v|| over the span of the null vectors:
// S V made orthonormal by Gram-Schmidt (twice, however graded), A V taken
// along by the same steps to B, and the largest singular value of B by
// power iteration on B'B (d x d, from below, settled far past the share's
// digits). Alone a vector's ratio may be small where S V is near parallel
// and a combination cancels S V but not A V.
double span_ratio(const DesignOperators& design, const std::vector<double>& scale,
                  const std::vector<std::vector<double>>& v) {
  const std::size_t d = v.size(), n = scale.size();
  std::vector<std::vector<double>> q(d, std::vector<double>(n)),
      b(d, std::vector<double>(design.rows));
  for (std::size_t c = 0; c < d; ++c) {
    for (std::size_t k = 0; k < n; ++k) q[c][k] = scale[k] * v[c][k];
    design.product(v[c].data(), b[c].data());
    for (int pass = 0; pass < 2; ++pass)
      for (std::size_t p = 0; p < c; ++p) {
        const double t = dot(q[p], q[c]);
        for (std::size_t k = 0; k < n; ++k) q[c][k] -= t * q[p][k];
        for (std::size_t i = 0; i < design.rows; ++i) b[c][i] -= t * b[p][i];
      }
    const double norm = std::sqrt(dot(q[c], q[c]));
    if (!(norm > 0)) return 0;
    for (double& e : q[c]) e /= norm;
    for (double& e : b[c]) e /= norm;
  }
  std::vector<double> gram(d * d);
  for (std::size_t p = 0; p < d; ++p)
    for (std::size_t c = 0; c <= p; ++c) gram[p * d + c] = gram[c * d + p] = dot(b[p], b[c]);
  std::vector<double> y(d, 1.0), t(d);
  double largest = 0;
  for (int step = 0; step < 200; ++step) {
    const double norm = std::sqrt(dot(y, y));
    if (!(norm > 0)) break;
    for (double& e : y) e /= norm;
    for (std::size_t p = 0; p < d; ++p) {
      t[p] = 0;
      for (std::size_t c = 0; c < d; ++c) t[p] += gram[p * d + c] * y[c];
    }
    largest = std::max(largest, dot(y, t));
    y.swap(t);
  }
  return std::sqrt(largest);
}

// The largest singular value of the columns at unit length A S^-1, from
// below: power iteration from a start that has no special direction (a
// vector of ones may be a translation, null), at least 1 with any column.
double largest_scaled_singular_value(const DesignOperators& design,
                                     const std::vector<double>& scale) {
  const std::size_t n = scale.size();
  std::vector<double> x(n), u(n), r(design.rows);
  std::uint64_t state = 0x9E3779B97F4A7C15ULL;
  for (std::size_t k = 0; k < n; ++k) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    x[k] = scale[k] > 0 ? double(state >> 11) / double(1ULL << 53) - 0.5 : 0.0;
  }
  double largest = 1;
  for (int step = 0; step < 30; ++step) {
    const double norm = std::sqrt(dot(x, x));
    if (!(norm > 0)) break;
    for (std::size_t k = 0; k < n; ++k) u[k] = scale[k] > 0 ? x[k] / norm / scale[k] : 0.0;
    design.product(u.data(), r.data());
    double squares = 0;
    for (const double e : r) squares += e * e;
    largest = std::max(largest, std::sqrt(squares));
    design.transposed_product(r.data(), x.data());
    for (std::size_t k = 0; k < n; ++k) x[k] = scale[k] > 0 ? x[k] / scale[k] : 0.0;
  }
  return largest;
}

}  // namespace

double moved_motion_share() { return design_rank_share() / 16; }

double dropped_null_share() { return 1e-10; }

// The factor's own null vectors err only by kept components, which A
// moves into the kept columns' range, apart from what it leaves of the
// dropped columns: the error adds to ||A v|| and the span's first ratio is
// at least about the least motions'. Only where it is above the share are
// the vectors led to the least motion by conjugate gradients (costly) and
// the span measured again.
bool span_holds_a_kept_value(const DesignOperators& design, const std::vector<double>& scale,
                             std::vector<std::vector<double>>& span) {
  if (span.empty()) return false;
  const double share = dropped_null_share();
  // The largest singular value is at least 1 with unit columns.
  const double first = span_ratio(design, scale, span);
  if (first <= share) return false;
  const double largest = largest_scaled_singular_value(design, scale);
  if (first <= share * largest) return false;
  // Near parallel in the columns' scale, the vectors' combinations cancel
  // what each carries of the kept unknowns, and with it their digits: the
  // span is made orthonormal in that scale first, and each of its vectors
  // led to the least motion, its dropped unknowns held.
  orthonormal_in_scale(scale, span);
  for (std::vector<double>& v : span) dropped_ratio(design, scale, v, -1);
  return span_ratio(design, scale, span) > share * largest;
}

bool drops_a_moved_motion(const DesignOperators& design, const std::vector<double>& scale,
                          const std::vector<bool>& kept) {
  const double share = moved_motion_share();
  std::vector<std::size_t> dropped;
  for (std::size_t j = 0; j < kept.size(); ++j)
    if (!kept[j] && scale[j] > 0) dropped.push_back(j);
  // The null vectors of a few dropped unknowns at a time share the passes
  // over A and the factor; a network may drop many. The span is judged a
  // block of them at a time, which bounds the memory it takes.
  constexpr std::size_t batch = 8, span_block = 64;
  std::vector<std::vector<double>> span;
  for (std::size_t from = 0; from < dropped.size(); from += batch) {
    const std::vector<std::size_t> columns(
        dropped.begin() + static_cast<std::ptrdiff_t>(from),
        dropped.begin() + static_cast<std::ptrdiff_t>(std::min(from + batch, dropped.size())));
    for (std::vector<double>& v : null_vectors(design, scale, columns)) {
      if (dropped_ratio(design, scale, v, share) > share) return true;
      span.push_back(std::move(v));
    }
    if (span.size() >= span_block || from + batch >= dropped.size()) {
      if (span_holds_a_kept_value(design, scale, span)) return true;
      span.clear();
    }
  }
  return false;
}

}  // namespace ZEF_kelo
