#pragma once

#include <atomic>
#include <vector>

#include "local/approx/geometry/g2d_exc.h"
#include "local/local_point.h"
#include "local/observation.h"
#include "local/point_data.h"

namespace ZEF_kelo {
namespace local {

// Base of the plane intersections: the x and y of one point from two
// observations whose other ends are known. An object is built, asked once for
// its calculation() and read for 0, 1 or 2 solutions (-1: not calculated, or
// a calculation that failed unexpectedly).
//
// What the observations mean to the intersections:
// - a Distance of value s: a circle of radius s about the known point at its
//   other end;
// - a Direction: a ray from its known from() point whose value is the bearing
//   of the ray (not a reading of a direction set);
// - an Angle: seen from the point being computed (its from()), from the known
//   backsight bs() to the known foresight fs(), in [0, 2 pi).
// Coordinates are metres, angles radians, bearings from +x towards +y.
//
// A local::g2d_exc raised inside a calculation reaches the caller; any other
// exception is swallowed and leaves the object not calculated.
class CoordinateGeometry2D {
 public:
  CoordinateGeometry2D(const CoordinateGeometry2D&) = delete;
  CoordinateGeometry2D& operator=(const CoordinateGeometry2D&) = delete;

  // Throws local::g2d_exc with the kind's "wrong observation type" text for
  // a pair that the kind does not take.
  virtual void observation_check(Observation* a, Observation* b) = 0;
  virtual ~CoordinateGeometry2D() = default;
  virtual void calculation() = 0;

  int number_of_solutions() const { return number_of_solutions_; }
  LocalPoint solution_1() const;
  LocalPoint solution_2() const;
  // The solutions found, in order; none before a calculation.
  std::vector<LocalPoint> solutions() const;

  // The process-wide bound on the sine of the angle at which the two loci of
  // an intersection may cross: a flatter crossing gives no solution and sets
  // the detected flag. 0 at load, which an intersection reads as 0.15. It is
  // only the default of an intersection that is given no bound of its own,
  // read once when the intersection is built and never written by it: a
  // search gives each of its intersections its own, so that jobs on other
  // threads neither read nor write what it uses.
  static double small_angle_limit() { return small_angle_limit_; }
  static bool small_angle_detected() { return small_angle_detected_; }
  // Values not above zero give 0.15; the flag is cleared either way.
  static void set_small_angle_limit(double limit);
  static constexpr double default_limit = 0.15;
  // The process-wide limit as a default: 0.15 while it is not above zero.
  static double default_small_angle_limit();

  // This intersection's own bound, in place of the process-wide one: a
  // crossing flatter than it gives no solution and sets small_angle_met()
  // only, never the process-wide flag.
  void set_crossing_limit(double limit) { own_limit_ = limit; }
  // Crossings at any angle (but none at all): every solution of the pair
  // however poorly conditioned, as a look for a second position needs.
  // Without, the process-wide limit applies again.
  void set_any_crossing(bool any);
  bool any_crossing() const;
  // Whether the calculation met a crossing flatter than the object's own
  // bound.
  bool small_angle_met() const { return small_angle_met_; }

 protected:
  explicit CoordinateGeometry2D(PointData* points);

  // The frame of every calculation(): no solution yet, then `steps`; an
  // unexpected exception leaves the object not calculated.
  template <class Steps>
  void calculate(Steps steps);

  // Calculates an intersection that this one is made of, under this one's
  // bound; a flat crossing it meets counts as met here.
  void calculate_inner(CoordinateGeometry2D& inner);

  // Stores the next solution.
  void add_solution(double x, double y);
  // The bound this intersection holds its crossing to.
  double crossing_limit() const;
  // A crossing flatter than the limit: no solution, and the flag is set
  // where the process-wide limit applies.
  void small_angle();

  // The known point of that name. The caller guarantees it; a point that the
  // table lacks or that has no x and y fails the calculation (not
  // calculated) rather than giving a position computed from nothing.
  const LocalPoint& known_point(const PointID& id) const;

  PointData* points_;  // borrowed

 private:
  // Atomic: a standalone intersection on one thread may build or flag
  // while another reads.
  static std::atomic<double> small_angle_limit_;
  static std::atomic<bool> small_angle_detected_;

  // Not above zero: the process-wide limit applies, as it was when the
  // object was built (0.15 while that is not above zero).
  double own_limit_ = 0;
  double process_limit_;
  bool small_angle_met_ = false;
  int number_of_solutions_ = -1;
  LocalPoint solution_1_;
  LocalPoint solution_2_;
};

// Small helpers of the plane geometry.
inline double g2d_sqr(const double& x) { return x * x; }
double g2d_distance(const LocalPoint& a, const LocalPoint& b);
inline bool g2d_even(const unsigned long& n) { return n % 2 == 0; }
// -1, 1, or 0 for zero and NaN.
inline int signum(double x) { return x < 0 ? -1 : (x > 0 ? 1 : 0); }
// 1 for a Distance, 10 for a Direction, 100 for any other kind; the sum of
// two codes names the pair: 2, 11, 20, 101, 110 or 200.
int ObservationType(const Observation* observation);

}  // namespace local
}  // namespace ZEF_kelo

namespace ZEF_kelo {
namespace local {

template <class Steps>
void CoordinateGeometry2D::calculate(Steps steps) {
  number_of_solutions_ = 0;
  try {
    steps();
  } catch (const g2d_exc&) {
    throw;
  } catch (...) {
    number_of_solutions_ = -1;
  }
}

}  // namespace local
}  // namespace ZEF_kelo
