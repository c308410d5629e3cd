/*
 * Places a point from a direction and an angle. It crosses the ray of the direction with the
 * angle's circle, using the centre and radius from Circle, and keeps only the crossings from which
 * the angle is seen.
 */
#include "local/approx/geometry/direction_angle.h"

#include "local/approx/geometry/approx_texts.h"
#include "local/approx/geometry/circle.h"
#include "local/approx/geometry/direction_distance.h"

namespace ZEF_kelo {
namespace local {

Direction_angle::Direction_angle(Observation* a, Observation* b, PointData* points)
    : ObservationPair(a, b, points, approx_text::direction_angle_type) {}

void Direction_angle::calculation() {
  calculate([this] {
    Circle circle(second_, points_);
    calculate_inner(circle);
    // radius() would throw g2d_exc for a circle without a centre.
    if (circle.number_of_solutions() < 1) return;

    Direction_distance ray(first_, circle.radius(), circle.solution_1(), points_);
    calculate_inner(ray);
    // This test drops crossings on the arc of the circle from which the angle is seen a half turn
    // off.
    for (const LocalPoint& x : ray.solutions())
      if (fits_angle(x, second_->value(), circle.backsight(), circle.foresight()))
        add_solution(x.x(), x.y());
  });
}

}  // namespace local
}  // namespace ZEF_kelo
