#pragma once

#include "local/approx/geometry/observation_pair.h"
#include "local/observation_kinds.h"

namespace ZEF_kelo {
namespace local {

// The circles of two angles; a crossing counts when both angles are seen from
// it and it is not a point that the first angle sights.
class Angle_angle : public ObservationPair<Angle, Angle> {
 public:
  Angle_angle(Observation* a, Observation* b, PointData* points);

  void calculation() override;
};

}  // namespace local
}  // namespace ZEF_kelo
