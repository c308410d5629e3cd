/*
 * Crosses two circles, either about the to() points of two distances with their values as radii,
 * or about given centres with given radii. It gives two points, one point where they touch, or
 * none.
 */
#include "local/approx/geometry/distance_distance.h"

#include <cmath>

#include "local/approx/geometry/approx_texts.h"

namespace ZEF_kelo {
namespace local {

Distance_distance::Distance_distance(Observation* a, Observation* b, PointData* points)
    : ObservationPair(a, b, points, approx_text::distance_distance_type) {}

Distance_distance::Distance_distance(double radius_1, double radius_2, const LocalPoint& centre_1,
                                     const LocalPoint& centre_2, PointData* points)
    : ObservationPair(points),
      radius_1_(radius_1),
      radius_2_(radius_2),
      centre_1_(centre_1),
      centre_2_(centre_2) {}

void Distance_distance::calculation() {
  calculate([this] {
    // Null when the second constructor was used, whose centres and radii are already set.
    if (first_ != nullptr) {
      centre_1_ = known_point(first_->to());
      centre_2_ = known_point(second_->to());
      radius_1_ = first_->value();
      radius_2_ = second_->value();
    }
    const LocalPoint& a = centre_1_;
    const LocalPoint& b = centre_2_;
    const double dy = b.y() - a.y();
    const double dx = b.x() - a.x();
    const double d = std::sqrt(dy * dy + dx * dx);
    if (d == 0) return;

    // In units of d: g along the line of the centres from A to the chord of
    // the crossings, sqrt(h) across it.
    const double f = radius_1_ / d;
    const double e = radius_2_ / d;
    // Example: radii 3 and 4 with centres (0,0) and (5,0) give f 0.6, e 0.8, g 0.36, h 0.2304 and
    // root 0.48, so the crossings are (1.8, 2.4) and (1.8, -2.4).
    const double g = ((f + e) * (f - e) + 1) / 2;
    const double h = (f + g) * (f - g);
    if (h < 0) return;
    const double root = std::sqrt(h);
    // root/(f*e) is the sine of the angle at which the circles cross; it is 1 in the example
    // above.
    if (root < crossing_limit() * f * e) return small_angle();

    add_solution(a.x() + dx * g - dy * root, a.y() + dy * g + dx * root);
    // When h is exactly 0 the circles touch, and only the one point is stored.
    if (h > 0) add_solution(a.x() + dx * g + dy * root, a.y() + dy * g - dx * root);
  });
}

}  // namespace local
}  // namespace ZEF_kelo
