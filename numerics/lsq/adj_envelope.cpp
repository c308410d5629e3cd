#include "numerics/lsq/adj_envelope.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "numerics/core/matvec_texts.h"
#include "numerics/kernels/envelope_panel.h"
#include "numerics/kernels/vectors.h"
#include "numerics/lsq/upper_sweep.h"
#include "numerics/sparse/sparse_matrix_graph.h"

namespace ZEF_kelo {

namespace {

// The regularisation tolerance: the square root of the machine epsilon,
// shared by every solver and fixed on first use.
template <typename Float>
Float regularization_tolerance() {
  static const Float s_tol = std::sqrt(std::numeric_limits<Float>::epsilon());
  return s_tol;
}

inline std::size_t at(long i) { return static_cast<std::size_t>(i); }

}  // namespace

template <typename Float, typename Index, typename Exc>
void AdjEnvelope<Float, Index, Exc>::reset(const AdjInputData* input) {
  const SparseMatrix<Float, Index>* A = input ? input->mat() : nullptr;
  rows_ = A ? A->rows() : 0;
  cols_ = A ? A->columns() : 0;
  this->input_ = input;
  homogenized_ = nullptr;
  cache_index_.erase();
  for (Vector& v : cache_) v.reset(0);
  solved_ahead_.clear();
  last_miss_[0] = last_miss_[1] = 0;
  set_stage(Nothing);
}

template <typename Float, typename Index, typename Exc>
void AdjEnvelope<Float, Index, Exc>::set_stage(Index s) {
  if (s != Inverted) {
    residuals_pending_ = true;
    inverse_pending_ = true;
    solution_pending_ = true;
    announced_.clear();
  }
  work_pending_ = true;
  this->state_ = s;
}

template <typename Float, typename Index, typename Exc>
void AdjEnvelope<Float, Index, Exc>::min_x() {
  min_x_given_ = false;
  min_x_list_.clear();
  solution_pending_ = true;
}

template <typename Float, typename Index, typename Exc>
void AdjEnvelope<Float, Index, Exc>::min_x(Index n, const Index* list) {
  if (n < 0) throw Exc(Exception::matvec::BadDimension, MatvecText::envelope_min_x_count);
  min_x_given_ = true;
  if (n == 0)
    min_x_list_.clear();  // the pointer may be null: it is not read
  else
    min_x_list_.assign(list, list + n);
  solution_pending_ = true;
}

template <typename Float, typename Index, typename Exc>
void AdjEnvelope<Float, Index, Exc>::solve_ordering() {
  homogenization_.reset(this->input_);
  homogenized_ = homogenization_.mat();
  const SparseMatrix<Float, Index>& A = *homogenized_;
  const Vector& b = homogenization_.rhs();

  const SparseMatrixGraph<Float, Index> graph(&A);
  ordering_.reset(&graph.adjacency());

  normal_rhs_.reset(cols_);
  normal_rhs_.set_zero();
  for (Index i = 1; i <= A.rows(); ++i)
    for (const auto e : A.row(i)) normal_rhs_(ordering_.position(e.column)) += e.value * b(i);
  envelope_.set(&A, &graph, &ordering_);
  set_stage(Ordered);
}

template <typename Float, typename Index, typename Exc>
void AdjEnvelope<Float, Index, Exc>::solve_x0() {
  if (this->state_ < Ordered) solve_ordering();
  envelope_.cholDec(0);
  envelope_.solve(normal_rhs_.begin(), cols_);
  x0_.reset(cols_);
  for (Index k = 1; k <= cols_; ++k) x0_(ordering_.permutation(k)) = normal_rhs_(k);
  normal_rhs_.reset(0);

  const SparseMatrix<Float, Index>& A = *homogenized_;
  const Vector& b = homogenization_.rhs();
  sum_of_squares_ = 0;
  for (Index i = 1; i <= A.rows(); ++i) {
    const Float ri = A.row_dot(i, x0_) - b(i);
    sum_of_squares_ += ri * ri;
  }
  defect_ = envelope_.defect();
  set_stage(Decomposed);
}

template <typename Float, typename Index, typename Exc>
void AdjEnvelope<Float, Index, Exc>::solve_q0() {
  if (this->state_ < Decomposed) solve_x0();
  inverse_.inverse(envelope_);
  inverse_pending_ = false;
  set_stage(Inverted);
}

template <typename Float, typename Index, typename Exc>
Float AdjEnvelope<Float, Index, Exc>::dot(Index p, Index q) const {
  const Float* u = null_column(p);
  const Float* v = null_column(q);
  Float sum = 0;
  for (const Index k : weighted_) sum += weight_[at(k)] * u[k - 1] * v[k - 1];
  return sum;
}

template <typename Float, typename Index, typename Exc>
void AdjEnvelope<Float, Index, Exc>::solve_x() {
  if (!solution_pending_) return;
  if (this->state_ < Decomposed) solve_x0();
  if (defect_ == 0) {
    x_ = x0_;
    solution_pending_ = false;
    return;
  }

  // Weights of the minimum-norm unknowns by envelope position; without a
  // given list every unknown of this problem takes part once.
  weight_.assign(at(cols_) + 1, Float(0));
  weighted_.clear();
  const auto add = [&](Index unknown) {
    const Index k = ordering_.position(unknown);
    if (weight_[at(k)] == 0) weighted_.push_back(k);
    weight_[at(k)] += 1;
  };
  if (min_x_given_) {
    for (const Index u : min_x_list_)
      if (u < 1 || u > cols_)
        throw Exc(Exception::matvec::Singular, MatvecText::envelope_min_x_range);
    for (const Index u : min_x_list_) add(u);
  } else {
    for (Index u = 1; u <= cols_; ++u) add(u);
  }
  std::sort(weighted_.begin(), weighted_.end());
  solution_pending_ = false;

  // A null vector z for each dropped pivot j: L' z = -e(j), so N z = 0.
  const Index d = defect_;
  G_.assign(at(cols_) * at(d + 1), Float(0));
  Index m = 0;
  for (Index j = 1; j <= cols_; ++j) {
    if (envelope_.diagonal(j) != 0) continue;
    Float* z = null_column(++m);
    const Index f = envelope_.first(j);
    std::copy(envelope_.begin(j), envelope_.end(j), z + (f - 1));
    envelope_.upperSolve(1, j, z);
    z[j - 1] = -1;
  }
  for (Index k = 1; k <= cols_; ++k) null_column(d + 1)[k - 1] = x0_(ordering_.permutation(k));

  // Modified Gram-Schmidt in the inner product of the minimum-norm unknowns;
  // removing the null-space part from the last column gives the solution.
  const Float tol = regularization_tolerance<Float>();
  for (Index n = 1; n <= d; ++n) {
    const Float norm = std::sqrt(dot(n, n));
    if (norm < tol) {
      solution_pending_ = true;
      throw Exc(Exception::matvec::Singular, MatvecText::bad_regularization);
    }
    Float* gn = null_column(n);
    for (Index k = 0; k < cols_; ++k) gn[k] /= norm;
    for (Index e = n + 1; e <= d + 1; ++e) {
      const Float t = dot(n, e);
      Float* ge = null_column(e);
      for (Index k = 0; k < cols_; ++k) ge[k] -= t * gn[k];
    }
  }
  x_.reset(cols_);
  for (Index k = 1; k <= cols_; ++k) x_(ordering_.permutation(k)) = null_column(d + 1)[k - 1];
  transform_pending_ = true;
}

template <typename Float, typename Index, typename Exc>
void AdjEnvelope<Float, Index, Exc>::solve_transform() {
  const Index d = defect_;
  H_.assign(at(cols_) * at(d), Float(0));
  M_.assign(at(d) * at(d), Float(0));
  std::vector<Float> h(at(cols_));
  for (Index m = 1; m <= d; ++m) {
    std::fill(h.begin(), h.end(), Float(0));
    const Float* g = null_column(m);
    for (const Index k : weighted_) h[at(k - 1)] = weight_[at(k)] * g[k - 1];
    envelope_.solve(h.data(), cols_);
    for (Index k = 0; k < cols_; ++k) H_[at(k) * at(d) + at(m - 1)] = h[at(k)];
  }
  for (Index m = 1; m <= d; ++m)
    for (Index n = 1; n <= d; ++n) {
      const Float* g = null_column(m);
      Float sum = 0;
      for (const Index k : weighted_)
        sum += weight_[at(k)] * g[k - 1] * H_[at(k - 1) * at(d) + at(n - 1)];
      M_[at(m - 1) * at(d) + at(n - 1)] = sum;
    }
  transform_pending_ = false;
}

template <typename Float, typename Index, typename Exc>
const Vec<Float, Index, Exc>& AdjEnvelope<Float, Index, Exc>::unknowns() {
  if (solution_pending_) solve_x();
  return x_;
}

template <typename Float, typename Index, typename Exc>
const Vec<Float, Index, Exc>& AdjEnvelope<Float, Index, Exc>::residuals() {
  if (residuals_pending_) {
    if (this->state_ < Decomposed) solve_x0();
    // x0 serves: x - x0 lies in the null space of A.
    const SparseMatrix<Float, Index>& A = *this->input_->mat();
    const Vector& b = this->input_->rhs();
    r_.reset(b.dim());
    A.residual(x0_, b, r_);
    residuals_pending_ = false;
  }
  return r_;
}

template <typename Float, typename Index, typename Exc>
Float AdjEnvelope<Float, Index, Exc>::sum_of_squares() {
  if (this->state_ < Decomposed) solve_x0();
  return sum_of_squares_;
}

template <typename Float, typename Index, typename Exc>
Index AdjEnvelope<Float, Index, Exc>::defect() {
  if (this->state_ < Decomposed) solve_x0();
  return defect_;
}

template <typename Float, typename Index, typename Exc>
void AdjEnvelope<Float, Index, Exc>::check_unknown(Index i) const {
  if (i < 1 || i > cols_) throw Exc(Exception::matvec::BadDimension, MatvecText::index_range);
}

template <typename Float, typename Index, typename Exc>
bool AdjEnvelope<Float, Index, Exc>::lindep(Index i) {
  if (this->state_ < Decomposed) solve_x0();
  check_unknown(i);
  return envelope_.diagonal(ordering_.position(i)) == 0;
}

// Outside the envelope of the inverse an element of (L D L')^+ costs either
// a recurrence over the envelope restricted to the columns it needs (see
// outside_element), or a whole column solved once and cached, which answers
// every later element of that row or column (the matrix is symmetric). A
// writer of a covariance band asks along a row or down a column: the first
// element outside the envelope that an index meets is worked out alone, a
// second one with the same index solves and keeps its column. A band then
// costs at most one solve per row or column, whatever order the writer
// takes, and a narrow band, whose rows meet few elements outside, hardly any.
template <typename Float, typename Index, typename Exc>
Float AdjEnvelope<Float, Index, Exc>::inverse_element(Index a, Index b) {
  if (const Float* e = inverse_.element(a, b)) return *e;
  if (!announced_.empty()) {
    const auto found = announced_.find(key(std::min(a, b), std::max(a, b)));
    if (found != announced_.end()) return found->second;
  }
  if (cache_[0].dim() != cols_) {
    for (Vector& v : cache_) v.reset(cols_);
    cache_index_.erase();
  }
  const Index last_a = last_miss_[0], last_b = last_miss_[1];
  last_miss_[0] = a;
  last_miss_[1] = b;
  Index key = 0;
  if (cache_index_.contains(a) || a == last_a || a == last_b)
    key = a;
  else if (cache_index_.contains(b) || b == last_a || b == last_b)
    key = b;
  else
    return outside_element(std::min(a, b), std::max(a, b));
  const auto slot = cache_index_.get(key);
  Vector& column = cache_[slot.first];
  if (!slot.second) {
    if (const Float* ahead = solved_ahead_.find(key))
      std::copy(ahead, ahead + cols_, column.begin());
    else
      solve_column(key, column);
  }
  return column(key == a ? b : a);
}

// What row w of L adds to the recurrence for element (a, b) below: -Z(w, b)
// times the row over the columns a..top - 1 it reaches, top = first(b) in
// the inverse; Z(w, b) is read from the inverse from top on and worked out
// (`worked`) above it. 0 where the row adds nothing.
template <typename Float, typename Index, typename Exc>
template <class Worked>
Float AdjEnvelope<Float, Index, Exc>::row_coefficient(Index w, Index a, Index b, Index top,
                                                      Worked worked) const {
  if (w <= a || std::max(envelope_.first(w), a) >= std::min(w, top)) return 0;
  Float zw;
  if (w >= top) {
    const Float* e = inverse_.element(w, b);
    if (e == nullptr) return 0;
    zw = *e;
  } else {
    zw = worked();
  }
  return zw == 0 ? Float(0) : -zw;
}

// Z = (L D L')^+ satisfies Z = D^+ L^-1 + (I - L') Z, whose column b reads
// Z(k, b) = - sum over w > k of L(w, k) Z(w, b) for every k < b. For k from
// the first column of row b's envelope up to b the elements are known, as
// are those of the rows below b that reach column b; rows below b that do
// not reach it have no elements left of it. The rest, a <= k < first(b),
// follows row by row from the bottom, each row adding its part to the
// columns of that range only: the work of a solve restricted to them.
template <typename Float, typename Index, typename Exc>
Float AdjEnvelope<Float, Index, Exc>::outside_element(Index a, Index b) {
  const Index top = inverse_.first(b);  // a < top
  Vector& z = work_;
  if (z.dim() < cols_) z.reset(cols_);
  std::fill(z.begin(), z.begin() + (top - a), Float(0));
  for (Index w = cols_; w > a; --w) {
    const Float c = row_coefficient(w, a, b, top, [&] { return z(w - a + 1); });
    if (c == 0) continue;
    const Index lo = std::max(envelope_.first(w), a);
    const Index hi = std::min(w, top);  // one past the last column
    kernels::axpy(z.begin() + (lo - a), envelope_.end(w) - (w - lo), c, hi - lo);
  }
  return z(1);
}

// The recurrence of outside_element for up to a panel of elements at once,
// over the union of their ranges: each row of L is read once for all of
// them. Every lane adds the same products in the same order as it would
// alone; what a lane gathers outside its own range is never read.
template <typename Float, typename Index, typename Exc>
void AdjEnvelope<Float, Index, Exc>::outside_panel(const Position* pairs, int count) {
  using kernels::panel;
  Index a[panel], b[panel], top[panel];
  Index lowest = cols_, highest = 1;
  for (int p = 0; p < panel; ++p) {
    if (p < count) {
      a[p] = pairs[p].first;
      b[p] = pairs[p].second;
      top[p] = inverse_.first(b[p]);
      lowest = std::min(lowest, a[p]);
      highest = std::max(highest, top[p]);
    } else {
      a[p] = cols_;  // an empty lane: no row lies below it
      b[p] = top[p] = cols_;
    }
  }
  // The lanes side by side: column k of every lane on one cache line.
  panel_work_.assign(at(highest - lowest) * panel, Float(0));
  const auto z = [&](int p, Index k) -> Float& {
    return panel_work_[at(k - lowest) * panel + at(p)];
  };
  upper_sweep(envelope_, cols_, lowest, lowest, highest, panel_work_.data(),
              [&](Index w, Float* c) {
                bool any = false;
                for (int p = 0; p < panel; ++p) {
                  c[p] = row_coefficient(w, a[p], b[p], top[p], [&] { return z(p, w); });
                  any = any || c[p] != 0;
                }
                return any;
              });
  for (int p = 0; p < count; ++p) announced_[key(a[p], b[p])] = z(p, a[p]);
}

template <typename Float, typename Index, typename Exc>
void AdjEnvelope<Float, Index, Exc>::announce_q_xx(
    const std::vector<std::pair<Index, Index>>& unknowns) {
  if (this->state_ < Inverted) solve_q0();
  announced_.clear();
  std::vector<Position> outside;
  for (const auto& pair : unknowns) {
    check_unknown(pair.first);
    check_unknown(pair.second);
    const Index a = ordering_.position(pair.first), b = ordering_.position(pair.second);
    if (inverse_.element(a, b) == nullptr) outside.emplace_back(std::min(a, b), std::max(a, b));
  }

  // A position met by many elements is cheaper as one solved column (the
  // cache of inverse_element) than as many recurrences: those stay there.
  constexpr int column_cheaper = 16;
  met_.resize(at(cols_) + 1, 0);
  for (const Position& e : outside) {
    ++met_[at(e.first)];
    ++met_[at(e.second)];
  }
  std::vector<Position> batch;
  for (const Position& e : outside)
    if (met_[at(e.first)] <= column_cheaper && met_[at(e.second)] <= column_cheaper)
      batch.push_back(e);
  solve_ahead(unknowns, column_cheaper);
  for (const Position& e : outside) met_[at(e.first)] = met_[at(e.second)] = 0;
  std::sort(batch.begin(), batch.end());
  batch.erase(std::unique(batch.begin(), batch.end()), batch.end());
  for (std::size_t k = 0; k < batch.size(); k += kernels::panel)
    outside_panel(batch.data() + k,
                  static_cast<int>(std::min<std::size_t>(kernels::panel, batch.size() - k)));
}

// The columns of positions met by many elements, solved together a panel at
// a time: those of this announcement and, to fill the panel, those that the
// pairs of these positions name next in the announcement's order (a writer
// of a band row by row names the next rows' unknowns there). Only which
// columns are ready changes; each holds the bits of its solve alone.
template <typename Float, typename Index, typename Exc>
void AdjEnvelope<Float, Index, Exc>::solve_ahead(
    const std::vector<std::pair<Index, Index>>& unknowns, int column_cheaper) {
  std::vector<Index> heavy, next;
  const auto wanted = [&](Index k) { return solved_ahead_.find(k) == nullptr; };
  const std::size_t enough = 4 * kernels::panel;
  for (const auto& pair : unknowns) {
    const Index a = ordering_.position(pair.first), b = ordering_.position(pair.second);
    const bool heavy_a = met_[at(a)] > column_cheaper, heavy_b = met_[at(b)] > column_cheaper;
    if (heavy_a && wanted(a)) heavy.push_back(a);
    if (heavy_b && wanted(b)) heavy.push_back(b);
    if (next.size() >= enough) continue;
    if (heavy_a && wanted(b) && std::find(next.begin(), next.end(), b) == next.end())
      next.push_back(b);
    if (heavy_b && wanted(a) && std::find(next.begin(), next.end(), a) == next.end())
      next.push_back(a);
  }
  if (heavy.empty()) return;
  std::sort(heavy.begin(), heavy.end());
  heavy.erase(std::unique(heavy.begin(), heavy.end()), heavy.end());
  const std::size_t lanes = (heavy.size() + kernels::panel - 1) / kernels::panel * kernels::panel;
  for (const Index k : next) {
    if (heavy.size() >= lanes) break;
    if (std::find(heavy.begin(), heavy.end(), k) == heavy.end()) heavy.push_back(k);
  }
  solved_ahead_.solve(envelope_, heavy);
}

// Column k of (L D L')^+: the rows above k of the right-hand side e(k) are
// zero and stay zero through the lower and the diagonal solve.
template <typename Float, typename Index, typename Exc>
void AdjEnvelope<Float, Index, Exc>::solve_column(Index k, Vector& column) const {
  column.set_zero();
  column(k) = 1;
  Float* from_k = column.begin() + (k - 1);
  envelope_.lowerSolve(k, cols_, from_k);
  envelope_.diagonalSolve(k, cols_, from_k);
  envelope_.upperSolve(1, cols_, column.begin());
}

template <typename Float, typename Index, typename Exc>
Float AdjEnvelope<Float, Index, Exc>::q0_xx(Index i, Index j) {
  if (this->state_ < Inverted) solve_q0();
  check_unknown(i);
  check_unknown(j);
  return inverse_element(ordering_.position(i), ordering_.position(j));
}

template <typename Float, typename Index, typename Exc>
Float AdjEnvelope<Float, Index, Exc>::q_xx(Index i, Index j) {
  if (this->state_ < Inverted) solve_q0();
  if (defect_ == 0) return q0_xx(i, j);
  check_unknown(i);
  check_unknown(j);
  if (solution_pending_) solve_x();
  if (transform_pending_) solve_transform();

  // T N^+ T' = N^+ - H G' - G H' + G M G' at positions a, b.
  const Index a = ordering_.position(i);
  const Index b = ordering_.position(j);
  const Index d = defect_;
  const Float* Ha = H_.data() + at(a - 1) * at(d);
  const Float* Hb = H_.data() + at(b - 1) * at(d);
  Float q = inverse_element(a, b);
  for (Index m = 1; m <= d; ++m) {
    const Float Gam = null_column(m)[a - 1];
    const Float Gbm = null_column(m)[b - 1];
    q -= Ha[m - 1] * Gbm + Gam * Hb[m - 1];
    Float row = 0;
    for (Index n = 1; n <= d; ++n) row += M_[at(m - 1) * at(d) + at(n - 1)] * null_column(n)[b - 1];
    q += Gam * row;
  }
  return q;
}

template <typename Float, typename Index, typename Exc>
Float AdjEnvelope<Float, Index, Exc>::q_bb(Index i, Index j) {
  if (this->state_ < Inverted) solve_q0();
  if (i < 1 || i > rows_ || j < 1 || j > rows_)
    throw Exc(Exception::matvec::BadDimension, MatvecText::index_range);
  const SparseMatrix<Float, Index>& A = *homogenized_;

  Float sum = 0;
  bool inside = true;
  for (const auto ei : A.row(i)) {
    const Index a = ordering_.position(ei.column);
    Float inner = 0;
    for (const auto ej : A.row(j)) {
      const Float* e = inverse_.element(a, ordering_.position(ej.column));
      if (!e) {
        inside = false;
        break;
      }
      inner += *e * ej.value;
    }
    if (!inside) break;
    sum += ei.value * inner;
  }
  if (inside) return sum;

  // Some element lies outside the inverse envelope: solve with row j.
  if (work_pending_) {
    work_.reset(cols_);
    work_pending_ = false;
  }
  work_.set_zero();
  for (const auto e : A.row(j)) work_(ordering_.position(e.column)) += e.value;
  envelope_.solve(work_.begin(), cols_);
  sum = 0;
  for (const auto e : A.row(i)) sum += e.value * work_(ordering_.position(e.column));
  return sum;
}

template class AdjEnvelope<double, int, Exception::matvec>;

}  // namespace ZEF_kelo
