/*
 * Computes plane bearings and distances between local points. Every bearing form goes through the
 * bare-coordinate bearing_distance, which applies the 1e-6 m threshold; distance computes on its
 * own, without the threshold.
 */
#include "local/bearing.h"

#include <cmath>

#include "numerics/geodesy/angle_units.h"
#include "numerics/geodesy/angles.h"

namespace ZEF_kelo {
namespace local {

void bearing_distance(double ya, double xa, double yb, double xb, double& bearing,
                      double& distance) {
  const double dy = yb - ya;
  const double dx = xb - xa;
  distance = std::sqrt(dy * dy + dx * dx);
  if (distance < 1e-6) {
    distance = 0;
    bearing = 0;
    return;
  }
  // atan2 takes dy first, so the angle runs from +x towards +y. For example dy = -1, dx = 0 gives
  // -pi/2, which is brought into one turn as 3pi/2.
  bearing = within_one_turn(std::atan2(dy, dx), units::two_pi);
}

void bearing_distance(const LocalPoint& a, const LocalPoint& b, double& bearing, double& distance) {
  bearing_distance(a.y(), a.x(), b.y(), b.x(), bearing, distance);
}

double bearing(double ya, double xa, double yb, double xb) {
  double result = 0;
  double unused_distance = 0;
  bearing_distance(ya, xa, yb, xb, result, unused_distance);
  return result;
}

double bearing(const LocalPoint& a, const LocalPoint& b) {
  return bearing(a.y(), a.x(), b.y(), b.x());
}

double distance(const LocalPoint& a, const LocalPoint& b) {
  const double dy = b.y() - a.y();
  const double dx = b.x() - a.x();
  return std::sqrt(dy * dy + dx * dx);
}

}  // namespace local
}  // namespace ZEF_kelo
