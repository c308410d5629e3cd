#pragma once

#include <algorithm>

#include "numerics/kernels/envelope_panel.h"
#include "numerics/sparse/envelope.h"

namespace ZEF_kelo {

// The rows bottom..top of upper_sweep below (at most kernels::rows_per_pass
// of them), as that sweep treats each of its groups.
template <class Coefficients>
void upper_sweep_group(const Envelope<double, int>& L, int top, int bottom, int low, int high,
                       double* z, Coefficients& coefficients) {
  using kernels::panel;
  constexpr int group = kernels::rows_per_pass;
  const auto column = [&](int k) { return z + static_cast<long>(panel) * (k - low); };
  double c[group][panel];
  const double* rows[group];
  const double* coefficient[group];
  int from[group];
  const int below = std::min(high, bottom);  // columns under the group end here
  int count = 0;
  for (int w = top; w >= bottom; --w) {
    const int lo = std::max(L.first(w), low), hi = std::min(w, high);
    if (lo >= hi || !coefficients(w, c[count])) continue;
    const int inside = std::max(lo, bottom);
    if (inside < hi)
      kernels::panel_add(L.end(w) - (w - inside), hi - inside, c[count], column(inside));
    if (lo >= below) continue;
    rows[count] = L.end(w) - (w - lo);
    coefficient[count] = c[count];
    from[count] = lo;
    ++count;
  }
  if (count == 0) return;
  const int reach = *std::max_element(from, from + count);  // every row reaches it
  for (int j = 0; j < count; ++j)
    if (from[j] < reach)
      kernels::panel_add(rows[j], reach - from[j], coefficient[j], column(from[j]));
  if (reach >= below) return;
  for (int j = 0; j < count; ++j) rows[j] += reach - from[j];
  kernels::panel_add_rows(rows, coefficient, count, below - reach, column(reach));
}

// The column-wise update with L' on a panel (kernels::panel lanes side by
// side, column k of the panel at z + panel * (k - low)): rows w = last,
// last - 1, ..., stop + 1 in turn, each adding l(w, k) times its
// coefficients to the columns k of [max(first(w), low), min(w, high)).
// coefficients(w, c) fills the row's coefficients, reading the panel's
// column w, complete by then, and returns false where the row adds nothing.
// Rows go kernels::rows_per_pass at a time: within the group each row adds
// to the group's own columns before the next one's coefficients are read,
// then below the group they add together, each column loaded once for all
// of them. Every column takes the rows' products one by one in the rows'
// order, so the bits are those of one kernels::panel_add per row, however
// the rows are grouped.
template <class Coefficients>
void upper_sweep(const Envelope<double, int>& L, int last, int stop, int low, int high, double* z,
                 Coefficients coefficients) {
  constexpr int group = kernels::rows_per_pass;
  for (int top = last; top > stop; top -= group)
    upper_sweep_group(L, top, std::max(stop + 1, top - group + 1), low, high, z, coefficients);
}

}  // namespace ZEF_kelo
