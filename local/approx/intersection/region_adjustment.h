#pragma once

#include <vector>

#include "local/approx/geometry/observation_list.h"
#include "local/local_point.h"
#include "local/point_data.h"
#include "local/point_id.h"

namespace ZEF_kelo {
namespace local {

// A least-squares adjustment of a region of approximate points in the
// frame of the known points: a few Gauss-Newton iterations of the region's
// x and y from its distances, directions (one orientation unknown per
// direction set) and angles, each weighted by its standard deviation, with
// every other point of the table that has coordinates held fixed. It mends
// the shape of a figure computed point by point from a far start, whose
// errors grow along the chain that carried it.
//
// Only active observations whose every end is either a region point or a
// fixed point take part, and only those that involve a region point.
class RegionAdjustment {
 public:
  // Corrections below this (metres) end the iterations: the step gives
  // approximate coordinates, which the network's own adjustment refines.
  static constexpr double converged_m = 1e-4;
  // A region that does not settle within these iterations, or whose
  // corrections stop shrinking to this part of the previous ones, is
  // refused: its start lay too far from the solution for the linearisation
  // to carry it.
  static constexpr int max_iterations = 10;
  static constexpr double least_shrink = 0.75;

  // Both are borrowed and must outlive the object; `region` holds the
  // starting positions of the points to adjust.
  RegionAdjustment(const PointData& points, const ObservationList& observations, PointData region);
  RegionAdjustment(const RegionAdjustment&) = delete;
  RegionAdjustment& operator=(const RegionAdjustment&) = delete;

  // How far the starting positions are from agreeing with the observations:
  // the largest misfit in metres, a direction's or angle's one carried to
  // the distance of its target (an angle's mean distance), each direction
  // set oriented on the mean of its lines.
  double largest_misfit_m() const;
  // True when the iterations converged on a determined solution; the region
  // then holds the adjusted positions.
  bool calculation();
  const PointData& region() const { return region_; }

 private:
  class Equations;

  const PointData& points_;
  const ObservationList& observations_;
  PointData region_;
};

}  // namespace local
}  // namespace ZEF_kelo
