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

// The recurrence for many elements at once, a panel of them side by side
// and several panels to a sweep over the factor: each row of L is read
// once for all of them, while it is in the cache (the sweep is bound by
// reading the factor, not by the arithmetic). The elements go to panels in
// the order of their ranges' ends, so that the lanes of a panel need about
// the same rows, the longest first: the first sweep takes the most memory
// and the others reuse it (fresh memory is slow to touch). Every lane adds
// the same products in the same order as it would alone; what a lane
// gathers outside its own range is never read.
void OutsideCofactors::recurrences(const Position* pairs, int count, double* values) {
  std::vector<int> order(at(count));
  std::vector<int> top(at(count));
  for (int k = 0; k < count; ++k) {
    order[at(k)] = k;
    top[at(k)] = inverse_->first(pairs[k].second);
  }
  std::sort(order.begin(), order.end(), [&](int x, int y) {
    return top[at(x)] != top[at(y)] ? top[at(x)] > top[at(y)] : x < y;
  });
  constexpr int lanes_per_sweep = panels_per_sweep * kernels::panel;
  for (int k = 0; k < count; k += lanes_per_sweep)
    sweep(pairs, top.data(), order.data() + k, std::min(lanes_per_sweep, count - k), values);
}

void OutsideCofactors::sweep(const Position* pairs, const int* tops, const int* which, int count,
                             double* values) {
  using kernels::panel;
  const int panels = (count + panel - 1) / panel;
  struct Panel {
    int a[panel], b[panel], top[panel];
    int lowest, highest;
    std::size_t offset;  // of its columns in the sweep's buffer
  };
  Panel sides[panels_per_sweep];
  std::size_t size = 0;
  int stop = cols_;
  for (int q = 0; q < panels; ++q) {
    Panel& side = sides[q];
    side.lowest = cols_;
    side.highest = 1;
    for (int p = 0; p < panel; ++p) {
      const int k = q * panel + p;
      if (k < count) {
        const Position& pair = pairs[which[k]];
        side.a[p] = pair.first;
        side.b[p] = pair.second;
        side.top[p] = tops[which[k]];
        side.lowest = std::min(side.lowest, side.a[p]);
        side.highest = std::max(side.highest, side.top[p]);
      } else {
        side.a[p] = cols_;  // an empty lane: no row lies below it
        side.b[p] = side.top[p] = cols_;
      }
    }
    side.offset = size;
    size += at(side.highest - side.lowest) * panel;
    stop = std::min(stop, side.lowest);
  }
  // The lanes side by side: column k of every lane of a panel on one cache line.
  panel_work_.assign(size, 0.0);
  const auto z = [&](const Panel& side, int p, int k) -> double& {
    return panel_work_[side.offset + at(k - side.lowest) * panel + at(p)];
  };
  constexpr int group = kernels::rows_per_pass;
  for (int top = cols_; top > stop; top -= group) {
    for (int q = 0; q < panels; ++q) {
      const Panel& side = sides[q];
      if (top <= side.lowest) continue;
      auto coefficients = [&](int w, double* c) {
        bool any = false;
        for (int p = 0; p < panel; ++p) {
          c[p] =
              row_coefficient(w, side.a[p], side.b[p], side.top[p], [&] { return z(side, p, w); });
          any = any || c[p] != 0;
        }
        return any;
      };
      upper_sweep_group(*factor_, top, std::max(side.lowest + 1, top - group + 1), side.lowest,
                        side.highest, panel_work_.data() + side.offset, coefficients);
    }
  }
  for (int k = 0; k < count; ++k) {
    const Panel& side = sides[k / panel];
    values[which[k]] = z(side, k % panel, side.a[k % panel]);
  }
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
