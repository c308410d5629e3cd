#include "numerics/lsq/gso_panels.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "numerics/kernels/gso_panel.h"
#include "numerics/matrix/mat.h"

namespace ZEF_kelo {

namespace {
constexpr int lanes = kernels::gso::lanes;

std::size_t to_size(int n) { return static_cast<std::size_t>(n); }
}  // namespace

void GSOPanels::Rows::add(const Rows& other) {
  if (other.empty()) return;
  if (empty()) {
    *this = other;
    return;
  }
  lo = std::min(lo, other.lo);
  hi = std::max(hi, other.hi);
}

std::size_t GSOPanels::offset(int row, int slot) const {
  const auto width = to_size(lanes);
  const auto s = to_size(slot);
  return ((s / width) * to_size(rows_) + to_size(row - 1)) * width + s % width;
}
double* GSOPanels::panel_row(int panel, int row) {
  return storage_.begin() + offset(row, panel * lanes);
}
int GSOPanels::panels() const { return (columns_ + lanes - 1) / lanes; }
int GSOPanels::held_panels() const { return (held_ + lanes - 1) / lanes; }

void GSOPanels::load(const Matrix& matrix, int M, int N) {
  rows_ = M + N;
  columns_ = N + 1;
  held_ = columns_;
  const int slots = panels() * lanes;
  const auto size = static_cast<std::ptrdiff_t>(slots) * rows_;
  if (storage_.size() < size) {
    storage_.resize(0);  // the old copy goes before the new one is made
    storage_.resize(size);
  }
  slot_of_.resize(to_size(held_) + 1);
  column_of_.assign(to_size(slots), 0);
  obs_.assign(to_size(slots), none());
  unit_.assign(to_size(slots), none());
  squares_.assign(to_size(held_) + 1, 0.0);
  pivot_.assign(to_size(rows_), 0.0);
  line_.assign(to_size(slots), 0.0);
  for (int s = 0; s < held_; ++s) {
    slot_of_[to_size(s + 1)] = s;
    column_of_[to_size(s)] = s + 1;
  }
  const auto* mat = dynamic_cast<const Mat<double, int, Exception::matvec>*>(&matrix);
  for (int i = 1; i <= rows_; ++i) {
    // Row by row, as a Mat lies in memory; free slots get +0.
    if (mat != nullptr)
      std::copy_n(mat->begin() + to_size(i - 1) * to_size(mat->cols()), columns_, line_.begin());
    else
      for (int s = 0; s < columns_; ++s) line_[to_size(s)] = matrix(i, s + 1);
    std::vector<Rows>& ranges = i <= M ? obs_ : unit_;
    for (int s = 0; s < columns_; ++s) {
      // A -0 counts as filled: outside its ranges a slot holds exactly +0,
      // which swapping slots then keeps.
      const double w = line_[to_size(s)];
      if (w != 0.0 || std::signbit(w)) ranges[to_size(s)].add(i);
    }
    for (int p = 0; p < panels(); ++p)
      std::copy_n(line_.begin() + p * lanes, lanes, panel_row(p, i));
  }
}

void GSOPanels::store(Matrix& matrix) {
  auto* mat = dynamic_cast<Mat<double, int, Exception::matvec>*>(&matrix);
  for (int i = 1; i <= rows_; ++i) {
    for (int p = 0; p < panels(); ++p)
      std::copy_n(panel_row(p, i), lanes, line_.begin() + p * lanes);
    if (mat != nullptr) {
      double* row = mat->begin() + to_size(i - 1) * to_size(mat->cols());
      for (int s = 0; s < columns_; ++s) row[column_of_[to_size(s)] - 1] = line_[to_size(s)];
    } else {
      for (int s = 0; s < columns_; ++s) matrix(i, column_of_[to_size(s)]) = line_[to_size(s)];
    }
  }
}

GSOPanels::Rows GSOPanels::filled_rows(int panel) const {
  Rows rows = none();
  const int end = std::min(held_, (panel + 1) * lanes);
  for (int s = panel * lanes; s < end; ++s) rows.add(obs_[to_size(s)]);
  return rows;
}

// The sums of squares of a panel's columns from +0 over its filled
// observation rows.
void GSOPanels::sum_squares(int panel) {
  const Rows rows = filled_rows(panel);
  double sums[lanes] = {};
  if (!rows.empty())
    kernels::gso::add_squares(panel_row(panel, rows.lo), rows.hi - rows.lo + 1, sums);
  const int end = std::min(held_, (panel + 1) * lanes);
  for (int s = panel * lanes; s < end; ++s)
    squares_[to_size(column_of_[to_size(s)])] = sums[s % lanes];
}

void GSOPanels::scale_columns(int N) {
  for (int p = 0; p < held_panels(); ++p) {
    sum_squares(p);
    // Dividing by 1 leaves the right-hand side, the columns without weight
    // and the free slots as they are.
    double divisors[lanes];
    std::fill(divisors, divisors + lanes, 1.0);
    const int end = std::min(held_, (p + 1) * lanes);
    for (int s = p * lanes; s < end; ++s) {
      const int column = column_of_[to_size(s)];
      const double norm = std::sqrt(squares_[to_size(column)]);
      if (column <= N && norm != 0.0) divisors[s % lanes] = norm;
    }
    Rows obs = filled_rows(p), unit = none();
    for (int s = p * lanes; s < end; ++s) unit.add(unit_[to_size(s)]);
    for (const Rows& rows : {obs, unit})
      if (!rows.empty())
        kernels::gso::divide(panel_row(p, rows.lo), divisors, rows.hi - rows.lo + 1);
    sum_squares(p);
  }
}

// The last column held and the retired one change slots, so that the held
// slots stay 0..held_ - 1; the retired column keeps its values there until
// the matrix is written back.
void GSOPanels::retire(int slot) {
  const int last = held_ - 1;
  if (slot != last) {
    for (std::vector<Rows>* ranges : {&obs_, &unit_}) {
      Rows rows = (*ranges)[to_size(slot)];
      rows.add((*ranges)[to_size(last)]);
      for (int i = rows.lo; i <= rows.hi; ++i) std::swap(at(i, slot), at(i, last));
      std::swap((*ranges)[to_size(slot)], (*ranges)[to_size(last)]);
    }
    std::swap(column_of_[to_size(slot)], column_of_[to_size(last)]);
    slot_of_[to_size(column_of_[to_size(slot)])] = slot;
    slot_of_[to_size(column_of_[to_size(last)])] = last;
  }
  held_ = last;
}

void GSOPanels::eliminate(int column, double h) {
  const int slot = slot_of_[to_size(column)];
  const Rows obs = obs_[to_size(slot)], unit = unit_[to_size(slot)];
  for (const Rows& rows : {obs, unit})
    for (int i = rows.lo; i <= rows.hi; ++i) {
      double& w = at(i, slot);
      w /= h;
      pivot_[to_size(i - 1)] = w;
    }
  retire(slot);
  for (int p = 0; p < held_panels(); ++p) eliminate_in_panel(p, obs, unit);
}

void GSOPanels::eliminate_in_panel(int panel, const Rows& pivot_obs, const Rows& pivot_unit) {
  const Rows filled = filled_rows(panel);
  const int first = std::max(filled.lo, pivot_obs.lo), last = std::min(filled.hi, pivot_obs.hi);
  if (first > last) return;  // every inner product 0: the panel stays as it is
  double t[lanes], minus_t[lanes];
  kernels::gso::dot(&pivot_[to_size(first - 1)], panel_row(panel, first), last - first + 1, t);
  bool any = false;
  const int held_lanes = std::min(lanes, held_ - panel * lanes);
  for (int j = 0; j < lanes; ++j) {
    minus_t[j] = -t[j];
    any = any || (j < held_lanes && t[j] != 0.0);
  }
  if (!any) return;
  keep_retired(panel, pivot_obs, pivot_unit, false);

  // The update over the pivot's rows, and the sums of squares over the rows
  // filled before or after it, each in the order of the rows.
  Rows sum_rows = filled;
  sum_rows.add(pivot_obs);
  double sums[lanes] = {};
  kernels::gso::add_squares(panel_row(panel, sum_rows.lo), pivot_obs.lo - sum_rows.lo, sums);
  kernels::gso::axpy_add_squares(panel_row(panel, pivot_obs.lo), &pivot_[to_size(pivot_obs.lo - 1)],
                                 minus_t, pivot_obs.hi - pivot_obs.lo + 1, sums);
  kernels::gso::add_squares(panel_row(panel, pivot_obs.hi + 1), sum_rows.hi - pivot_obs.hi, sums);
  if (!pivot_unit.empty())
    kernels::gso::axpy(panel_row(panel, pivot_unit.lo), &pivot_[to_size(pivot_unit.lo - 1)],
                       minus_t, pivot_unit.hi - pivot_unit.lo + 1);

  keep_retired(panel, pivot_obs, pivot_unit, true);

  const int end = std::min(held_, (panel + 1) * lanes);
  for (int s = panel * lanes; s < end; ++s) {
    const int j = s % lanes;
    if (t[j] != 0.0) {
      obs_[to_size(s)].add(pivot_obs);
      unit_[to_size(s)].add(pivot_unit);
    }
    squares_[to_size(column_of_[to_size(s)])] = sums[j];
  }
}

// The kernels update whole panels; in the last panel held, the slots of
// retired columns are saved before and put back after, over the rows that
// the update writes.
void GSOPanels::keep_retired(int panel, const Rows& pivot_obs, const Rows& pivot_unit,
                             bool put_back) {
  const int first = held_ - panel * lanes;
  if (first >= lanes) return;
  const auto count = to_size(lanes - first);
  if (!put_back) retired_.resize(count * to_size(rows_));
  double* saved = retired_.data();
  for (const Rows& rows : {pivot_obs, pivot_unit})
    for (int i = rows.lo; i <= rows.hi; ++i, saved += count) {
      double* row = panel_row(panel, i) + first;
      if (put_back)
        std::copy_n(saved, count, row);
      else
        std::copy_n(row, count, saved);
    }
}

}  // namespace ZEF_kelo
