#pragma once

#include "local/observation.h"
#include "local/point_data.h"
#include "numerics/model/observation_data.h"

namespace ZEF_kelo {
namespace local {

// True when the handedness of the point table's axes equals that of its
// angles. Bearings, orientations and azimuths are computed only in such a
// frame; an inconsistent network is brought into one by changing the sign of
// every y (a mirror image, in which the angles turn the way the axes do).
bool consistent_frame(const PointData& points);

// Changes the sign of every given y, of the observed y coordinates and y
// differences and of their covariances with the other values of their
// clusters. Applied twice it restores every value bit for bit.
void change_y_signs(PointData& points, ObservationData<Observation>& observations);

// Holds an inconsistent network in its mirror image for the lifetime of the
// object and returns it to the frame of its input afterwards, also when an
// exception leaves the scope; a consistent network is left as it is. Points
// that gain coordinates meanwhile are returned with the others.
class ConsistentFrame {
 public:
  ConsistentFrame(PointData& points, ObservationData<Observation>& observations);
  ConsistentFrame(const ConsistentFrame&) = delete;
  ConsistentFrame& operator=(const ConsistentFrame&) = delete;
  ~ConsistentFrame();

 private:
  PointData& points_;
  ObservationData<Observation>& observations_;
  bool mirrored_;
};

}  // namespace local
}  // namespace ZEF_kelo
