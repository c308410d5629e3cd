#pragma once

#include <cmath>
#include <memory>
#include <string>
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
// errors grow along the chain that carried it, and it checks the region:
// an observation the adjusted region misfits beyond its tolerance refuses
// it.
//
// Only active observations whose every end is either a region point or a
// fixed point take part: those that involve a region point, and the other
// lines of their direction sets. A set's lines to fixed points give it its
// orientation, so that its one line into the region can be contradicted;
// without them that line would orient its own set and fit wherever the
// point lay.
class RegionAdjustment {
 public:
  // Corrections below this (metres of the known points' frame) end the
  // iterations: the step gives approximate coordinates, which the network's
  // own adjustment refines.
  static constexpr double converged_m = 1e-4;
  // A region that does not settle within these iterations, or whose
  // corrections stop shrinking to this part of the previous ones, is
  // refused: its start lay too far from the solution for the linearisation
  // to carry it.
  static constexpr int max_iterations = 10;
  static constexpr double least_shrink = 0.75;

  // How far an observation misses the region, against what it may miss
  // (its MisfitTolerance), both in metres at the distance of its target.
  struct Misfit {
    const Observation* observation = nullptr;
    double misfit_m = 0;
    double tolerance_m = 0;
    // Above 1 for an observation that contradicts the region; a misfit that
    // is not a number (no tolerance) counts as infinite.
    double share() const {
      if (observation == nullptr) return 0;
      const double s = misfit_m / tolerance_m;
      return s <= INFINITY ? s : INFINITY;
    }
  };

  // Both are borrowed and must outlive the object; `region` holds the
  // starting positions of the points to adjust.
  RegionAdjustment(const PointData& points, const ObservationList& observations, PointData region);
  RegionAdjustment(const RegionAdjustment&) = delete;
  RegionAdjustment& operator=(const RegionAdjustment&) = delete;
  ~RegionAdjustment();

  // The observation that misfits the starting positions by the largest
  // share of its tolerance, each direction set oriented on the mean of its
  // lines to fixed points (of all its lines when it has none).
  const Misfit& worst_misfit() const { return worst_at_start_; }
  // The median tolerance of the region's observations at the starting
  // positions (metres): what a sound figure may miss by at a point.
  double typical_tolerance_m() const { return typical_tolerance_m_; }
  // The observations that can contradict the region less its unknowns (a
  // direction set's lines to fixed points count once: the others only
  // orient it again). Below 1 nothing can contradict the region.
  int redundancy() const { return redundancy_; }
  // True when the region has redundancy and the iterations converged on a
  // determined solution that every observation fits, or all but one that
  // the rest outvotes (a blunder) while still able to show a misfit; the
  // region then holds the adjusted positions. Otherwise why() says what
  // failed.
  bool calculation();
  // For a region without redundancy: true when the iterations settle on a
  // determined solution, which the region then holds. Nothing is checked
  // beyond that: such a solution fits every observation exactly, and only
  // a look at each point can tell whether it is the only one.
  bool determined();
  const PointData& region() const { return region_; }
  const std::string& why() const { return why_; }

 private:
  class Equations;
  // One adjustment of these equations from the start; the worst misfit
  // after it, or false when it did not settle.
  bool adjust(Equations& equations, Misfit& worst);

  const PointData& points_;
  const ObservationList& observations_;
  PointData start_;
  PointData region_;
  // Of every observation of the region, over region_: they check the start
  // and serve the first adjustment.
  std::unique_ptr<Equations> equations_;
  std::string why_;
  Misfit worst_at_start_;
  double typical_tolerance_m_ = 0;
  int redundancy_ = 0;
};

}  // namespace local
}  // namespace ZEF_kelo
