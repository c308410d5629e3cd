#include "local/approx/geometry/misfit_tolerance.h"

#include <algorithm>
#include <cmath>

namespace ZEF_kelo {
namespace local {

double MisfitTolerance::angle_rad(double sd_rad, const LocalPoint& station,
                                  const LocalPoint& backsight, const LocalPoint& foresight) {
  // The gradient of the bearing from the station towards a target, by the
  // station's coordinates: (dy, -dx) / r^2. A target on the station gives
  // none.
  double gx = 0, gy = 0, sights_m = 0;
  const auto add = [&](const LocalPoint& target, double sign) {
    const double dx = target.x() - station.x(), dy = target.y() - station.y();
    const double r2 = dx * dx + dy * dy;
    sights_m += std::sqrt(r2);
    if (r2 == 0) return;
    gx += sign * dy / r2;
    gy -= sign * dx / r2;
  };
  add(foresight, 1);
  add(backsight, -1);
  const double station_turn = sights_m / 2 * std::hypot(gx, gy);
  return sigmas * sd_rad + lever_share * std::max(1.0, station_turn);
}

}  // namespace local
}  // namespace ZEF_kelo
