/*
 * Builds the normal matrix A^T A of a sparse matrix in envelope storage, factors it as L D L^T,
 * solves with the factor and forms the inverse within the same envelope; all indices are 1-based.
 * Row i keeps columns first(i) to i-1 of the lower triangle, packed row after row, with the
 * diagonal stored apart. set() takes the envelopes from a graph and an ordering and then sums
 * products into them. cholDec() overwrites those entries with L and D, and solve() and inverse()
 * read that factor.
 */
#include "numerics/envelope.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ZEF_kelo {

namespace {

// Inner product of n entries; n of zero or less gives 0.
template <typename Float, typename Index>
Float dot(const Float* a, const Float* b, Index n) {
  Float sum = 0;
  for (Index k = 0; k < n; ++k) sum += a[k] * b[k];
  return sum;
}

template <typename Float, typename Index>
void axpy(Float* y, const Float* a, Float c, Index n) {
  for (Index k = 0; k < n; ++k) y[k] += a[k] * c;
}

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
  // The defect count is not taken over; the copy reports 0 until it is factored.
  defect_ = 0;
  diagonal_ = other.diagonal_;
  values_ = other.values_;
  row_ = other.row_;
}

template <typename Float, typename Index>
void Envelope<Float, Index>::layout(const std::vector<Index>& first) {
  // row_[i + 1] - row_[i] is the length i - first(i) of row i. For first = 1, 1, 2 the lengths are
  // 0, 1, 1, so row_[2..4] = 0, 1, 2 and two values are stored.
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
  // first(k) is the smallest position of any neighbour of the node placed at k, capped at k, so
  // row k reaches every neighbour ordered before it.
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
      // Each entry adds its square to the diagonal, and each pair p < q adds once, at row max(a,
      // b) and column min(a, b).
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
void Envelope<Float, Index>::cholDec(Float tol) {
  // A tolerance of zero or less falls back to sqrt(epsilon), about 1.5e-8 for double.
  if (tol <= 0) tol = std::sqrt(std::numeric_limits<Float>::epsilon());
  defect_ = 0;
  for (Index i = 1; i <= dim_; ++i) {
    const Index s = first(i);
    Float* a = begin(i);
    // Rows before i are already final, so forward substitution turns row i into y(k) = L(i, k)
    // d(k); rows must therefore be factored in increasing order.
    lowerSolve(s, i - 1, a);
    Float sum = 0;
    for (Index k = s; k < i; ++k) {
      const Float y = a[k - s];
      const Float d = diagonal(k);
      // A pivot zeroed earlier gives L(i, k) = 0 rather than a division by zero.
      const Float l = d == 0 ? Float(0) : y / d;
      a[k - s] = l;
      sum += l * y;
    }
    Float& d = diagonal(i);
    d -= sum;
    // A pivot below tol in magnitude becomes exactly 0 and is counted in defect_; diagonalSolve
    // and inverse give 0 for such a row.
    if (std::abs(d) < tol) {
      d = 0;
      ++defect_;
    }
  }
}

template <typename Float, typename Index>
void Envelope<Float, Index>::lowerSolve(Index s, Index e, Float* x) const {
  // x holds unknowns s..e at x[0..e-s]. A row ends at column r-1, so end(r) - length points to
  // L(r, f); the unit diagonal of L is implicit.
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
  // Back substitution with L^T: each final x(r), times row r of L, is subtracted from the earlier
  // unknowns, and a zero x(r) skips the row.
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
  // x[0..n-1] holds b for rows 1..n and is overwritten with the solution of L D L^T x = b.
  lowerSolve(1, n, x);
  diagonalSolve(1, n, x);
  upperSolve(1, n, x);
}

template <typename Float, typename Index>
void Envelope<Float, Index>::inverse(const Envelope& E) {
  // E must already be factored; when E is this object it is copied first, because its values are
  // cleared before they are read.
  if (&E == this) {
    const Envelope decomposed(E);
    inverse(decomposed);
    return;
  }
  clear();
  dim_ = E.dim_;
  row_ = E.row_;
  values_.assign(E.values_.size(), Float(0));
  diagonal_.assign(static_cast<std::size_t>(dim_), Float(0));
  const Index n = dim_;
  const auto at = [](Index i) { return static_cast<std::size_t>(i); };

  // Column g of L is spread over the rows w > g whose envelope reaches g.
  // Walking g downwards, those rows are kept in a linked list: row g + 1
  // joins when it reaches g, rows starting at g + 1 leave.
  std::vector<Index> bucket_head(at(n) + 2, 0), bucket_next(at(n) + 1, 0);
  // bucket_head[f] lists, through bucket_next, the rows whose envelope starts at f; rows with an
  // empty envelope are left out.
  for (Index w = 1; w <= n; ++w) {
    const Index f = E.first(w);
    if (f < w) {
      bucket_next[at(w)] = bucket_head[at(f)];
      bucket_head[at(f)] = w;
    }
  }
  std::vector<Index> next(at(n) + 1, 0), prev(at(n) + 1, 0);  // list head 0
  // Slot 0 is the head of the active list, so neither join nor leave needs a case for the ends.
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

  for (Index g = n; g >= 1; --g) {
    // After these updates the list holds exactly the rows w > g with first(w) <= g.
    if (g < n && E.first(g + 1) <= g) join(g + 1);
    if (g < n)
      for (Index w = bucket_head[at(g + 1)]; w != 0; w = bucket_next[at(w)]) leave(w);

    const Float d = E.diagonal(g);
    if (d == 0) continue;  // row and diagonal stay 0
    const Index fg = E.first(g);
    Float* z = begin(g);  // accumulates sums of L(w, k) Z(w, g), then holds Z(g, k)
    // Because g runs downwards, Z(w, g) for every active w is already final. Z(g, g) is 1/d(g)
    // minus the sum of L(w, g) Z(w, g).
    Float zgg = 1 / d;
    for (Index w = next[0]; w != 0; w = next[at(w)]) {
      const Float zwg = *(end(w) - (w - g));
      zgg -= *(E.end(w) - (w - g)) * zwg;
      const Index lo = std::max(E.first(w), fg);
      axpy(z + (lo - fg), E.end(w) - (w - lo), zwg, g - lo);
    }
    diagonal(g) = zgg;
    axpy(z, E.begin(g), zgg, g - fg);
    // Columns finish from g - 1 down: the accumulated sum is negated into Z(g, w), and that value
    // times row w of L adds into columns below w.
    for (Index w = g - 1; w >= fg; --w) {
      const Float zgw = -z[w - fg];
      z[w - fg] = zgw;
      const Index lo = std::max(E.first(w), fg);
      axpy(z + (lo - fg), E.end(w) - (w - lo), zgw, w - lo);
    }
  }
}

template <typename Float, typename Index>
const Float* Envelope<Float, Index>::element(Index i, Index j) const {
  if (i == j) return &diagonal(i);
  if (i < j) std::swap(i, j);
  // (i, j) and (j, i) name the same entry. With first(5) = 3, element(5, 2) gives null because 3 >
  // 2, while element(5, 4) is end(5) - 1.
  if (end(i) - begin(i) < i - j) return nullptr;
  return end(i) - (i - j);
}

template class Envelope<double, int>;

}  // namespace ZEF_kelo
