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
// stays above moved_motion_share(); or where the span of those null
// vectors holds a motion above dropped_null_share(). Costs nothing where no
// pivot was dropped.
bool drops_a_moved_motion(const DesignOperators& design, const std::vector<double>& scale,
                          const std::vector<bool>& kept);

// A settled null vector that A moves by more than this share of its
// columns' scale is no null motion. Measured one at a time, the null
// motions of random g3 networks read up to 2e-10 (what a small value the
// observations carry lends them, not rounding alone: it stays put when the
// coordinates' last digits change); a pivot is confirmed dependent up to
// sqrt(eps) = 1.5e-8. A sixteenth of that, 9.3e-10, leaves a factor of
// five to the first and keeps every motion of 1e-9 and more, which the
// observations determine.
double moved_motion_share();

// The share of the largest singular value of the columns at unit length at
// or below which a motion is null, as the solvers of the design matrix
// count it: no observation carries more than ten digits. The span of the
// dropped motions is held to it as a whole: a motion that the design
// matrix moves above it is a value the observations carry, which dropped
// would be written as free at status 0. No gap between what a factor drops
// and what it keeps tells the two apart: in random g3 networks the values
// that the observations carry just above the share (1.0e-10 to 1e-9 of the
// largest, steady to three digits when the coordinates' last digits
// change) and the null motions just below it (5e-11 to 9.1e-11) both sit
// beside kept values of 1e-8 to 1, the first kind often further from them.
// Measured over the whole span, within a per cent, the share decides as
// the svd solver does.
double dropped_null_share();

// Whether the span of the null vectors `span` (over every unknown, each 1
// at its own dropped unknown, where design.solve holds them at 0) holds a
// motion whose ratio ||A v|| / ||S v|| is above dropped_null_share() of the
// largest singular value of the columns at unit length. Alone each vector's
// ratio may be small where their S v are near parallel and a combination
// cancels S v but not A v. The vectors may be changed (the same span).
bool span_holds_a_kept_value(const DesignOperators& design, const std::vector<double>& scale,
                             std::vector<std::vector<double>>& span);

}  // namespace ZEF_kelo
