#include "numerics/lsq/adj_chol_dec.h"

#include "numerics/core/design_rank_test.h"
#include "numerics/kernels/vectors.h"
#include "numerics/lsq/design_null_space.h"
#include "numerics/lsq/dropped_motion.h"
#include "numerics/lsq/least_norm_rounding.h"
#include "numerics/lsq/solution_refinement.h"
#include "numerics/lsq/weak_direction_correction.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace ZEF_kelo {

namespace {

// Row i of the packed symmetric matrix S times x, its terms added in the
// order of the columns: the stored row up to the diagonal, then down
// column i, where element (k + 1, i) lies k places after (k, i).
template <typename Float, typename Index, typename Exc>
Float symmetric_row_product(const SymMat<Float, Index, Exc>& S, Index i, const Float* x) {
  const auto at = [](Index k) { return static_cast<std::size_t>(k - 1); };
  const Float* row = S.begin() + static_cast<std::size_t>(i) * at(i) / 2;
  Float sum = 0;
  for (Index k = 1; k <= i; ++k) sum += row[at(k)] * x[at(k)];
  const Float* down = row + at(i) + static_cast<std::size_t>(i);
  for (Index k = i + 1; k <= S.dim(); down += k, ++k) sum += *down * x[at(k)];
  return sum;
}

}  // namespace

template <typename Float, typename Index, typename Exc>
void AdjCholDec<Float, Index, Exc>::min_x(Index n, const Index* list) {
  subset_.set(n, list);
}

template <typename Float, typename Index, typename Exc>
void AdjCholDec<Float, Index, Exc>::solve() {
  if (this->solved_) return;
  const Mat<Float, Index, Exc>& A = this->checked_problem();
  const Vec<Float, Index, Exc>& b = *this->b_;
  solve_subset_ = subset_.for_problem(A.cols());

  M_ = A.rows();
  N_ = A.cols();
  order_.assign(static_cast<std::size_t>(N_) + 1, Index(0));
  position_.assign(static_cast<std::size_t>(N_) + 1, Index(0));
  for (Index k = 1; k <= N_; ++k) order(k) = k;

  index_nonzeros(A);
  form_normal_equations(A, b);
  take_column_norms(A);
  if (tolerance_ <= Float(0)) tolerance_ = Float(pivot_proposal_share());
  datum_.clear();
  null_.clear();
  proposals_.clear();
  confirmed_.clear();
  ratios_.clear();
  suspects_ = false;
  decompose(A);
  weak_ = weak_pivots_ > 0;
  // Weak pivots leave the factor's decisions in doubt, and so do pivots
  // that passed their share by little: where the design matrix's null
  // space decides another datum, the decomposition drops exactly that one.
  if ((weak_ || suspects_) && decide_datum(A)) decompose_dropping_datum(A, b);
  proposals_.clear();
  confirmed_.clear();
  ratios_.clear();
  solve_decomposed(A, b);

  Vec<Float, Index, Exc>& x = this->x_;
  if (defect_ == 0) {
    x = y_;
    this->solved_ = true;
  } else {
    solve_least_norm(A, b);
  }
  // Below what the rounding of A itself moves, the least norm or its
  // cofactors have no digits for any solver to carry.
  const LeastNormRounding::Verdict verdict = rounding_verdict(A, b);
  if (verdict != LeastNormRounding::Verdict::carried) {
    this->failure_ = verdict == LeastNormRounding::Verdict::least_norm_lost
                         ? MatvecText::chol_least_norm_below_rounding
                         : MatvecText::chol_cofactors_below_rounding;
    throw Exc(Exception::matvec::Singular, this->failure_);
  }
  if (!null_vectors_hold_particular(A, b)) {
    this->failure_ = MatvecText::chol_lost_digits;
    throw Exc(Exception::matvec::Singular, MatvecText::chol_lost_digits);
  }
}

// The least norm of a problem with a defect, from the decomposition at
// hand or, where that datum costs its digits, another.
template <typename Float, typename Index, typename Exc>
void AdjCholDec<Float, Index, Exc>::solve_least_norm(const Mat<Float, Index, Exc>& A,
                                                     const Vec<Float, Index, Exc>& b) {
  minimum_norm(A);
  // The null vectors that the design matrix decided, reduced to their
  // datum, may hold only about half their digits; where the least norm's
  // cofactors magnify them beyond that, they are refined against the
  // decomposition that drops that datum.
  const Float half_digits = Float(1) / std::sqrt(std::numeric_limits<Float>::epsilon());
  if (!null_.empty() && magnifies_null_vectors(half_digits)) minimum_norm(A, true);
  // A datum that costs the least norm its digits gives way, once, to the
  // one that the null space moves most.
  if (steadier_datum()) {
    decompose_dropping_datum(A, b);
    solve_decomposed(A, b);
    minimum_norm(A);
  }
  if (dropped_ == DroppedMotionCheck::refuse_moved && drops_a_moved_motion(A)) {
    // Not even the defect stands: every query solves again and refuses.
    this->solved_ = false;
    throw Exc(Exception::matvec::Singular, MatvecText::chol_undecided_defect);
  }
  if (!cofactors_carry_digits()) {
    this->failure_ = MatvecText::chol_lost_digits;
    throw Exc(Exception::matvec::Singular, MatvecText::chol_lost_digits);
  }
}

// From the decomposition at hand: the particular solution, the cofactors,
// and their weakest directions restored through A.
template <typename Float, typename Index, typename Exc>
void AdjCholDec<Float, Index, Exc>::solve_decomposed(const Mat<Float, Index, Exc>& A,
                                                     const Vec<Float, Index, Exc>& b) {
  solve_particular(A, b);
  invert();
  correct_weak_directions(A, b);
}

// The decomposition once more from the normal equations, in the original
// order, so that it drops the datum chosen (datum_); its pivots are weak.
template <typename Float, typename Index, typename Exc>
void AdjCholDec<Float, Index, Exc>::decompose_dropping_datum(const Mat<Float, Index, Exc>& A,
                                                             const Vec<Float, Index, Exc>& b) {
  form_normal_equations(A, b);
  for (Index k = 1; k <= N_; ++k) order(k) = k;
  decompose(A);
  weak_ = true;
}

template <typename Float, typename Index, typename Exc>
void AdjCholDec<Float, Index, Exc>::form_normal_equations(const Mat<Float, Index, Exc>& A,
                                                          const Vec<Float, Index, Exc>& b) {
  // Row by row of A, each product added to its element in the order of the
  // rows: the sums of a column-by-column loop, term for term, but reading A
  // along its rows. A zero term leaves a sum as it is (a sum that starts at
  // +0 never becomes -0), so the zeros of a row are skipped.
  SymMat<Float, Index, Exc>& Nm = normal_;
  Nm.reset(N_);
  Nm.set_zero();
  normal_rhs_.reset(N_);
  normal_rhs_.set_zero();
  for (Index k = 1; k <= M_; ++k) {
    const NonzeroColumns nonzero = nonzeros(k);
    const Float bk = b(k);
    for (std::size_t p = 0; p < nonzero.size(); ++p) {
      const Index j = nonzero[p];
      const Float akj = A(k, j);
      normal_rhs_(j) += akj * bk;
      for (std::size_t q = p; q < nonzero.size(); ++q) Nm(j, nonzero[q]) += akj * A(k, nonzero[q]);
    }
  }
}

// L D L' with diagonal pivoting, on a copy of the normal matrix in the
// order of the pivots (a pivot swaps two rows and columns there), so that
// each step updates the rows of the remaining matrix along their stored
// length; every element gets the same operations as in the normal matrix
// itself.
template <typename Float, typename Index, typename Exc>
class AdjCholDec<Float, Index, Exc>::Elimination {
 public:
  Elimination(AdjCholDec& solver, const Mat<Float, Index, Exc>& A);

  // The factor, the dependent unknowns at the end of the order; gives the
  // defect and the count of weak pivots.
  void run();

 private:
  static std::size_t at(Index k) { return static_cast<std::size_t>(k); }
  Index& order(Index k) { return solver_.order(k); }

  Index choose_pivot(Index n, Index last);
  Index propose(Index n, Index& last);
  void exchange(Index a, Index b);
  void eliminate(Index n, Index last);
  Float corrected_null_squares(Index k, Index n);
  void design_product(Index k, Index n, const Float* u, Float* r);
  void design_step(Index n, const Float* r, Float* delta);
  bool dependent(Index k, Index n);
  void add_suspects();
  Float null_scale(Index k, Index n) const;
  void add_candidate(Index k, Index n, bool confirmed, Float squares, Float scale);
  void store_factor();

  AdjCholDec& solver_;
  const Mat<Float, Index, Exc>& A_;
  const Index M_, N_;
  SymMat<Float, Index, Exc> P_;
  std::vector<Float> f_;
  // Each unknown's squared column norm (its diagonal in the normal matrix)
  // and its row's scale, at its place in the pivot order.
  std::vector<Float> column_squares_, row_scale_;
  std::vector<Float> w_, by_unknown_, g_;           // a null vector and its work
  std::vector<std::vector<Float>> corrected_rows_;  // of the dependent unknowns, in turn
  DependenceProposals proposals_;
  Index last_ = 0;  // places last + 1..N hold the dependent unknowns
};

template <typename Float, typename Index, typename Exc>
AdjCholDec<Float, Index, Exc>::Elimination::Elimination(AdjCholDec& solver,
                                                        const Mat<Float, Index, Exc>& A)
    : solver_(solver),
      A_(A),
      M_(solver.M_),
      N_(solver.N_),
      P_(solver.normal_),  // order(k) is the identity still
      f_(at(N_) + 1),
      column_squares_(at(N_) + 1),
      row_scale_(at(N_) + 1),
      w_(at(N_) + 1),
      by_unknown_(at(N_) + 1),
      g_(at(N_) + 1),
      proposals_(double(solver.tolerance_)) {
  for (Index k = 1; k <= N_; ++k) column_squares_[at(k)] = row_scale_[at(k)] = P_(k, k);
}

// An unknown can be the next pivot while what the elimination leaves of its
// diagonal exceeds the proposals' share of its row's own scale (a test that
// changing the unit of the unknown or the weights does not change): its
// diagonal in the normal matrix and each of its multipliers so far squared
// times the pivot's diagonal there, the first terms of ||S v||^2 for its
// null vector v, so that an unknown tied to unknowns of a far larger scale
// is not kept on their rounding. Of those that pass, the largest remaining
// diagonal is the pivot, the first of equal ones winning. Taking the
// largest remaining diagonal alone and stopping when it failed would make
// an unknown dependent that is not, beside another of a larger scale that
// is. When none passes, the remaining unknowns are proposed as dependent
// and the design matrix decides each (see propose). The decomposition ends
// when every unknown is a pivot or dependent.
template <typename Float, typename Index, typename Exc>
void AdjCholDec<Float, Index, Exc>::Elimination::run() {
  solver_.weak_pivots_ = 0;
  Index last = N_;
  // A decided datum goes to the end, dependent; every other unknown is a
  // pivot.
  const std::vector<bool>& datum = solver_.datum_;
  if (!datum.empty())
    for (Index u = 1; u <= N_; ++u)
      if (datum[at(u)])
        for (Index k = 1; k <= last; ++k)
          if (order(k) == u) {
            exchange(k, last--);
            break;
          }
  for (Index n = 1; n <= last; ++n) {
    Index chosen = choose_pivot(n, last);
    if (chosen == 0) chosen = propose(n, last);
    if (chosen == 0) break;
    exchange(n, chosen);
    eliminate(n, last);
  }
  last_ = last;
  if (solver_.weak_pivots_ == 0 && datum.empty()) add_suspects();
  store_factor();
}

// Without weak pivots a true dependence may still have kept its pivot: one
// whose rounding, the square of a condition, passed the share of its row's
// scale. The smallest pivots, as shares of their rows' scales, below the
// square root of the first share join the search for the design matrix's
// null space with their null vectors (see decide_datum).
template <typename Float, typename Index, typename Exc>
void AdjCholDec<Float, Index, Exc>::Elimination::add_suspects() {
  constexpr std::size_t suspects = 3;
  const Float bound = std::sqrt(Float(pivot_proposal_share()));
  std::vector<std::pair<Float, Index>> shares;
  for (Index p = 1; p <= last_; ++p) {
    const Float share = P_(p, p) / row_scale_[at(p)];
    if (share < bound) shares.emplace_back(share, p);
  }
  const std::size_t count = std::min(suspects, shares.size());
  std::partial_sort(shares.begin(), shares.begin() + static_cast<std::ptrdiff_t>(count),
                    shares.end());
  for (std::size_t s = 0; s < count; ++s) {
    const Index p = shares[s].second;
    const Float squares = corrected_null_squares(p, p);
    add_candidate(p, p, false, squares, null_scale(p, p));
    solver_.suspects_ = true;
  }
}

// ||S v||^2 of the null vector in w_ of the unknown at place k, proposed at
// step n.
template <typename Float, typename Index, typename Exc>
Float AdjCholDec<Float, Index, Exc>::Elimination::null_scale(Index k, Index n) const {
  Float scale = column_squares_[at(k)];
  for (Index m = 1; m < n; ++m) scale += column_squares_[at(m)] * w_[at(m - 1)] * w_[at(m - 1)];
  return scale;
}

// The null vector in w_ of the unknown at place k, proposed at step n, by
// unknown from 0, to the candidates of the design matrix's null space, with
// whether the design matrix confirmed it and ||A v||^2 and ||S v||^2.
template <typename Float, typename Index, typename Exc>
void AdjCholDec<Float, Index, Exc>::Elimination::add_candidate(Index k, Index n, bool confirmed,
                                                               Float squares, Float scale) {
  std::vector<Float> by_unknown(at(N_), Float(0));
  for (Index m = 1; m < n; ++m) by_unknown[at(order(m) - 1)] = w_[at(m - 1)];
  by_unknown[at(order(k) - 1)] = w_[at(n - 1)];
  solver_.proposals_.push_back(std::move(by_unknown));
  solver_.confirmed_.push_back(confirmed);
  solver_.ratios_.push_back(double(std::sqrt(squares / scale)));
}

// The largest remaining diagonal above the proposals' share of its row's
// scale, or 0 when none is.
template <typename Float, typename Index, typename Exc>
Index AdjCholDec<Float, Index, Exc>::Elimination::choose_pivot(Index n, Index last) {
  Float p = 0;
  Index chosen = 0;
  const Float share = Float(proposals_.share());
  for (Index k = n; k <= last; ++k) {
    const Float d = P_(k, k);
    if (d <= share * row_scale_[at(k)]) continue;
    if (chosen == 0 || d > p) {
      p = d;
      chosen = k;
    }
  }
  return chosen;
}

// The remaining unknowns proposed in turn, the largest share of its row's
// scale first: a dependent one goes to the end of the order, its row and
// column of what is left of the matrix cleared (so its null vector holds
// only the pivots before it), and the first that the design matrix finds
// determined is the pivot, with ||A v||^2 for its value. 0 when every one
// is dependent.
template <typename Float, typename Index, typename Exc>
Index AdjCholDec<Float, Index, Exc>::Elimination::propose(Index n, Index& last) {
  while (n <= last) {
    Index proposed = n;
    for (Index k = n + 1; k <= last; ++k)
      if (P_(k, k) * row_scale_[at(proposed)] > P_(proposed, proposed) * row_scale_[at(k)])
        proposed = k;
    if (!dependent(proposed, n)) return proposed;
    for (Index t = n; t <= N_; ++t) P_(proposed, t) = 0;
    exchange(proposed, last--);
  }
  return 0;
}

template <typename Float, typename Index, typename Exc>
void AdjCholDec<Float, Index, Exc>::Elimination::exchange(Index a, Index b) {
  if (a == b) return;
  std::swap(order(a), order(b));
  std::swap(row_scale_[at(a)], row_scale_[at(b)]);
  std::swap(column_squares_[at(a)], column_squares_[at(b)]);
  for (Index t = 1; t <= N_; ++t)
    if (t != a && t != b) std::swap(P_(a, t), P_(b, t));
  std::swap(P_(a, a), P_(b, b));
}

// Element (j, i), j >= i > n, loses f(i) (j, n) with f(i) = (i, n) / p; the
// rows' scales gain their new multipliers.
template <typename Float, typename Index, typename Exc>
void AdjCholDec<Float, Index, Exc>::Elimination::eliminate(Index n, Index last) {
  const Float p = P_(n, n);
  for (Index i = n + 1; i <= last; ++i) f_[at(i)] = P_(i, n) / p;
  for (Index j = n + 1; j <= last; ++j) {
    const Float w = P_(j, n);
    Float* row = &P_(j, 1);  // row j of the lower triangle, (j, 1) .. (j, j)
    // row -= f w as row + f (-w): the same rounding, in the vector kernel.
    kernels::axpy(row + n, &f_[at(n) + 1], -w, j - n);
  }
  for (Index i = n + 1; i <= last; ++i) {
    P_(i, n) /= p;
    row_scale_[at(i)] += P_(i, n) * P_(i, n) * column_squares_[at(n)];
  }
}

// The null vector w of the unknown at place k, proposed at step n (pivots
// 1..n - 1 behind it): w = 1 there (its last entry) and L11' w = -(its row
// of L) over the pivots, then corrected by the design matrix. Gives
// ||A w||^2.
template <typename Float, typename Index, typename Exc>
Float AdjCholDec<Float, Index, Exc>::Elimination::corrected_null_squares(Index k, Index n) {
  for (Index m = 1; m < n; ++m) w_[at(m - 1)] = -P_(k, m);
  w_[at(n - 1)] = 1;
  for (Index s = n - 1; s >= 2; --s) {
    const Float c = w_[at(s - 1)];
    if (c == 0) continue;
    const Float* row = &P_(s, 1);  // L(s, 1..s - 1)
    for (Index m = 1; m < s; ++m) w_[at(m - 1)] -= row[m - 1] * c;
  }
  return corrected_by_design(
      w_.data(), at(n), at(n - 1), at(M_),
      [&](const Float* u, Float* r) { design_product(k, n, u, r); },
      [&](const Float* r, Float* delta) { design_step(n, r, delta); });
}

// r = A u for u over the pivots 1..n - 1 and the unknown at place k.
template <typename Float, typename Index, typename Exc>
void AdjCholDec<Float, Index, Exc>::Elimination::design_product(Index k, Index n, const Float* u,
                                                                Float* r) {
  std::fill(by_unknown_.begin(), by_unknown_.end(), Float(0));
  for (Index m = 1; m < n; ++m) by_unknown_[at(order(m))] = u[m - 1];
  by_unknown_[at(order(k))] = u[n - 1];
  for (Index i = 1; i <= M_; ++i)
    r[i - 1] = kernels::dot(A_.begin() + (i - 1) * N_, &by_unknown_[1], N_);
}

// delta = N11^-1 A1' r over the pivots, by L11 D11 L11'.
template <typename Float, typename Index, typename Exc>
void AdjCholDec<Float, Index, Exc>::Elimination::design_step(Index n, const Float* r,
                                                             Float* delta) {
  std::fill(g_.begin(), g_.end(), Float(0));
  for (Index i = 1; i <= M_; ++i)
    for (Index m = 1; m < n; ++m) g_[at(m)] += A_(i, order(m)) * r[i - 1];
  for (Index s = 2; s < n; ++s) g_[at(s)] -= kernels::dot(&P_(s, 1), &g_[1], s - 1);
  for (Index s = 1; s < n; ++s) g_[at(s)] /= P_(s, s);
  for (Index s = n - 1; s >= 2; --s) kernels::axpy(&g_[1], &P_(s, 1), -g_[at(s)], s - 1);
  for (Index m = 1; m < n; ++m) delta[m - 1] = g_[at(m)];
}

// Whether the design matrix confirms that the unknown at place k, proposed
// at step n, is dependent; if not, its pivot becomes ||A v||^2.
template <typename Float, typename Index, typename Exc>
bool AdjCholDec<Float, Index, Exc>::Elimination::dependent(Index k, Index n) {
  const Float squares = corrected_null_squares(k, n);
  const Float scale = null_scale(k, n);
  const bool decided = !solver_.datum_.empty();
  if (!decided) add_candidate(k, n, design_confirms_null(squares, scale), squares, scale);
  // With the datum decided every other unknown is a pivot, unless its null
  // vector leaves nothing at all.
  if (decided ? squares > 0 : !design_confirms_null(squares, scale)) {
    P_(k, k) = squares;
    ++solver_.weak_pivots_;
    proposals_.refused(double(squares), double(scale));
    return false;
  }
  // The row of L that gives the corrected null vector, -(L11' w) over the
  // pivots, for the minimum norm to build it from (see store_factor).
  std::vector<Float> row(at(n - 1));
  for (Index m = 1; m < n; ++m) row[at(m - 1)] = -w_[at(m - 1)];
  for (Index s = 2; s < n; ++s) kernels::axpy(row.data(), &P_(s, 1), -w_[at(s - 1)], s - 1);
  corrected_rows_.push_back(std::move(row));
  return true;
}

// The factor takes the place of the normal matrix, in the order of the
// pivots (position_ maps each unknown to its step). Where weak
// pivots left the factor short of half its digits, the dependent unknowns'
// rows become those of their corrected null vectors. A dependent unknown
// found at step n went to the last free place, and kept its row of L over
// the pivots before n there.
template <typename Float, typename Index, typename Exc>
void AdjCholDec<Float, Index, Exc>::Elimination::store_factor() {
  solver_.defect_ = N_ - last_;
  if (solver_.weak_pivots_ > 0)
    for (std::size_t j = 0; j < corrected_rows_.size(); ++j) {
      const std::vector<Float>& row = corrected_rows_[j];
      const Index place = N_ - static_cast<Index>(j);
      std::copy(row.begin(), row.end(), &P_(place, 1));
    }
  solver_.normal_ = std::move(P_);
  for (Index i = 1; i <= N_; ++i) solver_.position_[at(order(i))] = i;
  solver_.rank_ = N_ - solver_.defect_;
}

template <typename Float, typename Index, typename Exc>
void AdjCholDec<Float, Index, Exc>::decompose(const Mat<Float, Index, Exc>& A) {
  Elimination(*this, A).run();
}

template <typename Float, typename Index, typename Exc>
void AdjCholDec<Float, Index, Exc>::index_nonzeros(const Mat<Float, Index, Exc>& A) {
  nonzero_start_.assign(1, 0);
  nonzero_column_.clear();
  for (Index i = 1; i <= M_; ++i) {
    const Float* row = A.begin() + static_cast<std::size_t>(i - 1) * static_cast<std::size_t>(N_);
    for (Index j = 1; j <= N_; ++j)
      if (row[j - 1] != Float(0)) nonzero_column_.push_back(j);
    nonzero_start_.push_back(nonzero_column_.size());
  }
}

template <typename Float, typename Index, typename Exc>
void AdjCholDec<Float, Index, Exc>::take_column_norms(const Mat<Float, Index, Exc>& A) {
  std::vector<double>& scale = column_norms_;
  scale.assign(static_cast<std::size_t>(N_), 0.0);
  // Along the rows of A, each column's squares in the order of the rows.
  for (Index i = 1; i <= M_; ++i) {
    const Float* row = A.begin() + static_cast<std::size_t>(i - 1) * static_cast<std::size_t>(N_);
    for (std::size_t j = 0; j < scale.size(); ++j) scale[j] += double(row[j]) * double(row[j]);
  }
  for (double& e : scale) e = std::sqrt(e);
}

// A and the factor's solve as operators over the unknowns from 0; they
// borrow A and the solver.
template <typename Float, typename Index, typename Exc>
DesignOperators AdjCholDec<Float, Index, Exc>::design_operators(
    const Mat<Float, Index, Exc>& A) const {
  DesignOperators design =
      dense_design_operators(A.begin(), static_cast<std::size_t>(M_), static_cast<std::size_t>(N_));
  design.solve = [this](double* x) { solve_independent(x); };
  // A e(j) is column j of A to the bit where A is finite, so A' A e(j)
  // takes its terms from the rows that reach column j only.
  design.normal_columns = [&A, this](const std::vector<std::size_t>& columns,
                                     std::vector<std::vector<double>>& g) {
    for (std::size_t m = 0; m < columns.size(); ++m) {
      std::fill(g[m].begin(), g[m].end(), 0.0);
      for (Index i = 1; i <= M_; ++i) {
        const Float* row = A.begin() + (i - 1) * N_;
        if (row[columns[m]] != 0) kernels::axpy(g[m].data(), row, row[columns[m]], N_);
      }
    }
  };
  return design;
}

// Where the normal equations lost the digits of their weakest directions,
// the design matrix restores the particular solution, its residuals and
// its cofactors there (weak_direction_correction.h); the dropped unknowns
// stay 0.
template <typename Float, typename Index, typename Exc>
void AdjCholDec<Float, Index, Exc>::correct_weak_directions(const Mat<Float, Index, Exc>& A,
                                                            const Vec<Float, Index, Exc>& b) {
  std::vector<double> scale = column_norms_;
  for (Index k = rank_ + 1; k <= N_; ++k) scale[static_cast<std::size_t>(order(k) - 1)] = 0;
  // The measurement costs solves and products with A on every problem:
  // it runs only where a pivot fell far below its column's length.
  if (!pivots_may_have_lost_digits(scale,
                                   [this](std::size_t j) { return double(D(position_[j + 1])); }))
    return;
  const DesignOperators design = design_operators(A);
  WeakDirectionCorrection correction(scale, design);
  // With a defect the least norm magnifies the step's own rounding by its
  // condition: the solution takes it only where the cofactors are mended.
  const bool steps = !correction.empty() && (defect_ == 0 || correction.mends_cofactors());
  if (!steps && !correction.refines_solution()) return;
  const auto residual = [&](const double* x, double* r) {
    design.product(x, r);
    for (Index i = 1; i <= M_; ++i) r[i - 1] = b(i) - r[i - 1];
  };
  if (steps) correction.correct_solution(y_.begin(), residual);
  // Where the factor kept too few digits for the solution beside its
  // weakest directions too, the design matrix refines it whole; the solve
  // holds the dependent unknowns at 0, the particular solution's subspace.
  if (correction.refines_solution() &&
      !refined_through_design(y_.begin(), static_cast<std::size_t>(N_), design.rows, residual,
                              design.transposed_product, design.solve, [](double*) {})) {
    // Nothing of this decomposition stands: every query solves again.
    this->solved_ = false;
    throw Exc(Exception::matvec::Singular, MatvecText::chol_lost_digits);
  }
  Vec<Float, Index, Exc>& r = this->r_;
  design.product(y_.begin(), r.begin());
  for (Index i = 1; i <= M_; ++i) r(i) -= b(i);
  if (!correction.mends_cofactors()) return;
  if (correction.refines_cofactors()) {
    refine_cofactors(correction, design);
    return;
  }
  for (Index i = 1; i <= N_; ++i)
    for (Index j = 1; j <= i; ++j)
      Q_(i, j) +=
          correction.cofactor(static_cast<std::size_t>(i - 1), static_cast<std::size_t>(j - 1));
}

// Where the factor lost even the order of its inverse in the weakest
// direction (eps * cond(N) above 1), the term on that block leaves the
// elements beside it per cents off: a point held only by three zenith
// angles, its variance 1.9e15 mm^2, came out 2.8 % short. The cofactors
// are then worked out column by column with residuals formed from A; a
// column that does not settle leaves them without their digits.
template <typename Float, typename Index, typename Exc>
void AdjCholDec<Float, Index, Exc>::refine_cofactors(WeakDirectionCorrection& correction,
                                                     const DesignOperators& design) {
  correction.project_off(design);
  const std::size_t n = static_cast<std::size_t>(N_);
  std::vector<double> unit(n, 0.0), column(n);
  for (Index j = 1; j <= N_; ++j) {
    if (position_[static_cast<std::size_t>(j)] > rank_) continue;  // dependent: Q stays 0
    const std::size_t at = static_cast<std::size_t>(j - 1);
    unit[at] = 1;
    const bool settled = correction.cofactor_product(unit.data(), design, column.data());
    unit[at] = 0;
    if (!settled) {
      this->solved_ = false;
      throw Exc(Exception::matvec::Singular, MatvecText::chol_lost_digits);
    }
    for (Index i = j; i <= N_; ++i)
      if (position_[static_cast<std::size_t>(i)] <= rank_)
        Q_(i, j) = column[static_cast<std::size_t>(i - 1)];
  }
}

// The null space that the design matrix shows in the span of the
// proposals, and the datum it fixes; true where that datum is not the one
// the decomposition dropped (datum_ and null_ then hold it).
template <typename Float, typename Index, typename Exc>
bool AdjCholDec<Float, Index, Exc>::decide_datum(const Mat<Float, Index, Exc>& A) {
  const std::size_t n = static_cast<std::size_t>(N_);
  const std::vector<double>& scale = column_norms_;
  const DesignOperators design = design_operators(A);
  std::vector<std::vector<double>> candidates;
  for (const std::size_t k : likeliest_candidates(confirmed_, ratios_))
    candidates.push_back(std::move(proposals_[k]));
  std::optional<std::vector<std::vector<double>>> found =
      design_null_space(candidates, scale, design);
  if (!found) return false;
  std::vector<std::vector<double>>& null = *found;
  const std::vector<std::size_t> rows = pivoted_datum(null, scale);
  if (rows.size() != null.size()) return false;
  // The elimination's vectors may hold entries of 5e10 beside 1 in the
  // least norm's units, nearly parallel there: reduced to the datum, the
  // least norm's Gram-Schmidt keeps its digits.
  std::optional<std::vector<std::vector<double>>> reduced = reduced_to_datum(null, rows);
  if (reduced) null = std::move(*reduced);
  std::vector<bool> datum(n + 1, false);
  for (const std::size_t row : rows) datum[row + 1] = true;
  // Without weak pivots the factor's datum stands unless the defect
  // differs.
  if (!weak_ && rows.size() == static_cast<std::size_t>(defect_)) return false;
  if (drops(datum)) return false;
  datum_ = std::move(datum);
  null_ = std::move(null);
  return true;
}

template <typename Float, typename Index, typename Exc>
bool AdjCholDec<Float, Index, Exc>::drops_a_moved_motion(const Mat<Float, Index, Exc>& A) const {
  std::vector<bool> kept(static_cast<std::size_t>(N_));
  for (Index j = 1; j <= N_; ++j)
    kept[static_cast<std::size_t>(j - 1)] = position_[static_cast<std::size_t>(j)] <= rank_;
  return ZEF_kelo::drops_a_moved_motion(design_operators(A), column_norms_, kept);
}

// (L D L')^+ v in place over the independent unknowns, every dependent
// unknown 0; v holds the unknowns in their own order from v[0]. Worked in
// the order of the pivots (y), each sum taking its terms one by one in the
// order of the steps, as the triangular solves define them.
template <typename Float, typename Index, typename Exc>
void AdjCholDec<Float, Index, Exc>::solve_independent(Float* v) const {
  const Index rank = rank_;
  const auto at = [](Index k) { return static_cast<std::size_t>(k - 1); };
  std::vector<Float> y(at(rank + 1));
  for (Index k = 1; k <= rank; ++k) y[at(k)] = v[at(order(k))];
  for (Index n = 2; n <= rank; ++n) {
    const Float* row = row_of_L(n);  // L(n, 1..n - 1)
    Float sum = y[at(n)];
    for (Index i = 1; i <= n - 1; ++i) sum -= row[at(i)] * y[at(i)];
    y[at(n)] = sum;
  }
  for (Index i = 1; i <= rank; ++i) y[at(i)] /= D(i);
  for (Index e = rank - 1; e >= 1; --e) {
    // Down column e of L: element (i + 1, e) is stored i places after (i, e).
    const Float* down = row_of_L(e + 1) + at(e);
    Float sum = y[at(e)];
    for (Index i = e + 1; i <= rank; down += i, ++i) sum -= *down * y[at(i)];
    y[at(e)] = sum;
  }
  for (Index k = 1; k <= N_; ++k) v[at(order(k))] = k <= rank ? y[at(k)] : Float(0);
}

// The solution with every dependent unknown 0, and its residuals.
template <typename Float, typename Index, typename Exc>
void AdjCholDec<Float, Index, Exc>::solve_particular(const Mat<Float, Index, Exc>& A,
                                                     const Vec<Float, Index, Exc>& b) {
  const Index rank = rank_;
  y_ = normal_rhs_;
  solve_independent(y_.begin());
  // Weak pivots left the factor short of half its digits: the design
  // matrix corrects the solution.
  if (weak_) {
    const auto product = [&](const Float* y, Float* r) {
      for (Index i = 1; i <= M_; ++i) r[i - 1] = kernels::dot(A.begin() + (i - 1) * N_, y, N_);
    };
    solved_by_conjugate_gradients(
        y_.begin(), static_cast<std::size_t>(N_), static_cast<std::size_t>(M_),
        [&](const Float* y, Float* r) {
          product(y, r);
          for (Index i = 1; i <= M_; ++i) r[i - 1] -= b(i);
        },
        product,
        [&](const Float* r, Float* g) {
          std::fill(g, g + N_, Float(0));
          for (Index i = 1; i <= M_; ++i) kernels::axpy(g, A.begin() + (i - 1) * N_, r[i - 1], N_);
        },
        [&](Float* g) { solve_independent(g); });
  }

  Vec<Float, Index, Exc>& r = this->r_;
  r.reset(b.dim());
  for (Index i = 1; i <= M_; ++i) {
    Float sum = -b(i);
    for (Index k = 1; k <= rank; ++k) sum += A(i, order(k)) * y_(order(k));
    r(i) = sum;
  }
}

// The cofactors of the particular solution: the inverse of the independent
// part of the normal matrix, zero for the dependent unknowns. Worked in the
// order of the pivots on full rows (L' by rows and the inverse, both
// symmetric halves written), so that every sum runs along stored rows; each
// sum has the same terms in the same order as on the normal matrix.
template <typename Float, typename Index, typename Exc>
void AdjCholDec<Float, Index, Exc>::invert() {
  const Index rank = rank_;
  const std::size_t r = static_cast<std::size_t>(rank);
  const auto at = [r](Index i, Index j) {
    return static_cast<std::size_t>(i - 1) * r + static_cast<std::size_t>(j - 1);
  };
  std::vector<Float> U(r * r, Float(0)), S(r * r, Float(0));  // U(c, e) = L(e, c)
  for (Index c = 1; c <= rank; ++c)
    for (Index e = c + 1; e <= rank; ++e) U[at(c, e)] = L(e, c);

  for (Index d = rank; d >= 1; --d) {
    const Float* Sd = &S[at(d, 1)];  // row d of the inverse; column e at e - 1
    Float qbb = Float(1) / D(d);
    const Float* Ud = &U[at(d, 1)];
    for (Index c = d + 1; c <= rank; ++c) qbb -= Ud[c - 1] * Sd[c - 1];
    S[at(d, d)] = qbb;
    for (Index c = d - 1; c >= 1; --c) {
      const Float* Uc = &U[at(c, 1)];
      Float q = 0;
      for (Index e = c + 1; e <= rank; ++e) q -= Uc[e - 1] * Sd[e - 1];
      S[at(c, d)] = S[at(d, c)] = q;
    }
  }
  Q_.reset(N_);
  Q_.set_zero();
  for (Index s = 1; s <= rank; ++s)
    for (Index t = 1; t <= s; ++t) Q_(order(s), order(t)) = S[at(s, t)];
}

// Null vectors of the normal matrix: for each dependent unknown, the
// independent part solves L11' g = (its row of L), the dependent part is -1
// at that unknown and 0 at the others, then corrected by the design matrix
// A. Modified Gram-Schmidt with column pivoting over the subset rows then
// makes them orthonormal there, and the particular solution loses its
// components along them.
template <typename Float, typename Index, typename Exc>
void AdjCholDec<Float, Index, Exc>::minimum_norm(const Mat<Float, Index, Exc>& A,
                                                 bool refine_decided) {
  const Index rank = rank_;
  Vec<Float, Index, Exc>& x = this->x_;
  G_.reset(N_, defect_ + 1);
  if (!null_.empty() && null_.size() == static_cast<std::size_t>(defect_)) {
    // The null vectors that decided the datum.
    for (Index j = 1; j <= defect_; ++j)
      for (Index i = 1; i <= N_; ++i)
        G_(i, j) = null_[static_cast<std::size_t>(j - 1)][static_cast<std::size_t>(i - 1)];
    if (refine_decided) refine_null_vectors(A);
  } else {
    for (Index i = 1; i <= rank; ++i)
      for (Index j = 1; j <= defect_; ++j) G_(order(i), j) = L(rank + j, i);
    for (Index j = 1; j <= defect_; ++j)
      for (Index i = rank - 1; i >= 1; --i) {
        const Index R = order(i);
        for (Index s = i + 1; s <= rank; ++s) G_(R, j) -= L(s, i) * G_(order(s), j);
      }
    for (Index q = 1; q <= defect_; ++q)
      for (Index j = 1; j <= defect_; ++j) G_(order(rank + q), j) = q == j ? Float(-1) : Float(0);
    // Each refinement costs solves: it runs where the factor's vectors may
    // fall short.
    if (weak_ || columns_far_apart(column_norms_)) refine_null_vectors(A);
  }
  for (Index i = 1; i <= N_; ++i) G_(i, defect_ + 1) = y_(i);

  in_subset_.assign(static_cast<std::size_t>(N_) + 1, false);
  for (Index s : solve_subset_) in_subset_[static_cast<std::size_t>(s)] = true;

  std::vector<Index> columns(static_cast<std::size_t>(defect_) + 2);
  for (Index k = 1; k <= defect_ + 1; ++k) columns[static_cast<std::size_t>(k)] = k;
  auto col = [&](Index k) -> Index& { return columns[static_cast<std::size_t>(k)]; };
  for (Index p = 1; p <= defect_; ++p) {
    Float h = dot(col(p), col(p));
    // Null vectors that the design matrix decided have no unit entry of
    // their own: what the subset holds of each is judged against its whole
    // length.
    Float whole = 1;
    if (!null_.empty()) {
      whole = 0;
      for (Index i = 1; i <= N_; ++i) whole += G_(i, col(p)) * G_(i, col(p));
    }
    if (!subset_holds(col(p), h, whole)) {
      // A proposed motion that the design matrix moves is no null motion:
      // the normal equations took a direction the observations determine
      // for a dependence, and not even the defect stands.
      if (design_moves(col(p))) {
        this->solved_ = false;
        throw Exc(Exception::matvec::Singular, MatvecText::chol_undecided_defect);
      }
      // A null motion that the subset does not hold. The rank stays known
      // (defect, lindep); the results are refused until the next reset.
      x = y_;
      this->solved_ = true;
      this->failure_ = MatvecText::chol_bad_regularization;
      throw Exc(Exception::matvec::Singular, MatvecText::chol_bad_regularization);
    }
    Index chosen = 0;
    for (Index k = p + 1; k <= defect_; ++k) {
      const Float hk = dot(col(k), col(k));
      if (hk > h) {
        h = hk;
        chosen = k;
      }
    }
    if (chosen != 0) std::swap(col(p), col(chosen));
    const Index c = col(p);
    const Float norm = std::sqrt(h);
    for (Index i = 1; i <= N_; ++i) G_(i, c) /= norm;
    for (Index k = p + 1; k <= defect_ + 1; ++k) {
      const Index c2 = col(k);
      const Float t = dot(c, c2);
      for (Index i = 1; i <= N_; ++i) G_(i, c2) -= t * G_(i, c);
    }
  }
  x.reset(N_);
  for (Index i = 1; i <= N_; ++i) x(i) = G_(i, defect_ + 1);
  solve_transform();
  this->solved_ = true;
}

// The factor's null vectors hold the unknowns to the normal equations'
// rounding, the square of the design matrix's condition times the
// rounding; corrected by the design matrix they hold them to its own. The
// dependent unknowns keep their -1 and 0: the factor's solve holds them.
template <typename Float, typename Index, typename Exc>
void AdjCholDec<Float, Index, Exc>::refine_null_vectors(const Mat<Float, Index, Exc>& A) {
  const DesignOperators design = design_operators(A);
  const std::size_t n = static_cast<std::size_t>(N_);
  std::vector<double> v(n);
  for (Index j = 1; j <= defect_; ++j) {
    for (Index i = 1; i <= N_; ++i) v[static_cast<std::size_t>(i - 1)] = G_(i, j);
    corrected_by_design(v.data(), n, n, design.rows, design.product,
                        [&](const double* r, double* delta) {
                          design.transposed_product(r, delta);
                          design.solve(delta);
                        });
    for (Index i = 1; i <= N_; ++i) G_(i, j) = v[static_cast<std::size_t>(i - 1)];
  }
}

// Whether the least norm and its cofactors outlast the rounding of the
// design matrix (LeastNormRounding), its y from the cofactors of the
// particular solution; the cofactors are at hand with a defect or without.
template <typename Float, typename Index, typename Exc>
LeastNormRounding::Verdict AdjCholDec<Float, Index, Exc>::rounding_verdict(
    const Mat<Float, Index, Exc>& A, const Vec<Float, Index, Exc>& b) {
  const auto at = [](Index i) { return static_cast<std::size_t>(i - 1); };
  const Vec<Float, Index, Exc>& x = this->x_;
  std::vector<Float> sx(at(N_ + 1), Float(0)), qsx(at(N_ + 1), Float(0));
  if (defect_ > 0) {
    for (const Index s : solve_subset_) sx[at(s)] += x(s);
    for (Index i = 1; i <= N_; ++i) qsx[at(i)] = symmetric_row_product(Q_, i, sx.data());
  }
  const LeastNormRounding rounding = LeastNormRounding::of_dense_design(
      A.begin(), at(M_ + 1), at(N_ + 1), defect_ > 0 ? qsx.data() : nullptr, x.begin(), b.begin(),
      this->r_.begin(), nonzero_start_.data(), nonzero_column_.data());
  const auto unknown = [](std::size_t k) { return static_cast<Index>(k + 1); };
  LeastNormRounding::LeastNorm least_norm;
  least_norm.defect = at(defect_ + 1);
  least_norm.null = [&](std::size_t k, std::size_t j) { return G_(unknown(k), unknown(j)); };
  least_norm.cofactor = [&](std::size_t k) { return q_xx(unknown(k), unknown(k)); };
  least_norm.cofactor_row = [&](std::size_t k, std::vector<double>& row) {
    row.resize(at(N_ + 1));
    for (Index l = 1; l <= N_; ++l) row[at(l)] = q_xx(unknown(k), l);
  };
  least_norm.design = LeastNormRounding::dense_product(A.begin(), at(M_ + 1), at(N_ + 1));
  least_norm.magnitude_transposed =
      LeastNormRounding::dense_magnitude_transposed(A.begin(), at(M_ + 1), at(N_ + 1));
  // No check against the normal equations' own rounding (design_row):
  // where the factor loses the order of its inverse, the cofactors are
  // worked out through A (refine_cofactors), and the null vectors the
  // design matrix decides are refined where the cofactors magnify them;
  // the check would only refuse what those put right.
  if (defect_ > 0)
    least_norm.subset = LeastNormRounding::flags_of_subset(solve_subset_, at(N_ + 1));
  return rounding.verdict(least_norm);
}

// The least norm is the particular solution y less its part along the null
// vectors G; where y is far longer than the least norm (a height corrected
// by 1e11 mm beside undetermined points whose least norm is 24 mm), what
// the normal equations leave of G's error reaches it multiplied by that
// length: 7e5 mm there, where one rounding of the design matrix moves the
// least norm by 0.006 mm. One correction through the design matrix makes
// that error show, and the error of y itself (corrected_least_norm):
// beyond a unit of an unknown the normal equations do not carry the least
// norm's digits as it stands, yet the corrected least norm and null
// vectors (its cofactors with them) take its place where a second
// correction leaves them within a tenth of a unit (checked_least_norm).
template <typename Float, typename Index, typename Exc>
bool AdjCholDec<Float, Index, Exc>::null_vectors_hold_particular(const Mat<Float, Index, Exc>& A,
                                                                 const Vec<Float, Index, Exc>& b) {
  if (defect_ == 0) return true;
  const std::size_t n = static_cast<std::size_t>(N_), d = static_cast<std::size_t>(defect_);
  std::vector<std::vector<double>> g(d, std::vector<double>(n));
  for (std::size_t j = 0; j < d; ++j)
    for (std::size_t k = 0; k < n; ++k)
      g[j][k] = G_(static_cast<Index>(k + 1), static_cast<Index>(j + 1));
  std::vector<double> weights(n);
  for (std::size_t k = 0; k < n; ++k) weights[k] = in_subset_[k + 1] ? 1 : 0;
  const CheckedLeastNorm checked = checked_least_norm(std::move(g), y_.begin(), this->x_.begin(),
                                                      b.begin(), weights, design_operators(A));
  if (checked.verdict != CheckedLeastNorm::mended)
    return checked.verdict == CheckedLeastNorm::carried;
  Vec<Float, Index, Exc>& x = this->x_;
  for (Index k = 1; k <= N_; ++k) {
    const std::size_t at = static_cast<std::size_t>(k - 1);
    for (Index j = 1; j <= defect_; ++j)
      G_(k, j) = checked.null[static_cast<std::size_t>(j - 1)][at];
    x(k) = G_(k, defect_ + 1) = checked.least_norm[at];
  }
  solve_transform();
  // The residuals of the mended least norm: the particular solution's
  // differ from them by the error the correction took out.
  Vec<Float, Index, Exc>& r = this->r_;
  for (Index i = 1; i <= M_; ++i)
    r(i) = kernels::dot(A.begin() + (i - 1) * N_, x.begin(), N_) - b(i);
  return rounding_verdict(A, b) == LeastNormRounding::Verdict::carried;
}

// Whether the subset holds the null vector in column c, of squared length
// `whole`, by a share (h its squares over the subset) that leaves the least
// norm its digits. Above the tolerance in squares it does. Below that, a
// free point that the null space moves a million times more than the subset
// still has a least norm to rounding, but the least norm moves the other
// unknowns by the inverse of the share: a dependence that the normal
// equations' rounding proposed for a direction the observations determine
// to 1e-8 would carry them kilometres. Down to the tolerance as a length the
// vector stands only where the design matrix moves it by no more than
// eps^(3/4) = 1.8e-12 of its columns' scale: a true null vector of columns
// kept to a condition of 1e4 does, a direction that the observations
// determine (by at least 1/condition) does not below a condition of 5e11.
template <typename Float, typename Index, typename Exc>
bool AdjCholDec<Float, Index, Exc>::subset_holds(Index c, Float h, Float whole) const {
  if (!(h < tolerance_ * whole)) return true;
  if (!(std::sqrt(h) >= tolerance_ * std::sqrt(whole))) return false;
  return !design_moves(c);
}

// Whether the design matrix moves the vector in column c of G_ by more
// than eps^(3/4) of its columns' scale (in squares eps^(3/2)): a true null
// vector stays far below (1e-31 of the scale in squares on networks kept to
// a condition of 1e9), a direction the observations determine by 1/5e8 of
// the largest lies near 1e-17.
template <typename Float, typename Index, typename Exc>
bool AdjCholDec<Float, Index, Exc>::design_moves(Index c) const {
  const Mat<Float, Index, Exc>& A = this->checked_problem();
  Float moved = 0, scale = 0;
  for (Index i = 1; i <= M_; ++i) {
    Float r = 0;
    for (Index k = 1; k <= N_; ++k) r += A(i, k) * G_(k, c);
    moved += r * r;
  }
  for (Index k = 1; k <= N_; ++k) {
    Float column = 0;
    for (Index i = 1; i <= M_; ++i) column += A(i, k) * A(i, k);
    scale += column * G_(k, c) * G_(k, c);
  }
  const Float eps = std::numeric_limits<Float>::epsilon();
  return !(moved <= std::pow(eps, Float(1.5)) * scale);
}

// The datum the decomposition dropped holds the particular solution and
// its cofactors Q. Where an unknown's own element of Q grows beyond its
// least-norm variance by more than 1/sqrt(eps) (a height held only through
// the small height term of an angle kept as a pivot: its variance 1e16
// there beside the least norm's 1e-7), T Q T' keeps less than half the
// digits of that variance, the difference of terms of the element's size.
// The unknowns of the subset that the null space moves most (complete
// pivoting on the null vectors orthonormal over the subset, the least
// norm's own units) are then the datum the decomposition drops: true where
// that datum differs from the one dropped (datum_ then holds it).
template <typename Float, typename Index, typename Exc>
bool AdjCholDec<Float, Index, Exc>::steadier_datum() {
  const Float limit = Float(1) / std::sqrt(std::numeric_limits<Float>::epsilon());
  if (!cancels_a_variance(limit)) return false;
  const std::size_t n = static_cast<std::size_t>(N_);
  std::vector<bool> listed(n, false);
  for (const Index s : solve_subset_) listed[static_cast<std::size_t>(s - 1)] = true;
  std::vector<std::vector<double>> null(static_cast<std::size_t>(defect_), std::vector<double>(n));
  for (Index j = 1; j <= defect_; ++j)
    for (Index i = 1; i <= N_; ++i)
      null[static_cast<std::size_t>(j - 1)][static_cast<std::size_t>(i - 1)] = G_(i, j);
  const std::vector<std::size_t> rows = complete_pivoting(null, listed);
  if (rows.size() != static_cast<std::size_t>(defect_)) return false;
  std::vector<bool> datum(n + 1, false);
  for (const std::size_t row : rows) datum[row + 1] = true;
  if (drops(datum)) return false;
  datum_ = std::move(datum);
  null_.assign(static_cast<std::size_t>(defect_), std::vector<Float>(n));
  for (Index j = 1; j <= defect_; ++j)
    for (Index i = 1; i <= N_; ++i)
      null_[static_cast<std::size_t>(j - 1)][static_cast<std::size_t>(i - 1)] = G_(i, j);
  return true;
}

// Whether the decomposition dropped exactly the unknowns flagged (1-based).
template <typename Float, typename Index, typename Exc>
bool AdjCholDec<Float, Index, Exc>::drops(const std::vector<bool>& datum) const {
  for (Index u = 1; u <= N_; ++u)
    if (datum[static_cast<std::size_t>(u)] != (position_[static_cast<std::size_t>(u)] > rank_))
      return false;
  return true;
}

// The largest diagonal of the particular solution's cofactors Q and of the
// least norm's.
template <typename Float, typename Index, typename Exc>
std::pair<Float, Float> AdjCholDec<Float, Index, Exc>::largest_variances() {
  Float particular = 0, least = 0;
  for (Index i = 1; i <= N_; ++i) {
    particular = std::max(particular, std::abs(Q_(i, i)));
    least = std::max(least, std::abs(q_xx(i, i)));
  }
  return {particular, least};
}

// Whether the least-norm variance of some unknown is less than its own
// element of Q over `limit` (down to 0, every digit cancelled). Where Q's
// largest diagonal exceeds the least norm's largest that far, its own
// unknown is one.
template <typename Float, typename Index, typename Exc>
bool AdjCholDec<Float, Index, Exc>::cancels_a_variance(Float limit) {
  for (Index i = 1; i <= N_; ++i)
    if (std::abs(Q_(i, i)) > limit * std::abs(q_xx(i, i))) return true;
  return false;
}

// Whether the terms of some least-norm variance, Q(i, i) - 2 H(i) G(i)' +
// G(i) M G(i)', exceed it by more than `limit`: a relative error of the
// null vectors G reaches the variance magnified that far. A point held
// only by zenith angles, its horizontal variances 1e15 mm^2 in the
// particular solution, gives heights of 17 mm^2 through terms of 1.4e11:
// null vectors whose projector was 1.3e-9 off left a height's standard
// deviation 1.6 % off.
template <typename Float, typename Index, typename Exc>
bool AdjCholDec<Float, Index, Exc>::magnifies_null_vectors(Float limit) {
  for (Index i = 1; i <= N_; ++i) {
    Float terms = std::abs(Q_(i, i));
    for (Index m = 1; m <= defect_; ++m) {
      terms += 2 * std::abs(H_(i, m) * G_(i, m));
      for (Index n = 1; n <= defect_; ++n) terms += std::abs(G_(i, m) * M_dd_(m, n) * G_(i, n));
    }
    if (terms > limit * std::abs(q_xx(i, i))) return true;
  }
  return false;
}

// The cofactors of the least norm, Q - G H' - H G' + G M G', are sums whose
// rounding is that of Q's largest element. Where the particular solution's
// Q is far larger than what the sums leave (an unknown held by a column
// that rounding left of its frame, a datum the normal equations could
// barely separate), that rounding is beyond the digits a standard
// deviation needs, and no result is given.
template <typename Float, typename Index, typename Exc>
bool AdjCholDec<Float, Index, Exc>::cofactors_carry_digits() {
  const auto [particular, least] = largest_variances();
  // The rounding must stay below the largest variance itself.
  return std::numeric_limits<Float>::epsilon() * particular <= least;
}

template <typename Float, typename Index, typename Exc>
Float AdjCholDec<Float, Index, Exc>::dot(Index u, Index v) const {
  Float sum = 0;
  for (Index s : solve_subset_) sum += G_(s, u) * G_(s, v);
  return sum;
}

// T Q T' = Q - G H' - H G' + G M G' with H = Q S G and M = G' S H (T = I -
// G G' S, S the subset's indicator), worked out once: a cofactor then costs
// O(defect^2) beyond its element of Q, where the product of T's rows with Q
// cost O(N^2) per element.
template <typename Float, typename Index, typename Exc>
void AdjCholDec<Float, Index, Exc>::solve_transform() {
  const Index d = defect_;
  H_.reset(N_, d);
  H_.set_zero();
  for (Index a = 1; a <= N_; ++a)
    for (Index b = 1; b <= N_; ++b) {
      if (!in_subset_[static_cast<std::size_t>(b)]) continue;
      const Float q = Q_(a, b);
      if (q == Float(0)) continue;
      for (Index m = 1; m <= d; ++m) H_(a, m) += q * G_(b, m);
    }
  M_dd_.reset(d, d);
  M_dd_.set_zero();
  for (Index m = 1; m <= d; ++m)
    for (Index n = 1; n <= d; ++n)
      for (Index b = 1; b <= N_; ++b)
        if (in_subset_[static_cast<std::size_t>(b)]) M_dd_(m, n) += G_(b, m) * H_(b, n);
}

// (Q T')(a, j) = Q(a, j) - sum over m of H(a, m) G(j, m).
template <typename Float, typename Index, typename Exc>
Float AdjCholDec<Float, Index, Exc>::QT(Index a, Index j) const {
  Float sum = Q_(a, j);
  for (Index m = 1; m <= defect_; ++m) sum -= H_(a, m) * G_(j, m);
  return sum;
}

template <typename Float, typename Index, typename Exc>
Index AdjCholDec<Float, Index, Exc>::defect() {
  if (!this->solved_ && this->A_ != nullptr) this->solve();
  return defect_;
}

template <typename Float, typename Index, typename Exc>
bool AdjCholDec<Float, Index, Exc>::lindep(Index i) {
  if (!this->solved_) this->solve();
  this->check_unknown(i, N_);
  return defect_ != 0 && position_[static_cast<std::size_t>(i)] > rank_;
}

template <typename Float, typename Index, typename Exc>
Float AdjCholDec<Float, Index, Exc>::q_xx(Index i, Index j) {
  this->solved_solution();
  this->check_unknown(i, N_);
  this->check_unknown(j, N_);
  if (defect_ == 0) return Q_(i, j);
  Float sum = QT(i, j);
  for (Index m = 1; m <= defect_; ++m) {
    Float row = -H_(j, m);
    for (Index n = 1; n <= defect_; ++n) row += M_dd_(m, n) * G_(j, n);
    sum += G_(i, m) * row;
  }
  return sum;
}

template <typename Float, typename Index, typename Exc>
Float AdjCholDec<Float, Index, Exc>::q_bb(Index i, Index j) {
  this->solved_solution();
  this->check_observation(i, M_);
  this->check_observation(j, M_);
  // The zero elements of the two rows add nothing to any sum (see
  // form_normal_equations): only their nonzero columns are visited.
  const Mat<Float, Index, Exc>& A = *this->A_;
  const NonzeroColumns row_i = nonzeros(i), row_j = nonzeros(j);
  Float sum = 0;
  for (const Index k : row_j) {
    Float aq = 0;
    for (const Index l : row_i) aq += A(i, l) * Q_(l, k);
    sum += aq * A(j, k);
  }
  return sum;
}

template <typename Float, typename Index, typename Exc>
Float AdjCholDec<Float, Index, Exc>::q_bx(Index i, Index j) {
  this->solved_solution();
  this->check_observation(i, M_);
  this->check_unknown(j, N_);
  const Mat<Float, Index, Exc>& A = *this->A_;
  Float sum = 0;
  for (Index a = 1; a <= N_; ++a) sum += A(i, a) * (defect_ == 0 ? Q_(a, j) : QT(a, j));
  return sum;
}

template class AdjCholDec<double, int, Exception::matvec>;

}  // namespace ZEF_kelo
