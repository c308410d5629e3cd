#include "numerics/lsq/gso.h"

#include <algorithm>
#include <cmath>
#include <limits>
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
  rank_in_doubt_ = false;

  // Every column gets norm 1 over the observation rows, so that the pivot
  // test below measures what the earlier pivots leave of a column relative
  // to the column's own length.
  column_lengths_.assign(static_cast<std::size_t>(N_), Float(0));
  for (Index i = 1; i <= M_; ++i)
    for (Index c = 1; c <= N_; ++c)
      column_lengths_[static_cast<std::size_t>(c - 1)] += (*matrix_)(i, c) * (*matrix_)(i, c);
  // An empty column (a free unknown) keeps scale 1.
  for (Float& length : column_lengths_) length = length > Float(0) ? std::sqrt(length) : Float(1);
  largest_scaled_ = 1;  // at least, with unit columns
  panels_.load(*matrix_, M_, N_);
  panels_.scale_columns(N_);
  for (Index l = 1; l <= N_; ++l) {
    const Float h =
        std::sqrt(choose_pivot(l, N_, [&](Index c) { return panels_.squared_norm(c); }));
    const Index c = order(l);
    norms_(c) = h;
    if (h < tolerance_) {
      // Only a remainder above the null share of a unit column can be in
      // doubt; the matrix still holds the columns as given.
      if (h > undecided_share) largest_scaled_ = largest_scaled_singular_value();
      for (Index rest = l; rest <= N_; ++rest) {
        norms_(order(rest)) = Float(0);
        ++defect_;
      }
      break;
    }
    panels_.eliminate(c, h);
  }
  panels_.store(*matrix_);
  rank_in_doubt_ = !dependences_beyond_doubt();
  // The dependent columns stand last among 1..N; they go to the front, where
  // the second pass treats them.
  for (Index j = 1; j <= defect_; ++j) std::swap(order(j), order(N_ - j + 1));
  done_ = true;
}

// The largest singular value of the columns at unit length, from below:
// at least 1 where any column has a length, and power iteration from the
// longest row of the scaled columns (a vector of ones may be a null vector).
template <typename Float, typename Index, typename Exc>
Float GSO<Float, Index, Exc>::largest_scaled_singular_value() const {
  const std::size_t n = static_cast<std::size_t>(N_);
  const auto scaled = [&](Index i, Index c) {
    return (*matrix_)(i, c) / column_lengths_[static_cast<std::size_t>(c - 1)];
  };
  std::vector<Float> y(n, Float(0));
  Float longest_row = 0;
  for (Index i = 1; i <= M_; ++i) {
    Float squares = 0;
    for (Index c = 1; c <= N_; ++c) squares += scaled(i, c) * scaled(i, c);
    if (squares <= longest_row) continue;
    longest_row = squares;
    for (Index c = 1; c <= N_; ++c) y[static_cast<std::size_t>(c - 1)] = scaled(i, c);
  }
  std::vector<Float> t(static_cast<std::size_t>(M_));
  Float largest = longest_row > Float(0) ? Float(1) : Float(0);
  for (int step = 0; step < 20; ++step) {
    const Float norm = std::sqrt(squared_length(y));
    if (!(norm > Float(0))) break;
    for (Float& v : y) v /= norm;
    for (Index i = 1; i <= M_; ++i) {
      Float sum = 0;
      for (Index c = 1; c <= N_; ++c) sum += scaled(i, c) * y[static_cast<std::size_t>(c - 1)];
      t[static_cast<std::size_t>(i - 1)] = sum;
    }
    largest = std::max(largest, std::sqrt(squared_length(t)));
    std::fill(y.begin(), y.end(), Float(0));
    for (Index i = 1; i <= M_; ++i)
      for (Index c = 1; c <= N_; ++c)
        y[static_cast<std::size_t>(c - 1)] += scaled(i, c) * t[static_cast<std::size_t>(i - 1)];
  }
  return largest;
}

// A column whose remainder fell below the tolerance, its unit rows holding
// the combination v of the unknowns that leaves it (A v is the remainder),
// is dependent beyond doubt where |A v| is at most what no observation
// carries (1e-10, ten digits) of |S v| (S the columns' lengths) times the
// largest singular value of the scaled columns: then a singular value
// decomposition of them counts a value at or below that share too. Above
// it, up to the tolerance, the array cannot tell a dependence from a
// motion that the observations determine, and counting it would write
// that motion at status 0 as if free.
template <typename Float, typename Index, typename Exc>
bool GSO<Float, Index, Exc>::dependences_beyond_doubt() const {
  const Float share = undecided_share * largest_scaled_;
  for (Index p = N_ - defect_ + 1; p <= N_; ++p) {
    const Index c = column_order_[static_cast<std::size_t>(p)];
    Float scaled = 0;
    for (Index k = 1; k <= N_; ++k) {
      const Float e = column_lengths_[static_cast<std::size_t>(k - 1)] * (*matrix_)(M_ + k, c);
      scaled += e * e;
    }
    if (!(panels_.squared_norm(c) <= share * share * scaled)) return false;
  }
  return true;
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
Float GSO<Float, Index, Exc>::squared_length(const std::vector<Float>& v) {
  Float sum = 0;
  for (const Float e : v) sum += e * e;
  return sum;
}

template <typename Float, typename Index, typename Exc>
Float GSO<Float, Index, Exc>::whole_squares(Index c) {
  Float sum = 0;
  for (Index k = 1; k <= N_; ++k) sum += U(k, c) * U(k, c);
  return sum;
}

// Whether the subset holds the null space, asked as the process below asks
// it but with each unknown's row on the scale of its column (times the
// column's length), which does not change with the units. A column 1e-9 of
// the others (a height held only through the skew of the normals) takes
// nearly all of every null vector in the unknowns' own units, and there
// they are parallel to eight digits though the subset holds each of them.
template <typename Float, typename Index, typename Exc>
bool GSO<Float, Index, Exc>::subset_holds_null_space_on_column_scale() {
  const std::size_t d = static_cast<std::size_t>(defect_), n = static_cast<std::size_t>(N_);
  std::vector<bool> in_subset(n, false);
  for (const Index k : row_list_) in_subset[static_cast<std::size_t>(k - 1)] = true;
  const auto over_subset = [&](const std::vector<Float>& u, const std::vector<Float>& v) {
    Float sum = 0;
    for (std::size_t r = 0; r < n; ++r)
      if (in_subset[r]) sum += u[r] * v[r];
    return sum;
  };
  std::vector<std::vector<Float>> y(d, std::vector<Float>(n));
  for (std::size_t a = 0; a < d; ++a) {
    const Index c = order(static_cast<Index>(a + 1));
    for (std::size_t r = 0; r < n; ++r)
      y[a][r] = U(static_cast<Index>(r + 1), c) * column_lengths_[r];
    // Twice, so that the earlier columns stay orthonormal to rounding.
    for (int sweep = 0; sweep < 2; ++sweep)
      for (std::size_t b = 0; b < a; ++b) {
        const Float t = over_subset(y[b], y[a]);
        for (std::size_t r = 0; r < n; ++r) y[a][r] -= t * y[b][r];
      }
    const Float held = over_subset(y[a], y[a]);
    if (!(held >= tolerance_ * tolerance_ * squared_length(y[a])) || !(held > Float(0)))
      return false;
    for (Float& v : y[a]) v /= std::sqrt(held);
  }
  return true;
}

// Every column from position `first` on, the right-hand side included,
// loses its component along the null-space column at l over the subset.
template <typename Float, typename Index, typename Exc>
void GSO<Float, Index, Exc>::take_out_of_columns_from(Index first, Index l) {
  const Index c = order(l);
  for (Index q = first; q <= N_ + 1; ++q) {
    const Index c2 = order(q);
    const Float t = sum_over_subset(c, c2);
    if (t == Float(0)) continue;
    for (Index k = 1; k <= N_; ++k) U(k, c2) -= t * U(k, c);
  }
}

// The column at position l loses once more its components along the
// orthonormal null-space columns before it (Gram-Schmidt twice).
template <typename Float, typename Index, typename Exc>
void GSO<Float, Index, Exc>::orthogonalise_again(Index l) {
  const Index c = order(l);
  for (Index p = 1; p < l; ++p) {
    const Index c1 = order(p);
    const Float t = sum_over_subset(c1, c);
    if (t == Float(0)) continue;
    for (Index k = 1; k <= N_; ++k) U(k, c) -= t * U(k, c1);
  }
}

// The first pass's process on the null-space columns (positions 1..defect)
// with norms and inner products over the subset's unit rows: every later
// column, the right-hand side included, loses its components along them.
// Where a column keeps too little of its length in the unknowns' own units
// but the columns' scale shows the subset holding the null space, the
// units alone make the null vectors nearly parallel: the process goes on
// orthogonalising each column twice.
template <typename Float, typename Index, typename Exc>
void GSO<Float, Index, Exc>::orthonormalise_null_space() {
  for (Index i = 1; i <= defect_; ++i) {
    const Index c = order(i);
    const Float s = std::sqrt(sum_over_subset(c, c));
    if (s != Float(0))
      for (Index k = 1; k <= N_; ++k) U(k, c) /= s;
  }
  graded_by_units_ = false;
  for (Index l = 1; l <= defect_; ++l) {
    Float h = std::sqrt(choose_pivot(l, defect_, [&](Index c) { return sum_over_subset(c, c); }));
    const Index c = order(l);
    // A null-space column without weight on the subset cannot be fixed;
    // counting it would add it to the defect once more. Its weight there
    // is judged against its whole length too: a motion that the subset
    // holds only to rounding (a point outside it that the observations
    // leave undetermined) would be fixed by the subset's rounding, and
    // its unknowns written at any size.
    if (!graded_by_units_ &&
        (h < tolerance_ || h * h < tolerance_ * tolerance_ * whole_squares(c))) {
      if (!(h > Float(0)) || !subset_holds_null_space_on_column_scale())
        throw Exc(Exception::matvec::Singular, MatvecText::gso_bad_regularization);
      graded_by_units_ = true;
    }
    if (graded_by_units_) {
      orthogonalise_again(l);
      h = std::sqrt(sum_over_subset(c, c));
      if (!(h > Float(0)))
        throw Exc(Exception::matvec::Singular, MatvecText::gso_bad_regularization);
    }
    for (Index k = 1; k <= N_; ++k) U(k, c) /= h;
    take_out_of_columns_from(l + 1, l);
  }
  // The kept columns hold the graded null vectors' large components too:
  // once more out of them, Gram-Schmidt twice.
  if (graded_by_units_)
    for (Index l = 1; l <= defect_; ++l) take_out_of_columns_from(defect_ + 1, l);
}

// The least norm's null space is known in the unknowns' own units to the
// rounding of the longest column over the smallest singular value kept;
// the largest cofactor times the columns' whole length bounds that ratio
// within the root of the unknowns' count. Where the rounding times it
// passes 1e-4, the null space keeps fewer than four digits in those units
// and the least norm over it is no longer known to its rounding (a free
// network with a point held only by a vector of variance 1e25 mm^2).
template <typename Float, typename Index, typename Exc>
bool GSO<Float, Index, Exc>::least_norm_carries_digits() {
  std::vector<Float> cofactors(static_cast<std::size_t>(N_), Float(0));
  for (Index p = defect_ + 1; p <= N_; ++p) {  // column by column, as U is stored
    const Index c = order(p);
    for (Index k = 1; k <= N_; ++k) cofactors[static_cast<std::size_t>(k - 1)] += U(k, c) * U(k, c);
  }
  const Float largest_cofactor = *std::max_element(cofactors.begin(), cofactors.end());
  const Float ratio = std::sqrt(largest_cofactor * squared_length(column_lengths_));
  // Null vectors graded by the units have lost digits of their own: there
  // the tolerance of the passes is the limit.
  const Float limit = graded_by_units_ ? tolerance_ : Float(1e-4);
  return ratio * bisected_epsilon<Float>() < limit;
}

namespace {

// Each unknown's row of the unit block over the kept columns (positions
// defect+1..N of the order), squared: before the second pass the cofactors
// of the particular solution (the dependent unknowns held at 0), after it
// the least norm's.
template <typename Index, typename Unit, typename Order>
std::vector<double> kept_row_squares(Index N, Index defect, Unit unit, Order order) {
  std::vector<double> squares(static_cast<std::size_t>(N), 0.0);
  for (Index p = defect + 1; p <= N; ++p) {  // column by column, as the unit block is stored
    const Index c = order(p);
    for (Index k = 1; k <= N; ++k)
      squares[static_cast<std::size_t>(k - 1)] += unit(k, c) * unit(k, c);
  }
  return squares;
}

}  // namespace

template <typename Float, typename Index, typename Exc>
void GSO<Float, Index, Exc>::gso2() {
  if (matrix_ == nullptr) return;
  gso1();
  if (defect_ == 0) return;
  if (rank_in_doubt_) throw Exc(Exception::matvec::Singular, MatvecText::gso_undecided_defect);

  row_list_ = subset_.for_problem(N_);
  load_unit_rows();
  const auto row_squares = [&] {
    return ZEF_kelo::kept_row_squares(
        N_, defect_, [&](Index k, Index c) { return U(k, c); }, [&](Index p) { return order(p); });
  };
  try {
    const std::vector<Float> particular = row_squares();
    orthonormalise_null_space();
    // One projection of the null vectors out of the kept columns leaves them
    // a share of the null vectors of the rounding of their whole length.
    // Where it left some unknown's squared row far below its squared row of
    // the particular solution, by more than 1/sqrt(eps) (a height kept as
    // the pivot of a point whose plane position was dropped, 1e25 times its
    // least-norm variance), that share stands in the variance (1.2e-5 mm
    // written for 1.9e-5): the columns go through it once more, Gram-Schmidt
    // twice.
    const Float limit = Float(1) / std::sqrt(std::numeric_limits<Float>::epsilon());
    const std::vector<Float> least = row_squares();
    bool cancelled = false;
    for (std::size_t k = 0; k < least.size(); ++k)
      cancelled = cancelled || particular[k] > limit * least[k];
    if (!graded_by_units_ && cancelled)
      for (Index l = 1; l <= defect_; ++l) take_out_of_columns_from(defect_ + 1, l);
    if (!least_norm_carries_digits())
      throw Exc(Exception::matvec::Singular, MatvecText::gso_lost_digits);
  } catch (...) {
    store_unit_rows();
    throw;
  }
  null_space_.clear();
  for (Index p = 1; p <= defect_; ++p) {
    const Index c = order(p);
    for (Index k = 1; k <= N_; ++k) null_space_.push_back(U(k, c));
    for (Index k = 1; k <= N_; ++k) U(k, c) = Float(0);
    for (Index i = 1; i <= M_; ++i) (*matrix_)(i, c) = Float(0);
  }
  store_unit_rows();
}

template class GSO<double, int, Exception::matvec>;

}  // namespace ZEF_kelo
