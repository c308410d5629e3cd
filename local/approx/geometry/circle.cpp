#include "local/approx/geometry/circle.h"

#include <cmath>

#include "local/approx/geometry/approx_texts.h"
#include "local/bearing.h"
#include "numerics/geodesy/angle_units.h"
#include "numerics/geodesy/angles.h"

namespace ZEF_kelo {
namespace local {

Circle::Circle(Angle* angle, PointData* points) : CoordinateGeometry2D(points), angle_(angle) {}

void Circle::calculation() {
  calculate([this] {
    const double w = angle_->value();
    if (std::abs(std::sin(w)) < crossing_limit()) return small_angle();
    backsight_ = known_point(angle_->bs());
    foresight_ = known_point(angle_->fs());

    double t = 0;
    double c = 0;
    bearing_distance(backsight_, foresight_, t, c);
    if (c == 0) return;
    // The chord c subtends 2w at the centre: k is the signed radius.
    const double k = c / std::sin(w) / 2;
    radius_ = std::abs(k);
    add_solution(backsight_.x() - k * std::sin(t - w), backsight_.y() + k * std::cos(t - w));
  });
}

double Circle::radius() const {
  if (number_of_solutions() == -1) throw g2d_exc(approx_text::circle_not_done);
  if (number_of_solutions() <= 0) throw g2d_exc(approx_text::circle_two_solutions);
  return radius_;
}

bool fits_angle(const LocalPoint& x, double angle_rad, const LocalPoint& backsight,
                const LocalPoint& foresight) {
  // Compared the short way round, so that an angle next to 0 fits a
  // position that sees it just below a full turn.
  const double seen = bearing(x, foresight) - bearing(x, backsight);
  return std::abs(within_half_turn(seen - angle_rad, units::two_pi)) < 0.1;
}

}  // namespace local
}  // namespace ZEF_kelo
