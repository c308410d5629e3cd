#include "local/approx/geometry/direction_direction.h"

#include <cmath>
#include <utility>

#include "local/approx/geometry/approx_texts.h"

namespace ZEF_kelo {
namespace local {

Direction_direction::Direction_direction(Observation* a, Observation* b, PointData* points)
    : ObservationPair(a, b, points, approx_text::direction_direction_type) {}

void Direction_direction::calculation() {
  calculate([this] {
    const Direction* first = first_;
    const Direction* second = second_;
    // The second ray is the one further from the x axis, so that dividing
    // by its sine is safe once the rays are known not to be parallel.
    if (std::abs(std::sin(second->value())) < std::abs(std::sin(first->value())))
      std::swap(first, second);
    const double a1 = first->value();
    const double a2 = second->value();
    const LocalPoint& a = known_point(first->from());
    const LocalPoint& b = known_point(second->from());

    const double d = std::cos(a1) * std::sin(a2) - std::sin(a1) * std::cos(a2);  // sin(a2 - a1)
    if (std::abs(d) < crossing_limit()) return small_angle();

    const double w = (std::sin(a1) * std::sin(a2) * (b.x() - a.x()) -
                      std::cos(a1) * std::sin(a2) * (b.y() - a.y())) /
                     d;
    const double x = b.x() + w * std::cos(a2) / std::sin(a2);
    const double y = b.y() + w;
    // Only a crossing ahead of both stand points.
    if (signum(w) == signum(std::sin(a2)) && signum(x - a.x()) == signum(std::cos(a1)))
      add_solution(x, y);
  });
}

}  // namespace local
}  // namespace ZEF_kelo
