/*
 * Gives plane coordinates to the points that lack them, from the horizontal observations copied at
 * construction into an ApproxPoint that reads the point table and that list. Each calculation
 * resets its per-run state, finds the missing points, checks that the known points can anchor a
 * solution, runs computational_loop and then names what stayed unplaced. computational_loop tries
 * its ways in a fixed order and starts again from intersection after any way makes progress. place
 * writes a point into points_ and solved_, clears its last try and marks its neighbours, so
 * solve_intersection retries only those. While a look runs (placed_log_ or tries_log_ set),
 * placements and tries are logged so the look can give them back.
 */
#include "local/approx/intersection/approximate_coordinates.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "local/approx/geometry/approx_texts.h"
#include "local/approx/geometry/coordinate_geometry_2d.h"
#include "local/approx/geometry/g2d_exc.h"
#include "local/approx/intersection/kept_orientations.h"
#include "local/approx/intersection/placed_log.h"
#include "local/approx/intersection/position_choice.h"
#include "local/approx/intersection/linked_sets.h"
#include "local/approx/intersection/search_helpers.h"
#include "local/approx/intersection/region_adjustment.h"
#include "local/approx/intersection/region_transfer.h"
#include "local/approx/observation_index.h"
#include "local/clusters.h"
#include "local/observation_kinds.h"

namespace ZEF_kelo {
namespace local {

namespace {

// Whether a point's undecided pair of positions came from distances alone:
// a direction or angle would give the figure a handedness.
bool placed_by_distances(const ApproxPoint& point) {
  // An empty list gives false; std::all_of alone would answer true for it.
  const ObservationList& arranged = point.arranged();
  return !arranged.empty() &&
         std::all_of(arranged.begin(), arranged.end(),
                     [](const Observation* o) { return as_kind<Distance>(o) != nullptr; });
}

// std::list::unique removes only adjacent repeats, so the sort must come first to drop every
// duplicate.
void sort_unique(std::list<PointID>& list) {
  list.sort();
  list.unique();
}

}  // namespace

// Depth 0 with a fixed handedness makes the top-level search.
ApproximateCoordinates::ApproximateCoordinates(PointData& points,
                                               ObservationData<Observation>& observations)
    : ApproximateCoordinates(points, observations, 0) {}

// distances_only_ takes free_handedness once and never changes, while free_handedness_ is cleared
// by solve_free_mirror after the first free placement.
ApproximateCoordinates::ApproximateCoordinates(PointData& points,
                                               ObservationData<Observation>& observations,
                                               int depth, bool free_handedness)
    : points_(points),
      observations_(observations),
      depth_(depth),
      free_handedness_(free_handedness),
      distances_only_(free_handedness) {
  // horizontal_ must be filled, with distances_only_ already set, before ApproxPoint takes a
  // pointer to it; reset then leaves state_ at -1, so the result queries throw until a calculation
  // runs.
  copy_horizontal();
  approx_ = std::make_unique<ApproxPoint>(&points_, &horizontal_);
  reset();
}

// These two forward to the limit held by CoordinateGeometry2D for the whole process, not to this
// search's own.
double ApproximateCoordinates::small_angle_limit() {
  return CoordinateGeometry2D::small_angle_limit();
}

void ApproximateCoordinates::set_small_angle_limit(double limit) {
  CoordinateGeometry2D::set_small_angle_limit(limit);
}

double ApproximateCoordinates::own_small_angle_limit() const {
  return approx_->small_angle_limit();
}

void ApproximateCoordinates::set_own_small_angle_limit(double limit) {
  // A zero or negative limit falls back to CoordinateGeometry2D::default_limit.
  approx_->set_small_angle_limit(limit > 0 ? limit : CoordinateGeometry2D::default_limit);
}

// Distances are always kept; directions and angles only when the search is not limited to
// distances; every other kind is left out.
void ApproximateCoordinates::copy_horizontal() {
  horizontal_.clear();
  for (Observation* obs : observations_)
    if (as_kind<Distance>(obs) ||
        (!distances_only_ && (as_kind<Direction>(obs) || as_kind<Angle>(obs))))
      horizontal_.push_back(obs);
}

// refused_choices_ and jointly_tried_with_ survive a reset; mark_all makes the first pass try
// every missing point.
void ApproximateCoordinates::reset() {
  state_ = -1;
  refusals_.clear();
  weighed_.clear();
  missing_.clear();
  solved_.clear();
  contradicted_.clear();
  undecided_.clear();
  mark_all();
}

bool ApproximateCoordinates::all_is_solved() const {
  // Every calculation overload sets state_ to 3, so only a search that never ran throws here.
  if (state_ < 0) throw g2d_exc(approx_text::all_is_solved_not_done);
  return missing_.empty();
}

PointData ApproximateCoordinates::solved() const {
  if (state_ < 0) throw g2d_exc(approx_text::solved_not_done);
  return solved_;
}

// True for any point not on the missing list, including one that was never missing.
bool ApproximateCoordinates::absent(const PointID& point) const {
  return !is_listed(missing_, point);
}

bool ApproximateCoordinates::observation_hasID(const Observation* obs, const PointID& point) {
  const std::vector<PointID> e = observation_ends(obs);
  return std::find(e.begin(), e.end(), point) != e.end();
}

// A point with a single distance has one entry and gives false, so it is set aside rather than
// tried.
bool ApproximateCoordinates::necessary_observations(const PointID& point) const {
  // The index holds each observation once under each point it involves.
  const auto [first, last] = approx_->by_point().equal_range(point);
  return last - first >= 2;
}

void ApproximateCoordinates::move_point(const PointData& from, PointData& to,
                                        const PointID& point) {
  // A point that `from` lacks leaves `to` unchanged.
  const auto it = from.find(point);
  if (it != from.end()) store_xy(to, point, it->second);
}

// Ends named by observations but absent from the table count as missing, as do table points
// without coordinates; the std::set removes repeats and leaves missing_ in PointID order.
void ApproximateCoordinates::find_missing_coordinates() {
  std::set<PointID> missing;
  for (const Observation* obs : horizontal_)
    for (const PointID& id : observation_ends(obs))
      if (points_.find(id) == points_.end()) missing.insert(id);
  for (const auto& [id, point] : points_)
    if (!point.test_xy()) missing.insert(id);
  missing_.assign(missing.begin(), missing.end());
}

// Counts table points with coordinates that are not missing: two or more suffice and none never
// does; with exactly one, the search goes on only if any observation, among all of them rather
// than horizontal_, is an Xdiff, X or Azimuth.
bool ApproximateCoordinates::solvable_data(const PointData& points) const {
  const std::set<PointID> missing(missing_.begin(), missing_.end());
  int known = 0;
  for (const auto& [id, point] : points)
    if (point.test_xy() && missing.count(id) == 0) ++known;
  if (known >= 2) return true;
  if (known == 0) return false;
  for (const Observation* obs : observations_)
    if (dynamic_cast<const Xdiff*>(obs) || dynamic_cast<const X*>(obs) ||
        dynamic_cast<const Azimuth*>(obs))
      return true;
  return false;
}

// Marks every end without coordinates of each observation indexed under the point, and returns
// what it marked; an end missing from the table counts as without coordinates.
std::set<PointID> ApproximateCoordinates::mark_neighbours(const PointID& point) {
  std::set<PointID> marked;
  const auto mark = [&](const PointID& id) {
    const auto it = points_.find(id);
    if (it == points_.end() || !it->second.test_xy()) {
      set_mark(id);
      marked.insert(id);
    }
  };
  std::vector<const Observation::ClusterType*> sets_seen;
  const auto [first, last] = approx_->by_point().equal_range(point);
  for (auto e = first; e != last; ++e) {
    const Observation* obs = e->observation;
    for (const PointID& id : observation_ends(obs)) mark(id);
    // A set without orientation may get one now, and with it bearings to
    // all its targets and to those of the sets it links to.
    const auto* direction = as_kind<Direction>(obs);
    const Observation::ClusterType* set = obs->ptr_cluster();
    // Only a direction of an unoriented set widens the marking, and a set already reached through
    // an earlier link is skipped, so each set's lines are walked once.
    if (direction == nullptr || set == nullptr || direction->test_orientation() ||
        std::find(sets_seen.begin(), sets_seen.end(), set) != sets_seen.end())
      continue;
    for (const LinkedSet& linked : sets_linked_by_targets(approx_->by_point(), *set)) {
      sets_seen.push_back(linked.set);
      for (const auto& other : linked.set->observation_list)
        if (as_kind<Direction>(other.get()) != nullptr) {
          mark(other->from());
          mark(other->to());
        }
    }
  }
  return marked;
}

// The point is logged before it is stored so a look can give back its former position; note_try
// with no results clears its contradicted and undecided records.
void ApproximateCoordinates::place(const PointID& point, const LocalPoint& position) {
  if (placed_log_ != nullptr) placed_log_->keep(point);
  // solve_at_any_crossing compares this count to tell whether anything was placed since it last
  // ran.
  ++placed_count_;
  store_xy(points_, point, position);
  store_xy(solved_, point, position);
  note_try(point, std::nullopt, std::nullopt);
  std::set<PointID> touched = mark_neighbours(point);
  // A look's placements are given back: the choices it touched stay as
  // they are.
  if (placed_log_ != nullptr) return;
  touched.insert(point);
  reopen_refused(touched);
}

// While a look runs, the first change to a point's records keeps the value from before the look,
// so the look can restore it; an absent value erases the record.
void ApproximateCoordinates::note_try(const PointID& point,
                                      std::optional<std::pair<LocalPoint, double>> contradicted,
                                      std::optional<Undecided> undecided) {
  if (tries_log_ != nullptr) {
    // Only the first change per point is logged; later changes within the same look would
    // otherwise overwrite the value to restore with an intermediate one.
    if (tries_log_->contradicted.count(point) == 0) {
      const auto it = contradicted_.find(point);
      tries_log_->contradicted[point] =
          it != contradicted_.end() ? std::make_optional(it->second) : std::nullopt;
    }
    if (tries_log_->undecided.count(point) == 0) {
      const auto it = undecided_.find(point);
      tries_log_->undecided[point] =
          it != undecided_.end() ? std::make_optional(it->second) : std::nullopt;
    }
  }
  if (contradicted)
    contradicted_[point] = *contradicted;
  else
    contradicted_.erase(point);
  if (undecided)
    undecided_[point] = *undecided;
  else
    undecided_.erase(point);
}

// Copies the earlier refused choices and their union of points, reopens those that hold a newly
// observed point, then hands the union to approx_.
void ApproximateCoordinates::carry_refused_choices(const ApproximateCoordinates& earlier,
                                                   const std::set<PointID>& observed_anew) {
  for (const RefusedChoice& refused : earlier.refused_choices_) {
    refused_choices_.push_back(refused);
    choice_refused_.insert(refused.region.begin(), refused.region.end());
  }
  reopen_refused(observed_anew);
  approx_->set_refused(&choice_refused_);
}

// Drops every refused choice whose region holds a touched point; a point can belong to several
// regions, so the union is rebuilt from the survivors rather than erased point by point.
void ApproximateCoordinates::reopen_refused(const std::set<PointID>& touched) {
  const auto reopened = [&](const RefusedChoice& refused) {
    return std::any_of(refused.region.begin(), refused.region.end(),
                       [&](const PointID& id) { return touched.count(id) != 0; });
  };
  const auto end = std::remove_if(refused_choices_.begin(), refused_choices_.end(), reopened);
  // Nothing reopened leaves choice_refused_ as it was.
  if (end == refused_choices_.end()) return;
  refused_choices_.erase(end, refused_choices_.end());
  choice_refused_.clear();
  for (const RefusedChoice& refused : refused_choices_)
    choice_refused_.insert(refused.region.begin(), refused.region.end());
}

// Repeats passes over the list while a pass places a point; returns whether any point was placed,
// and false at once for an empty list.
bool ApproximateCoordinates::solve_intersection(PointData& points, std::list<PointID>& missing) {
  if (missing.empty()) return false;
  // The search's own point computation reads the search's own table.
  if (&points != &points_) return false;
  bool result = false;
  bool solved_in_pass = false;
  do {
    solved_in_pass = false;
    for (auto it = missing.begin(); it != missing.end();) {
      // A mark made before this try is answered by it.
      if (!unmark(*it) && !all_marked_) {
        ++it;
        continue;
      }
      approx_->calculation(*it, crossing_);
      std::optional<std::pair<LocalPoint, double>> contradicted;
      std::optional<Undecided> undecided;
      // State 3 keeps the position with its misfit share for solve_contradicted; state 2 keeps
      // both positions for the choice between them; any other state leaves no record.
      if (approx_->state() == 3) contradicted.emplace(approx_->Solution(), approx_->misfit_share());
      if (approx_->state() == 2)
        undecided = Undecided{approx_->Solution(), approx_->other_solution(),
                              placed_by_distances(*approx_)};
      note_try(*it, contradicted, undecided);
      if (approx_->state() != 1) {
        ++it;
        continue;
      }
      place(*it, approx_->Solution());
      // drop_missing gives the next point, so the pass goes on; neighbours marked by this
      // placement are tried later in this pass or in the next.
      it = drop_missing(missing, it);
      solved_in_pass = result = true;
    }
    // Each point has had its try; from now on only a changed neighbourhood
    // brings a point back.
    all_marked_ = false;
  } while (solved_in_pass);
  return result;
}

// Takes the point with the smallest recorded misfit share, the earlier in list order on a tie:
// with shares 0.4 and 0.2 the second is placed, at the position recorded by its last try.
bool ApproximateCoordinates::solve_contradicted() {
  auto best = missing_.end();
  double best_share = 0;
  for (auto it = missing_.begin(); it != missing_.end(); ++it) {
    const auto found = contradicted_.find(*it);
    if (found == contradicted_.end()) continue;
    if (best == missing_.end() || found->second.second < best_share) {
      best = it;
      best_share = found->second.second;
    }
  }
  if (best == missing_.end()) return false;
  place(*best, contradicted_.at(*best).first);
  drop_missing(missing_, best);
  return true;
}

// The first placed point and the first distinct from it fix the line; every later point is checked
// by the cross product, and fewer than two distinct points count as one line.
bool ApproximateCoordinates::placed_on_one_line() const {
  const LocalPoint* first = nullptr;
  const LocalPoint* second = nullptr;
  for (const auto& [id, point] : points_) {
    if (!point.test_xy()) continue;
    if (first == nullptr) {
      first = &point;
      continue;
    }
    const double dx = point.x() - first->x(), dy = point.y() - first->y();
    if (second == nullptr) {
      if (dx != 0 || dy != 0) second = &point;
      continue;
    }
    // Off the line by more than rounding of the distances involved.
    const double ax = second->x() - first->x(), ay = second->y() - first->y();
    // The bound scales with the squared lengths: for (0,0), (10,0) and (5,0.001) the cross product
    // is 0.01 against 1e-9·125, so the points are not on one line.
    if (std::abs(ax * dy - ay * dx) > 1e-9 * (ax * ax + ay * ay + dx * dx + dy * dy)) return false;
  }
  return true;
}

// At most one point per search is placed this way: the first missing point, in list order, whose
// pair came from distances alone takes its first position.
bool ApproximateCoordinates::solve_free_mirror() {
  if (!free_handedness_ || undecided_.empty() || !placed_on_one_line()) return false;
  for (auto it = missing_.begin(); it != missing_.end(); ++it) {
    const auto found = undecided_.find(*it);
    if (found == undecided_.end() || !found->second.by_distances) continue;
    // From now on the system has a handedness, and a pair is undecided.
    free_handedness_ = false;
    const LocalPoint position = found->second.first;
    place(*it, position);
    missing_.erase(it);
    return true;
  }
  return false;
}

// Each observation appears once, in the order first met; the lines of the direction sets come
// after all the region's own observations.
ObservationList ApproximateCoordinates::touching(const PointData& region) const {
  ObservationList result;
  std::set<const Observation*> taken;
  std::set<const Observation::ClusterType*> sets_taken;
  std::vector<const Observation::ClusterType*> sets;  // in the order met
  const auto take = [&](Observation* o) {
    if (taken.insert(o).second) result.push_back(o);
  };
  for (const auto& [id, point] : region) {
    const auto [first, last] = approx_->by_point().equal_range(id);
    for (auto e = first; e != last; ++e) {
      take(e->observation);
      const Observation::ClusterType* set = e->observation->ptr_cluster();
      if (as_kind<Direction>(e->observation) != nullptr && set != nullptr &&
          sets_taken.insert(set).second)
        sets.push_back(set);
    }
  }
  // A set's lines to fixed points orient it, so that its lines into the
  // region can be contradicted.
  for (const Observation::ClusterType* set : sets)
    for (const auto& line : set->observation_list)
      if (as_kind<Direction>(line.get()) != nullptr) take(line.get());
  return result;
}

// Runs once per placement count, with every point marked; the guard sets crossing_ back to limited
// on return and on an exception alike.
bool ApproximateCoordinates::solve_at_any_crossing() {
  if (placed_count_ == any_crossing_tried_at_) return false;
  any_crossing_tried_at_ = placed_count_;
  mark_all();
  struct Limited {  // the crossings taken again as they were, an exception included
    ApproxPoint::Crossing& crossing;
    ~Limited() { crossing = ApproxPoint::Crossing::limited; }
  } const limited{crossing_};
  crossing_ = ApproxPoint::Crossing::any;
  return solve_intersection(points_, missing_);
}

// Refusals from here carry no third member, unlike the entries note_unplaced adds.
void ApproximateCoordinates::note_refusal(const std::list<PointID>& region,
                                          const std::string& why) {
  // A nested search keeps its refusals for the search that started it,
  // which says them of the points it could not carry (its own region is a
  // part of its caller's).
  refusals_.push_back({std::vector<PointID>(region.begin(), region.end()), why});
}

// Keeps the list order; computational_loop appends what is set aside after the search, so those
// points come last in missing().
std::list<PointID> ApproximateCoordinates::set_aside_unobserved() {
  std::list<PointID> set_aside;
  for (auto it = missing_.begin(); it != missing_.end();) {
    if (necessary_observations(*it)) {
      ++it;
    } else {
      set_aside.push_back(*it);
      it = missing_.erase(it);
    }
  }
  return set_aside;
}

// Points that no refusal named are grouped, and each group gets one reason: a lone point with
// fewer than two observations has too few observations; a group whose observations reach fewer
// than two distinct known points has too few known points; any other was not reached.
void ApproximateCoordinates::note_unplaced() {
  if (depth_ != 0 || missing_.empty()) return;
  std::set<PointID> named;
  for (const RefusedRegion& region : refusals_)
    named.insert(region.points.begin(), region.points.end());
  std::list<PointID> open;
  for (const PointID& id : missing_)
    if (named.count(id) == 0) open.push_back(id);
  const std::set<PointID> missing(missing_.begin(), missing_.end());
  for (const std::list<PointID>& group : joined_groups(open)) {
    const char* why = approx_text::points_not_reached;
    if (group.size() == 1 && !necessary_observations(group.front())) {
      why = approx_text::points_too_few_observations;
    } else {
      std::set<PointID> known_ends;
      for (const PointID& m : group) {
        const auto [first, last] = approx_->by_point().equal_range(m);
        for (auto e = first; e != last; ++e)
          for (const PointID& id : observation_ends(e->observation))
            if (missing.count(id) == 0) known_ends.insert(id);
      }
      // Two missing points each sighted only from the same known point give one known end, so too
      // few known.
      if (known_ends.size() < 2) why = approx_text::points_too_few_known;
    }
    refusals_.push_back({std::vector<PointID>(group.begin(), group.end()), why, true});
  }
}

// Each round stops at the first way that makes progress, so the cheaper ways always run again
// before a costlier one; the loop ends when a round makes none or nothing is missing.
void ApproximateCoordinates::computational_loop() {
  std::list<PointID> set_aside = set_aside_unobserved();
  bool progress = false;
  do {
    progress = solve_intersection(points_, missing_);
    if (!progress && !missing_.empty()) progress = solve_contradicted();
    if (!progress && !missing_.empty()) progress = solve_free_mirror();
    if (!progress && !missing_.empty()) progress = solve_by_fits();
    if (!progress && !missing_.empty()) progress = solve_at_any_crossing();
    if (!progress && !missing_.empty()) progress = solve_insertion();
    if (!progress && !missing_.empty()) progress = solve_jointly();
  } while (progress && !missing_.empty());
  missing_.splice(missing_.end(), set_aside);
}

// Taken by value because find_missing_coordinates reassigns missing_, which a caller may pass.
void ApproximateCoordinates::solve_keeping_only(std::list<PointID> wanted) {
  find_missing_coordinates();
  for (const PointID& id : wanted)
    if (!is_listed(missing_, id)) missing_.push_back(id);
  PointData saved = points_;
  PointData saved_solved = solved_;
  computational_loop();
  std::list<PointID> unsolved;
  for (const PointID& id : wanted) {
    if (absent(id)) {
      move_point(points_, saved, id);
      move_point(solved_, saved_solved, id);
    } else {
      unsolved.push_back(id);
    }
  }
  // Contradicted records refer to placements that were just given back, so they are dropped, and
  // every point is marked for the next try.
  missing_ = std::move(unsolved);
  points_ = std::move(saved);
  solved_ = std::move(saved_solved);
  contradicted_.clear();
  mark_all();
}

// An empty table or no horizontal observations returns true without searching; unsolvable data
// still names its unplaced points before returning false.
bool ApproximateCoordinates::calculation() {
  state_ = 3;
  start_nested_systems();
  refusals_.clear();
  weighed_.clear();
  stand_points_ = KeptOrientations::all(observations_);
  mark_all();
  if (points_.empty() || horizontal_.empty()) return true;
  find_missing_coordinates();
  if (!solvable_data(points_)) {
    note_unplaced();
    return false;
  }
  computational_loop();
  note_unplaced();
  return all_is_solved();
}

// A point with fewer than two observations, or data that cannot be anchored, returns false with
// only that point left missing.
bool ApproximateCoordinates::calculation(const PointID& point) {
  state_ = 3;
  start_nested_systems();
  refusals_.clear();
  weighed_.clear();
  stand_points_ = KeptOrientations::all(observations_);
  mark_all();
  missing_ = {point};
  if (!necessary_observations(point) || !solvable_data(points_)) return false;
  solve_intersection(points_, missing_);
  if (!missing_.empty()) solve_insertion();
  // The full loop is the last resort: it may use every other missing point, but keeps only this
  // one.
  if (!missing_.empty()) solve_keeping_only({point});
  return all_is_solved();
}

// Duplicates in the request are removed; an empty request is solved at once.
bool ApproximateCoordinates::calculation(std::list<PointID> points) {
  state_ = 3;
  start_nested_systems();
  refusals_.clear();
  weighed_.clear();
  stand_points_ = KeptOrientations::all(observations_);
  mark_all();
  missing_ = std::move(points);
  sort_unique(missing_);
  if (missing_.empty()) return true;
  if (!solvable_data(points_)) return false;
  // Points set aside here stay out of solve_keeping_only as well and rejoin the missing list at
  // its end.
  std::list<PointID> set_aside = set_aside_unobserved();
  computational_loop();
  if (!missing_.empty()) solve_keeping_only(missing_);
  missing_.splice(missing_.end(), set_aside);
  return all_is_solved();
}

}  // namespace local
}  // namespace ZEF_kelo
