#pragma once

#include <vector>

#include "local/approx/geometry/observation_list.h"
#include "local/local_point.h"
#include "local/point_data.h"

namespace ZEF_kelo {
namespace local {

// Decides which of the two solutions of an intersection is the point, by
// the misfits of both against the other observations of the point (taken
// as the intersections take them). Angular misfits count the short way
// round the circle. An observation that both solutions fit within its
// MisfitTolerance cannot tell them apart and is passed over, as is one
// whose stand point or targets one solution all but coincides with;
// otherwise the one whose misfit, in metres at the point, is a tenth of the
// other's is the point.
class Select_solution_g2d {
 public:
  // All are borrowed and read only. `standard_deviations` gives each
  // observation's in the list's order (metres or radians); without it each
  // observation's own serves (horizontal_sd).
  Select_solution_g2d(PointData* points, ObservationList* observations,
                      const std::vector<double>* standard_deviations = nullptr)
      : points_(points), observations_(observations), standard_deviations_(standard_deviations) {}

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
  const std::vector<double>* standard_deviations_;
};

}  // namespace local
}  // namespace ZEF_kelo
