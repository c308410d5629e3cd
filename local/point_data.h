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
  // same line in the local frame. Changing the sign of y keeps it: the x
  // axis and the sense of the angles stay.
  double xNorthAngle() const;

  // Changes the sign of every given y and records it: while held mirrored,
  // the table (and so its network, whose observed y and y differences
  // change with it, see consistent_frame.h) holds the mirror image of the
  // frame that its axes name. Twice restores every value bit for bit.
  void mirror_y();
  bool held_mirrored() const { return held_mirrored_; }

 private:
  bool held_mirrored_ = false;
};

}  // namespace local
}  // namespace ZEF_kelo
