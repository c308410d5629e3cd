#pragma once

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include "numerics/lsq/adj_base_sparse.h"
#include "numerics/lsq/dropped_motion_check.h"
#include "numerics/matrix/vec.h"

namespace ZEF_kelo {

// The default least-squares solver: the normal equations of the decorrelated
// sparse problem in an envelope after reverse Cuthill-McKee ordering, their
// L D L' decomposition with the pivots of dependent unknowns dropped (the
// defect; the factor proposes them, the design matrix decides), and for a
// defect the solution of minimum norm over the chosen unknowns (the datum of
// a free network). Everything is computed on the first query that needs it
// and kept until the next reset; the order of queries does not matter.
template <typename Float = double, typename Index = int, typename Exc = Exception::matvec>
class AdjEnvelope : public AdjBaseSparse<Float, Index, Exc, AdjInputData> {
 public:
  // The chain of stages that a query advances the solver along, each on the
  // one before: the unknowns ordered and the normal equations set up, their
  // decomposition (with the solution x0 and the residuals), the inverse
  // inside the envelope. The minimum-norm datum hangs on the decomposition.
  enum Stage : int { Nothing = 0, Ordered = 1, Decomposed = 2, Inverted = 3 };

  // By default a decomposition that dropped a motion which the design
  // matrix still moves is refused (DroppedMotionCheck).
  explicit AdjEnvelope(DroppedMotionCheck dropped = DroppedMotionCheck::refuse_moved);
  ~AdjEnvelope() override;

  void reset(const AdjInputData* input) override;

  const Vec<Float, Index, Exc>& unknowns() override;
  const Vec<Float, Index, Exc>& residuals() override;
  Float sum_of_squares() override;
  Index defect() override;
  bool lindep(Index i) override;
  Float q_xx(Index i, Index j) override;
  Float q0_xx(Index i, Index j) override;
  Float q_bb(Index i, Index j) override;
  Float q_bx(Index, Index) override;
  // A list made by default (all unknowns) belongs to the current problem; a
  // given list is kept through reset and checked when a defect uses it.
  void min_x() override;
  void min_x(Index n, const Index* list) override;

  // Pairs of unknowns whose cofactors a report reads next. Those outside the
  // envelope of the inverse are worked out together, many to a pass over the
  // factor, and kept until the next announcement; q_xx and q0_xx answer the
  // same with or without it (to rounding).
  void announce_q_xx(const std::vector<std::pair<Index, Index>>& unknowns);
  // The pairs announced part by part and their q_xx read in turn, values[k]
  // for unknowns[k]: the very numbers of announce_q_xx of each part followed
  // by q_xx of its pairs, without a call per pair. part_ends[k] is one past
  // the last pair of part k, the last one unknowns.size(). The recurrences
  // of all parts are worked out together, which is cheaper than announcing
  // each part alone when each has only a few.
  void announced_q_xx(const std::vector<std::pair<Index, Index>>& unknowns,
                      const std::vector<std::size_t>& part_ends, std::vector<Float>& values);

 private:
  class Stages;  // the pieces of the solver and the chain over them
  std::unique_ptr<Stages> stages_;
};

extern template class AdjEnvelope<double, int, Exception::matvec>;

}  // namespace ZEF_kelo
