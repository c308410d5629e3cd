#include "numerics/lsq/adj_chol_dec.h"

#include <cmath>
#include <limits>
#include <utility>

namespace ZEF_kelo {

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

  form_normal_equations(A, b);
  if (tolerance_ <= Float(0)) tolerance_ = std::sqrt(std::numeric_limits<Float>::epsilon());
  decompose();
  solve_particular(A, b);
  invert();

  Vec<Float, Index, Exc>& x = this->x_;
  if (defect_ == 0) {
    x = y_;
    this->solved_ = true;
    return;
  }
  minimum_norm();
}

template <typename Float, typename Index, typename Exc>
void AdjCholDec<Float, Index, Exc>::form_normal_equations(const Mat<Float, Index, Exc>& A,
                                                          const Vec<Float, Index, Exc>& b) {
  SymMat<Float, Index, Exc>& Nm = normal_;
  Nm.reset(N_);
  normal_rhs_.reset(N_);
  for (Index j = 1; j <= N_; ++j) {
    Float sum = 0;
    for (Index k = 1; k <= M_; ++k) sum += A(k, j) * b(k);
    normal_rhs_(j) = sum;
    for (Index l = j; l <= N_; ++l) {
      Float s = 0;
      for (Index k = 1; k <= M_; ++k) s += A(k, j) * A(k, l);
      Nm(j, l) = s;
    }
  }
}

// L D L' with the largest remaining diagonal as pivot; the first of equal
// diagonals wins. A pivot at or below the tolerance ends the elimination:
// the remaining unknowns are dependent.
template <typename Float, typename Index, typename Exc>
void AdjCholDec<Float, Index, Exc>::decompose() {
  SymMat<Float, Index, Exc>& Nm = normal_;
  defect_ = 0;
  for (Index n = 1; n <= N_; ++n) {
    Float p = Nm(order(n), order(n));
    Index chosen = 0;
    for (Index k = n + 1; k <= N_; ++k)
      if (Nm(order(k), order(k)) > p) {
        p = Nm(order(k), order(k));
        chosen = k;
      }
    if (chosen != 0) std::swap(order(n), order(chosen));

    if (p <= tolerance_) {
      for (Index i = n; i <= N_; ++i)
        for (Index j = i; j <= N_; ++j) Nm(order(i), order(j)) = 0;
      defect_ = N_ - n + 1;
      break;
    }
    for (Index i = n + 1; i <= N_; ++i) {
      const Float f = Nm(order(i), order(n)) / p;
      for (Index j = i; j <= N_; ++j) Nm(order(j), order(i)) -= f * Nm(order(j), order(n));
    }
    for (Index i = n + 1; i <= N_; ++i) Nm(order(i), order(n)) /= p;
  }
  for (Index i = 1; i <= N_; ++i) position_[static_cast<std::size_t>(order(i))] = i;
  rank_ = N_ - defect_;
}

// The solution with every dependent unknown 0, and its residuals.
template <typename Float, typename Index, typename Exc>
void AdjCholDec<Float, Index, Exc>::solve_particular(const Mat<Float, Index, Exc>& A,
                                                     const Vec<Float, Index, Exc>& b) {
  const Index rank = rank_;
  y_ = normal_rhs_;
  for (Index i = rank + 1; i <= N_; ++i) y_(order(i)) = 0;
  for (Index n = 2; n <= rank; ++n)
    for (Index i = 1; i <= n - 1; ++i) y_(order(n)) -= L(order(n), order(i)) * y_(order(i));
  for (Index i = 1; i <= rank; ++i) y_(order(i)) /= D(order(i));
  for (Index e = rank - 1; e >= 1; --e)
    for (Index i = e + 1; i <= rank; ++i) y_(order(e)) -= L(order(i), order(e)) * y_(order(i));

  Vec<Float, Index, Exc>& r = this->r_;
  r.reset(b.dim());
  for (Index i = 1; i <= M_; ++i) {
    Float sum = -b(i);
    for (Index k = 1; k <= rank; ++k) sum += A(i, order(k)) * y_(order(k));
    r(i) = sum;
  }
}

// The cofactors of the particular solution: the inverse of the independent
// part of the normal matrix, zero for the dependent unknowns.
template <typename Float, typename Index, typename Exc>
void AdjCholDec<Float, Index, Exc>::invert() {
  const Index rank = rank_;
  Q_.reset(N_);
  Q_.set_zero();
  for (Index d = rank; d >= 1; --d) {
    const Index B = order(d);
    Float qbb = Float(1) / D(B);
    for (Index c = d + 1; c <= rank; ++c) qbb -= L(order(c), B) * Q_(order(c), B);
    Q_(B, B) = qbb;
    for (Index c = d - 1; c >= 1; --c) {
      const Index C = order(c);
      Float q = 0;
      for (Index e = c + 1; e <= rank; ++e) q -= L(order(e), C) * Q_(order(e), B);
      Q_(C, B) = q;
    }
  }
}

// Null vectors of the normal matrix: for each dependent unknown, the
// independent part solves L11' g = (its row of L), the dependent part is -1
// at that unknown and 0 at the others. Modified Gram-Schmidt with column
// pivoting over the subset rows then makes them orthonormal there, and the
// particular solution loses its components along them.
template <typename Float, typename Index, typename Exc>
void AdjCholDec<Float, Index, Exc>::minimum_norm() {
  const Index rank = rank_;
  Vec<Float, Index, Exc>& x = this->x_;
  G_.reset(N_, defect_ + 1);
  for (Index i = 1; i <= rank; ++i)
    for (Index j = 1; j <= defect_; ++j) G_(order(i), j) = L(order(rank + j), order(i));
  for (Index j = 1; j <= defect_; ++j)
    for (Index i = rank - 1; i >= 1; --i) {
      const Index R = order(i);
      for (Index s = i + 1; s <= rank; ++s) G_(R, j) -= L(order(s), R) * G_(order(s), j);
    }
  for (Index q = 1; q <= defect_; ++q)
    for (Index j = 1; j <= defect_; ++j) G_(order(rank + q), j) = q == j ? Float(-1) : Float(0);
  for (Index i = 1; i <= N_; ++i) G_(i, defect_ + 1) = y_(i);

  in_subset_.assign(static_cast<std::size_t>(N_) + 1, false);
  for (Index s : solve_subset_) in_subset_[static_cast<std::size_t>(s)] = true;

  std::vector<Index> columns(static_cast<std::size_t>(defect_) + 2);
  for (Index k = 1; k <= defect_ + 1; ++k) columns[static_cast<std::size_t>(k)] = k;
  auto col = [&](Index k) -> Index& { return columns[static_cast<std::size_t>(k)]; };
  for (Index p = 1; p <= defect_; ++p) {
    Float h = dot(col(p), col(p));
    if (h < tolerance_) {
      // The rank stays known (defect, lindep); the results are refused
      // until the next reset.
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
  this->solved_ = true;
}

template <typename Float, typename Index, typename Exc>
Float AdjCholDec<Float, Index, Exc>::dot(Index u, Index v) const {
  Float sum = 0;
  for (Index s : solve_subset_) sum += G_(s, u) * G_(s, v);
  return sum;
}

template <typename Float, typename Index, typename Exc>
void AdjCholDec<Float, Index, Exc>::T_row(Index a, std::vector<Float>& t) const {
  t.assign(static_cast<std::size_t>(N_) + 1, Float(0));
  for (Index b = 1; b <= N_; ++b) {
    Float v = a == b ? Float(1) : Float(0);
    if (in_subset_[static_cast<std::size_t>(b)])
      for (Index m = 1; m <= defect_; ++m) v -= G_(a, m) * G_(b, m);
    t[static_cast<std::size_t>(b)] = v;
  }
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
  std::vector<Float> ti, tj;
  T_row(i, ti);
  T_row(j, tj);
  Float sum = 0;
  for (Index a = 1; a <= N_; ++a) {
    const Float ta = ti[static_cast<std::size_t>(a)];
    if (ta == Float(0)) continue;
    Float inner = 0;
    for (Index b = 1; b <= N_; ++b) inner += Q_(a, b) * tj[static_cast<std::size_t>(b)];
    sum += ta * inner;
  }
  return sum;
}

template <typename Float, typename Index, typename Exc>
Float AdjCholDec<Float, Index, Exc>::q_bb(Index i, Index j) {
  this->solved_solution();
  this->check_observation(i, M_);
  this->check_observation(j, M_);
  const Mat<Float, Index, Exc>& A = *this->A_;
  Float sum = 0;
  for (Index k = 1; k <= N_; ++k) {
    Float aq = 0;
    for (Index l = 1; l <= N_; ++l) aq += A(i, l) * Q_(l, k);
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
  std::vector<Float> tj;
  if (defect_ == 0) {
    tj.assign(static_cast<std::size_t>(N_) + 1, Float(0));
    tj[static_cast<std::size_t>(j)] = 1;
  } else {
    T_row(j, tj);
  }
  Float sum = 0;
  for (Index a = 1; a <= N_; ++a) {
    Float inner = 0;
    for (Index b = 1; b <= N_; ++b) inner += Q_(a, b) * tj[static_cast<std::size_t>(b)];
    sum += A(i, a) * inner;
  }
  return sum;
}

template class AdjCholDec<double, int, Exception::matvec>;

}  // namespace ZEF_kelo
