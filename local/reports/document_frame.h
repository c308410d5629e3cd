#pragma once

#include <string>

#include "local/local_network.h"
#include "local/angular_observations.h"
#include "local/local_coordinate_system.h"
#include "local/observation.h"

namespace ZEF_kelo {
namespace local {

// A network whose axes and angles turn opposite ways holds every y (and
// every observed y and dy) with the sign that y_sign() undoes. The reports
// write values in the document's own frame, so they go through these.

// The sign with which unknown i is written: y coordinates and orientations
// carry the network's y sign, everything else is written as held.
inline double written_sign(LocalNetwork& network, int i) {
  const char type = network.unknown_type(i);
  return type == 'Y' || type == 'R' ? network.y_sign() : 1.0;
}

// The sign with which an observation's value is written: observed y and dy
// carry the network's y sign. A covariance element takes the signs of both
// of its observations.
double written_sign(const Observation& observation, double y_sign);

// The two letters of an axes orientation as the input document writes
// them; a value outside the eight named ones is written as "ne".
inline const char* axes_tag(LocalCoordinateSystem::CS axes) {
  const int value = static_cast<int>(axes);
  return value >= 0 && value < 8 ? LocalCoordinateSystem::locos_tags[value] : "ne";
}

inline const char* angles_tag(const AngularObservations& angles) {
  return angles.left_handed_angles() ? "left-handed" : "right-handed";
}

}  // namespace local
}  // namespace ZEF_kelo
