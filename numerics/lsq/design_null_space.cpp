#include "numerics/lsq/design_null_space.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "numerics/core/bisected_epsilon.h"
#include "numerics/core/design_rank_test.h"
#include "numerics/kernels/vectors.h"

namespace ZEF_kelo {

DesignOperators dense_design_operators(const double* A, std::size_t rows, std::size_t cols) {
  const int n = static_cast<int>(cols);
  DesignOperators design;
  design.rows = rows;
  design.product = [A, rows, cols, n](const double* v, double* r) {
    for (std::size_t i = 0; i < rows; ++i) r[i] = kernels::dot(A + i * cols, v, n);
  };
  design.transposed_product = [A, rows, cols, n](const double* r, double* g) {
    std::fill(g, g + cols, 0.0);
    for (std::size_t i = 0; i < rows; ++i) kernels::axpy(g, A + i * cols, r[i], n);
  };
  return design;
}

namespace {

using Column = std::vector<double>;

double dot(const Column& u, const Column& v) {
  double sum = 0;
  for (std::size_t k = 0; k < u.size(); ++k) sum += u[k] * v[k];
  return sum;
}

// u loses its part along the orthonormal columns q, twice over: the second
// pass takes what rounding left of the first.
void orthogonalize(Column& u, const std::vector<Column>& q) {
  for (int pass = 0; pass < 2; ++pass)
    for (const Column& e : q) {
      const double t = dot(u, e);
      for (std::size_t k = 0; k < u.size(); ++k) u[k] -= t * e[k];
    }
}

// One-sided Jacobi rotations of the columns of B until every pair is
// orthogonal to rounding; V gathers the same rotations. The column norms of
// B are then the singular values, V's columns the right singular vectors.
void jacobi(std::vector<Column>& B, std::vector<Column>& V) {
  const double eps = std::numeric_limits<double>::epsilon();
  constexpr int max_sweeps = 60;
  for (int sweep = 0; sweep < max_sweeps; ++sweep) {
    bool rotated = false;
    for (std::size_t p = 0; p + 1 < B.size(); ++p)
      for (std::size_t q = p + 1; q < B.size(); ++q) {
        const double a = dot(B[p], B[p]), b = dot(B[q], B[q]), c = dot(B[p], B[q]);
        if (!(std::abs(c) > eps * std::sqrt(a * b))) continue;
        rotated = true;
        const double zeta = (b - a) / (2 * c);
        const double t = std::copysign(1.0, zeta) / (std::abs(zeta) + std::sqrt(1 + zeta * zeta));
        const double cs = 1 / std::sqrt(1 + t * t), sn = cs * t;
        const auto rotate = [cs, sn](Column& x, Column& y) {
          for (std::size_t k = 0; k < x.size(); ++k) {
            const double xk = x[k], yk = y[k];
            x[k] = cs * xk - sn * yk;
            y[k] = sn * xk + cs * yk;
          }
        };
        rotate(B[p], B[q]);
        rotate(V[p], V[q]);
      }
    if (!rotated) break;
  }
}

struct Ritz {
  std::vector<double> sigma;  // ascending
  std::vector<Column> vectors;
};

class NullSpaceSearch {
 public:
  NullSpaceSearch(const std::vector<double>& scale, const DesignOperators& design)
      : s_(scale), design_(design) {
    // A column of zeros is on the scale of 1: every motion of it is null.
    for (double& e : s_)
      if (!(e > 0)) e = 1;
  }

  // The Ritz values and vectors (unknowns' units) of A on the span of z.
  Ritz ritz(const std::vector<Column>& z) const {
    const std::size_t n = s_.size();
    // The candidates on the columns' scales, orthonormal; one that the
    // others hold to rounding adds nothing.
    const double eps = std::numeric_limits<double>::epsilon();
    std::vector<Column> U;
    for (const Column& c : z) {
      Column u(n);
      for (std::size_t k = 0; k < n; ++k) u[k] = s_[k] * c[k];
      const double length = std::sqrt(dot(u, u));
      orthogonalize(u, U);
      const double rest = std::sqrt(dot(u, u));
      if (!(rest > 64 * eps * length) || !std::isfinite(rest)) continue;
      for (double& e : u) e /= rest;
      U.push_back(std::move(u));
    }
    const std::size_t c = U.size();
    std::vector<Column> B(c, Column(design_.rows)), V(c, Column(c, 0.0));
    Column v(n);
    for (std::size_t j = 0; j < c; ++j) {
      for (std::size_t k = 0; k < n; ++k) v[k] = U[j][k] / s_[k];
      design_.product(v.data(), B[j].data());
      V[j][j] = 1;
    }
    jacobi(B, V);
    std::vector<double> sigma(c);
    for (std::size_t j = 0; j < c; ++j) sigma[j] = std::sqrt(dot(B[j], B[j]));
    std::vector<std::size_t> by_value(c);
    std::iota(by_value.begin(), by_value.end(), std::size_t(0));
    std::stable_sort(by_value.begin(), by_value.end(),
                     [&](std::size_t a, std::size_t b) { return sigma[a] < sigma[b]; });
    Ritz out;
    for (const std::size_t j : by_value) {
      Column x(n, 0.0);
      for (std::size_t i = 0; i < c; ++i)
        for (std::size_t k = 0; k < n; ++k) x[k] += U[i][k] * V[j][i];
      for (std::size_t k = 0; k < n; ++k) x[k] /= s_[k];
      out.sigma.push_back(sigma[j]);
      out.vectors.push_back(std::move(x));
    }
    return out;
  }

  // z less its step of the seminormal equations.
  Column stepped(const Column& z) const {
    Column r(design_.rows), delta(z.size());
    design_.product(z.data(), r.data());
    design_.transposed_product(r.data(), delta.data());
    design_.solve(delta.data());
    Column x(z);
    for (std::size_t k = 0; k < x.size(); ++k) x[k] -= delta[k];
    return x;
  }

  // z less the combination of the other unknowns that the factor keeps
  // (its own unknown `held` and the dropped ones stay) that A moves z by
  // least: conjugate gradients on A with the factor as the preconditioner.
  Column least_motion(const Column& z, std::size_t held) const {
    const std::size_t n = z.size();
    Column target(design_.rows), delta(n, 0.0), own(n, 0.0);
    design_.product(z.data(), target.data());
    // The factor's inverse less its part through the held unknown (the
    // inverse of the factor with that row and column taken out): where the
    // factor kept a weak pivot there, nearly all of its inverse lies along
    // that unknown's direction.
    own[held] = 1;
    design_.solve(own.data());
    if (!(own[held] > 0)) {  // a dropped pivot: the factor holds it already
      own.assign(n, 0.0);
      own[held] = 1;
    }
    solved_by_conjugate_gradients(
        delta.data(), n, design_.rows,
        [&](const double* x, double* r) {
          design_.product(x, r);
          for (std::size_t i = 0; i < design_.rows; ++i) r[i] -= target[i];
        },
        design_.product, design_.transposed_product,
        [&](double* g) {
          design_.solve(g);
          const double c = g[held] / own[held];
          for (std::size_t k = 0; k < n; ++k) g[k] -= c * own[k];
          g[held] = 0;
        });
    Column x(z);
    for (std::size_t k = 0; k < n; ++k) x[k] -= delta[k];
    return x;
  }

  // The same with the unknown held that z moves most on its column's scale.
  Column least_motion(const Column& z) const {
    std::size_t held = 0;
    for (std::size_t k = 1; k < z.size(); ++k)
      if (std::abs(s_[k] * z[k]) > std::abs(s_[held] * z[held])) held = k;
    return least_motion(z, held);
  }

  // The largest singular value of A S^-1, by the power method (a few
  // steps: the tolerance needs its order, not its digits).
  double largest_singular_value() const {
    const std::size_t n = s_.size();
    Column u(n, 1.0), x(n), r(design_.rows);
    double sigma = 0;
    for (int k = 0; k < 12; ++k) {
      const double length = std::sqrt(dot(u, u));
      if (!(length > 0)) break;
      for (std::size_t j = 0; j < n; ++j) x[j] = u[j] / length / s_[j];
      design_.product(x.data(), r.data());
      sigma = std::sqrt(dot(r, r));
      design_.transposed_product(r.data(), u.data());
      for (std::size_t j = 0; j < n; ++j) u[j] /= s_[j];
    }
    return sigma;
  }

 private:
  std::vector<double> s_;
  const DesignOperators& design_;
};

// The span's Ritz values and vectors after the seminormal steps of the
// combinations it follows (those below `followed`, and the first
// `confirmed` however far), until their values stop falling.
Ritz settled(const NullSpaceSearch& search, Ritz ritz, std::size_t confirmed) {
  // Combinations moved by more than eps^(1/4) are determined beyond doubt:
  // the search follows the others.
  const double eps = std::numeric_limits<double>::epsilon();
  const double followed = std::sqrt(std::sqrt(eps));
  constexpr int max_rounds = 16;
  for (int round = 0; round < max_rounds; ++round) {
    // A dropped pivot's null vector may come out of the factor so far off
    // (entries of millions beside a motion of metres) that the first span
    // holds its direction to a few digits only: each step gains them back.
    const auto is_followed = [&](std::size_t j) {
      return j < confirmed || ritz.sigma[j] <= followed;
    };
    std::vector<Column> span;
    for (std::size_t j = 0; j < ritz.sigma.size() && is_followed(j); ++j) {
      span.push_back(ritz.vectors[j]);
      span.push_back(search.stepped(ritz.vectors[j]));
    }
    if (span.empty()) break;
    Ritz next = search.ritz(span);
    bool falling = false;
    for (std::size_t j = 0; j < next.sigma.size() && j < ritz.sigma.size(); ++j)
      if (is_followed(j) && next.sigma[j] <= ritz.sigma[j] / 2) falling = true;
    ritz = std::move(next);
    if (!falling) break;
  }
  return ritz;
}

// The null vectors of the settled span (none where a Ritz value stays
// between the tolerance and the share at which a factor's proposal
// stands: neither null nor surely determined), and how many values ended
// at or below that share.
struct Decision {
  std::optional<std::vector<Column>> null;
  std::size_t near_null = 0;
};

Decision decided(Ritz ritz, double tolerance) {
  Decision decision;
  decision.near_null = static_cast<std::size_t>(
      std::count_if(ritz.sigma.begin(), ritz.sigma.end(),
                    [](double sigma) { return sigma <= design_rank_share(); }));
  std::vector<Column> null;
  for (std::size_t j = 0; j < ritz.sigma.size(); ++j) {
    if (!(ritz.sigma[j] <= tolerance)) {
      if (!(ritz.sigma[j] > design_rank_share())) return decision;
      break;
    }
    null.push_back(std::move(ritz.vectors[j]));
  }
  decision.null = std::move(null);
  return decision;
}

// The decision of a span widened by each candidate that A moves least with
// its own unknown held (conjugate gradients through A, which the rounding
// of the normal equations only slows; twice, as a restart gains what the
// first run's recurrences lost) beside the settled span `ritz`.
Decision widened(const NullSpaceSearch& search, const std::vector<Column>& candidates,
                 const std::vector<std::size_t>& own_rows, const Ritz& ritz, std::size_t confirmed,
                 double tolerance) {
  std::vector<Column> span(ritz.vectors);
  for (std::size_t m = 0; m < candidates.size() && m < own_rows.size(); ++m)
    span.push_back(
        search.least_motion(search.least_motion(candidates[m], own_rows[m]), own_rows[m]));
  const Ritz wider = settled(search, search.ritz(span), confirmed);
  Decision decision = decided(wider, tolerance);
  if (decision.null) return decision;
  // Candidates that A moves at rounding level each may still be so nearly
  // parallel on the columns' scales that their span holds a further motion
  // only to a few digits: led to its least motion on its own, it is held
  // to rounding too.
  std::vector<Column> again;
  for (std::size_t j = 0; j < wider.sigma.size() && wider.sigma[j] <= design_rank_share(); ++j) {
    again.push_back(wider.vectors[j]);
    if (wider.sigma[j] > tolerance) again.push_back(search.least_motion(wider.vectors[j]));
  }
  return decided(search.ritz(again), tolerance);
}

}  // namespace

std::optional<std::vector<std::vector<double>>> design_null_space(
    const std::vector<std::vector<double>>& candidates, const std::vector<double>& scale,
    const DesignOperators& design, std::size_t confirmed, std::size_t* near_null,
    const std::vector<std::size_t>& own_rows, double null_share) {
  const NullSpaceSearch search(scale, design);
  const double tolerance =
      std::max(1000 * bisected_epsilon<double>(), null_share) * search.largest_singular_value();
  Ritz ritz = settled(search, search.ritz(candidates), confirmed);
  Decision decision = decided(ritz, tolerance);
  // Columns of far larger scale than the rest (a short line) round the
  // normal equations so much that no step of the factor leads a proposal
  // to its null vector, and the span may hold none of a datum's motion of
  // the other points.
  if (!own_rows.empty() && (!decision.null || decision.null->size() < confirmed)) {
    Decision wider = widened(search, candidates, own_rows, ritz, confirmed, tolerance);
    if (wider.null && (!decision.null || wider.null->size() > decision.null->size()))
      decision = std::move(wider);
  }
  if (near_null) *near_null = decision.near_null;
  return decision.null;
}

std::vector<std::size_t> likeliest_candidates(const std::vector<bool>& confirmed,
                                              const std::vector<double>& ratios) {
  std::vector<std::size_t> kept, doubtful;
  for (std::size_t j = 0; j < confirmed.size(); ++j) (confirmed[j] ? kept : doubtful).push_back(j);
  const std::size_t count = std::min(max_doubtful_candidates, doubtful.size());
  // A ratio that is not a number goes last.
  const auto less = [&](std::size_t a, std::size_t b) {
    return ratios[a] < ratios[b] || (!std::isnan(ratios[a]) && std::isnan(ratios[b]));
  };
  std::partial_sort(doubtful.begin(), doubtful.begin() + static_cast<std::ptrdiff_t>(count),
                    doubtful.end(), less);
  kept.insert(kept.end(), doubtful.begin(), doubtful.begin() + static_cast<std::ptrdiff_t>(count));
  std::sort(kept.begin(), kept.end());
  return kept;
}

std::vector<std::size_t> complete_pivoting(std::vector<std::vector<double>>& null,
                                           const std::vector<bool>& allowed,
                                           std::vector<std::size_t>* pivot_rows) {
  const std::size_t n = allowed.size();
  std::vector<std::size_t> rows;
  std::vector<bool> taken(null.size(), false), row_taken(n, false);
  if (pivot_rows) pivot_rows->assign(null.size(), 0);
  for (std::size_t t = 0; t < null.size(); ++t) {
    std::size_t column = 0, row = 0;
    double pivot = -1;
    // A row already taken is left out: its entries in the other vectors
    // are what rounding left of zero, and the datum names each unknown once.
    for (std::size_t m = 0; m < null.size(); ++m)
      if (!taken[m])
        for (std::size_t k = 0; k < n; ++k)
          if (allowed[k] && !row_taken[k] && std::abs(null[m][k]) > pivot) {
            pivot = std::abs(null[m][k]);
            column = m;
            row = k;
          }
    if (!(pivot > 0) || !std::isfinite(pivot)) break;
    taken[column] = true;
    row_taken[row] = true;
    if (pivot_rows) (*pivot_rows)[column] = row;
    rows.push_back(row);
    for (std::size_t m = 0; m < null.size(); ++m) {
      if (taken[m]) continue;
      const double f = null[m][row] / null[column][row];
      for (std::size_t k = 0; k < n; ++k) null[m][k] -= f * null[column][k];
    }
  }
  return rows;
}

std::vector<std::size_t> pivoted_datum(std::vector<std::vector<double>>& null,
                                       const std::vector<double>& scale) {
  const std::size_t n = scale.size();
  std::vector<double> unit(n, 1.0);
  for (std::size_t k = 0; k < n; ++k)
    if (scale[k] > 0) unit[k] = scale[k];
  for (Column& v : null)
    for (std::size_t k = 0; k < n; ++k) v[k] *= unit[k];
  std::vector<std::size_t> pivot_row;
  const std::vector<std::size_t> rows =
      complete_pivoting(null, std::vector<bool>(n, true), &pivot_row);
  if (rows.size() == null.size())
    for (std::size_t m = 0; m < null.size(); ++m) {
      Column& v = null[m];
      const double at_datum = v[pivot_row[m]];
      for (std::size_t k = 0; k < n; ++k) v[k] = v[k] / at_datum * unit[pivot_row[m]] / unit[k];
    }
  return rows;
}

bool columns_far_apart(const std::vector<double>& column_norms) {
  constexpr double spread_limit = 1e4;
  double shortest = INFINITY, longest = 0;
  for (const double norm : column_norms)
    if (norm > 0) {
      shortest = std::min(shortest, norm);
      longest = std::max(longest, norm);
    }
  return longest > spread_limit * shortest;
}

std::optional<std::vector<std::vector<double>>> reduced_to_datum(
    const std::vector<std::vector<double>>& null, const std::vector<std::size_t>& rows) {
  const std::size_t d = null.size();
  if (rows.size() != d) return std::nullopt;
  if (d == 0) return std::vector<std::vector<double>>();
  const std::size_t n = null[0].size();
  // Row k of H solves h B = g_k, i.e. B' h' = g_k': B' factored once by
  // Gaussian elimination with partial pivoting.
  std::vector<std::vector<double>> T(d, std::vector<double>(d));
  for (std::size_t i = 0; i < d; ++i)
    for (std::size_t m = 0; m < d; ++m) T[m][i] = null[m][rows[i]];
  std::vector<std::size_t> perm(d);
  for (std::size_t i = 0; i < d; ++i) perm[i] = i;
  for (std::size_t c = 0; c < d; ++c) {
    std::size_t p = c;
    for (std::size_t r = c + 1; r < d; ++r)
      if (std::abs(T[r][c]) > std::abs(T[p][c])) p = r;
    if (!(std::abs(T[p][c]) > 0)) return std::nullopt;
    std::swap(T[p], T[c]);
    std::swap(perm[p], perm[c]);
    for (std::size_t r = c + 1; r < d; ++r) {
      T[r][c] /= T[c][c];
      for (std::size_t j = c + 1; j < d; ++j) T[r][j] -= T[r][c] * T[c][j];
    }
  }
  std::vector<std::vector<double>> H(d, std::vector<double>(n));
  std::vector<double> h(d);
  for (std::size_t k = 0; k < n; ++k) {
    for (std::size_t i = 0; i < d; ++i) h[i] = null[perm[i]][k];
    for (std::size_t i = 0; i < d; ++i)
      for (std::size_t j = 0; j < i; ++j) h[i] -= T[i][j] * h[j];
    for (std::size_t i = d; i-- > 0;) {
      for (std::size_t j = i + 1; j < d; ++j) h[i] -= T[i][j] * h[j];
      h[i] /= T[i][i];
    }
    for (std::size_t m = 0; m < d; ++m) H[m][k] = h[m];
  }
  return H;
}

double weighted_dot(const std::vector<double>& u, const std::vector<double>& v,
                    const std::vector<double>& weights) {
  double sum = 0;
  for (std::size_t k = 0; k < weights.size(); ++k)
    if (weights[k] != 0) sum += weights[k] * u[k] * v[k];
  return sum;
}

bool orthonormal_over(std::vector<std::vector<double>>& columns,
                      const std::vector<double>& weights) {
  for (int pass = 0; pass < 2; ++pass)
    for (std::size_t j = 0; j < columns.size(); ++j) {
      for (std::size_t i = 0; i < j; ++i) {
        const double t = weighted_dot(columns[i], columns[j], weights);
        for (std::size_t k = 0; k < weights.size(); ++k) columns[j][k] -= t * columns[i][k];
      }
      const double norm = std::sqrt(weighted_dot(columns[j], columns[j], weights));
      if (!(norm > 0)) return false;
      for (double& e : columns[j]) e /= norm;
    }
  return true;
}

void project_out_over(const std::vector<std::vector<double>>& columns,
                      const std::vector<double>& weights, std::vector<double>& v) {
  for (int pass = 0; pass < 2; ++pass)
    for (const std::vector<double>& g : columns) {
      const double t = weighted_dot(g, v, weights);
      for (std::size_t k = 0; k < weights.size(); ++k) v[k] -= t * g[k];
    }
}

CorrectedLeastNorm corrected_least_norm(std::vector<std::vector<double>> null,
                                        const double* particular, const double* least_norm,
                                        const double* b, const std::vector<double>& weights,
                                        const DesignOperators& design) {
  const std::size_t n = weights.size(), d = null.size();
  CorrectedLeastNorm corrected;
  if (d == 0) return corrected;
  std::vector<double> moved(design.rows), step(n);
  for (std::vector<double>& g : null) {
    design.product(g.data(), moved.data());
    design.transposed_product(moved.data(), step.data());
    design.solve(step.data());
    for (std::size_t k = 0; k < n; ++k) g[k] -= step[k];
  }
  if (!orthonormal_over(null, weights)) return corrected;
  const auto least_norm_of = [&](std::vector<double> x) {
    project_out_over(null, weights, x);
    return x;
  };
  const auto change = [&](const std::vector<double>& x) {
    double largest = 0;
    for (std::size_t k = 0; k < n; ++k) largest = std::max(largest, std::abs(x[k] - least_norm[k]));
    return largest;
  };
  const double from_particular = change(least_norm_of({particular, particular + n}));
  std::vector<double> x(least_norm, least_norm + n);
  design.product(x.data(), moved.data());
  for (std::size_t i = 0; i < design.rows; ++i) moved[i] = b[i] - moved[i];
  design.transposed_product(moved.data(), step.data());
  design.solve(step.data());
  for (std::size_t k = 0; k < n; ++k) x[k] += step[k];
  corrected.least_norm = least_norm_of(std::move(x));
  const double from_residual = change(corrected.least_norm);
  corrected.change = std::max(from_particular, from_residual);
  corrected.null = std::move(null);
  return corrected;
}

CheckedLeastNorm checked_least_norm(std::vector<std::vector<double>> null, const double* particular,
                                    const double* least_norm, const double* b,
                                    const std::vector<double>& weights,
                                    const DesignOperators& design) {
  CheckedLeastNorm checked;
  CorrectedLeastNorm first =
      corrected_least_norm(std::move(null), particular, least_norm, b, weights, design);
  checked.change = first.change;
  if (!(first.change > 1)) return checked;
  // The corrected least norm is its own particular solution: a second
  // correction shows what the first left of the errors of both. Neither
  // sees the rounding of its own sums, up to n ε of the largest unknown
  // each (a point placed 9e10 m out holds its least norm only to a
  // millimetre or so, whichever solver forms it).
  constexpr double mended_limit = 0.1;
  checked.verdict = CheckedLeastNorm::lost;
  const std::size_t n = weights.size();
  if (first.least_norm.size() != n) return checked;
  double largest = 0;
  for (const double e : first.least_norm) largest = std::max(largest, std::abs(e));
  const double rounding = static_cast<double>(n) * std::numeric_limits<double>::epsilon() * largest;
  const double* mended = first.least_norm.data();
  if (!(corrected_least_norm(first.null, mended, mended, b, weights, design).change + rounding <
        mended_limit))
    return checked;
  checked.verdict = CheckedLeastNorm::mended;
  checked.least_norm = std::move(first.least_norm);
  checked.null = std::move(first.null);
  return checked;
}

}  // namespace ZEF_kelo
