#pragma once

#include "local/approx/geometry/observation_pair.h"
#include "local/observation_kinds.h"

namespace ZEF_kelo {
namespace local {

// The circle of an angle cut by the ray of a direction; a crossing counts
// when the angle is seen from it. The pair is taken in either order.
class Direction_angle : public ObservationPair<Direction, Angle> {
 public:
  Direction_angle(Observation* a, Observation* b, PointData* points);

  void calculation() override;
};

}  // namespace local
}  // namespace ZEF_kelo
