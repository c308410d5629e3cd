#pragma once

#include <vector>

#include "numerics/lsq/adj_input_data.h"

namespace ZEF_kelo {

// The unknowns that the null space of a weighted least-squares problem
// moves: those that no solution determines, whatever datum is chosen. The
// rank is decided as the envelope solver decides it (the factor of the
// normal equations proposes a dependence, the design matrix confirms it),
// and an unknown counts as moved where some null vector v, with each column
// on its own scale (S the norms of the decorrelated columns), has |S_k v_k|
// above the rounding level of that decision, √ε ||S v||. So the answer is
// the same whatever the units of the unknowns, the weights of the
// observations or the rotation of the axes, and the same for every solver.
//
// input: the design matrix, the covariance of the observations and a
// right-hand side of as many rows (its values are not read). Gives one flag
// per unknown, entry k for unknown k (entry 0 unused).
std::vector<bool> null_space_support(const AdjInputData& input);

}  // namespace ZEF_kelo
