#include "local/bearing.h"

#include <cmath>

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
  constexpr double full_circle = 6.283185307179586;
  bearing = std::atan2(dy, dx);
  if (bearing < 0) bearing += full_circle;
  // A bearing a hair below zero rounds to a full circle once 2 pi is added;
  // the range ends below 2 pi, so that is the bearing 0.
  if (bearing >= full_circle) bearing = 0;
}

void bearing_distance(const LocalPoint& a, const LocalPoint& b, double& bearing,
                      double& distance) {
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
