#pragma once

#include "local/approx/geometry/observation_pair.h"
#include "local/observation_kinds.h"

namespace ZEF_kelo {
namespace local {

// A ray from the from() point of a direction and a circle: about the known
// end of a distance with its value as radius, or a given centre and radius.
// The pair is taken in either order.
class Direction_distance : public ObservationPair<Direction, Distance> {
 public:
  Direction_distance(Observation* a, Observation* b, PointData* points);
  Direction_distance(Direction* direction, double radius, const LocalPoint& centre,
                     PointData* points);

  void calculation() override;

 private:
  LocalPoint centre_;
  double radius_ = 0;
};

}  // namespace local
}  // namespace ZEF_kelo
