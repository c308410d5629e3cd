#include "local/approx/geometry/direction_distance.h"

#include <cmath>

#include "local/approx/geometry/approx_texts.h"

namespace ZEF_kelo {
namespace local {

Direction_distance::Direction_distance(Observation* a, Observation* b, PointData* points)
    : ObservationPair(a, b, points, approx_text::direction_distance_type) {}

Direction_distance::Direction_distance(Direction* direction, double radius,
                                       const LocalPoint& centre, PointData* points)
    : ObservationPair(points), centre_(centre), radius_(radius) {
  first_ = direction;
}

void Direction_distance::calculation() {
  calculate([this] {
    if (second_ != nullptr) {
      // The circle is about the end of the distance that is not the point
      // the direction aims at.
      const bool same_end = first_->to() == second_->to();
      centre_ = known_point(same_end ? second_->from() : second_->to());
      radius_ = second_->value();
    }
    const double s = radius_;
    if (!(s > 0)) return;

    const LocalPoint& a = known_point(first_->from());
    const LocalPoint& c = centre_;
    const double t = first_->value();
    const double cos_t = std::cos(t);
    const double sin_t = std::sin(t);
    // q: signed offset of C from the line of the ray; the line meets the
    // circle at -p + r and -p - r from A along the ray.
    const double q = (a.y() - c.y()) * cos_t - (a.x() - c.x()) * sin_t;
    if (std::abs(q) > s) return;
    const double p = (a.x() - c.x()) * cos_t + (a.y() - c.y()) * sin_t;
    const double r = std::sqrt(s * s - q * q);
    if (!(r > p)) return;
    if (r < crossing_limit() * s) return small_angle();

    add_solution(c.x() + r * cos_t - q * sin_t, c.y() + q * cos_t + r * sin_t);
    if (-r > p + 1e-06) add_solution(c.x() - r * cos_t - q * sin_t, c.y() + q * cos_t - r * sin_t);
  });
}

}  // namespace local
}  // namespace ZEF_kelo
