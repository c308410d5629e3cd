#include "numerics/sparse/envelope.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "numerics/sparse/envelope_kernels.h"

namespace ZEF_kelo {

using envelope_kernels::axpy;
using envelope_kernels::dot;
using envelope_kernels::panel;
using envelope_kernels::panel_axpy;
using envelope_kernels::panel_axpy2;
using envelope_kernels::panel_dot;

namespace {

inline std::size_t at(long i) { return static_cast<std::size_t>(i); }

}  // namespace

template <typename Float, typename Index>
void Envelope<Float, Index>::clear() {
  dim_ = 0;
  defect_ = 0;
  diagonal_.clear();
  values_.clear();
  row_.clear();
}

template <typename Float, typename Index>
void Envelope<Float, Index>::copy(const Envelope& other) {
  dim_ = other.dim_;
  defect_ = 0;
  diagonal_ = other.diagonal_;
  values_ = other.values_;
  row_ = other.row_;
}

template <typename Float, typename Index>
void Envelope<Float, Index>::layout(const std::vector<Index>& first) {
  row_.assign(static_cast<std::size_t>(dim_) + 2, 0);
  for (Index i = 1; i <= dim_; ++i)
    row_[static_cast<std::size_t>(i) + 1] =
        row_[static_cast<std::size_t>(i)] + static_cast<std::size_t>(i - first[static_cast<std::size_t>(i)]);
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

// Row by row, row i's values a become y = L^-1 a over its envelope, then
// L(i, k) = y(k) / d(k) and d(i) = N(i, i) - sum L(i, k) y(k). The rows are
// taken a panel at a time: the forward solves of all rows of a panel read
// each earlier row of L once for all of them.
template <typename Float, typename Index>
void Envelope<Float, Index>::cholDec(Float tol) {
  if (tol <= 0) tol = std::sqrt(std::numeric_limits<Float>::epsilon());
  defect_ = 0;
  // The panel's rows side by side, columns s..top-1, zero outside each
  // row's envelope (zeros stay zeros through the forward solve).
  std::vector<Float> y(at(longest_row() + panel) * panel);
  Float acc[panel];
  for (Index i0 = 1; i0 <= dim_; i0 += panel) {
    const Index rows = std::min<Index>(panel, dim_ - i0 + 1);
    const Index top = i0 + rows - 1;
    Index s = i0;
    for (Index b = 0; b < rows; ++b) s = std::min(s, first(i0 + b));
    std::fill(y.begin(), y.begin() + static_cast<std::ptrdiff_t>(at(top - s) * panel), Float(0));
    for (Index b = 0; b < rows; ++b) {
      const Index i = i0 + b;
      const Float* a = begin(i);
      for (Index k = first(i); k < i; ++k) y[at(k - s) * panel + at(b)] = a[k - first(i)];
    }
    // y(r) -= L(r, .) y for every row of the panel at once.
    const auto forward = [&](Index r) {
      const Index f = std::max(first(r), s);
      const Index n = r - f;
      if (n <= 0) return;
      panel_dot(end(r) - n, y.data() + at(f - s) * panel, n, acc);
      Float* yr = y.data() + at(r - s) * panel;
      for (int b = 0; b < panel; ++b) yr[b] -= acc[b];
    };
    for (Index r = s + 1; r < i0; ++r) forward(r);
    for (Index b = 0; b < rows; ++b) {
      const Index i = i0 + b;
      Float* a = begin(i);
      Float sum = 0;
      for (Index k = first(i); k < i; ++k) {
        const Float v = y[at(k - s) * panel + at(b)];
        const Float d = diagonal(k);
        const Float l = d == 0 ? Float(0) : v / d;
        a[k - first(i)] = l;
        sum += l * v;
      }
      Float& d = diagonal(i);
      d -= sum;
      if (std::abs(d) < tol) {
        d = 0;
        ++defect_;
      }
      if (i < top) forward(i);  // the later rows of the panel need row i of L
    }
  }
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
  const Index n = dim_;

  // Rows w > g whose envelope reaches column g, kept in a linked list while
  // g walks down: row g + 1 joins when it reaches g, rows starting at g + 1
  // leave.
  std::vector<Index> bucket_head(at(n) + 2, 0), bucket_next(at(n) + 1, 0);
  for (Index w = 1; w <= n; ++w) {
    const Index f = E.first(w);
    if (f < w) {
      bucket_next[at(w)] = bucket_head[at(f)];
      bucket_head[at(f)] = w;
    }
  }
  std::vector<Index> next(at(n) + 1, 0), prev(at(n) + 1, 0);  // list head 0
  const auto join = [&](Index w) {
    next[at(w)] = next[0];
    prev[at(w)] = 0;
    prev[at(next[0])] = w;
    next[0] = w;
  };
  const auto leave = [&](Index w) {
    next[at(prev[at(w)])] = next[at(w)];
    prev[at(next[at(w)])] = prev[at(w)];
  };

  // Accumulators of the panel rows g0 - j, j < panel, one after the other
  // (row j from stride * j), each over columns f..g0; only columns inside a
  // row's envelope are ever stored.
  const std::ptrdiff_t stride = E.longest_row() + panel + 1;
  std::vector<Float> sums(at(stride) * panel);
  Float c[panel], c2[panel];
  bool alive[panel];
  Index g_active = n;  // the list holds the rows reaching g_active
  for (Index g0 = n; g0 >= 1; g0 -= panel) {
    for (Index g = g_active - 1; g >= g0; --g) {
      if (E.first(g + 1) <= g) join(g + 1);
      for (Index w = bucket_head[at(g + 1)]; w != 0; w = bucket_next[at(w)]) leave(w);
    }
    g_active = g0;
    const Index targets = std::min<Index>(panel, g0);
    Index f = g0;
    for (Index j = 0; j < targets; ++j) f = std::min(f, E.first(g0 - j));
    for (Index j = 0; j < panel; ++j)
      std::fill_n(sums.begin() + stride * j, g0 - f + 1, Float(0));
    // Column k of row j of the panel.
    const auto sum = [&](Index j, Index k) -> Float& { return sums[at(stride * j + (k - f))]; };
    for (Index j = 0; j < panel; ++j) alive[j] = j < targets && E.diagonal(g0 - j) != 0;

    // Row w of L from column k on.
    const auto L = [&](Index w, Index k) { return E.end(w) - (w - k); };
    // Rows w1 and w2 of L, times c1 and c2, into the accumulators over the
    // columns from where each row starts (not before f) up to hi; two rows
    // at once where both reach.
    const auto add_rows = [&](Index w1, const Float* c1, Index w2, const Float* c2, Index hi) {
      const Index lo1 = std::max(E.first(w1), f), lo2 = std::max(E.first(w2), f);
      const Index lo = std::max(lo1, lo2), mid = std::min(lo, hi + 1);
      if (lo1 < mid) panel_axpy(L(w1, lo1), &sum(0, lo1), stride, mid - lo1, c1);
      if (lo2 < mid) panel_axpy(L(w2, lo2), &sum(0, lo2), stride, mid - lo2, c2);
      if (lo <= hi) panel_axpy2(L(w1, lo), L(w2, lo), &sum(0, lo), stride, hi - lo + 1, c1, c2);
    };
    // Z(g, w) of every panel row g > w, now complete, also kept in c.
    const auto complete = [&](Index w, Float* cw) {
      for (Index j = 0; j < panel; ++j) {
        const Index g = g0 - j;
        cw[j] = 0;
        if (g <= w || !alive[j]) continue;
        cw[j] = -sum(j, w);
        if (w >= E.first(g)) *(end(g) - (g - w)) = cw[j];
      }
    };

    // Rows below the panel, all of their Z(w, g) known.
    const auto below = [&](Index w, Float* cw) {
      for (Index j = 0; j < panel; ++j)
        cw[j] = alive[j] && E.first(w) <= g0 - j ? *(end(w) - j - (w - g0)) : Float(0);
    };
    for (Index w = next[0]; w != 0; w = next[at(next[at(w)])]) {
      below(w, c);
      const Index w2 = next[at(w)];
      if (w2 == 0) {
        const Index lo = std::max(E.first(w), f);
        panel_axpy(L(w, lo), &sum(0, lo), stride, g0 - lo + 1, c);
        break;
      }
      below(w2, c2);
      add_rows(w, c, w2, c2, g0);
    }

    // The panel's own rows, one at a time.
    for (Index w = g0; w >= g0 - targets + 1; --w) {
      complete(w, c);
      const Index m = g0 - w;
      if (alive[m]) {
        // The panel rows above w add their part to row w now that their
        // elements in column w are known.
        for (Index j = 0; j < m; ++j) {
          const Index g = g0 - j;
          const Index lo = std::max(E.first(g), f);
          if (c[j] == 0 || lo > w) continue;
          axpy(&sum(m, lo), L(g, lo), c[j], w - lo + 1);
        }
        c[m] = 1 / E.diagonal(w) - sum(m, w);
        diagonal(w) = c[m];
      }
      const Index lo = std::max(E.first(w), f);
      if (lo < w) panel_axpy(L(w, lo), &sum(0, lo), stride, w - lo, c);
    }

    // The rows above the panel, two at a time: row w's element in column
    // w - 1 first, which completes column w - 1.
    for (Index w = g0 - targets; w >= f; w -= 2) {
      complete(w, c);
      if (w - 1 < f) break;
      if (E.first(w) <= w - 1) {
        const Float l = *(E.end(w) - 1);
        for (Index j = 0; j < panel; ++j) sum(j, w - 1) += l * c[j];
      }
      complete(w - 1, c2);
      if (w - 2 >= f) add_rows(w, c, w - 1, c2, w - 2);
    }
  }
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
