#pragma once

#include "local/approx/geometry/observation_pair.h"
#include "local/observation_kinds.h"

namespace ZEF_kelo {
namespace local {

// Two rays from the from() points of two directions; a crossing counts only
// when it lies ahead of both.
class Direction_direction : public ObservationPair<Direction, Direction> {
 public:
  Direction_direction(Observation* a, Observation* b, PointData* points);

  void calculation() override;
};

}  // namespace local
}  // namespace ZEF_kelo
