#pragma once

#include <map>

#include "local/angular_observations.h"
#include "local/local_coordinate_system.h"
#include "local/local_point.h"
#include "local/point_id.h"

namespace ZEF_kelo {
namespace local {

// The point table of a network: points by identifier, in identifier order,
// with the orientation of the axes and the sense of the measured angles.
// Users work on it with the map's own operations; a subscript with an
// unknown identifier inserts a default point (unused, nothing given).
class PointData : public std::map<PointID, LocalPoint> {
 public:
  LocalCoordinateSystem axes_orientation{LocalCoordinateSystem::NE};
  AngularObservations angle_handedness;

  // The direction of north seen from +x, in radians, counted in the sense of
  // the network's angles: an azimuth plus this angle is the bearing of the
  // same line in the local frame.
  double xNorthAngle() const;
};

}  // namespace local
}  // namespace ZEF_kelo
