#pragma once

#include <cmath>

#include "local/observation.h"

namespace ZEF_kelo {
namespace local {

// How far an observation misses a region (RegionAdjustment), against what it
// may miss (its MisfitTolerance), both in metres at the distance of its
// target.
struct RegionMisfit {
  const Observation* observation = nullptr;
  double misfit_m = 0;
  double tolerance_m = 0;
  // Above 1 for an observation that contradicts the region; a misfit that
  // is not a number (no tolerance) counts as infinite.
  double share() const {
    if (observation == nullptr) return 0;
    const double s = misfit_m / tolerance_m;
    return s <= INFINITY ? s : INFINITY;
  }
};

}  // namespace local
}  // namespace ZEF_kelo
