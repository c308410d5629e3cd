#include "numerics/lsq/gso.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "numerics/core/bisected_epsilon.h"
#include "numerics/core/matvec_texts.h"
#include "numerics/sparse/envelope_kernels.h"

namespace ZEF_kelo {

template <typename Float, typename Index, typename Exc>
void GSO<Float, Index, Exc>::reset(MatBase<Float, Index, Exc>* matrix, Index M, Index N) {
  if (matrix != nullptr && (M < 0 || N < 0 || matrix->rows() < M + N || matrix->cols() < N + 1))
    throw Exc(Exception::matvec::BadDimension, "GSO::reset(MatBase*, Index, Index)");
  matrix_ = matrix;
  M_ = M;
  N_ = N;
  defect_ = 0;
  column_order_.assign(static_cast<std::size_t>(N + 2), Index(0));
  row_list_.assign(static_cast<std::size_t>(M + N + 1), Index(0));
  done_ = false;
}

template <typename Float, typename Index, typename Exc>
void GSO<Float, Index, Exc>::min_x(Index n, const Index* list) {
  subset_.set(n, list);
}

template <typename Float, typename Index, typename Exc>
void GSO<Float, Index, Exc>::load() {
  const Index rows = M_ + N_, cols = N_ + 1;
  columns_.resize(static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols));
  lo_.assign(static_cast<std::size_t>(cols) + 1, rows + 1);
  hi_.assign(static_cast<std::size_t>(cols) + 1, 0);
  for (Index i = 1; i <= rows; ++i)
    for (Index j = 1; j <= cols; ++j) {
      const Float w = (*matrix_)(i, j);
      W(i, j) = w;
      if (w != Float(0)) {
        lo(j) = std::min(lo(j), i);
        hi(j) = i;
      }
    }
}

template <typename Float, typename Index, typename Exc>
void GSO<Float, Index, Exc>::store() {
  for (Index i = 1; i <= M_ + N_; ++i)
    for (Index j = 1; j <= N_ + 1; ++j) (*matrix_)(i, j) = W(i, j);
}

template <typename Float, typename Index, typename Exc>
Float GSO<Float, Index, Exc>::sum_over_rows(Index nr, Index c1, Index c2) {
  Float sum = 0;
  if (rows_in_order_) {
    const Index first = std::max(lo(c1), lo(c2)), last = std::min({hi(c1), hi(c2), nr});
    const Float* w1 = &W(1, c1);
    const Float* w2 = &W(1, c2);
    for (Index k = first; k <= last; ++k) sum += w1[k - 1] * w2[k - 1];
    return sum;
  }
  for (Index k = 1; k <= nr; ++k) {
    const Index row = row_list_[static_cast<std::size_t>(k)];
    sum += W(row, c1) * W(row, c2);
  }
  return sum;
}

// Four sums at a time over the rows in order, each its own chain of
// additions in the order of the rows: the arithmetic of one sum at a time,
// with four additions in flight. Each runs over the rows where any of the
// four may be nonzero; the zero products this adds leave a sum unchanged.
template <typename Float, typename Index, typename Exc>
void GSO<Float, Index, Exc>::inner_products(Index nr, Index c, const Index* others, Index count,
                                            Float* out) {
  if (!rows_in_order_) {
    for (Index i = 0; i < count; ++i) out[i] = sum_over_rows(nr, c == 0 ? others[i] : c, others[i]);
    return;
  }
  constexpr int lanes = 4;
  for (Index i0 = 0; i0 < count; i0 += lanes) {
    const Float* u[lanes];
    const Float* v[lanes];
    Index first = nr + 1, last = 0;
    for (int j = 0; j < lanes; ++j) {
      const Index o = others[i0 + std::min<Index>(j, count - 1 - i0)];
      const Index a = c == 0 ? o : c;
      u[j] = &W(1, a);
      v[j] = &W(1, o);
      const Index f = std::max(lo(a), lo(o)), l = std::min({hi(a), hi(o), nr});
      if (f <= l) {
        first = std::min(first, f);
        last = std::max(last, l);
      }
    }
    Float s[lanes] = {};
    for (Index k = first - 1; k < last; ++k)
      for (int j = 0; j < lanes; ++j) s[j] += u[j][k] * v[j][k];
    for (int j = 0; j < lanes && i0 + j < count; ++j) out[i0 + j] = s[j];
  }
}

template <typename Float, typename Index, typename Exc>
void GSO<Float, Index, Exc>::modified_gso(Index r1, Index r2, Index nc, Index nr,
                                          bool store_norms, bool second_pass) {
  if (tolerance_ <= Float(0)) tolerance_ = std::sqrt(bisected_epsilon<Float>());
  const Index columns = N_ + 1;

  // Every treated column gets norm 1 over the row list, so that the pivot
  // test below measures what the earlier pivots leave of a column relative to
  // the column's own length.
  products_.resize(static_cast<std::size_t>(columns) + 1);
  Float* products = products_.data();
  inner_products(nr, 0, &order(1), nc, products);
  for (Index i = 1; i <= nc; ++i) {
    const Index c = order(i);
    const Float s = std::sqrt(products[i - 1]);
    if (s != Float(0))
      for (Index k = std::max(r1, lo(c)); k <= std::min(r2, hi(c)); ++k) W(k, c) /= s;
  }

  for (Index l = 1; l <= nc; ++l) {
    Float largest = 0;
    Index pivot = l;
    inner_products(nr, 0, &order(l), nc - l + 1, products);
    for (Index m = l; m <= nc; ++m) {
      const Float sum = products[m - l];
      if (sum > largest) {
        largest = sum;
        pivot = m;
      }
    }
    std::swap(order(l), order(pivot));
    const Index c = order(l);
    const Float h = std::sqrt(largest);
    if (store_norms) norms_(c) = h;

    if (h < tolerance_) {
      // In the second pass a null-space column without weight on the subset
      // cannot be fixed; counting it would add it to the defect once more.
      if (second_pass)
        throw Exc(Exception::matvec::Singular, MatvecText::gso_bad_regularization);
      for (Index rest = l; rest <= nc; ++rest) {
        if (store_norms) norms_(order(rest)) = Float(0);
        ++defect_;
      }
      return;
    }

    const Index first = std::max(r1, lo(c)), last = std::min(r2, hi(c));
    for (Index k = first; k <= last; ++k) W(k, c) /= h;
    const Float* wc = &W(1, c);
    if (l < columns) inner_products(nr, c, &order(l + 1), columns - l, products);
    for (Index q = l + 1; q <= columns; ++q) {
      const Index c2 = order(q);
      const Float t = products[q - l - 1];
      if (t == Float(0) || first > last) continue;
      Float* w2 = &W(1, c2);
      envelope_kernels::axpy(w2 + (first - 1), wc + (first - 1), -t, last - first + 1);
      lo(c2) = std::min(lo(c2), first);
      hi(c2) = std::max(hi(c2), last);
    }
  }
}

template <typename Float, typename Index, typename Exc>
void GSO<Float, Index, Exc>::gso1() {
  if (matrix_ == nullptr || done_) return;
  for (Index i = 1; i <= N_ + 1; ++i) order(i) = i;
  for (Index i = 1; i <= M_; ++i) row_list_[static_cast<std::size_t>(i)] = i;
  norms_.reset(N_);
  defect_ = 0;
  load();
  rows_in_order_ = true;
  modified_gso(1, M_ + N_, N_, M_, true, false);
  store();
  // The dependent columns stand last among 1..N; they go to the front, where
  // the second pass treats them.
  for (Index j = 1; j <= defect_; ++j) std::swap(order(j), order(N_ - j + 1));
  done_ = true;
}

template <typename Float, typename Index, typename Exc>
void GSO<Float, Index, Exc>::gso2() {
  if (matrix_ == nullptr) return;
  gso1();
  if (defect_ == 0) return;

  const std::vector<Index> subset = subset_.for_problem(N_);
  const Index count = static_cast<Index>(subset.size());
  row_list_.resize(static_cast<std::size_t>(std::max(M_, count) + 1));
  for (Index i = 1; i <= count; ++i)
    row_list_[static_cast<std::size_t>(i)] = M_ + subset[static_cast<std::size_t>(i - 1)];

  rows_in_order_ = false;
  try {
    modified_gso(M_ + 1, M_ + N_, defect_, count, false, true);
  } catch (...) {
    store();
    throw;
  }

  for (Index p = 1; p <= defect_; ++p) {
    const Index c = order(p);
    for (Index k = 1; k <= M_ + N_; ++k) W(k, c) = Float(0);
    lo(c) = M_ + N_ + 1;
    hi(c) = 0;
  }
  store();
}

template class GSO<double, int, Exception::matvec>;

}  // namespace ZEF_kelo
