#include "numerics/lsq/minimum_norm_datum.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "numerics/core/bisected_epsilon.h"
#include "numerics/core/design_rank_test.h"
#include "numerics/lsq/design_null_space.h"
#include "numerics/lsq/dropped_motion.h"

namespace ZEF_kelo {

namespace {

inline std::size_t at(long i) { return static_cast<std::size_t>(i); }

// The regularisation tolerance: the square root of the machine epsilon,
// shared by every solver and fixed on first use.
double regularization_tolerance() {
  static const double s_tol = std::sqrt(std::numeric_limits<double>::epsilon());
  return s_tol;
}

// Where a null vector moves a kept unknown more than eps^-1/4 times its
// datum, N^+ grows by that factor squared and the transform to the least
// norm keeps less than half its digits.
double digits_limit() {
  static const double limit = 1 / std::sqrt(std::sqrt(std::numeric_limits<double>::epsilon()));
  return limit;
}

// How far null vectors reduced to their datum (rows) move the other
// unknowns at most: in the least norm's own units over the listed unknowns
// (what the transform to the least norm multiplies N^+ by), and on the
// columns' scales over all of them (how near to dependent the kept columns
// are). The larger of the two, at least 1 (each vector's own datum).
double datum_growth(const std::vector<std::vector<double>>& reduced,
                    const std::vector<std::size_t>& rows, const std::vector<double>& scale,
                    const std::vector<bool>& listed) {
  const auto unit = [&](std::size_t k) { return scale[k] > 0 ? scale[k] : 1.0; };
  double growth = 0;
  for (std::size_t m = 0; m < reduced.size(); ++m)
    for (std::size_t k = 0; k < scale.size(); ++k) {
      const double h = std::abs(reduced[m][k]);
      if (listed[k]) growth = std::max(growth, h);
      growth = std::max(growth, h * unit(k) / unit(rows[m]));
    }
  return std::isfinite(growth) ? growth : std::numeric_limits<double>::infinity();
}

}  // namespace

double MinimumNormDatum::dot(int p, int q) const {
  const double* u = null_column(p);
  const double* v = null_column(q);
  double sum = 0;
  for (const int k : weighted_) sum += weight_[at(k)] * u[k - 1] * v[k - 1];
  return sum;
}

MinimumNormDatum::Outcome MinimumNormDatum::solve(
    const Envelope<double, int>& factor, const EnvelopeOrdering& ordering, const Vec<>& x0,
    const std::vector<int>* list, const Envelope<double, int>::Design& design, bool weak_pivots,
    const std::vector<std::vector<double>>& null, const WeakDirectionCorrection& weak) {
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

  // The null vector of each dropped pivot as the decomposition gives it, or
  // as the design matrix decided it, then refined by the design matrix.
  const int d = defect_;
  G_.assign(cols_ * at(d + 1), 0.0);
  const bool decided = !null.empty() && null.size() == at(d);
  if (decided) {
    for (int m = 1; m <= d; ++m)
      for (int k = 1; k <= cols; ++k)
        null_column(m)[k - 1] = null[at(m - 1)][at(ordering.unknown(k) - 1)];
  } else {
    int m = 0;
    for (int j = 1; j <= cols; ++j)
      if (factor.diagonal(j) == 0) factor.null_vector(j, null_column(++m));
  }
  // Each refinement costs solves: it runs where the factor's vectors may
  // fall short.
  if (decided || weak_pivots || columns_far_apart(ordering.column_norms()))
    refine_null_vectors(factor, design);
  for (int k = 1; k <= cols; ++k) null_column(d + 1)[k - 1] = x0(ordering.unknown(k));

  // Modified Gram-Schmidt in the inner product of the chosen unknowns;
  // removing the null-space part from the last column gives the solution.
  const double tol = regularization_tolerance();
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
  solve_transform(factor, design_operators(factor, ordering), weak);
  return Outcome::solved;
}

void MinimumNormDatum::take_corrected(const std::vector<double>& x,
                                      const std::vector<std::vector<double>>& null,
                                      const EnvelopeOrdering& ordering,
                                      const DesignOperators& design,
                                      const Envelope<double, int>& factor,
                                      const WeakDirectionCorrection& weak) {
  const int d = defect_;
  for (int m = 1; m <= d; ++m)
    std::copy(null[at(m - 1)].begin(), null[at(m - 1)].end(), null_column(m));
  std::copy(x.begin(), x.end(), null_column(d + 1));
  const int cols = static_cast<int>(cols_);
  for (int k = 1; k <= cols; ++k) x_(ordering.unknown(k)) = x[at(k - 1)];
  solve_transform(factor, design, weak);
}

// The factor's null vector of a dropped pivot holds only the unknowns
// before it in the order: one ordered after it whose column is tiny beside
// the others' (a height that only the small height term of an azimuth
// holds) is left at 0, and the vector is null only to that column's share
// of the scale. On the columns' scales that is rounding, but in the least
// norm's own units the unknown moves with the others: left out, the
// projection keeps the particular solution's value there (5.9e8 mm beside a
// least norm of 4.4e8 mm on a free network of four points). Corrected by
// the design matrix over every unknown but the datum (whose rows the
// factor's solve holds at 0), the vector takes that unknown in.
void MinimumNormDatum::refine_null_vectors(const Envelope<double, int>& factor,
                                           const Envelope<double, int>::Design& design) {
  const int cols = static_cast<int>(cols_);
  for (int m = 1; m <= defect_; ++m)
    corrected_by_design(
        null_column(m), cols_, cols_, static_cast<std::size_t>(design.rows()),
        [&](const double* u, double* r) { design.product(u, cols, r); },
        [&](const double* r, double* delta) {
          design.transposed_product(r, cols, delta);
          factor.solve(delta, cols);
        });
}

void MinimumNormDatum::solve_transform(const Envelope<double, int>& factor,
                                       const DesignOperators& design,
                                       const WeakDirectionCorrection& weak) {
  const int d = defect_;
  H_.assign(cols_ * at(d), 0.0);
  M_.assign(at(d) * at(d), 0.0);
  std::vector<double> h(cols_), w(cols_);
  for (int m = 1; m <= d; ++m) {
    std::fill(w.begin(), w.end(), 0.0);
    const double* g = null_column(m);
    for (const int k : weighted_) w[at(k - 1)] = weight_[at(k)] * g[k - 1];
    // A refinement that does not settle is refused where a cofactor is
    // asked for; until then the transform stands as the factor gives it.
    if (!weak.refines_cofactors() || !weak.cofactor_product(w.data(), design, h.data())) {
      h = w;
      factor.solve(h.data(), static_cast<int>(cols_));
      weak.add_cofactor_product(w.data(), h.data());
    }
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
  // A report asks for a cofactor at every pair of a band: what depends on
  // one position alone is laid out once, side by side, each sum formed as
  // cofactor would form it.
  const std::size_t width = 2 * at(d);
  null_rows_.assign(cols_ * width, 0.0);
  for (std::size_t k = 0; k < cols_; ++k) {
    double* row = null_rows_.data() + k * width;
    for (int m = 1; m <= d; ++m) row[at(m - 1)] = null_column(m)[k];
    for (int m = 1; m <= d; ++m) {
      double sum = 0;
      for (int n = 1; n <= d; ++n) sum += M_[at(m - 1) * at(d) + at(n - 1)] * row[at(n - 1)];
      row[at(d) + at(m - 1)] = sum;
    }
  }
}

// T N^+ T' = N^+ - H G' - G H' + G M G' at positions a, b.
double MinimumNormDatum::cofactor(double q, int a, int b) const {
  const int d = defect_;
  if (d == 0) return q;
  // With exactly as many chosen unknowns as the defect, G restricted to
  // them is square and G G' S is the identity there: their rows of T
  // vanish, and so do their cofactors. The sum below would leave the
  // rounding of N^+ from another datum instead (a variance where the least
  // norm holds a point fixed).
  if (holds(a) || holds(b)) return 0;
  const std::size_t defect = at(d);
  const double* Ha = H_.data() + at(a - 1) * defect;
  const double* Hb = H_.data() + at(b - 1) * defect;
  const double* Ga = null_rows_.data() + at(a - 1) * 2 * defect;
  const double* Gb = null_rows_.data() + at(b - 1) * 2 * defect;
  const double* GMb = Gb + defect;
  for (std::size_t m = 0; m < defect; ++m) {
    q -= Ha[m] * Gb[m] + Ga[m] * Hb[m];
    q += Ga[m] * GMb[m];
  }
  return q;
}

namespace {

using NullVectors = std::vector<std::vector<double>>;

// The unknowns of the least norm, by envelope position from 0 (all without
// a list; a list naming an unknown outside the problem is refused later).
std::vector<bool> listed_positions(int cols, const EnvelopeOrdering& ordering,
                                   const std::vector<int>* list) {
  std::vector<bool> listed(at(cols), list == nullptr);
  if (list)
    for (const int u : *list)
      if (u >= 1 && u <= cols) listed[at(ordering.position(u) - 1)] = true;
  return listed;
}

// The rows whose null vectors the search starts from: every dropped pivot
// and of the refused proposals those the design matrix moves least.
std::vector<int> candidate_rows(const Envelope<double, int>& factor) {
  const std::vector<int>& weak = factor.weak_rows();
  std::vector<int> rows;
  std::vector<bool> confirmed;
  std::vector<double> ratios;
  for (int j = 1, w = 0; j <= factor.dim(); ++j) {
    const bool dropped = factor.diagonal(j) == 0;
    const bool refused = w < static_cast<int>(weak.size()) && weak[at(w)] == j;
    if (!dropped && !refused) continue;
    rows.push_back(j);
    confirmed.push_back(dropped);
    ratios.push_back(refused ? factor.weak_ratios()[at(w++)] : 0.0);
  }
  std::vector<int> likeliest;
  for (const std::size_t k : likeliest_candidates(confirmed, ratios)) likeliest.push_back(rows[k]);
  return likeliest;
}

NullVectors proposed_null_vectors(const Envelope<double, int>& factor, const std::vector<int>& rows,
                                  const Envelope<double, int>::Design* design) {
  NullVectors null;
  for (const int j : rows) {
    null.emplace_back(at(factor.dim()), 0.0);
    factor.null_vector(j, null.back().data(), design);
  }
  return null;
}

// Weak pivots leave the factor's decisions in doubt, and an order that kept
// a combination of nearly dependent columns may hide the datum behind their
// rounding: the null space that the design matrix shows on the span of the
// proposals decides; none where it settles on no decision. `null_share`:
// a share of the largest singular value at or below which a motion counts
// as null beside those at rounding level (none with 0).
std::optional<NullVectors> design_decided_null(const Envelope<double, int>& factor,
                                               const EnvelopeOrdering& ordering,
                                               const std::vector<double>& scale,
                                               std::size_t* near_null, double null_share = 0) {
  // Every pivot the factor dropped is refined in the search, however
  // loosely the proposed vectors hold its direction.
  const std::vector<int> rows = candidate_rows(factor);
  std::vector<std::size_t> own_rows;
  for (const int j : rows) own_rows.push_back(at(j - 1));
  return design_null_space(proposed_null_vectors(factor, rows, &ordering.design()), scale,
                           design_operators(factor, ordering),
                           static_cast<std::size_t>(factor.defect()), near_null, own_rows,
                           null_share);
}

// Whether a null vector moves a chosen unknown more than eps^-1/4 times
// its dropped one: in the least norm's own units where both are chosen, on
// their columns' scales otherwise.
bool costs_the_least_norm_its_digits(const Envelope<double, int>& factor, const NullVectors& null,
                                     const std::vector<bool>& listed,
                                     const std::vector<double>& scale) {
  double largest = 0;
  std::size_t m = 0;
  for (int j = 1; j <= factor.dim(); ++j) {
    if (factor.diagonal(j) != 0) continue;
    const std::vector<double>& v = null[m++];
    const std::size_t dropped = at(j - 1);
    for (std::size_t k = 0; k < listed.size(); ++k) {
      if (!listed[k]) continue;
      const double moved =
          listed[dropped] ? std::abs(v[k]) : std::abs(v[k]) * scale[k] / scale[dropped];
      largest = std::max(largest, moved);
    }
  }
  return largest > digits_limit();
}

// The datum of null vectors that the design matrix decided: pivoted on the
// columns' scales, the kept columns are as well conditioned as the null
// space allows; but the null vectors may then move a kept unknown far more
// than their datum, and N^+ grows by that factor squared, which the
// transform to the least norm takes off again at the cost of its digits.
// A column that only a rounding of its coefficient ties in (a height
// beside an azimuth) does so, and so may a null vector of two unknowns
// with parallel columns: its entries are equal on the columns' scales,
// rounding picks the datum, and keeping the unknown it moves 6,400 times
// the other left standard deviations 4 % off. The datum of the least
// norm's own units serves wherever it moves the rest less. The vectors go
// on reduced to the datum: the elimination's own may hold entries of 5e10
// beside 1 in the least norm's units (a column of 1e-10 of the others'
// scale), nearly parallel there, and its Gram-Schmidt lost their digits.
// Gives the datum's envelope positions from 0, fewer than the vectors
// where none serves; `null` becomes a basis of the same span.
std::vector<std::size_t> decided_datum(std::vector<std::vector<double>>& null,
                                       const std::vector<double>& scale,
                                       const std::vector<bool>& listed) {
  std::vector<std::vector<double>> in_own_units(null);
  std::vector<std::size_t> rows = pivoted_datum(null, scale);
  std::optional<std::vector<std::vector<double>>> reduced = reduced_to_datum(null, rows);
  const double growth = reduced ? datum_growth(*reduced, rows, scale, listed)
                                : std::numeric_limits<double>::infinity();
  if (!(growth <= 1)) {
    const std::vector<std::size_t> own = complete_pivoting(in_own_units, listed);
    std::optional<std::vector<std::vector<double>>> own_reduced =
        reduced_to_datum(in_own_units, own);
    if (own_reduced && datum_growth(*own_reduced, own, scale, listed) < growth) {
      rows = own;
      reduced = std::move(own_reduced);
    }
  }
  if (reduced) null = std::move(*reduced);
  return rows;
}

std::vector<int> unknowns_at(const EnvelopeOrdering& ordering,
                             const std::vector<std::size_t>& positions) {
  std::vector<int> unknowns;
  for (const std::size_t k : positions)
    unknowns.push_back(ordering.unknown(static_cast<int>(k) + 1));
  return unknowns;
}

}  // namespace

MinimumNormDatum::Datum MinimumNormDatum::steadier_datum(const Envelope<double, int>& factor,
                                                         const EnvelopeOrdering& ordering,
                                                         const std::vector<int>* list) {
  const int cols = factor.dim();
  if (factor.defect() == 0 && factor.weak_pivots() == 0) return {};
  const std::vector<bool> listed = listed_positions(cols, ordering, list);
  const std::vector<double> scale = ordering.column_norms();
  std::vector<int> dropped;
  for (int j = 1; j <= cols; ++j)
    if (factor.diagonal(j) == 0) dropped.push_back(j);

  if (factor.weak_pivots() == 0) {
    // The factor's own null vectors, each 1 at its dropped unknown.
    NullVectors null = proposed_null_vectors(factor, dropped, nullptr);
    if (!costs_the_least_norm_its_digits(factor, null, listed, scale)) return {};
    // Complete pivoting over the chosen unknowns, in the least norm's units.
    const std::vector<std::size_t> rows = complete_pivoting(null, listed);
    if (rows.size() != null.size()) return {};
    return {unknowns_at(ordering, rows), false, {}};
  }

  return design_datum(factor, ordering, list);
}

MinimumNormDatum::Datum MinimumNormDatum::design_datum(const Envelope<double, int>& factor,
                                                       const EnvelopeOrdering& ordering,
                                                       const std::vector<int>* list) {
  const int cols = factor.dim();
  const std::vector<bool> listed = listed_positions(cols, ordering, list);
  const std::vector<double> scale = ordering.column_norms();
  std::vector<int> dropped;
  for (int j = 1; j <= cols; ++j)
    if (factor.diagonal(j) == 0) dropped.push_back(j);
  std::size_t near_null = 0;
  std::optional<NullVectors> null = design_decided_null(factor, ordering, scale, &near_null);
  // Where the design matrix settles on no decision, the pivots the factor
  // dropped stand only as long as the span shows as many motions at
  // rounding level: a count that differs is no defect to stand on. With
  // none dropped, every unknown stays, and the design matrix corrects what
  // the factor solves.
  Datum undecided;
  if (!null) {
    const auto dropped_count = static_cast<std::size_t>(factor.defect());
    undecided.in_doubt = dropped_count > 0 && near_null != dropped_count;
    if (!undecided.in_doubt) return undecided;
    // The factor's pivots cannot stand then. A motion that the design
    // matrix moves no more than the share at which its own solvers count a
    // singular value null is null here too: the search may settle one
    // between rounding and that share (at 2.9e-11 of the largest singular
    // value, beside a kept condition of 2.0e5), and counted determined it
    // would leave the columns a condition beyond 1e10, which the normal
    // equations square.
    null = design_decided_null(factor, ordering, scale, &near_null, dropped_null_share());
    if (!null) return undecided;
  }
  const std::vector<std::size_t> rows = decided_datum(*null, scale, listed);
  if (rows.size() != null->size()) return undecided;
  Datum found{unknowns_at(ordering, rows), true, {}};
  // A datum the decomposition has dropped already stands as it is.
  std::vector<int> chosen(found.unknowns), dropped_unknowns;
  for (const int j : dropped) dropped_unknowns.push_back(ordering.unknown(j));
  std::sort(dropped_unknowns.begin(), dropped_unknowns.end());
  std::sort(chosen.begin(), chosen.end());
  if (chosen == dropped_unknowns) return {};
  for (const std::vector<double>& v : *null) {
    found.null.emplace_back(at(cols));
    for (std::size_t k = 0; k < at(cols); ++k)
      found.null.back()[at(ordering.unknown(static_cast<int>(k) + 1) - 1)] = v[k];
  }
  return found;
}

MinimumNormDatum::Datum MinimumNormDatum::least_norm_datum(const Envelope<double, int>& factor,
                                                           const EnvelopeOrdering& ordering) const {
  const int d = defect_;
  if (d == 0) return {};
  std::vector<bool> listed(cols_, false);
  for (const int k : weighted_) listed[at(k - 1)] = true;
  NullVectors null(at(d));
  for (int m = 1; m <= d; ++m) null[at(m - 1)].assign(null_column(m), null_column(m) + cols_);
  NullVectors pivoted(null);
  const std::vector<std::size_t> rows = complete_pivoting(pivoted, listed);
  if (rows.size() != at(d)) return {};
  Datum found{unknowns_at(ordering, rows), true, {}};
  std::vector<int> chosen(found.unknowns), dropped;
  for (int j = 1; j <= factor.dim(); ++j)
    if (factor.diagonal(j) == 0) dropped.push_back(ordering.unknown(j));
  std::sort(chosen.begin(), chosen.end());
  std::sort(dropped.begin(), dropped.end());
  if (chosen == dropped) return {};
  for (const std::vector<double>& v : null) {
    found.null.emplace_back(cols_);
    for (std::size_t k = 0; k < cols_; ++k)
      found.null.back()[at(ordering.unknown(static_cast<int>(k) + 1) - 1)] = v[k];
  }
  return found;
}

MinimumNormDatum::Datum MinimumNormDatum::widened_datum(const NullVectors& null,
                                                        const Envelope<double, int>& factor,
                                                        const EnvelopeOrdering& ordering,
                                                        const std::vector<int>* list) {
  const int cols = factor.dim();
  NullVectors widened;  // by envelope position from 0
  for (const std::vector<double>& v : null) {
    widened.emplace_back(at(cols));
    for (int k = 1; k <= cols; ++k) widened.back()[at(k - 1)] = v[at(ordering.unknown(k) - 1)];
  }
  // Only a motion that the design matrix leaves at rounding level joins:
  // one nearer √ε may be a determined direction of a condition beyond
  // 1/√ε, which the datum must not drop.
  const double rounding = 1000 * bisected_epsilon<double>();
  const std::vector<int>& weak = factor.weak_rows();
  const std::size_t decided = widened.size();
  for (std::size_t w = 0; w < weak.size(); ++w)
    if (factor.weak_ratios()[w] <= rounding) {
      widened.emplace_back(at(cols), 0.0);
      factor.null_vector(weak[w], widened.back().data(), &ordering.design());
    }
  if (widened.size() == decided) return {};
  const std::vector<std::size_t> rows =
      decided_datum(widened, ordering.column_norms(), listed_positions(cols, ordering, list));
  if (rows.size() != widened.size()) return {};
  Datum found{unknowns_at(ordering, rows), true, {}};
  for (const std::vector<double>& v : widened) {
    found.null.emplace_back(at(cols));
    for (std::size_t k = 0; k < at(cols); ++k)
      found.null.back()[at(ordering.unknown(static_cast<int>(k) + 1) - 1)] = v[k];
  }
  return found;
}

}  // namespace ZEF_kelo
