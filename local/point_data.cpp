#include "local/point_data.h"

#include "numerics/geodesy/angle_units.h"

namespace ZEF_kelo {
namespace local {

double PointData::xNorthAngle() const {
  int north_gon = 0;  // also for a number that names no system
  switch (axes_orientation.locos) {
    case LocalCoordinateSystem::EN:
    case LocalCoordinateSystem::ES:
      north_gon = 300;
      break;
    case LocalCoordinateSystem::NW:
    case LocalCoordinateSystem::NE:
      north_gon = 0;
      break;
    case LocalCoordinateSystem::SE:
    case LocalCoordinateSystem::SW:
      north_gon = 200;
      break;
    case LocalCoordinateSystem::WS:
    case LocalCoordinateSystem::WN:
      north_gon = 100;
      break;
  }
  // The table counts clockwise; right-handed angles run the other way.
  if (angle_handedness.right_handed_angles() && north_gon != 0) north_gon = 400 - north_gon;
  return north_gon * units::rad_per_gon;
}

void PointData::mirror_y() {
  for (auto& entry : *this) {
    LocalPoint& point = entry.second;
    if (point.test_xy()) point.set_xy(point.x(), -point.y());
  }
  held_mirrored_ = !held_mirrored_;
}

}  // namespace local
}  // namespace ZEF_kelo
