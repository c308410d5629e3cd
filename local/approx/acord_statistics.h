#pragma once

#include "local/observation.h"
#include "local/point_data.h"
#include "numerics/model/observation_data.h"

namespace ZEF_kelo {
namespace local {

// What a computation of approximate coordinates achieved: built before it,
// executed after it, read through the public counts.
class AcordStatistics {
 public:
  AcordStatistics(PointData& points, ObservationData<Observation>& observations);

  // Counts the points again and sets the gains.
  void execute();

  int observations = 0;  // all observations, active or not, at construction
  int xy_before = 0;     // points with plane coordinates only
  int z_before = 0;      // points with a height only
  int xyz_before = 0;    // points with both
  int xy_gained = 0;     // the changes; negative when points move on to both
  int z_gained = 0;
  int xyz_gained = 0;
  int xy_after = 0;
  int z_after = 0;
  int xyz_after = 0;
  // Some active plane part or height lacked its value at construction.
  bool missing = false;

 private:
  PointData& points_;
  ObservationData<Observation>& observations_;
};

}  // namespace local
}  // namespace ZEF_kelo
