#include "numerics/lsq/inverse_columns.h"

#include <algorithm>

#include "numerics/kernels/envelope_panel.h"
#include "numerics/lsq/upper_sweep.h"

namespace ZEF_kelo {

namespace {

inline std::size_t at(long i) { return static_cast<std::size_t>(i); }

// Values held at most (2 MB, so that they stay in the processor's caches),
// but always a few panels of columns.
constexpr std::size_t held_values = std::size_t(1) << 18;

}  // namespace

void InverseColumns::clear() {
  dim_ = 0;
  capacity_ = 0;
  columns_.clear();
  slot_of_.clear();
  position_of_.clear();
  next_slot_ = 0;
}

const double* InverseColumns::find(int position) const {
  if (position < 1 || position > dim_) return nullptr;
  const int slot = slot_of_[at(position)];
  return slot < 0 ? nullptr : columns_[at(slot)].data();
}

double* InverseColumns::take_slot(int position) {
  const std::size_t slot = next_slot_;
  next_slot_ = (next_slot_ + 1) % capacity_;
  if (position_of_[slot] != 0) slot_of_[at(position_of_[slot])] = -1;
  position_of_[slot] = position;
  slot_of_[at(position)] = static_cast<int>(slot);
  std::vector<double>& column = columns_[slot];
  column.resize(at(dim_));
  return column.data();
}

void InverseColumns::solve(const Envelope<double, int>& factor, const std::vector<int>& positions) {
  const int n = factor.dim();
  if (n != dim_) {
    clear();
    dim_ = n;
    capacity_ = std::min(at(n), std::max(at(4 * kernels::panel), held_values / at(std::max(n, 1))));
    slot_of_.assign(at(n) + 1, -1);
    position_of_.assign(capacity_, 0);
    columns_.resize(capacity_);
  }
  std::vector<int> fresh;
  for (const int k : positions)
    if (find(k) == nullptr && std::find(fresh.begin(), fresh.end(), k) == fresh.end())
      fresh.push_back(k);
  // More than the store holds would push out columns of this same call.
  if (fresh.size() > capacity_) fresh.resize(capacity_);
  for (std::size_t k = 0; k < fresh.size(); k += kernels::panel)
    solve_panel(factor, fresh.data() + k,
                static_cast<int>(std::min<std::size_t>(kernels::panel, fresh.size() - k)));
}

// The solve of Envelope::solve for up to a panel of unit vectors e(k) side
// by side. A lane's rows above its own k hold +0 and stay +0 (its sums
// there are of +0 products), its row k stays 1: in every lane the products
// and sums are those of the one column's solve, which starts the lower
// solve at row k, together with +0 terms that change no sum. Which of dot's
// four partial sums a column joins depends on where the row's sum starts in
// that lane: the chains here are by the column modulo 4 for all lanes, the
// same four sets of terms in another order of the four, and dot's
// (s0 + s2) + (s1 + s3) is the same sum of them in any rotation. The last
// terms of each lane's row, which dot adds one by one after the chains, are
// added so here as well.
void InverseColumns::solve_panel(const Envelope<double, int>& factor, const int* positions,
                                 int count) {
  using kernels::panel;
  const int n = dim_;
  int k[panel];
  int lowest = n;
  for (int p = 0; p < panel; ++p) {
    k[p] = p < count ? positions[p] : n;  // an empty lane: a unit vector at row n
    lowest = std::min(lowest, k[p]);
  }
  panel_work_.assign(at(n) * panel, 0.0);
  const auto x = [&](int row) { return panel_work_.data() + at(row - 1) * panel; };
  for (int p = 0; p < panel; ++p) x(k[p])[p] = 1;

  // L y = e(k): row r subtracts its dot with the rows above it.
  double chains[4 * panel];
  for (int r = lowest + 1; r <= n; ++r) {
    const int first = factor.first(r);
    const double* row = factor.begin(r);  // column first at row[0]
    const int from = std::max(first, lowest);
    const int joint_end = std::max(from, r - 3);  // no lane's last terms before it
    std::fill(chains, chains + 4 * panel, 0.0);
    if (joint_end > from)
      kernels::panel_dot_chains(row + (from - first), x(from), joint_end - from, from & 3, chains);
    double* xr = x(r);
    for (int p = 0; p < panel; ++p) {
      if (k[p] >= r) continue;
      const int start = std::max(first, k[p]);
      const int last_terms = (r - start) & 3;
      int c = joint_end;
      for (; c < r - last_terms; ++c) chains[panel * (c & 3) + p] += row[c - first] * x(c)[p];
      double sum =
          (chains[p] + chains[2 * panel + p]) + (chains[panel + p] + chains[3 * panel + p]);
      for (; c < r; ++c) sum += row[c - first] * x(c)[p];
      xr[p] -= sum;
    }
  }
  for (int r = lowest; r <= n; ++r) {
    const double d = factor.diagonal(r);
    double* xr = x(r);
    for (int p = 0; p < panel; ++p) xr[p] = d == 0 ? 0.0 : xr[p] / d;
  }
  // L' z = y: row r adds its multiple of the row of L to the rows above.
  upper_sweep(factor, n, 0, 1, n + 1, x(1), [&](int r, double* c) {
    bool any = false;
    for (int p = 0; p < panel; ++p) {
      c[p] = -x(r)[p];
      any = any || c[p] != 0;
    }
    return any;
  });

  for (int p = 0; p < count; ++p) {
    double* column = take_slot(k[p]);
    for (int r = 1; r <= n; ++r) column[r - 1] = x(r)[p];
  }
}

}  // namespace ZEF_kelo
