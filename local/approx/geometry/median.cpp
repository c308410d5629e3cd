/*
 * Computes plain and circular medians, each by sorting a copy; the circular one unwraps the angles
 * and then reuses the plain one.
 */
#include "local/approx/geometry/median.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "numerics/geodesy/angle_units.h"
#include "numerics/geodesy/angles.h"

namespace ZEF_kelo {
namespace local {

double median(std::vector<double> values) {
  if (values.empty()) return std::numeric_limits<double>::quiet_NaN();
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  if (n % 2 == 1) return values[n / 2];
  // Example: {1, 4, 2, 3} sorts to 1, 2, 3, 4; n / 2 = 2 gives (2 + 3) / 2 = 2.5.
  return (values[n / 2 - 1] + values[n / 2]) / 2;
}

double median_on_circle(std::vector<double> angles_rad) {
  if (angles_rad.empty()) return std::numeric_limits<double>::quiet_NaN();
  const double reference = angles_rad.front();
  // Unwrapping about the first angle keeps values on both sides of the wrap point next to one
  // another in the sort.
  for (double& angle : angles_rad) angle = within_half_turn(angle - reference, units::two_pi);
  return within_one_turn(reference + median(std::move(angles_rad)), units::two_pi);
}

}  // namespace local
}  // namespace ZEF_kelo
