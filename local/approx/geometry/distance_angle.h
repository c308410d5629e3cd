#pragma once

#include "local/approx/geometry/observation_pair.h"
#include "local/observation_kinds.h"

namespace ZEF_kelo {
namespace local {

// The circle of an angle cut by the circle of a distance (whose known end is
// the one that is not the angle's station); a crossing counts when the angle is
// seen from it. The pair is taken in either order.
class Distance_angle : public ObservationPair<Distance, Angle> {
 public:
  Distance_angle(Observation* a, Observation* b, PointData* points);

  void calculation() override;
};

}  // namespace local
}  // namespace ZEF_kelo
