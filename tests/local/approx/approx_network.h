#pragma once

// Networks for the approximate coordinates, built in code from true
// positions: every observation is computed from the truth, so a method that
// is right recovers the truth to rounding.

#include <cmath>
#include <map>
#include <string>

#include "../network_builder.h"
#include "local/approx/acord2.h"
#include "local/bearing.h"

namespace kelo_test {

struct TruePoint {
  double x, y, z;
};

class ApproxNetwork {
 public:
  LocalNetwork net;
  std::map<std::string, TruePoint> truth;

  // A point with its true position; known ones carry x, y (and z) in the
  // table, missing ones only their active state.
  void known(const char* id, double x, double y, double z = 0) {
    truth[id] = {x, y, z};
    point_xy(net, id, x, y, State::fixed);
    point_z(net, id, z, State::fixed);
  }
  void known_xy(const char* id, double x, double y) {
    truth[id] = {x, y, 0};
    point_xy(net, id, x, y, State::fixed);
  }
  void missing(const char* id, double x, double y, double z = 0) {
    truth[id] = {x, y, z};
    net.points[id].set_free_xy();
  }
  void missing_z(const char* id, double z) {
    truth[id].z = z;
    net.points[id].set_free_z();
  }

  LocalPoint at(const std::string& id) const {
    const TruePoint& t = truth.at(id);
    return LocalPoint(t.x, t.y, t.z);
  }
  // The reading of a direction from `from` to `to` on an instrument whose
  // zero lies at the bearing `zero`: bearing = reading + zero.
  double reading(const char* from, const char* to, double zero) const {
    return std::fmod(bearing(at(from), at(to)) - zero + 4 * PI, 2 * PI);
  }
  double length(const char* from, const char* to) const { return distance(at(from), at(to)); }
  double slope(const char* from, const char* to) const {
    const double dz = truth.at(to).z - truth.at(from).z;
    return std::hypot(length(from, to), dz);
  }
  double zenith(const char* from, const char* to) const {
    const double dz = truth.at(to).z - truth.at(from).z;
    return std::atan2(length(from, to), dz);
  }

  // Largest distance in the plane of a found point from its truth; every
  // listed point must have coordinates.
  double worst_xy() {
    double worst = 0;
    for (const auto& [id, t] : truth) {
      const LocalPoint& p = net.points[id];
      if (!p.test_xy()) return INFINITY;
      worst = std::max(worst, std::hypot(p.x() - t.x, p.y() - t.y));
    }
    return worst;
  }
};

// Three known stations see P with slope distances and zenith angles only: no
// horizontal observation reaches P, so only the driver's second pass, with
// the horizontal distances derived from the slope ones, can place it.
inline void slope_observations_only(ApproxNetwork& a) {
  a.known("A", 0, 0, 10);
  a.known("B", 120, 10, 12);
  a.known("C", 40, 130, 8);
  a.missing("P", 70, 60, 20);
  a.missing_z("P", 20);
  for (const char* s : {"A", "B", "C"})
    stand_point(a.net, s)
        .add<S_Distance>(2, s, "P", a.slope(s, "P"))
        .add<Z_Angle>(10, s, "P", a.zenith(s, "P"))
        .done();
}

}  // namespace kelo_test
