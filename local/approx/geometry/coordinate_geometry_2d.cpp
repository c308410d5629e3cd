/*
 * Keeps the process-wide crossing bound and its flag as atomics, a copy of the bound taken when
 * each object is built, and an optional bound of the object's own. calculate_inner hands that own
 * bound to the parts an intersection is made of and gathers their flat crossings. Solutions fill
 * two slots, counted from -1.
 */
#include "local/approx/geometry/coordinate_geometry_2d.h"

#include <cmath>
#include <limits>
#include <stdexcept>

#include "local/approx/geometry/approx_texts.h"
#include "local/observation_kinds.h"

namespace ZEF_kelo {
namespace local {

// 0 stands for "unset", which default_small_angle_limit reads as default_limit.
std::atomic<double> CoordinateGeometry2D::small_angle_limit_{0};
std::atomic<bool> CoordinateGeometry2D::small_angle_detected_{false};

CoordinateGeometry2D::CoordinateGeometry2D(PointData* points)
    : points_(points), process_limit_(default_small_angle_limit()) {}

void CoordinateGeometry2D::set_small_angle_limit(double limit) {
  small_angle_limit_ = limit > 0 ? limit : default_limit;
  small_angle_detected_ = false;
}

double CoordinateGeometry2D::default_small_angle_limit() {
  const double limit = small_angle_limit_;
  return limit > 0 ? limit : default_limit;
}

void CoordinateGeometry2D::set_any_crossing(bool any) {
  // The smallest positive normal double: a sine exactly 0 still fails the test `abs < limit`, and
  // any other sine passes.
  own_limit_ = any ? std::numeric_limits<double>::min() : 0;
}

bool CoordinateGeometry2D::any_crossing() const {
  // An exact comparison, so set_crossing_limit with this same value also reads as any crossing.
  return own_limit_ == std::numeric_limits<double>::min();
}

void CoordinateGeometry2D::calculate_inner(CoordinateGeometry2D& inner) {
  // Only the own bound passes down; the inner part keeps the process limit it read when it was
  // built.
  inner.own_limit_ = own_limit_;
  inner.calculation();
  small_angle_met_ = small_angle_met_ || inner.small_angle_met_;
}

double CoordinateGeometry2D::crossing_limit() const {
  // An own bound of 0 or below falls back to the copy taken at construction.
  return own_limit_ > 0 ? own_limit_ : process_limit_;
}

void CoordinateGeometry2D::small_angle() {
  // With an own bound the shared flag is never written, so concurrent searches do not touch it.
  if (own_limit_ > 0)
    small_angle_met_ = true;
  else
    small_angle_detected_ = true;
}

LocalPoint CoordinateGeometry2D::solution_1() const {
  if (number_of_solutions_ == -1) throw g2d_exc(approx_text::geometry_not_done);
  if (number_of_solutions_ < 1) throw g2d_exc(approx_text::geometry_no_solution);
  return solution_1_;
}

LocalPoint CoordinateGeometry2D::solution_2() const {
  if (number_of_solutions_ == -1) throw g2d_exc(approx_text::geometry_not_done);
  if (number_of_solutions_ < 2) throw g2d_exc(approx_text::geometry_two_solutions);
  return solution_2_;
}

std::vector<LocalPoint> CoordinateGeometry2D::solutions() const {
  std::vector<LocalPoint> found;
  if (number_of_solutions_ >= 1) found.push_back(solution_1_);
  if (number_of_solutions_ >= 2) found.push_back(solution_2_);
  return found;
}

void CoordinateGeometry2D::add_solution(double x, double y) {
  // Counts of -1 and 0 both fill the first slot; a third call overwrites the second slot.
  if (number_of_solutions_ < 1) {
    solution_1_.set_xy(x, y);
    number_of_solutions_ = 1;
  } else {
    solution_2_.set_xy(x, y);
    number_of_solutions_ = 2;
  }
}

const LocalPoint& CoordinateGeometry2D::known_point(const PointID& id) const {
  const LocalPoint& point = (*points_)[id];
  // Not a g2d_exc: the frame of the calculation turns this into "not
  // calculated".
  if (!point.test_xy()) throw std::invalid_argument("point without coordinates");
  return point;
}

double g2d_distance(const LocalPoint& a, const LocalPoint& b) {
  return std::sqrt(g2d_sqr(a.x() - b.x()) + g2d_sqr(a.y() - b.y()));
}

int ObservationType(const Observation* observation) {
  if (dynamic_cast<const Distance*>(observation) != nullptr) return 1;
  if (dynamic_cast<const Direction*>(observation) != nullptr) return 10;
  return 100;
}

}  // namespace local
}  // namespace ZEF_kelo
