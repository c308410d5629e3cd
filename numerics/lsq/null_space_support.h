#pragma once

#include <optional>
#include <vector>

#include "numerics/lsq/adj_input_data.h"

namespace ZEF_kelo {

// The unknowns that the null space of a weighted least-squares problem
// moves: those that no solution determines, whatever datum is chosen. The
// factor of the normal equations proposes the dependences (as the envelope
// solver does), and the design matrix decides them as a singular value
// decomposition of it would: of the proposed motions, those it moves by no
// more than the rounding of its largest singular value are null, those it
// moves by more are determined, however near to dependent
// (design_null_space). An unknown counts as moved where some null vector
// v, with each column on its own scale (S the norms of the decorrelated
// columns), has |S_k v_k| above the rounding level of that decision,
// √ε ||S v||. So the answer is the same whatever the units of the
// unknowns, the weights of the observations or the rotation of the axes,
// and the same for every solver.
struct NullSpaceSupport {
  // One flag per unknown, entry k for unknown k (entry 0 unused).
  std::vector<bool> moved;
  // False where a proposed motion is neither null nor surely determined:
  // the normal equations have lost the digits that decide it. `moved` then
  // holds what the factor's proposals move.
  bool decided = true;
};

// input: the design matrix, the covariance of the observations and a
// right-hand side of as many rows (its values are not read).
NullSpaceSupport null_space_support(const AdjInputData& input);

// The same flags from a singular value decomposition of the decorrelated
// design matrix, which decides where the normal equations cannot (a kept
// condition beyond 1/√ε): its null vectors, with the same rule of what
// each moves. Empty where the decomposition refuses the rank (a value
// counted zero that the columns' own scale shows determined) or the dense
// matrix does not fit in the memory at hand.
std::optional<std::vector<bool>> null_space_support_by_svd(const AdjInputData& input);

}  // namespace ZEF_kelo
