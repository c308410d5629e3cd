#include "numerics/sparse/envelope.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "numerics/core/design_rank_test.h"
#include "numerics/kernels/envelope_panel.h"
#include "numerics/kernels/vectors.h"

namespace ZEF_kelo {

using kernels::axpy;
using kernels::dot;
using kernels::forward_rows;
using kernels::pairs_per_pass;
using kernels::panel;
using kernels::panel_add;
using kernels::panel_add_pairs;
using kernels::panel_forward;

namespace {

inline std::size_t at(long i) { return static_cast<std::size_t>(i); }

// The first share of a row's scale at which a pivot proposes its unknown
// when the design matrix decides the proposals. The forward solve carries
// the rounding of the rows before it into the pivot, beyond what the row's
// own scale shows: the datum of a free grid of short lines (kept condition
// 55) kept a pivot of 1.5 sqrt(eps) of its scale, and the factor missed one
// of its three null vectors. The share starts with the margin that the
// grown share takes (DependenceProposals); the design matrix refuses a
// determined proposal, which keeps ||A v||^2 as its pivot.
template <typename Float>
Float design_decided_first_share() {
  return 16 * std::sqrt(std::numeric_limits<Float>::epsilon());
}

inline void prefetch(const void* p) {
#if defined(__GNUC__) || defined(__clang__)
  __builtin_prefetch(p);
#else
  (void)p;
#endif
}

}  // namespace

template <typename Float, typename Index>
void Envelope<Float, Index>::clear() {
  dim_ = 0;
  defect_ = 0;
  weak_rows_.clear();
  weak_ratios_.clear();
  diagonal_.clear();
  values_.clear();
  row_.clear();
}

template <typename Float, typename Index>
void Envelope<Float, Index>::copy(const Envelope& other) {
  dim_ = other.dim_;
  defect_ = 0;
  weak_rows_.clear();
  weak_ratios_.clear();
  diagonal_ = other.diagonal_;
  values_ = other.values_;
  row_ = other.row_;
}

template <typename Float, typename Index>
void Envelope<Float, Index>::layout(const std::vector<Index>& first) {
  row_.assign(static_cast<std::size_t>(dim_) + 2, 0);
  for (Index i = 1; i <= dim_; ++i)
    row_[static_cast<std::size_t>(i) + 1] =
        row_[static_cast<std::size_t>(i)] +
        static_cast<std::size_t>(i - first[static_cast<std::size_t>(i)]);
  values_.assign(row_[static_cast<std::size_t>(dim_) + 1], Float(0));
  diagonal_.assign(static_cast<std::size_t>(dim_), Float(0));
}

template <typename Float, typename Index>
void Envelope<Float, Index>::set(const SparseMatrix<Float, Index>* A,
                                 const SparseMatrixGraph<Float, Index>* graph,
                                 const SparseMatrixOrdering<Index>* ordering) {
  clear();
  dim_ = A->columns();
  if (dim_ == 0) return;
  const Adjacency<Index>& adjacency = graph->adjacency();
  std::vector<Index> first(static_cast<std::size_t>(dim_) + 1);
  for (Index k = 1; k <= dim_; ++k) {
    Index f = k;
    const Index node = ordering->permutation(k);
    for (const Index* w = adjacency.begin(node); w != adjacency.end(node); ++w)
      f = std::min(f, ordering->position(*w));
    first[static_cast<std::size_t>(k)] = f;
  }
  layout(first);

  for (Index i = 1; i <= A->rows(); ++i) {
    const Float* v = A->begin(i);
    const Index* c = A->ibegin(i);
    const Index m = A->size(i);
    for (Index p = 0; p < m; ++p) {
      const Index a = ordering->position(c[p]);
      diagonal(a) += v[p] * v[p];
      for (Index q = p + 1; q < m; ++q) {
        const Index b = ordering->position(c[q]);
        // A column named twice in a row adds to the diagonal: (v + w)^2
        // contributes 2 v w beyond the two squares.
        if (a == b)
          diagonal(a) += 2 * v[p] * v[q];
        else
          *element(std::max(a, b), std::min(a, b)) += v[p] * v[q];
      }
    }
  }
}

template <typename Float, typename Index>
Index Envelope<Float, Index>::longest_row() const {
  Index longest = 0;
  for (Index i = 1; i <= dim_; ++i) longest = std::max(longest, i - first(i));
  return longest;
}

// What one cholDec decides on the pivots that fall into the proposals'
// share: the design matrix (borrowed), the squared norms of its columns
// (the diagonal before the elimination), which put each column on its own
// scale, the proposals so far, and room for a null vector.
template <typename Float, typename Index>
struct Envelope<Float, Index>::RankDecision {
  RankDecision(Float tol, const Design* d, const std::vector<Float>& diagonal, Index dependent)
      : design(d), proposals(tol), first_dependent(dependent) {
    if (design) {
      column_squares = diagonal;
      null.resize(diagonal.size());
    }
  }
  const Design* design;
  std::vector<Float> column_squares, null;
  DependenceProposals proposals;
  // Where the dependent unknowns are decided: the first of them (those
  // after it), and every proposal before it is refused. 0 otherwise.
  Index first_dependent;
  Float ratio = 0;  // ||A v|| / ||S v|| of the last refused proposal
};

// Row by row, row i's values a become y = L^-1 a over its envelope, then
// L(i, k) = y(k) / d(k) and d(i) = N(i, i) - sum L(i, k) y(k). The rows are
// taken a panel at a time: the forward solves of all rows of a panel read
// each earlier row of L once for all of them.
template <typename Float, typename Index>
void Envelope<Float, Index>::cholDec(Float tol, const Design* design, Index dependent_last) {
  if (tol <= 0)
    tol = design ? design_decided_first_share<Float>()
                 : std::sqrt(std::numeric_limits<Float>::epsilon());
  defect_ = 0;
  weak_rows_.clear();
  weak_ratios_.clear();
  RankDecision decision(tol, design, diagonal_,
                        design && dependent_last >= 0 ? dim_ - dependent_last + 1 : 0);
  kernels::PanelBuffer y(at(longest_row() + panel) * panel);
  for (Index i0 = 1; i0 <= dim_; i0 += panel) {
    const Index rows = std::min<Index>(panel, dim_ - i0 + 1);
    const Index s = load_panel(i0, rows, y.data());
    for (Index r = s + 1; r < i0; r += forward_rows)
      forward_panel(r, std::min<Index>(forward_rows, i0 - r), s, y.data());
    for (Index b = 0; b < rows; ++b) {
      eliminate_row(i0 + b, s, y.data() + b, decision);
      // The later rows of the panel need this row of L.
      if (b + 1 < rows) forward_panel(i0 + b, 1, s, y.data());
    }
  }
}

// The panel's rows i0..i0 + rows - 1 side by side in y, columns s..i0 +
// rows - 2 with s the first column any of them reaches, zero outside each
// row's envelope (zeros stay zeros through the forward solve). Gives s.
template <typename Float, typename Index>
Index Envelope<Float, Index>::load_panel(Index i0, Index rows, Float* y) const {
  Index s = i0;
  for (Index b = 0; b < rows; ++b) s = std::min(s, first(i0 + b));
  std::fill(y, y + at(i0 + rows - 1 - s) * panel, Float(0));
  for (Index b = 0; b < rows; ++b) {
    const Index i = i0 + b;
    const Float* a = begin(i);
    for (Index k = first(i); k < i; ++k) y[at(k - s) * panel + at(b)] = a[k - first(i)];
  }
  return s;
}

// y(r) -= L(r, .) y for every row of the panel at once, rows r..r + m - 1
// of L together; the panel starts at column s.
template <typename Float, typename Index>
void Envelope<Float, Index>::forward_panel(Index r, Index m, Index s, Float* y) const {
  const Float* l[forward_rows];
  int start[forward_rows];
  for (Index j = 0; j < m; ++j) {
    const Index f = std::max(first(r + j), s);
    l[j] = end(r + j) - (r + j - f);
    start[j] = static_cast<int>(f - s);
  }
  panel_forward(l, start, static_cast<int>(r - s), static_cast<int>(m), y);
}

// Row i of L from its forward-solved values (y, one panel row: column k at
// y[(k - s) * panel]) and its pivot d(i), then the rank decision on it.
// What elimination leaves of the diagonal is judged as a share of the
// row's scale: scaling the unknown or the weights scales both alike. N is
// semi-definite, so a pivot below zero, however large, has lost all its
// digits and proposes the unknown too. Without the design matrix the scale
// is the diagonal; with it, the row's own scale: the diagonal and each
// multiplier squared times its column's, the first terms of ||S v||^2. An
// unknown tied to columns of a far larger scale has a pivot of their
// rounding, which its diagonal alone would take for a value.
template <typename Float, typename Index>
void Envelope<Float, Index>::eliminate_row(Index i, Index s, const Float* y,
                                           RankDecision& decision) {
  Float* a = begin(i);
  Float sum = 0;
  // The row's scale is summed in the same pass, apart.
  Float scale = diagonal(i);
  for (Index k = first(i); k < i; ++k) {
    const Float v = y[at(k - s) * panel];
    const Float d = diagonal(k);
    const Float l = d == 0 ? Float(0) : v / d;
    a[k - first(i)] = l;
    sum += l * v;
    if (decision.design) scale += l * l * decision.column_squares[at(k - 1)];
  }
  const Float limit = decision.proposals.share() * scale;
  Float& d = diagonal(i);
  d -= sum;
  if (decision.first_dependent > 0 && i >= decision.first_dependent) {
    d = 0;
    ++defect_;
    return;
  }
  if (d > limit) return;
  d = decision.design ? design_pivot(i, decision) : Float(0);
  if (d == 0) {
    ++defect_;
  } else {
    weak_rows_.push_back(i);
    weak_ratios_.push_back(decision.ratio);
  }
}

// What the design matrix makes of row i's proposed dependence: 0 when the
// null vector confirms it, else the pivot ||A v||^2.
template <typename Float, typename Index>
Float Envelope<Float, Index>::design_pivot(Index i, RankDecision& decision) const {
  Float* null = decision.null.data();
  const Float squares = null_vector(i, null, decision.design);
  Float scale = 0;
  for (Index k = 0; k < i; ++k) scale += decision.column_squares[at(k)] * null[k] * null[k];
  if (decision.first_dependent == 0 && design_confirms_null(squares, scale)) return 0;
  decision.proposals.refused(squares, scale);
  decision.ratio = std::sqrt(squares / scale);
  return squares;
}

// L' v = e(i) over rows 1..i: the upper solve from the unit vector; then
// corrected by the design matrix, with rows 1..i - 1 of the factor (the rows
// whose pivots were dropped staying 0).
template <typename Float, typename Index>
Float Envelope<Float, Index>::null_vector(Index i, Float* v, const Design* design) const {
  std::fill(v, v + i, Float(0));
  v[i - 1] = 1;
  upperSolve(1, i, v);
  if (!design) return diagonal(i);
  return corrected_by_design(
      v, at(i), at(i - 1), at(design->rows()),
      [&](const Float* u, Float* r) { design->product(u, i, r); },
      [&](const Float* r, Float* delta) {
        design->transposed_product(r, i - 1, delta);
        solve(delta, i - 1);
      });
}

template <typename Float, typename Index>
void Envelope<Float, Index>::lowerSolve(Index s, Index e, Float* x) const {
  for (Index r = s + 1; r <= e; ++r) {
    const Index f = std::max(first(r), s);
    const Index length = r - f;
    x[r - s] -= dot(end(r) - length, x + (f - s), length);
  }
}

template <typename Float, typename Index>
void Envelope<Float, Index>::diagonalSolve(Index s, Index e, Float* x) const {
  for (Index r = s; r <= e; ++r) {
    const Float d = diagonal(r);
    x[r - s] = d == 0 ? Float(0) : x[r - s] / d;
  }
}

template <typename Float, typename Index>
void Envelope<Float, Index>::upperSolve(Index s, Index e, Float* x) const {
  for (Index r = e; r >= s; --r) {
    const Float c = x[r - s];
    if (c == 0) continue;
    const Index f = std::max(first(r), s);
    const Index length = r - f;
    axpy(x + (f - s), end(r) - length, -c, length);
  }
}

template <typename Float, typename Index>
void Envelope<Float, Index>::solve(Float* x, Index n) const {
  lowerSolve(1, n, x);
  diagonalSolve(1, n, x);
  upperSolve(1, n, x);
}

// The first row where some x holds other than +0 (n + 1 where none does).
template <typename Float, typename Index>
Index Envelope<Float, Index>::first_row_not_held(const Float* const* x, std::size_t count,
                                                 Index n) const {
  Index held = n + 1;
  for (std::size_t m = 0; m < count; ++m)
    for (Index r = 1; r < held; ++r)
      if (x[m][r - 1] != 0 || std::signbit(x[m][r - 1])) {
        held = r;
        break;
      }
  return held;
}

// The steps of solve from the forward step of row `start` on; `read`
// flags the rows before read.size() whose values a backward step took
// with an entry other than 0.
template <typename Float, typename Index>
void Envelope<Float, Index>::solve_from(Float* const* x, std::size_t count, Index n, Index start,
                                        std::vector<bool>& read) const {
  // The steps of lowerSolve, diagonalSolve and upperSolve over rows 1..n,
  // each row's values read once for every x.
  for (Index r = start; r <= n; ++r) {
    const Index length = r - first(r);
    for (std::size_t m = 0; m < count; ++m)
      x[m][r - 1] -= dot(end(r) - length, x[m] + (r - 1 - length), length);
  }
  for (std::size_t m = 0; m < count; ++m) diagonalSolve(1, n, x[m]);
  for (Index r = n; r >= 1; --r) {
    const Index length = r - first(r);
    for (std::size_t m = 0; m < count; ++m) {
      const Float c = x[m][r - 1];
      if (c == 0) continue;
      axpy(x[m] + (r - 1 - length), end(r) - length, -c, length);
      if (at(r) < read.size()) read[at(r)] = true;
    }
  }
}

// Whether the factor's values in rows 2..held - 1 are finite. A backward
// step that took a row with an entry c other than 0 left an x that is not
// finite wherever c or a value of the row was not: where every x ends
// finite, only the rows no such step read need looking at.
template <typename Float, typename Index>
bool Envelope<Float, Index>::held_rows_finite(const Float* const* x, std::size_t count, Index n,
                                              Index held, const std::vector<bool>& read) const {
  bool finite = true;
  for (std::size_t m = 0; m < count; ++m)
    for (Index k = 0; k < n; ++k) finite = finite && std::isfinite(x[m][k]);
  for (Index r = 2; r < held; ++r) {
    if (finite && read[at(r)]) continue;
    const Index length = r - first(r);
    if (!std::isfinite(dot(begin(r), begin(r), length))) return false;
  }
  return true;
}

template <typename Float, typename Index>
void Envelope<Float, Index>::solve(Float* const* x, std::size_t count, Index n) const {
  // The forward steps of the rows before `held` subtract products with +0
  // from +0, which leaves +0 wherever the factor's values in those rows
  // are finite: they are skipped, and where those values turn out not to
  // be finite, the solve runs again in full from the x given.
  const Index held = first_row_not_held(x, count, n);
  std::vector<bool> read;
  if (held <= 2) return solve_from(x, count, n, 2, read);
  std::vector<Float> given;
  for (std::size_t m = 0; m < count; ++m) given.insert(given.end(), x[m], x[m] + n);
  read.assign(at(held), false);
  solve_from(x, count, n, held, read);
  if (held_rows_finite(x, count, n, held, read)) return;
  for (std::size_t m = 0; m < count; ++m)
    std::copy(given.data() + m * at(n), given.data() + (m + 1) * at(n), x[m]);
  read.clear();
  solve_from(x, count, n, 2, read);
}

namespace {

// The inverse of a decomposed envelope E into the envelope Z of the same
// shape, one panel of rows g0, g0 - 1, ... at a time (see Envelope::inverse).
template <typename Float, typename Index>
class InverseSweep {
 public:
  InverseSweep(const Envelope<Float, Index>& E, Envelope<Float, Index>& Z, Index columns)
      : E_(E), Z_(Z), n_(E.dim()), sums_(at(columns) * panel) {
    // Rows w > g whose envelope reaches column g, kept in a linked list while
    // g walks down: row g + 1 joins when it reaches g, rows starting at
    // g + 1 leave.
    bucket_head_.assign(at(n_) + 2, 0);
    bucket_next_.assign(at(n_) + 1, 0);
    for (Index w = 1; w <= n_; ++w) {
      const Index f = E.first(w);
      if (f < w) {
        bucket_next_[at(w)] = bucket_head_[at(f)];
        bucket_head_[at(f)] = w;
      }
    }
    next_.assign(at(n_) + 1, 0);
    prev_.assign(at(n_) + 1, 0);
    g_active_ = n_;
  }

  void run() {
    for (Index g0 = n_; g0 >= 1; g0 -= panel) {
      update_reaching_rows(g0);
      start_panel(g0);
      add_rows_below();
      panel_rows();
      rows_above();
    }
  }

 private:
  // The list of rows below the panel whose envelope reaches its last row g0.
  void update_reaching_rows(Index g0) {
    for (Index g = g_active_ - 1; g >= g0; --g) {
      if (E_.first(g + 1) <= g) join(g + 1);
      for (Index w = bucket_head_[at(g + 1)]; w != 0; w = bucket_next_[at(w)]) leave(w);
    }
    g_active_ = g0;
  }
  void join(Index w) {
    next_[at(w)] = next_[0];
    prev_[at(w)] = 0;
    prev_[at(next_[0])] = w;
    next_[0] = w;
  }
  void leave(Index w) {
    next_[at(prev_[at(w)])] = next_[at(w)];
    prev_[at(next_[at(w)])] = prev_[at(w)];
  }

  // Accumulators of the panel rows g0 - j, j < panel, side by side (column
  // k of all rows together), over columns f..g0; only columns inside a
  // row's envelope are ever stored.
  void start_panel(Index g0) {
    g0_ = g0;
    targets_ = std::min<Index>(panel, g0);
    f_ = g0;
    for (Index j = 0; j < targets_; ++j) f_ = std::min(f_, E_.first(g0 - j));
    std::fill_n(sums_.begin(), at(g0 - f_ + 1) * panel, Float(0));
    for (Index j = 0; j < panel; ++j) alive_[j] = j < targets_ && E_.diagonal(g0 - j) != 0;
  }
  // Column k of row j of the panel.
  Float& sum(Index j, Index k) { return sums_[at(k - f_) * panel + at(j)]; }
  // Row w of L from column k on.
  const Float* L(Index w, Index k) const { return E_.end(w) - (w - k); }

  // Rows w1 and w2 of L, times c1 and c2, into the accumulators over the
  // columns from where each row starts (not before from >= f) up to hi;
  // two rows at once where both reach.
  void add_rows(Index w1, const Float* c1, Index w2, const Float* c2, Index from, Index hi) {
    const Index lo1 = std::max(E_.first(w1), from), lo2 = std::max(E_.first(w2), from);
    const Index lo = std::max(lo1, lo2), mid = std::min(lo, hi + 1);
    if (lo1 < mid) panel_add(L(w1, lo1), mid - lo1, c1, &sum(0, lo1));
    if (lo2 < mid) panel_add(L(w2, lo2), mid - lo2, c2, &sum(0, lo2));
    if (lo <= hi) {
      const Float* l[] = {L(w1, lo), L(w2, lo)};
      const Float* c[] = {c1, c2};
      panel_add_pairs(l, c, 1, hi - lo + 1, &sum(0, lo));
    }
  }

  // Pairs of rows, rows[2q] and rows[2q + 1] times coefficients_[2q] and
  // coefficients_[2q + 1], up to column hi, each column getting the pairs in
  // their order as from add_rows pair by pair: where the rows all reach, all
  // pairs in one pass.
  void add_pairs(const Index* rows, int pairs, Index hi) {
    Index lo = f_;
    for (int r = 0; r < 2 * pairs; ++r) lo = std::max(lo, E_.first(rows[r]));
    for (int q = 0; q < pairs; ++q)
      add_rows(rows[2 * q], coefficients_[2 * q], rows[2 * q + 1], coefficients_[2 * q + 1], f_,
               std::min(hi, lo - 1));
    if (lo > hi) return;
    const Float* l[2 * pairs_per_pass];
    const Float* c[2 * pairs_per_pass];
    for (int r = 0; r < 2 * pairs; ++r) {
      l[r] = L(rows[r], lo);
      c[r] = coefficients_[r];
    }
    panel_add_pairs(l, c, pairs, hi - lo + 1, &sum(0, lo));
  }

  // Z(g, w) of every panel row g > w, now complete, also kept in c.
  void complete(Index w, Float* cw) {
    for (Index j = 0; j < panel; ++j) {
      const Index g = g0_ - j;
      cw[j] = 0;
      if (g <= w || !alive_[j]) continue;
      cw[j] = -sum(j, w);
      if (w >= E_.first(g)) *(Z_.end(g) - (g - w)) = cw[j];
    }
  }

  // Rows below the panel, all of their Z(w, g) known.
  void below(Index w, Float* cw) {
    for (Index j = 0; j < panel; ++j)
      cw[j] = alive_[j] && E_.first(w) <= g0_ - j ? *(Z_.end(w) - j - (w - g0_)) : Float(0);
  }
  void add_rows_below() {
    for (Index w = next_[0]; w != 0;) {
      Index rows[2 * pairs_per_pass];
      int count = 0;
      for (; w != 0 && count < 2 * pairs_per_pass; w = next_[at(w)], ++count) {
        rows[count] = w;
        below(w, coefficients_[count]);
      }
      // The next rows' values of Z, on their way while these rows are added.
      for (Index v = w, ahead = 0; v != 0 && ahead < 2 * pairs_per_pass; v = next_[at(v)], ++ahead)
        prefetch(Z_.end(v) - (v - std::max(E_.first(v), g0_ - panel + 1)));
      add_pairs(rows, count / 2, g0_);
      if (count % 2 == 1) {  // the list's last row, alone
        const Index last = rows[count - 1];
        const Index lo = std::max(E_.first(last), f_);
        panel_add(L(last, lo), g0_ - lo + 1, coefficients_[count - 1], &sum(0, lo));
      }
    }
  }

  // The panel's own rows, one at a time.
  void panel_rows() {
    for (Index w = g0_; w >= g0_ - targets_ + 1; --w) {
      complete(w, c_);
      const Index m = g0_ - w;
      if (alive_[m]) {
        // The panel rows above w add their part to row w now that their
        // elements in column w are known.
        for (Index j = 0; j < m; ++j) {
          const Index g = g0_ - j;
          const Index lo = std::max(E_.first(g), f_);
          if (c_[j] == 0 || lo > w) continue;
          const Float* l = L(g, lo);
          const Float c = c_[j];
          for (Index k = lo; k <= w; ++k) sum(m, k) += l[k - lo] * c;
        }
        c_[m] = 1 / E_.diagonal(w) - sum(m, w);
        Z_.diagonal(w) = c_[m];
      }
      const Index lo = std::max(E_.first(w), f_);
      if (lo < w) panel_add(L(w, lo), w - lo, c_, &sum(0, lo));
    }
  }

  // The rows above the panel, two at a time: row w's element in column
  // w - 1 first, which completes column w - 1. Where there is room, several
  // pairs w, w - 1, ..., bottom: the columns from bottom up are completed
  // pair by pair, then all pairs go into the columns below bottom together.
  void rows_above() {
    for (Index w = g0_ - targets_; w >= f_;) {
      const int pairs = static_cast<int>(std::min<Index>(pairs_per_pass, (w - f_) / 2));
      if (pairs < 2) {
        complete(w, c_);
        if (w - 1 < f_) break;
        complete_pair(w, c_, c2_);
        if (w - 2 >= f_) add_rows(w, c_, w - 1, c2_, f_, w - 2);
        w -= 2;
        continue;
      }
      const Index bottom = w - 2 * pairs + 1;
      Index rows[2 * pairs_per_pass];
      for (int q = 0; q < pairs; ++q) {
        const Index a = w - 2 * q;
        Float* ca = coefficients_[2 * q];
        Float* cb = coefficients_[2 * q + 1];
        complete(a, ca);
        complete_pair(a, ca, cb);
        add_rows(a, ca, a - 1, cb, bottom, a - 2);
        rows[2 * q] = a;
        rows[2 * q + 1] = a - 1;
      }
      add_pairs(rows, pairs, bottom - 1);
      w = bottom - 1;
    }
  }
  // Row w's element in column w - 1, then column w - 1 complete (into cb).
  void complete_pair(Index w, const Float* cw, Float* cb) {
    if (E_.first(w) <= w - 1) {
      const Float l = *(E_.end(w) - 1);
      for (Index j = 0; j < panel; ++j) sum(j, w - 1) += l * cw[j];
    }
    complete(w - 1, cb);
  }

  const Envelope<Float, Index>& E_;
  Envelope<Float, Index>& Z_;
  const Index n_;
  kernels::PanelBuffer sums_;
  std::vector<Index> bucket_head_, bucket_next_;
  std::vector<Index> next_, prev_;  // list head 0
  Index g_active_;                  // the list holds the rows reaching g_active_
  Index g0_ = 0, targets_ = 0, f_ = 0;
  Float c_[panel] = {}, c2_[panel] = {};
  Float coefficients_[2 * pairs_per_pass][panel] = {};
  bool alive_[panel] = {};
};

}  // namespace

// Z = (L D L')^+ from the last row upwards: Z(g, g) = 1/d(g) - sum over
// w > g of L(w, g) Z(w, g), and for k < g, Z(g, k) = - sum over w > k of
// L(w, k) Z(w, g), over the (w, k) inside the envelope. The sums are formed
// by adding row w of L, times Z(w, g), into an accumulator of row g; a panel
// of rows g shares each row of L it reads. A row of the panel contributes
// to the rows below it in the panel once its own element there is known.
template <typename Float, typename Index>
void Envelope<Float, Index>::inverse(const Envelope& E) {
  if (&E == this) {
    const Envelope decomposed(E);
    inverse(decomposed);
    return;
  }
  clear();
  dim_ = E.dim_;
  row_ = E.row_;
  values_.assign(E.values_.size(), Float(0));
  diagonal_.assign(at(dim_), Float(0));
  InverseSweep<Float, Index>(E, *this, E.longest_row() + panel + 1).run();
}

template <typename Float, typename Index>
const Float* Envelope<Float, Index>::element(Index i, Index j) const {
  if (i == j) return &diagonal(i);
  if (i < j) std::swap(i, j);
  if (end(i) - begin(i) < i - j) return nullptr;
  return end(i) - (i - j);
}

template class Envelope<double, int>;

}  // namespace ZEF_kelo
