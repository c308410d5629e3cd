#include "numerics/lsq/gso.h"

#include <algorithm>
#include <cmath>
#include <type_traits>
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
  done_ = false;
}

template <typename Float, typename Index, typename Exc>
void GSO<Float, Index, Exc>::min_x(Index n, const Index* list) {
  subset_.set(n, list);
}

// Brings the column with the largest sum of squares among positions l..nc
// to position l and returns that sum. Only a strictly larger sum replaces
// the first largest: ties go to the earlier position, and with every sum 0
// the column at l stays.
template <typename Float, typename Index, typename Exc>
template <typename SquaredNorm>
Float GSO<Float, Index, Exc>::choose_pivot(Index l, Index nc, SquaredNorm squared_norm) {
  Float largest = 0;
  Index pivot = l;
  for (Index m = l; m <= nc; ++m) {
    const Float sum = squared_norm(order(m));
    if (sum > largest) {
      largest = sum;
      pivot = m;
    }
  }
  std::swap(order(l), order(pivot));
  return largest;
}

template <typename Float, typename Index, typename Exc>
void GSO<Float, Index, Exc>::gso1() {
  static_assert(std::is_same<MatBase<Float, Index, Exc>, GSOPanels::Matrix>::value,
                "the first pass works on panels of double");
  if (matrix_ == nullptr || done_) return;
  if (tolerance_ <= Float(0)) tolerance_ = std::sqrt(bisected_epsilon<Float>());
  for (Index i = 1; i <= N_ + 1; ++i) order(i) = i;
  norms_.reset(N_);
  defect_ = 0;

  // Every column gets norm 1 over the observation rows, so that the pivot
  // test below measures what the earlier pivots leave of a column relative
  // to the column's own length.
  panels_.load(*matrix_, M_, N_);
  panels_.scale_columns(N_);
  for (Index l = 1; l <= N_; ++l) {
    const Float h =
        std::sqrt(choose_pivot(l, N_, [&](Index c) { return panels_.squared_norm(c); }));
    const Index c = order(l);
    norms_(c) = h;
    if (h < tolerance_) {
      for (Index rest = l; rest <= N_; ++rest) {
        norms_(order(rest)) = Float(0);
        ++defect_;
      }
      break;
    }
    panels_.eliminate(c, h);
  }
  panels_.store(*matrix_);
  // The dependent columns stand last among 1..N; they go to the front, where
  // the second pass treats them.
  for (Index j = 1; j <= defect_; ++j) std::swap(order(j), order(N_ - j + 1));
  done_ = true;
}

template <typename Float, typename Index, typename Exc>
void GSO<Float, Index, Exc>::load_unit_rows() {
  unit_rows_.resize(static_cast<std::size_t>(N_) * static_cast<std::size_t>(N_ + 1));
  for (Index k = 1; k <= N_; ++k)
    for (Index c = 1; c <= N_ + 1; ++c) U(k, c) = (*matrix_)(M_ + k, c);
}

template <typename Float, typename Index, typename Exc>
void GSO<Float, Index, Exc>::store_unit_rows() {
  for (Index k = 1; k <= N_; ++k)
    for (Index c = 1; c <= N_ + 1; ++c) (*matrix_)(M_ + k, c) = U(k, c);
}

template <typename Float, typename Index, typename Exc>
Float GSO<Float, Index, Exc>::sum_over_subset(Index c1, Index c2) {
  Float sum = 0;
  for (const Index k : row_list_) sum += U(k, c1) * U(k, c2);
  return sum;
}

template <typename Float, typename Index, typename Exc>
Float GSO<Float, Index, Exc>::whole_squares(Index c) {
  Float sum = 0;
  for (Index k = 1; k <= N_; ++k) sum += U(k, c) * U(k, c);
  return sum;
}

// The first pass's process on the null-space columns (positions 1..defect)
// with norms and inner products over the subset's unit rows: every later
// column, the right-hand side included, loses its components along them.
template <typename Float, typename Index, typename Exc>
void GSO<Float, Index, Exc>::orthonormalise_null_space() {
  for (Index i = 1; i <= defect_; ++i) {
    const Index c = order(i);
    const Float s = std::sqrt(sum_over_subset(c, c));
    if (s != Float(0))
      for (Index k = 1; k <= N_; ++k) U(k, c) /= s;
  }
  for (Index l = 1; l <= defect_; ++l) {
    const Float h =
        std::sqrt(choose_pivot(l, defect_, [&](Index c) { return sum_over_subset(c, c); }));
    const Index c = order(l);
    // A null-space column without weight on the subset cannot be fixed;
    // counting it would add it to the defect once more. Its weight there
    // is judged against its whole length too: a motion that the subset
    // holds only to rounding (a point outside it that the observations
    // leave undetermined) would be fixed by the subset's rounding, and
    // its unknowns written at any size.
    if (h < tolerance_ || h * h < tolerance_ * tolerance_ * whole_squares(c))
      throw Exc(Exception::matvec::Singular, MatvecText::gso_bad_regularization);
    for (Index k = 1; k <= N_; ++k) U(k, c) /= h;
    for (Index q = l + 1; q <= N_ + 1; ++q) {
      const Index c2 = order(q);
      const Float t = sum_over_subset(c, c2);
      if (t == Float(0)) continue;
      for (Index k = 1; k <= N_; ++k) U(k, c2) -= t * U(k, c);
    }
  }
}

template <typename Float, typename Index, typename Exc>
void GSO<Float, Index, Exc>::gso2() {
  if (matrix_ == nullptr) return;
  gso1();
  if (defect_ == 0) return;

  row_list_ = subset_.for_problem(N_);
  load_unit_rows();
  try {
    orthonormalise_null_space();
  } catch (...) {
    store_unit_rows();
    throw;
  }
  for (Index p = 1; p <= defect_; ++p) {
    const Index c = order(p);
    for (Index k = 1; k <= N_; ++k) U(k, c) = Float(0);
    for (Index i = 1; i <= M_; ++i) (*matrix_)(i, c) = Float(0);
  }
  store_unit_rows();
}

template class GSO<double, int, Exception::matvec>;

}  // namespace ZEF_kelo
