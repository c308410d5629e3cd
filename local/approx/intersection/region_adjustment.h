#pragma once

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "local/approx/geometry/observation_list.h"
#include "local/approx/intersection/region_misfit.h"
#include "numerics/matrix/vec.h"
#include "local/local_point.h"
#include "local/point_data.h"
#include "local/point_id.h"

namespace ZEF_kelo {
namespace local {

class SettledFits;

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
// point lay. Direction sets at one station that sight a target neither
// held nor in the region take one orientation, as if one set had read
// them all: the two readings of that target tie them to one another.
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
  // The damped adjustment of settle(): its iterations (a start in a long
  // curved valley crawls: up to `max_damped_iterations`, and no more than
  // `max_damped_rows` rows formed in all), and the range of its damping (a
  // share of each unknown's own weight).
  static constexpr int max_damped_iterations = 2000;
  static constexpr double max_damped_rows = 2e6;
  static constexpr double least_damping = 1e-3;
  static constexpr double most_damping = 1e8;
  // A step that lowers the sum by less than this share of it ends settle().
  static constexpr double settled_share = 1e-6;
  static constexpr double collapsed_share = 1e-3;
  // settle() has converged when no coordinate moves by more than this share
  // of the median sight.
  static constexpr double converged_share = 1e-9;

  // How far an observation misses the region (the fits a search settles
  // keep it too).
  using Misfit = RegionMisfit;

  // Both are borrowed and must outlive the object; `region` holds the
  // starting positions of the points to adjust.
  // `left_out`, when given, takes no part (an observation found to be a
  // blunder). `settled_fits`, when given (borrowed, and with the table and
  // the observations outliving it), keeps what settle() finds and gives it
  // back to a fit of the same start and equations.
  RegionAdjustment(const PointData& points, const ObservationList& observations, PointData region,
                   const Observation* left_out = nullptr, SettledFits* settled_fits = nullptr);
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
  // The median sight of the region's observations at the starting
  // positions (an angle's shorter one; metres): the network's own scale.
  double typical_sight_m() const { return typical_sight_m_; }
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
  // True when the iterations settle on a determined solution, which the
  // region then holds, with nothing checked beyond that. For a region
  // without redundancy such a solution fits every observation exactly, and
  // only a look at each point can tell whether it is the only one.
  bool determined();
  // Settles the region on the least-squares solution nearest its start, as
  // far as a damped adjustment (Levenberg-Marquardt: no step that raises
  // the sum of the squared misfits) gets within its iterations: a start
  // far from any solution, or where the observations leave the region
  // undetermined, still ends where a solution is, as a comparison of two
  // starts needs. True when it settled; the region then holds the
  // solution, and determined_at_solution() whether the observations fix it
  // there.
  bool settle();
  bool determined_at_solution() const { return determined_; }
  // Whether settle() ended because a sight shrank to `collapsed_share` of
  // its length at the start: the fit was running a point onto another.
  bool collapsed() const { return collapsed_; }
  // After settle(): the observation that misfits the solution by the
  // largest share of its tolerance.
  const Misfit& worst_at_solution() const { return worst_at_solution_; }
  // How far an observation of the region misses it where it stands (after
  // settle(), the solution); no observation and no misfit for one that
  // takes no part.
  Misfit misfit_of(const Observation& observation) const;
  // After settle(): the sum of the squared misfits of the region's
  // observations where it settled, each in its standard deviations. After
  // a settle() that did not settle, the sum it got down to (infinite where
  // the equations could not be solved) and the share of it that its last
  // step took off.
  double sum_of_squares() const { return sum_of_squares_; }
  double falling_share() const { return falling_share_; }
  // After settle(): how far the sum of the squared misfits rises where the
  // region moves from the solution to `other` (the same points), as the
  // equations linearised at the solution tell it, each orientation turned
  // as best fits the move. Near a minimum it is what the sum itself rises
  // by.
  double linear_rise_to(const PointData& other) const;
  // The sum of the squared misfits with the region's points at
  // `positions` (the same points), unmoved, each orientation where it
  // best fits there.
  double sum_at(const PointData& positions) const;
  const PointData& region() const { return region_; }
  const std::string& why() const { return why_; }

  // The observations that take part, as a fit from many starts reads them
  // (JointFit): each with its standard deviation (metres or radians) and,
  // for a direction, its set (from 0; -1 for the others) and whether it
  // joins two fixed points.
  struct Part {
    enum class Kind { distance, direction, angle };
    const Observation* observation;
    Kind kind;
    double sd;
    int set;
    bool outside;
    // What a direction's reading gains in the set whose orientation it
    // takes (sets that a target the fit does not hold turns together).
    double shift_rad;
  };
  std::vector<Part> parts() const;

 private:
  class Equations;
  // One adjustment of these equations from the start; the worst misfit
  // after it, or false when it did not settle.
  bool adjust(Equations& equations, Misfit& worst);
  // The corrections of one step at the current positions, the normal
  // matrix's diagonal raised by `damping` times itself; or why there are
  // none: equations that leave the region undetermined, or that cannot be
  // formed (two points of an observation at one place).
  enum class Step { solved, undetermined, unformed };
  Step step(const Equations& equations, double damping, Vec<>& x) const;
  // settle() itself; `ran_to_end` tells whether it reached the end, where
  // the worst misfit at the solution is taken.
  bool settle_from_start(bool& ran_to_end);

  const PointData& points_;
  const ObservationList& observations_;
  SettledFits* const settled_fits_;
  const Observation* const left_out_;
  PointData start_;
  PointData region_;
  // Of every observation of the region, over region_: they check the start
  // and serve the first adjustment.
  std::unique_ptr<Equations> equations_;
  std::string why_;
  Misfit worst_at_start_;
  double typical_tolerance_m_ = 0;
  double typical_sight_m_ = 0;
  int redundancy_ = 0;
  double sum_of_squares_ = INFINITY;
  double falling_share_ = INFINITY;
  bool determined_ = false;
  bool collapsed_ = false;
  Misfit worst_at_solution_;
};

}  // namespace local
}  // namespace ZEF_kelo
