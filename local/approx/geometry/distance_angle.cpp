/*
 * Places a point from a distance and an angle. The distance's circle about its known end is
 * crossed with the angle's circle from Circle, and only crossings from which the angle is seen are
 * kept.
 */
#include "local/approx/geometry/distance_angle.h"

#include "local/approx/geometry/approx_texts.h"
#include "local/approx/geometry/circle.h"
#include "local/approx/geometry/distance_distance.h"

namespace ZEF_kelo {
namespace local {

Distance_angle::Distance_angle(Observation* a, Observation* b, PointData* points)
    : ObservationPair(a, b, points, approx_text::distance_angle_type) {}

void Distance_angle::calculation() {
  calculate([this] {
    Circle circle(second_, points_);
    calculate_inner(circle);
    if (circle.number_of_solutions() < 1) return;

    // Example: for a distance from S to K, where S is the angle's station, the known end is K.
    // Otherwise the distance's from() is taken as the known end.
    const PointID& known_end = first_->from() == second_->from() ? first_->to() : first_->from();
    Distance_distance circles(first_->value(), circle.radius(), known_point(known_end),
                              circle.solution_1(), points_);
    calculate_inner(circles);
    for (const LocalPoint& x : circles.solutions())
      if (fits_angle(x, second_->value(), circle.backsight(), circle.foresight()))
        add_solution(x.x(), x.y());
  });
}

}  // namespace local
}  // namespace ZEF_kelo
