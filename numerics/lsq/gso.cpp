#include "numerics/lsq/gso.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "numerics/core/bisected_epsilon.h"
#include "numerics/core/matvec_texts.h"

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
Float GSO<Float, Index, Exc>::sum_over_rows(Index nr, Index c1, Index c2) {
  Float sum = 0;
  for (Index k = 1; k <= nr; ++k) {
    const Index row = row_list_[static_cast<std::size_t>(k)];
    sum += W(row, c1) * W(row, c2);
  }
  return sum;
}

template <typename Float, typename Index, typename Exc>
void GSO<Float, Index, Exc>::modified_gso(Index r1, Index r2, Index nc, Index nr,
                                          bool store_norms, bool second_pass) {
  if (tolerance_ <= Float(0)) tolerance_ = std::sqrt(bisected_epsilon<Float>());
  const Index columns = N_ + 1;

  // Every treated column gets norm 1 over the row list, so that the pivot
  // test below measures what the earlier pivots leave of a column relative to
  // the column's own length.
  for (Index i = 1; i <= nc; ++i) {
    const Index c = order(i);
    const Float s = std::sqrt(sum_over_rows(nr, c, c));
    if (s != Float(0))
      for (Index k = r1; k <= r2; ++k) W(k, c) /= s;
  }

  for (Index l = 1; l <= nc; ++l) {
    Float largest = 0;
    Index pivot = l;
    for (Index m = l; m <= nc; ++m) {
      const Index c = order(m);
      const Float sum = sum_over_rows(nr, c, c);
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

    for (Index k = r1; k <= r2; ++k) W(k, c) /= h;
    for (Index q = l + 1; q <= columns; ++q) {
      const Index c2 = order(q);
      const Float t = sum_over_rows(nr, c, c2);
      for (Index k = r1; k <= r2; ++k) W(k, c2) -= t * W(k, c);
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
  modified_gso(1, M_ + N_, N_, M_, true, false);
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

  modified_gso(M_ + 1, M_ + N_, defect_, count, false, true);

  for (Index p = 1; p <= defect_; ++p) {
    const Index c = order(p);
    for (Index k = 1; k <= M_ + N_; ++k) W(k, c) = Float(0);
  }
}

template class GSO<double, int, Exception::matvec>;

}  // namespace ZEF_kelo
