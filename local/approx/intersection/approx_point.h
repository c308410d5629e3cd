#pragma once

#include <list>
#include <optional>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "local/approx/geometry/observation_list.h"
#include "local/approx/geometry/select_solution_g2d.h"
#include "local/approx/intersection/point_fit.h"
#include "local/approx/observation_index.h"
#include "local/local_point.h"
#include "local/observation.h"
#include "local/observation_kinds.h"
#include "local/point_data.h"
#include "local/point_id.h"

namespace ZEF_kelo {
namespace local {

// The plane coordinates of one point P from the distances, directions and
// angles that tie it to known points. The observations are first arranged
// into distances from P, bearings towards P and angles at P, repeated ones
// merged into their median; then pairs are intersected, two-solution pairs
// are decided by the other observations, and the coordinate-wise median of
// the positions found starts a weighted least-squares fit of all the
// arranged observations, which gives the point.
//
// The pairs of distances, bearings and measured angles come first: an angle
// that two directions measured at P make is poorly conditioned wherever P
// lies near the circle through its two targets (in any square mesh), so
// the pairs that hold one are intersected only when the others give no
// position. A fitted position that an observation contradicts beyond its
// tolerance (PointFit) is no solution: the point waits for more neighbours.
// With enough observations left to check the rest, the one worst
// contradicting observation is left out first, so that a single blunder
// does not keep the point out.
//
// One object serves any number of points in turn and reads the caller's
// table as it stands at each reset, so a point solved meanwhile is known
// for the next. It never enters a point into the caller's table. The
// caller's list is indexed by point when the object first meets it (a reset
// with another list indexes that one), so that a point's observations are
// found without a walk over the list; the list must not change while the
// object uses it. As a side effect each reset orients the direction sets
// that sight P and have no orientation, when they can get one.
class ApproxPoint {
 public:
  // Both are borrowed and must outlive the object; the list holds only
  // distances, directions and angles.
  ApproxPoint(PointData* points, ObservationList* observations);
  ApproxPoint(const ApproxPoint&) = delete;
  ApproxPoint& operator=(const ApproxPoint&) = delete;
  ~ApproxPoint();

  // How flat a crossing of two loci the intersections take: this object's
  // small-angle limit, or any angle (a look for every position the
  // observations allow, however poorly conditioned).
  enum class Crossing { limited, any };
  // The limit its intersections hold to, in place of the process-wide one
  // (which gives the default when the object is built).
  void set_small_angle_limit(double limit) { limit_ = limit; }
  double small_angle_limit() const { return limit_; }

  // The points whose choice between positions a fit of them together with
  // their neighbours refused (borrowed, or null): none of them is solved by
  // its own observations (state 0 in place of 1 or 3), so that a member of
  // a refused group is not decided alone with the others held or left out.
  void set_refused(const std::set<PointID>* refused) { refused_ = refused; }
  // reset with the kept table and list, then calculation().
  void calculation(const PointID& point, Crossing crossing = Crossing::limited);
  void reset(PointData* points, ObservationList* observations, const PointID& point);
  void calculation();

  // -2 constructed, -1 reset, 0 no solution, 1 solved, 2 only an undecided
  // pair of solutions (Solution() gives its first), 3 only a position that
  // an observation contradicts beyond its tolerance (Solution() gives it;
  // the search takes it only when nothing else moves).
  //
  // A fitted position is state 1 (or 3) only where no other position fits
  // the observations nearly as well: the solution that each two-solution
  // pair passed over starts a fit of its own, and one that settles
  // elsewhere with every observation within `second_basin_share` of its
  // tolerance (or, beside a position contradicted further, within the
  // share that one misses by) makes the point undecided (state 2, the fitted position
  // first). Which of the two it is, only the whole fit of the points that
  // hang on it can tell: under heavy noise a basin that misfits one of the
  // point's own few observations somewhat beyond its tolerance can, with
  // the points placed from it, fit the network as well as the first.
  int state() const { return state_; }
  LocalPoint Solution() const;
  // In state 2, the second of the undecided pair.
  LocalPoint other_solution() const;
  // The positions other than `position` that the point's observations, the
  // table as it stands, fit within their tolerances: the intersections of
  // two of them at any crossing that lie farther from it than the step's
  // share of the sights. Each is a candidate for a second position, for
  // the whole fit to confirm. (A reset for the point, with its side effect
  // on the orientations.)
  std::vector<LocalPoint> other_fitting_positions(const PointID& point, const LocalPoint& position);
  // In state 1 and 3, the largest misfit of an observation at the solution
  // as a share of its tolerance (above 1 in state 3).
  double misfit_share() const { return misfit_share_; }

  // The arranged observations, for a look at what the point is computed
  // from.
  const ObservationList& arranged() const { return arranged_; }
  // The caller's list by every point each observation holds (from, to, an
  // angle's fore-sight), in the list's order.
  const ObservationIndex& by_point() const { return by_point_; }

 private:
  void ClearLists();
  void ArrangeObservations(ObservationList& rest);
  void arrange(std::unique_ptr<Observation> observation, double sd, bool made);
  // Intersects the pairs of the arranged list that `take` accepts.
  template <class Take>
  void intersect_pairs(Take take, Select_solution_g2d& select, bool& have_pair);
  // The two-solution pairs' passed-over solutions, each fitted: the best
  // fitting one that settles apart from solution_ with every observation
  // within `second_basin_share` of its tolerance, or within misfit_share_
  // of it where that is larger, if any. At any crossing the first is the
  // tolerance itself: the search tries points so after its joint
  // decisions, and a point left undecided there would stay so.
  bool second_basin(const PointFit& fit, LocalPoint& second) const;
  static constexpr double second_basin_share = 2;
  // Two positions closer than this (metres) are one: the step's share of
  // the point's mean sight from `position`.
  double apart_m(const LocalPoint& position) const;
  // The arranged observations, for a fit of P.
  PointFit point_fit() const;
  // The least-squares position from the median start: state 1, 3 or (when
  // the observations do not fix it) 0.
  int fitted(const LocalPoint& start);
  void index(ObservationList* observations);
  // Orients the direction sets that sight P from a known station.
  void orient_stations();
  bool KnownTarget(const Observation* observation) const;
  bool KnownTarget1(const Observation* observation) const;
  bool KnownTarget2(const Angle* angle) const;
  bool knownStandpoint(const Observation* observation) const;
  Direction* makeBearing(const Angle* angle);
  Direction* makeBearing(const Direction* direction);
  Angle* makeAngle(const Observation* i, const Observation* j);
  // The bearing towards P that an angle at a known station gives when its
  // other target is not placed, but angles at that station lead from it to
  // a known target, or to a target that a direction set there sights with
  // a known point; none where they do not.
  std::optional<std::pair<Direction*, double>> chained_bearing(const Angle& angle);
  // The bearing from `station` to `target` (placed or not) and its variance
  // that `observation` gives, when it is a direction between them in a set
  // that is oriented or sights a known point; none otherwise.
  std::optional<std::pair<double, double>> set_bearing(const PointID& station,
                                                       const PointID& target,
                                                       const Observation& observation) const;
  // The known point (with x and y) of the caller's table, or null.
  const LocalPoint* known(const PointID& id) const;

  std::vector<LocalPoint> positions_;
  std::vector<LocalPoint> passed_over_;  // the other solution of each decided pair
  Crossing crossing_ = Crossing::limited;
  double limit_;
  PointID point_;
  ObservationList arranged_;  // views of owned_
  // Of each arranged observation, in the arranged list's order: its
  // standard deviation (metres or radians), and whether it is an angle made
  // from directions at P only.
  std::vector<double> arranged_sd_;
  std::vector<bool> arranged_made_;
  std::vector<std::unique_ptr<Observation>> owned_;
  // Views of owned_ with their standard deviations (radians), working lists.
  std::list<std::pair<Angle*, double>> made_angles_;
  std::list<std::pair<Direction*, double>> bearings_;
  LocalPoint solution_;
  LocalPoint other_solution_;
  double misfit_share_ = 0;
  PointData* points_;
  ObservationList* observations_;
  const std::set<PointID>* refused_ = nullptr;
  ObservationList* indexed_ = nullptr;  // the list by_point_ was built from
  ObservationIndex by_point_;
  int state_ = -2;
};

}  // namespace local
}  // namespace ZEF_kelo
