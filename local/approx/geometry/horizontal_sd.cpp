/*
 * Chooses an observation's standard deviation, either the one it gives or a default, and converts
 * it to metres or radians.
 */
#include "local/approx/geometry/horizontal_sd.h"

#include <cmath>

#include "numerics/geodesy/angle_units.h"

namespace ZEF_kelo {
namespace local {

namespace {

constexpr double default_angle_sd_cc = 10;
constexpr double default_distance_sd_mm = 5;

}  // namespace

double horizontal_sd(const Observation& observation) {
  const bool angular = observation.angular();
  double sd = angular ? default_angle_sd_cc : default_distance_sd_mm;
  if (observation.check_std_dev()) {
    const double given = observation.stdDev();
    // A zero, negative, NaN or infinite value keeps the default.
    if (std::isfinite(given) && given > 0) sd = given;
  }
  // For example, 5 mm gives 0.005 m.
  return angular ? sd / units::cc_per_rad : sd / 1000;
}

}  // namespace local
}  // namespace ZEF_kelo
