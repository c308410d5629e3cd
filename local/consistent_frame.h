#pragma once

#include <vector>

#include "local/observation.h"
#include "local/point_data.h"
#include "numerics/matrix/cov_mat.h"
#include "numerics/model/observation_data.h"

namespace ZEF_kelo {
namespace local {

// True when the handedness of the point table's axes equals that of its
// angles. Bearings, orientations and azimuths are computed only in such a
// frame; an inconsistent network is brought into one by changing the sign of
// every y (a mirror image, in which the angles turn the way the axes do).
bool consistent_frame(const PointData& points);

// True when the values held compute bearings in the sense of the angles: a
// consistent frame held as its axes name it, or an inconsistent one held in
// its mirror image.
inline bool bearings_hold(const PointData& points) {
  return consistent_frame(points) != points.held_mirrored();
}

// Multiplies each element of C by the factors of its row and of its column,
// which gives the covariance of the values each multiplied by its factor
// (-1 for a y taken with the other sign). Rows beyond the factors keep
// their values.
void scale_covariance(CovMat<>& C, const std::vector<double>& factor);

// Changes the sign of every given y, of the observed y coordinates and y
// differences and of their covariances with the other values of their
// clusters, and records it in the point table (PointData::held_mirrored).
// Applied twice it restores every value bit for bit.
void change_y_signs(PointData& points, ObservationData<Observation>& observations);

// Holds the network in a frame where bearings hold (an inconsistent network
// in its mirror image) for the lifetime of the object and returns it to the
// frame it was held in afterwards, also when an exception leaves the scope;
// a network held so already (consistent, or mirrored by its owner) is left as
// it is. Points that gain coordinates meanwhile are returned with the others.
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
