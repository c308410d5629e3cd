#pragma once

#include "local/approx/geometry/observation_list.h"
#include "local/local_point.h"
#include "local/point_data.h"

namespace ZEF_kelo {
namespace local {

// Decides which of the two solutions of an intersection is the point, by
// the misfits of both against the other observations of the point (taken
// as the intersections take them). Angular misfits count the short way
// round the circle.
class Select_solution_g2d {
 public:
  // Both are borrowed and read only.
  Select_solution_g2d(PointData* points, ObservationList* observations)
      : points_(points), observations_(observations) {}

  // Starts again with the candidates a and b.
  void calculation(const LocalPoint& a, const LocalPoint& b);
  void calculation();

  // -1 not calculated, 0 ambiguous, 1 decided.
  int state() const { return state_ > 0 ? 1 : state_; }
  // The chosen candidate; local::g2d_exc when there is none.
  LocalPoint Solution() const;

 private:
  int state_ = -1;
  LocalPoint a_;  // the chosen one after a decision
  LocalPoint b_;
  PointData* points_;
  ObservationList* observations_;
};

}  // namespace local
}  // namespace ZEF_kelo
