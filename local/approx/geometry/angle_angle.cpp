/*
 * Places a point from two angles seen at it. Each angle's Circle gives the centre and radius of
 * its locus, Distance_distance crosses the two circles, and a crossing is kept only where both
 * angles are seen from it. The inner calculations run under this object's crossing bound.
 */
#include "local/approx/geometry/angle_angle.h"

#include "local/approx/geometry/approx_texts.h"
#include "local/approx/geometry/circle.h"
#include "local/approx/geometry/distance_distance.h"

namespace ZEF_kelo {
namespace local {

namespace {

bool same_place(const LocalPoint& a, const LocalPoint& b) {
  return a.x() == b.x() && a.y() == b.y();
}

}  // namespace

Angle_angle::Angle_angle(Observation* a, Observation* b, PointData* points)
    : ObservationPair(a, b, points, approx_text::angle_angle_type) {}

void Angle_angle::calculation() {
  calculate([this] {
    Circle circle_1(first_, points_);
    calculate_inner(circle_1);
    Circle circle_2(second_, points_);
    calculate_inner(circle_2);
    // Checked first because radius() throws g2d_exc for a circle without a centre, and that
    // exception would escape calculate().
    if (circle_1.number_of_solutions() < 1 || circle_2.number_of_solutions() < 1) return;

    Distance_distance circles(circle_1.radius(), circle_2.radius(), circle_1.solution_1(),
                              circle_2.solution_1(), points_);
    calculate_inner(circles);
    for (const LocalPoint& x : circles.solutions()) {
      // Two circles through a point that both angles sight meet there too.
      if (same_place(x, circle_1.backsight()) || same_place(x, circle_1.foresight())) continue;
      // Each circle has two arcs, and the directed angle seen from its other arc differs by a half
      // turn, so this test picks the right arc.
      if (fits_angle(x, first_->value(), circle_1.backsight(), circle_1.foresight()) &&
          fits_angle(x, second_->value(), circle_2.backsight(), circle_2.foresight()))
        add_solution(x.x(), x.y());
    }
  });
}

}  // namespace local
}  // namespace ZEF_kelo
