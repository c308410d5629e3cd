// The points that a singular system sets aside: those that an undetermined
// motion moves while every datum coordinate stays in place.
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include "local/local_network.h"
#include "numerics/lsq/adj_input_data.h"
#include "numerics/lsq/null_space_support.h"
#include "numerics/sparse/block_diagonal.h"
#include "numerics/sparse/sparse_matrix.h"

namespace ZEF_kelo {
namespace local {

LocalNetwork::Undetermined LocalNetwork::undetermined_points_() const {
  const SparseMatrix<>* A = design_matrix_();
  if (A == nullptr || unknowns_count_ == 0) return {};
  // The datum's own motion is what the minimum-norm condition takes out:
  // with the datum's columns held (left out), what is left of the null
  // space moves exactly the points that no datum can determine. Without a
  // datum that is the whole null space.
  std::vector<int> held_number(static_cast<std::size_t>(unknowns_count_) + 1, 0);
  for (const int u : constrained_) held_number[static_cast<std::size_t>(u)] = -1;
  int held_columns = 0;
  for (int u = 1; u <= unknowns_count_; ++u)
    if (held_number[static_cast<std::size_t>(u)] == 0)
      held_number[static_cast<std::size_t>(u)] = ++held_columns;
  if (held_columns == 0) return {};

  const int rows = A->rows();
  auto held = std::make_unique<SparseMatrix<>>(A->nonzeroes(), rows, held_columns);
  for (int i = 1; i <= rows; ++i) {
    held->new_row();
    for (const auto e : A->row(i)) {
      const int column = held_number[static_cast<std::size_t>(e.column)];
      if (column > 0) held->add_element(e.value, column);
    }
  }
  AdjInputData problem;
  problem.set_mat(held.release());
  problem.set_cov(unit_weight_covariance_().release());
  Vec<> unread(rows);
  unread.set_zero();
  problem.set_rhs(std::move(unread));
  const NullSpaceSupport support = null_space_support(problem);
  const std::vector<bool>& moved = support.moved;

  Undetermined found;
  found.decided = support.decided;
  std::vector<SetAside>& points = found.points;
  for (int u = 1; u <= unknowns_count_; ++u) {
    const int column = held_number[static_cast<std::size_t>(u)];
    const char type = unknown_type(u);
    // An orientation moves with the points of its directions, which are
    // set aside themselves; a point's y goes with its x.
    if (column <= 0 || !moved[static_cast<std::size_t>(column)] || type == 'R') continue;
    const SetAside point{unknown_pointid(u), type == 'Z'};
    bool listed = false;
    for (const SetAside& p : points) listed = listed || p == point;
    if (!listed) points.push_back(point);
  }
  return found;
}

std::vector<LocalNetwork::SetAside> LocalNetwork::first_dependent_points_() {
  // Without a datum each dependent unknown lies on a point that the
  // observations cannot determine: they all go in one pass. With a datum
  // only the first goes, and the solver looks again.
  std::vector<SetAside> dependent;
  for (int i = 1; i <= unknowns_count_; ++i)
    if (solver_->lindep(i)) {
      dependent.emplace_back(unknown_pointid(i), unknown_type(i) == 'Z');
      if (!constrained_.empty()) break;
    }
  return dependent;
}

}  // namespace local
}  // namespace ZEF_kelo
