#include "numerics/lsq/outside_cofactors.h"

#include <algorithm>

#include "numerics/kernels/envelope_panel.h"
#include "numerics/kernels/vectors.h"
#include "numerics/lsq/upper_sweep.h"

namespace ZEF_kelo {

namespace {

inline std::size_t at(long i) { return static_cast<std::size_t>(i); }

}  // namespace

void OutsideCofactors::reset(const Envelope<double, int>* factor,
                             const Envelope<double, int>* inverse) {
  factor_ = factor;
  inverse_ = inverse;
  cols_ = factor ? factor->dim() : 0;
  cache_index_.erase();
  for (Vec<>& v : cache_) v.reset(0);
  ahead_.clear();
  last_miss_[0] = last_miss_[1] = 0;
}

double OutsideCofactors::element(int a, int b) {
  if (cache_[0].dim() != cols_) {
    for (Vec<>& v : cache_) v.reset(cols_);
    cache_index_.erase();
  }
  const int last_a = last_miss_[0], last_b = last_miss_[1];
  last_miss_[0] = a;
  last_miss_[1] = b;
  int key = 0;
  if (cache_index_.contains(a) || a == last_a || a == last_b)
    key = a;
  else if (cache_index_.contains(b) || b == last_a || b == last_b)
    key = b;
  else
    return recurrence(std::min(a, b), std::max(a, b));
  const auto slot = cache_index_.get(key);
  Vec<>& column = cache_[slot.first];
  if (!slot.second) {
    if (const double* ahead = ahead_.find(key))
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
template <class Worked>
double OutsideCofactors::row_coefficient(int w, int a, int b, int top, Worked worked) const {
  if (w <= a || std::max(factor_->first(w), a) >= std::min(w, top)) return 0;
  double zw;
  if (w >= top) {
    const double* e = inverse_->element(w, b);
    if (e == nullptr) return 0;
    zw = *e;
  } else {
    zw = worked();
  }
  return zw == 0 ? 0.0 : -zw;
}

// Z = (L D L')^+ satisfies Z = D^+ L^-1 + (I - L') Z, whose column b reads
// Z(k, b) = - sum over w > k of L(w, k) Z(w, b) for every k < b. For k from
// the first column of row b's envelope up to b the elements are known, as
// are those of the rows below b that reach column b; rows below b that do
// not reach it have no elements left of it. The rest, a <= k < first(b),
// follows row by row from the bottom, each row adding its part to the
// columns of that range only: the work of a solve restricted to them.
double OutsideCofactors::recurrence(int a, int b) {
  const Envelope<double, int>& L = *factor_;
  const int top = inverse_->first(b);  // a < top
  Vec<>& z = work_;
  if (z.dim() < cols_) z.reset(cols_);
  std::fill(z.begin(), z.begin() + (top - a), 0.0);
  for (int w = cols_; w > a; --w) {
    const double c = row_coefficient(w, a, b, top, [&] { return z(w - a + 1); });
    if (c == 0) continue;
    const int lo = std::max(L.first(w), a);
    const int hi = std::min(w, top);  // one past the last column
    kernels::axpy(z.begin() + (lo - a), L.end(w) - (w - lo), c, hi - lo);
  }
  return z(1);
}

// The recurrence for up to a panel of elements at once, over the union of
// their ranges: each row of L is read once for all of them. Every lane adds
// the same products in the same order as it would alone; what a lane
// gathers outside its own range is never read.
void OutsideCofactors::recurrences(const Position* pairs, int count, double* values) {
  using kernels::panel;
  int a[panel], b[panel], top[panel];
  int lowest = cols_, highest = 1;
  for (int p = 0; p < panel; ++p) {
    if (p < count) {
      a[p] = pairs[p].first;
      b[p] = pairs[p].second;
      top[p] = inverse_->first(b[p]);
      lowest = std::min(lowest, a[p]);
      highest = std::max(highest, top[p]);
    } else {
      a[p] = cols_;  // an empty lane: no row lies below it
      b[p] = top[p] = cols_;
    }
  }
  // The lanes side by side: column k of every lane on one cache line.
  panel_work_.assign(at(highest - lowest) * panel, 0.0);
  const auto z = [&](int p, int k) -> double& {
    return panel_work_[at(k - lowest) * panel + at(p)];
  };
  upper_sweep(*factor_, cols_, lowest, lowest, highest, panel_work_.data(), [&](int w, double* c) {
    bool any = false;
    for (int p = 0; p < panel; ++p) {
      c[p] = row_coefficient(w, a[p], b[p], top[p], [&] { return z(p, w); });
      any = any || c[p] != 0;
    }
    return any;
  });
  for (int p = 0; p < count; ++p) values[p] = z(p, a[p]);
}

void OutsideCofactors::solve_ahead(const std::vector<int>& positions) {
  ahead_.solve(*factor_, positions);
}

// Column k of (L D L')^+: the rows above k of the right-hand side e(k) are
// zero and stay zero through the lower and the diagonal solve.
void OutsideCofactors::solve_column(int k, Vec<>& column) const {
  const Envelope<double, int>& L = *factor_;
  column.set_zero();
  column(k) = 1;
  double* from_k = column.begin() + (k - 1);
  L.lowerSolve(k, cols_, from_k);
  L.diagonalSolve(k, cols_, from_k);
  L.upperSolve(1, cols_, column.begin());
}

}  // namespace ZEF_kelo
