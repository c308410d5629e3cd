/*
 * Computes the figures of an adjustment from the two m0 values, the degrees of freedom and the
 * confidence probability: the m0 ratio with its bounds and test, and the confidence ellipse
 * coefficient. It also gives the shift test g. of() reads these inputs from a network.
 */
#include "local/reports/adjustment_statistics.h"

#include <cmath>

#include "local/local_network.h"
#include "numerics/geodesy/statistics.h"

namespace ZEF_kelo {
namespace local {

AdjustmentStatistics::AdjustmentStatistics(double m0_apriori, double m0_aposteriori,
                                           int degrees_of_freedom, bool using_apriori,
                                           double conf_pr)
    : tested_(degrees_of_freedom >= 1), ratio_(m0_aposteriori / m0_apriori) {
  const int f = degrees_of_freedom;
  if (tested_) {
    // Chi_square takes the probability of the upper tail.
    const double tail = (1 - conf_pr) / 2;
    lower_ = std::sqrt(Chi_square(1 - tail, f) / f);
    upper_ = std::sqrt(Chi_square(tail, f) / f);
    passed_ = lower_ < ratio_ && ratio_ < upper_;
  }
  if (using_apriori)
    k_ = std::sqrt(Chi_square(1 - conf_pr, 2));
  else if (f >= 1)
    // 2 F(2, f) in closed form: f ((1 - P)^(-2 / f) - 1).
    k_ = std::sqrt(f * (std::pow(1 - conf_pr, -2.0 / f) - 1));
}

AdjustmentStatistics AdjustmentStatistics::of(LocalNetwork& network) {
  return AdjustmentStatistics(network.apriori_m_0(), network.m_0_aposteriori_value(),
                              network.degrees_of_freedom(), network.m_0_apriori(),
                              network.conf_pr());
}

double AdjustmentStatistics::shift_g(double dx, double dy, double a, double b, double alpha_rad) {
  // Axes of 0, or b at most a x 1e-4, give 0 rather than dividing by a near-zero axis.
  if (!(a > 0 && b > 0 && b > a * 1e-4)) return 0;
  // u and w are the shift rotated into the ellipse's axes.
  const double u = dx * std::cos(alpha_rad) + dy * std::sin(alpha_rad);
  const double w = dy * std::cos(alpha_rad) - dx * std::sin(alpha_rad);
  return std::sqrt((u / a) * (u / a) + (w / b) * (w / b));
}

}  // namespace local
}  // namespace ZEF_kelo
