#pragma once

#include "local/observation.h"

namespace ZEF_kelo {
namespace local {

// The standard deviation of a distance, direction or angle in its unit
// inside the model: metres for a distance, radians for the angular kinds.
// An observation whose cluster gives none (a list built by hand) counts as
// a theodolite's direction (10 cc) or a short distance (5 mm).
double horizontal_sd(const Observation& observation);

}  // namespace local
}  // namespace ZEF_kelo
