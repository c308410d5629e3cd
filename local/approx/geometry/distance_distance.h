#pragma once

#include "local/approx/geometry/observation_pair.h"
#include "local/observation_kinds.h"

namespace ZEF_kelo {
namespace local {

// Two circles: about the to() points of two distances with their values as
// radii, or about two given centres with two given radii.
class Distance_distance : public ObservationPair<Distance, Distance> {
 public:
  Distance_distance(Observation* a, Observation* b, PointData* points);
  Distance_distance(double radius_1, double radius_2, const LocalPoint& centre_1,
                    const LocalPoint& centre_2, PointData* points);

  void calculation() override;

 private:
  double radius_1_ = 0;
  double radius_2_ = 0;
  LocalPoint centre_1_;
  LocalPoint centre_2_;
};

}  // namespace local
}  // namespace ZEF_kelo
