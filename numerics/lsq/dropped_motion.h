#pragma once

#include <vector>

#include "numerics/lsq/design_null_space.h"

namespace ZEF_kelo {

// Whether a decomposition of the normal equations dropped a motion that
// the design matrix moves. `kept` holds one flag per unknown (false for a
// dropped pivot), `scale` the norms of the design matrix's columns (0 for
// a column of zeros, which moves nothing). `design.solve` is the factor's
// solve, which holds every dropped unknown at 0. For each dropped unknown
// j the null vector v (1 at j, the kept unknowns solving N v = 0 over
// them) is led through the design matrix to the least ||A v|| over the
// kept unknowns, and the motion counts as moved where ||A v|| / ||S v||
// stays above moved_motion_share(). Costs nothing where no pivot was
// dropped.
bool drops_a_moved_motion(const DesignOperators& design, const std::vector<double>& scale,
                          const std::vector<bool>& kept);

// A settled null vector that A moves by more than this share of its
// columns' scale is no null motion. Null motions settle at the rounding of
// A itself, which in geocentric coordinates (millions of metres against
// sub-metre lines) reaches 2e-10; a pivot is confirmed dependent up to
// sqrt(eps) = 1.5e-8. A sixteenth of that, 9.3e-10, leaves a factor of
// five to the first and keeps every motion of 1e-9 and more, which the
// observations determine.
double moved_motion_share();

}  // namespace ZEF_kelo
