// The points that a defect leaves undetermined: those that an undetermined
// motion moves while every datum coordinate stays in place, read from the
// null space of the weighted design matrix, so that every solver names the
// same points.
#include <cstddef>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "g3/model.h"
#include "numerics/lsq/adj.h"
#include "numerics/lsq/adj_input_data.h"
#include "numerics/lsq/null_space_support.h"
#include "numerics/sparse/block_diagonal.h"
#include "numerics/sparse/sparse_matrix.h"

namespace ZEF_kelo {
namespace g3 {

std::vector<const Point*> Model::undetermined_points() {
  update_adjustment();
  std::vector<const Point*> found;
  if (adj->defect() == 0) return found;
  // The datum's own motion is what the minimum-norm condition over the
  // constrained unknowns takes out: with their columns held (left out),
  // what is left of the null space moves exactly the points that no datum
  // determines. Without a constrained unknown that is the whole null space.
  std::vector<int> held_number(static_cast<std::size_t>(dm_cols) + 1, 0);
  for (const Parameter* p : *unknowns)
    if (p->constr() && p->index() != 0) held_number[p->index()] = -1;
  int held_columns = 0;
  for (int u = 1; u <= dm_cols; ++u)
    if (held_number[static_cast<std::size_t>(u)] == 0)
      held_number[static_cast<std::size_t>(u)] = ++held_columns;
  if (held_columns == 0) return found;

  const SparseMatrix<>& A = *adj_input_->mat();
  const int rows = A.rows();
  auto held = std::make_unique<SparseMatrix<>>(A.nonzeroes(), rows, held_columns);
  for (int i = 1; i <= rows; ++i) {
    held->new_row();
    for (const auto e : A.row(i)) {
      const int column = held_number[static_cast<std::size_t>(e.column)];
      if (column > 0) held->add_element(e.value, column);
    }
  }
  AdjInputData problem;
  problem.set_mat(held.release());
  problem.set_cov(adj_input_->cov()->replicate().release());
  Vec<> unread(rows);
  unread.set_zero();
  problem.set_rhs(std::move(unread));
  NullSpaceSupport support = null_space_support(problem);
  // Where the normal equations lost the digits that decide the null space,
  // their proposals would name points the design matrix determines.
  if (!support.decided)
    if (std::optional<std::vector<bool>> by_svd = null_space_support_by_svd(problem))
      support.moved = std::move(*by_svd);
  const std::vector<bool>& moved = support.moved;

  for (const Point* p : *points)
    for (const Parameter* neu : {&p->N, &p->E, &p->U}) {
      const int column =
          neu->index() != 0 ? held_number[static_cast<std::size_t>(neu->index())] : 0;
      if (column > 0 && moved[static_cast<std::size_t>(column)]) {
        found.push_back(p);
        break;
      }
    }
  return found;
}

}  // namespace g3
}  // namespace ZEF_kelo
