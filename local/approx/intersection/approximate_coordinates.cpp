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
#include "local/approx/intersection/position_choice.h"
#include "local/approx/intersection/region_adjustment.h"
#include "local/approx/intersection/region_transfer.h"
#include "local/approx/observation_index.h"
#include "local/clusters.h"
#include "local/observation_kinds.h"

namespace ZEF_kelo {
namespace local {

namespace {

bool listed(const std::list<PointID>& list, const PointID& id) {
  return std::find(list.begin(), list.end(), id) != list.end();
}

// The points an observation involves: from, to and an angle's fore-sight.
std::vector<PointID> ends(const Observation* obs) {
  std::vector<PointID> result;
  for (const PointID* id : observation_points(*obs))
    if (id != nullptr) result.push_back(*id);
  return result;
}

// Whether a point's undecided pair of positions came from distances alone:
// a direction or angle would give the figure a handedness.
bool placed_by_distances(const ApproxPoint& point) {
  const ObservationList& arranged = point.arranged();
  return !arranged.empty() &&
         std::all_of(arranged.begin(), arranged.end(),
                     [](const Observation* o) { return as_kind<Distance>(o) != nullptr; });
}

void sort_unique(std::list<PointID>& list) {
  list.sort();
  list.unique();
}

// Sets x and y of the point in the table, entering it when it is absent.
void store(PointData& points, const PointID& id, const LocalPoint& p) {
  const auto it = points.find(id);
  if (it != points.end())
    it->second.set_xy(p.x(), p.y());
  else
    points.emplace(id, LocalPoint(p.x(), p.y()));
}

// Keeps the orientations of stand points and gives them back when it goes
// out of scope (an exception included).
//
// An insertion keeps every stand point's and clears them for its local
// system: that system is placed and turned arbitrarily, so an orientation
// of the network's frame means nothing in it (kept, it would turn the
// bearings of the local search against its own seed points), and the
// orientations the local search finds must not reach the network. Cheaper
// than a copy of all the observations, which the local search would
// otherwise need. A look at a point's trial position keeps those of the
// sets that sight it, which the point computations may orient from there.
class KeptOrientations {
 public:
  enum class Start { as_they_are, cleared };

  KeptOrientations(const std::vector<StandPoint*>& stand_points, Start start) {
    kept_.reserve(stand_points.size());
    for (StandPoint* sp : stand_points) {
      kept_.push_back({sp, sp->test_orientation(), sp->test_orientation() ? sp->orientation() : 0});
      if (start == Start::cleared) sp->delete_orientation();
    }
  }
  KeptOrientations(const KeptOrientations&) = delete;
  KeptOrientations& operator=(const KeptOrientations&) = delete;
  ~KeptOrientations() {
    for (const Kept& k : kept_) {
      if (k.known)
        k.stand_point->set_orientation(k.orientation_rad);
      else
        k.stand_point->delete_orientation();
    }
  }

  static std::vector<StandPoint*> all(ObservationData<Observation>& data) {
    std::vector<StandPoint*> result;
    for (const auto& cluster : data.clusters)
      if (auto* sp = dynamic_cast<StandPoint*>(cluster.get())) result.push_back(sp);
    return result;
  }

 private:
  struct Kept {
    StandPoint* stand_point;
    bool known;
    double orientation_rad;
  };
  std::vector<Kept> kept_;
};

// A point entered into the table for a look at its neighbours (or, without
// a position, left there without coordinates), and the table given back as
// it was when the look ends (an exception included). A point of the table
// stays in its place: the steps of the driver hold on to the points.
class TrialPosition {
 public:
  TrialPosition(PointData& points, const PointID& id, const std::optional<LocalPoint>& position)
      : points_(points), id_(id) {
    const auto it = points_.find(id_);
    was_there_ = it != points_.end();
    if (was_there_) kept_ = it->second;
    if (position)
      store(points_, id_, *position);
    else if (was_there_)
      it->second = LocalPoint();
  }
  TrialPosition(const TrialPosition&) = delete;
  TrialPosition& operator=(const TrialPosition&) = delete;
  ~TrialPosition() {
    if (was_there_)
      points_.at(id_) = kept_;
    else
      points_.erase(id_);
  }

 private:
  PointData& points_;
  PointID id_;
  bool was_there_ = false;
  LocalPoint kept_;
};

}  // namespace

// The table entries of the points placed during a look ahead, as they were
// before it, given back when the look ends (an exception included).
class ApproximateCoordinates::PlacedLog {
 public:
  PlacedLog(PointData& points, PointData& solved) : points_(points), solved_(solved) {}
  PlacedLog(const PlacedLog&) = delete;
  PlacedLog& operator=(const PlacedLog&) = delete;
  ~PlacedLog() {
    for (auto it = kept_.rbegin(); it != kept_.rend(); ++it) {
      if (it->was_there)
        points_.at(it->id) = it->point;
      else
        points_.erase(it->id);
      solved_.erase(it->id);
    }
  }

  // Before the point is placed.
  void keep(const PointID& id) {
    const auto it = points_.find(id);
    kept_.push_back({id, it != points_.end(), it != points_.end() ? it->second : LocalPoint()});
  }
  // The points placed so far, where they are now.
  PointData placed() const {
    PointData result;
    for (const Kept& k : kept_) result.emplace(k.id, points_.at(k.id));
    return result;
  }

 private:
  struct Kept {
    PointID id;
    bool was_there;
    LocalPoint point;
  };
  PointData& points_;
  PointData& solved_;
  std::vector<Kept> kept_;
};

// A look ahead: the points placed while it lives are logged, and the table,
// the search's own state and the crossings it takes are given back as they
// were when it ends (an exception included).
class ApproximateCoordinates::LookAhead {
 public:
  explicit LookAhead(ApproximateCoordinates& search)
      : search_(search),
        log_(search.points_, search.solved_),
        missing_(search.missing_),
        marked_(search.marked_),
        choice_refused_(search.choice_refused_),
        refused_choices_(search.refused_choices_),
        contradicted_(search.contradicted_),
        undecided_(search.undecided_),
        all_marked_(search.all_marked_),
        placed_count_(search.placed_count_) {
    search_.placed_log_ = &log_;
  }
  LookAhead(const LookAhead&) = delete;
  LookAhead& operator=(const LookAhead&) = delete;
  ~LookAhead() {
    search_.placed_log_ = nullptr;
    search_.crossing_ = ApproxPoint::Crossing::limited;
    search_.missing_ = std::move(missing_);
    search_.marked_ = std::move(marked_);
    search_.choice_refused_ = std::move(choice_refused_);
    search_.refused_choices_ = std::move(refused_choices_);
    search_.contradicted_ = std::move(contradicted_);
    search_.undecided_ = std::move(undecided_);
    search_.all_marked_ = all_marked_;
    search_.placed_count_ = placed_count_;
  }

  // The points placed so far, where they are now.
  PointData placed() const { return log_.placed(); }

 private:
  ApproximateCoordinates& search_;
  PlacedLog log_;
  std::list<PointID> missing_;
  std::set<PointID> marked_, choice_refused_;
  std::vector<std::set<PointID>> refused_choices_;
  std::map<PointID, std::pair<LocalPoint, double>> contradicted_;
  std::map<PointID, Undecided> undecided_;
  bool all_marked_;
  long placed_count_;
};

ApproximateCoordinates::ApproximateCoordinates(PointData& points,
                                               ObservationData<Observation>& observations)
    : ApproximateCoordinates(points, observations, 0) {}

ApproximateCoordinates::ApproximateCoordinates(PointData& points,
                                               ObservationData<Observation>& observations,
                                               int depth, bool free_handedness)
    : points_(points),
      observations_(observations),
      depth_(depth),
      free_handedness_(free_handedness),
      distances_only_(free_handedness) {
  copy_horizontal();
  approx_ = std::make_unique<ApproxPoint>(&points_, &horizontal_);
  reset();
}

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
  approx_->set_small_angle_limit(limit > 0 ? limit : CoordinateGeometry2D::default_limit);
}

void ApproximateCoordinates::copy_horizontal() {
  horizontal_.clear();
  for (Observation* obs : observations_)
    if (as_kind<Distance>(obs) ||
        (!distances_only_ && (as_kind<Direction>(obs) || as_kind<Angle>(obs))))
      horizontal_.push_back(obs);
}

void ApproximateCoordinates::reset() {
  state_ = -1;
  refusals_.clear();
  missing_.clear();
  solved_.clear();
  contradicted_.clear();
  undecided_.clear();
  mark_all();
}

bool ApproximateCoordinates::all_is_solved() const {
  if (state_ < 0) throw g2d_exc(approx_text::all_is_solved_not_done);
  return missing_.empty();
}

PointData ApproximateCoordinates::solved() const {
  if (state_ < 0) throw g2d_exc(approx_text::solved_not_done);
  return solved_;
}

bool ApproximateCoordinates::absent(const PointID& point) const { return !listed(missing_, point); }

bool ApproximateCoordinates::observation_hasID(const Observation* obs, const PointID& point) {
  const std::vector<PointID> e = ends(obs);
  return std::find(e.begin(), e.end(), point) != e.end();
}

bool ApproximateCoordinates::necessary_observations(const PointID& point) const {
  // The index holds each observation once under each point it involves.
  const auto [first, last] = approx_->by_point().equal_range(point);
  return last - first >= 2;
}

void ApproximateCoordinates::move_point(const PointData& from, PointData& to,
                                        const PointID& point) {
  const auto it = from.find(point);
  if (it != from.end()) store(to, point, it->second);
}

void ApproximateCoordinates::find_missing_coordinates() {
  std::set<PointID> missing;
  for (const Observation* obs : horizontal_)
    for (const PointID& id : ends(obs))
      if (points_.find(id) == points_.end()) missing.insert(id);
  for (const auto& [id, point] : points_)
    if (!point.test_xy()) missing.insert(id);
  missing_.assign(missing.begin(), missing.end());
}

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

void ApproximateCoordinates::mark_neighbours(const PointID& point) {
  const auto mark = [this](const PointID& id) {
    const auto it = points_.find(id);
    if (it == points_.end() || !it->second.test_xy()) marked_.insert(id);
  };
  std::vector<const Observation::ClusterType*> sets_seen;
  const auto [first, last] = approx_->by_point().equal_range(point);
  for (auto e = first; e != last; ++e) {
    const Observation* obs = e->observation;
    for (const PointID& id : ends(obs)) mark(id);
    // A set without orientation may get one now, and with it bearings to
    // all its targets.
    const auto* direction = as_kind<Direction>(obs);
    const Observation::ClusterType* set = obs->ptr_cluster();
    if (direction == nullptr || set == nullptr || direction->test_orientation() ||
        std::find(sets_seen.begin(), sets_seen.end(), set) != sets_seen.end())
      continue;
    sets_seen.push_back(set);
    for (const auto& other : set->observation_list)
      if (as_kind<Direction>(other.get()) != nullptr) {
        mark(other->from());
        mark(other->to());
      }
  }
}

void ApproximateCoordinates::place(const PointID& point, const LocalPoint& position) {
  if (placed_log_ != nullptr) placed_log_->keep(point);
  choice_refused_.clear();
  refused_choices_.clear();
  ++placed_count_;
  store(points_, point, position);
  store(solved_, point, position);
  contradicted_.erase(point);
  undecided_.erase(point);
  mark_neighbours(point);
}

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
      if (marked_.erase(*it) == 0 && !all_marked_) {
        ++it;
        continue;
      }
      approx_->calculation(*it, crossing_);
      if (approx_->state() == 3)
        contradicted_[*it] = {approx_->Solution(), approx_->misfit_share()};
      else
        contradicted_.erase(*it);
      if (approx_->state() == 2)
        undecided_[*it] = {approx_->Solution(), approx_->other_solution(),
                           placed_by_distances(*approx_)};
      else
        undecided_.erase(*it);
      if (approx_->state() != 1) {
        ++it;
        continue;
      }
      place(*it, approx_->Solution());
      it = missing.erase(it);
      solved_in_pass = result = true;
    }
    // Each point has had its try; from now on only a changed neighbourhood
    // brings a point back.
    all_marked_ = false;
  } while (solved_in_pass);
  return result;
}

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
  missing_.erase(best);
  return true;
}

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
    if (std::abs(ax * dy - ay * dx) > 1e-9 * (ax * ax + ay * ay + dx * dx + dy * dy)) return false;
  }
  return true;
}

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

PointData ApproximateCoordinates::follow(const PointData& start,
                                         std::map<PointID, Undecided>* left_undecided) {
  const KeptOrientations kept(KeptOrientations::all(observations_),
                              KeptOrientations::Start::as_they_are);
  const LookAhead look(*this);
  for (const auto& [point, position] : start) place(point, position);
  missing_.remove_if([&](const PointID& p) { return start.count(p) != 0; });
  for (const ApproxPoint::Crossing crossing :
       {ApproxPoint::Crossing::limited, ApproxPoint::Crossing::any}) {
    crossing_ = crossing;
    if (crossing == ApproxPoint::Crossing::any)
      for (const auto& [id, p] : look.placed()) mark_neighbours(id);
    while (solve_intersection(points_, missing_) || solve_contradicted()) {
    }
  }
  if (left_undecided != nullptr)
    for (const PointID& id : missing_) {
      const auto found = undecided_.find(id);
      if (found != undecided_.end()) left_undecided->emplace(id, found->second);
    }
  return look.placed();
}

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

std::vector<PointID> ApproximateCoordinates::undecided_together(const PointID& point) const {
  std::vector<PointID> together{point};
  for (std::size_t k = 0; k < together.size() && together.size() < max_joint_choice; ++k) {
    const auto [first, last] = approx_->by_point().equal_range(together[k]);
    for (auto e = first; e != last && together.size() < max_joint_choice; ++e)
      for (const PointID& id : ends(e->observation))
        if (undecided_.count(id) != 0 && choice_refused_.count(id) == 0 &&
            std::find(together.begin(), together.end(), id) == together.end())
          together.push_back(id);
  }
  return together;
}

std::vector<PointData> ApproximateCoordinates::looks_from(const std::vector<PointID>& together,
                                                          bool deepen, bool& deeper) {
  struct Look {
    PointData start, placed;
    std::map<PointID, Undecided> open;  // undecided where the look ended
  };
  std::vector<Look> looks;
  const auto add_looks = [&](const PointData& base, const std::vector<PointID>& ids,
                             const std::map<PointID, Undecided>& pairs) {
    for (std::size_t mask = 0; mask < (std::size_t{1} << ids.size()); ++mask) {
      Look look{base, {}, {}};
      for (std::size_t k = 0; k < ids.size(); ++k) {
        const Undecided& pair = pairs.at(ids[k]);
        look.start[ids[k]] = (mask >> k & 1) != 0 ? pair.second : pair.first;
      }
      look.placed = follow(look.start, &look.open);
      looks.push_back(std::move(look));
    }
  };
  add_looks({}, together, undecided_);
  // A look that leaves undecided a point another look placed has not shown
  // where its arrangement puts that point: each of the point's positions is
  // followed on as a look of its own, so that the arrangements are compared
  // on every point that differs between them, not on a position borrowed
  // from another look.
  for (bool expanded = true; expanded;) {
    expanded = false;
    std::set<PointID> any_placed;
    for (const Look& look : looks)
      for (const auto& entry : look.placed) any_placed.insert(entry.first);
    for (std::size_t m = 0; m < looks.size(); ++m) {
      std::vector<PointID> open;
      for (const auto& entry : looks[m].open)
        if (any_placed.count(entry.first) != 0 && looks[m].placed.count(entry.first) == 0 &&
            open.size() < max_joint_choice)
          open.push_back(entry.first);
      if (open.empty() || looks.size() - 1 + (std::size_t{1} << open.size()) > max_looks) continue;
      const Look branched = std::move(looks[m]);
      looks.erase(looks.begin() + static_cast<std::ptrdiff_t>(m));
      add_looks(branched.start, open, branched.open);
      expanded = true;
      break;
    }
  }
  // Deeper: every look that left points undecided is followed on from
  // each combination of their positions, and the looks that an
  // observation plainly contradicts are dropped, as long as the looks stay
  // within `max_deep_looks`.
  while (deepen) {
    std::size_t count = 0;
    for (const Look& look : looks)
      count +=
          look.open.empty() ? 1 : std::size_t{1} << std::min(look.open.size(), max_joint_choice);
    if (count == looks.size() || count > max_deep_looks) break;
    std::vector<Look> parents = std::move(looks);
    looks.clear();
    for (Look& parent : parents) {
      if (parent.open.empty()) {
        looks.push_back(std::move(parent));
        continue;
      }
      std::vector<PointID> open;
      for (const auto& entry : parent.open)
        if (open.size() < max_joint_choice) open.push_back(entry.first);
      add_looks(parent.start, open, parent.open);
    }
    // The worst misfit of each look where it placed its points, in
    // tolerances: a branch whose figure does not close is dropped.
    std::vector<double> worst(looks.size());
    for (std::size_t m = 0; m < looks.size(); ++m)
      worst[m] = RegionAdjustment(points_, touching(looks[m].placed), looks[m].placed)
                     .worst_misfit()
                     .share();
    const double best = *std::min_element(worst.begin(), worst.end());
    const double keep = std::max(contradicted_share, 2 * best);
    std::vector<Look> kept;
    for (std::size_t m = 0; m < looks.size(); ++m)
      if (worst[m] <= keep) kept.push_back(std::move(looks[m]));
    looks = std::move(kept);
  }
  deeper =
      std::any_of(looks.begin(), looks.end(), [](const Look& look) { return !look.open.empty(); });
  std::vector<PointData> placed;
  for (Look& look : looks) placed.push_back(std::move(look.placed));
  return placed;
}

bool ApproximateCoordinates::solve_by_fits() {
  const std::vector<PointID> missing(missing_.begin(), missing_.end());
  for (const PointID& id : missing) {
    if (undecided_.count(id) == 0 || choice_refused_.count(id) != 0) continue;
    // The undecided points that observations join to this one are decided
    // together: each choice leans on the others. Where the looks leave
    // points undecided that the network may decide farther on (a braced
    // strip whose far end is known), they are followed deeper before the
    // choice is refused.
    const std::vector<PointID> together = undecided_together(id);
    bool deeper = false;
    std::vector<PointData> placed = looks_from(together, false, deeper);
    std::optional<PointData> chosen = choose_look(placed, !deeper);
    if (!chosen && deeper) chosen = choose_look(looks_from(together, true, deeper), true);
    if (!chosen) continue;
    for (const auto& [p, position] : *chosen) place(p, position);
    missing_.remove_if([&](const PointID& p) { return chosen->count(p) != 0; });
    return true;
  }
  return false;
}

std::optional<PointData> ApproximateCoordinates::choose_look(const std::vector<PointData>& placed,
                                                             bool refuse) {
  // The looks are compared first on the points that every one of them
  // placed, the evidence they share. Where that leaves the choice open,
  // on all the points any of them placed, a point that one look could not
  // place starting where another put it: such a look cannot stand, but
  // it loses where its fit finds no position of its own or fits far
  // worse.
  std::vector<PointData> common(placed.size()), all = placed;
  std::vector<bool> complete(placed.size(), true);
  for (const auto& entry : placed.front()) {
    const PointID& p = entry.first;
    if (std::all_of(placed.begin(), placed.end(),
                    [&](const PointData& look) { return look.count(p) != 0; }))
      for (std::size_t k = 0; k < placed.size(); ++k) common[k].emplace(p, placed[k].at(p));
  }
  for (std::size_t m = 0; m < placed.size(); ++m)
    for (const PointData& other : placed)
      for (const auto& [p, position] : other)
        if (all[m].emplace(p, position).second) complete[m] = false;
  const ObservationList observations = touching(all.front());
  PositionChoice choice(points_, observations);
  std::optional<std::size_t> stands = choice.decide_among(common);
  if (!stands && all.front().size() > common.front().size())
    stands = choice.decide_among(all, &complete);
  // What follows from the best of the positions may itself have gone
  // astray; where the known points it hangs on lie almost on one line,
  // its mirror image across that line is judged against it too.
  PointData mirrored;
  if (stands && mirror_across_known(choice.chosen(), observations, mirrored)) {
    const PointData chosen = choice.chosen();
    if (choice.decide(chosen, mirrored) == PositionChoice::Verdict::undecided) stands.reset();
  }
  if (!stands && !refuse) return std::nullopt;
  if (!stands) {
    std::list<PointID> region;
    std::set<PointID> compared;
    for (const auto& [p, position] : all.front()) {
      choice_refused_.insert(p);
      region.push_back(p);
      if (common.front().count(p) != 0) compared.insert(p);
    }
    refused_choices_.push_back(std::move(compared));
    note_refusal(region, choice.why());
    return std::nullopt;
  }
  // Only the points compared are placed: the rest of the look that stands
  // was not judged.
  return choice.chosen();
}

bool ApproximateCoordinates::mirror_across_known(const PointData& region,
                                                 const ObservationList& observations,
                                                 PointData& mirrored) const {
  // The fixed points the region's observations reach.
  std::vector<LocalPoint> fixed;
  std::set<PointID> seen;
  for (const Observation* obs : observations)
    for (const PointID& id : ends(obs)) {
      if (region.count(id) != 0 || !seen.insert(id).second) continue;
      const auto it = points_.find(id);
      if (it != points_.end() && it->second.test_xy()) fixed.push_back(it->second);
    }
  if (fixed.size() < 2) return false;
  // Their line of best fit: the principal axis of their spread.
  double mx = 0, my = 0;
  for (const LocalPoint& p : fixed) {
    mx += p.x();
    my += p.y();
  }
  mx /= static_cast<double>(fixed.size());
  my /= static_cast<double>(fixed.size());
  double sxx = 0, sxy = 0, syy = 0;
  for (const LocalPoint& p : fixed) {
    sxx += (p.x() - mx) * (p.x() - mx);
    sxy += (p.x() - mx) * (p.y() - my);
    syy += (p.y() - my) * (p.y() - my);
  }
  const double mean = (sxx + syy) / 2, half = std::hypot((sxx - syy) / 2, sxy);
  const double along = mean + half, across = std::max(0.0, mean - half);
  if (!(along > 0) || across > nearly_on_one_line * nearly_on_one_line * along) return false;
  const double angle = std::atan2(2 * sxy, sxx - syy) / 2;
  const double ux = std::cos(angle), uy = std::sin(angle);
  mirrored.clear();
  for (const auto& [id, p] : region) {
    const double dx = p.x() - mx, dy = p.y() - my, t = dx * ux + dy * uy;
    mirrored.emplace(id, LocalPoint(mx + 2 * t * ux - dx, my + 2 * t * uy - dy));
  }
  return true;
}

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

std::set<PointID> ApproximateCoordinates::joined_missing(const Observation& seed) const {
  const std::set<PointID> missing(missing_.begin(), missing_.end());
  std::set<PointID> region;
  std::vector<PointID> open;
  const auto reach = [&](const PointID& id) {
    if (missing.count(id) != 0 && region.insert(id).second) open.push_back(id);
  };
  for (const PointID& id : ends(&seed)) reach(id);
  while (!open.empty()) {
    const PointID id = open.back();
    open.pop_back();
    const auto [first, last] = approx_->by_point().equal_range(id);
    for (auto e = first; e != last; ++e)
      for (const PointID& other : ends(e->observation)) reach(other);
  }
  return region;
}

bool ApproximateCoordinates::settle_second_positions(PointData& region, std::string& why) {
  std::vector<std::unique_ptr<TrialPosition>> entered;
  for (const auto& [id, position] : region)
    entered.push_back(std::make_unique<TrialPosition>(points_, id, position));
  const std::vector<StandPoint*> sets = KeptOrientations::all(observations_);
  const ObservationList observations = touching(region);
  std::vector<PointID> ids;
  for (const auto& [id, position] : region) ids.push_back(id);
  for (const PointID& id : ids) {
    std::vector<LocalPoint> candidates;
    {
      // The point is looked at from the others alone, and the orientations
      // that the look gives the sets are given back before the next.
      const KeptOrientations kept(sets, KeptOrientations::Start::as_they_are);
      const TrialPosition out(points_, id, std::nullopt);
      candidates = approx_->other_fitting_positions(id, region.at(id));
    }
    for (const LocalPoint& candidate : candidates) {
      PointData moved = region;
      moved.at(id) = candidate;
      PositionChoice choice(points_, observations);
      const PositionChoice::Verdict verdict = choice.decide(region, moved);
      if (verdict == PositionChoice::Verdict::undecided) {
        why = choice.why();
        return false;
      }
      region = choice.chosen();
      for (const auto& [p, position] : region) store(points_, p, position);
    }
  }
  return true;
}

bool ApproximateCoordinates::shaped_by_distances_only(const std::set<PointID>& region) const {
  for (const PointID& id : region) {
    const auto [first, last] = approx_->by_point().equal_range(id);
    for (auto e = first; e != last; ++e)
      if (as_kind<Distance>(e->observation) == nullptr) return false;
  }
  return true;
}

void ApproximateCoordinates::note_refusal(const std::list<PointID>& region,
                                          const std::string& why) {
  // Only the search the host started speaks: a nested one's region is a
  // part of its caller's.
  if (depth_ != 0) return;
  refusals_.push_back({std::vector<PointID>(region.begin(), region.end()), why});
}

bool ApproximateCoordinates::solve_insertion() {
  if (missing_.empty() || depth_ >= max_depth) return false;
  // Each group of missing points that observations among them join has an
  // insertion of its own, unless an earlier one of this round reached it.
  bool carried = false;
  std::set<PointID> missing(missing_.begin(), missing_.end());
  for (const std::list<PointID>& group : joined_groups(missing_)) {
    if (missing.count(group.front()) == 0) continue;
    // A group whose arrangements, every point of it placed, were fitted
    // and found to fit alike is not placed another way: that would only be
    // a guess between them.
    if (std::any_of(refused_choices_.begin(), refused_choices_.end(),
                    [&](const std::set<PointID>& refused) {
                      return std::all_of(group.begin(), group.end(),
                                         [&](const PointID& id) { return refused.count(id) != 0; });
                    }))
      continue;
    // The seed: the group's first distance, which gives the local system
    // its scale, else its first observation.
    std::set<PointID> known_ends;
    const Observation* seed = nullptr;
    bool seed_is_distance = false;
    for (const PointID& m : group) {
      const auto [first, last] = approx_->by_point().equal_range(m);
      for (auto e = first; e != last; ++e) {
        for (const PointID& id : ends(e->observation))
          if (missing.count(id) == 0) known_ends.insert(id);
        const bool distance = as_kind<Distance>(e->observation) != nullptr;
        if (seed == nullptr || (distance && !seed_is_distance)) {
          seed = e->observation;
          seed_is_distance = distance;
        }
      }
    }
    if (known_ends.size() < 2 || !insert_from(*seed, seed_is_distance)) continue;
    carried = true;
    missing = std::set<PointID>(missing_.begin(), missing_.end());
  }
  if (carried) mark_all();
  return carried;
}

bool ApproximateCoordinates::insert_from(const Observation& seed, bool seed_is_distance) {
  PointData local;
  // Distances alone give a figure its shape but not its handedness: the
  // local system takes one freely, and the transformation decides. What
  // turns the region is what its own points observe; observations between
  // known points, or of points that no observation among missing ones joins
  // to the seed, leave it free.
  const std::set<PointID> region = joined_missing(seed);
  bool mirror_free = seed_is_distance && shaped_by_distances_only(region);
  // Where directions among its points give the figure a handedness, the
  // local system still has none of its own at the first choice: the two
  // positions of the first point placed by distances are mirror images
  // there, and the figure may have to be built before its directions can
  // tell them apart. Where the search cannot make that choice, it is taken
  // freely after all, and the transformation judges the region against
  // its mirror image by their whole fits, the directions included.
  const auto nested_places = [&](bool free_handedness) {
    local.clear();
    local[seed.from()] = LocalPoint(5000, 1000);
    local[seed.to()] = LocalPoint(5000, 1000 + (seed_is_distance ? seed.value() : 1000));
    const KeptOrientations kept(KeptOrientations::all(observations_),
                                KeptOrientations::Start::cleared);
    ApproximateCoordinates nested(local, observations_, depth_ + 1, free_handedness);
    nested.set_own_small_angle_limit(own_small_angle_limit());
    nested.calculation();
    return !nested.solved().empty();
  };
  bool placed = nested_places(mirror_free);
  if (!placed && seed_is_distance && !mirror_free) {
    mirror_free = true;
    placed = nested_places(true);
  }
  if (!placed) {
    note_refusal(std::list<PointID>(region.begin(), region.end()), approx_text::region_not_placed);
    return false;
  }
  PointData local_known;
  for (const auto& [id, point] : local)
    if (point.test_xy()) local_known.emplace(id, point);
  std::list<PointID> computed;
  for (const PointID& id : missing_)
    if (local_known.count(id) != 0) computed.push_back(id);

  // Each group that observations among its own points join is carried and
  // checked on its own: the points of one owe nothing to another's.
  bool carried_any = false;
  for (const std::list<PointID>& group : joined_groups(computed)) {
    // The local system's scale comes from the seed when that is a distance.
    std::list<PointID> carried_ids = group;
    PointData in_local;
    for (const PointID& id : group) in_local.emplace(id, local_known.at(id));
    const ObservationList observations = touching(in_local);
    RegionTransfer transfer(points_, local_known, carried_ids, observations, seed_is_distance,
                            mirror_free);
    PointData carried = transfer.calculation();
    std::string why = transfer.why();
    // Without redundancy the region fits its observations whatever
    // solution it took (a seed placed arbitrarily may have made one of two):
    // each point's other positions are judged against it.
    if (!carried.empty() && !transfer.checked() && !settle_second_positions(carried, why))
      carried.clear();
    if (carried.empty()) {
      note_refusal(group, why);
      continue;
    }
    for (const auto& [id, point] : carried) place(id, point);
    missing_.remove_if([&](const PointID& id) { return carried.count(id) != 0; });
    carried_any = true;
  }
  return carried_any;
}

std::vector<std::list<PointID>> ApproximateCoordinates::joined_groups(
    const std::list<PointID>& points) const {
  const std::set<PointID> among(points.begin(), points.end());
  std::set<PointID> grouped;
  std::vector<std::list<PointID>> groups;
  for (const PointID& start : points) {
    if (!grouped.insert(start).second) continue;
    std::list<PointID> group{start};
    for (auto it = group.begin(); it != group.end(); ++it) {
      const auto [first, last] = approx_->by_point().equal_range(*it);
      for (auto e = first; e != last; ++e)
        for (const PointID& other : ends(e->observation))
          if (among.count(other) != 0 && grouped.insert(other).second) group.push_back(other);
    }
    groups.push_back(std::move(group));
  }
  return groups;
}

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
          for (const PointID& id : ends(e->observation))
            if (missing.count(id) == 0) known_ends.insert(id);
      }
      if (known_ends.size() < 2) why = approx_text::points_too_few_known;
    }
    refusals_.push_back({std::vector<PointID>(group.begin(), group.end()), why, true});
  }
}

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
  } while (progress && !missing_.empty());
  missing_.splice(missing_.end(), set_aside);
}

void ApproximateCoordinates::solve_keeping_only(std::list<PointID> wanted) {
  find_missing_coordinates();
  for (const PointID& id : wanted)
    if (!listed(missing_, id)) missing_.push_back(id);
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
  missing_ = std::move(unsolved);
  points_ = std::move(saved);
  solved_ = std::move(saved_solved);
  contradicted_.clear();
  mark_all();
}

bool ApproximateCoordinates::calculation() {
  state_ = 3;
  refusals_.clear();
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

bool ApproximateCoordinates::calculation(const PointID& point) {
  state_ = 3;
  refusals_.clear();
  mark_all();
  missing_ = {point};
  if (!necessary_observations(point) || !solvable_data(points_)) return false;
  solve_intersection(points_, missing_);
  if (!missing_.empty()) solve_insertion();
  if (!missing_.empty()) solve_keeping_only({point});
  return all_is_solved();
}

bool ApproximateCoordinates::calculation(std::list<PointID> points) {
  state_ = 3;
  refusals_.clear();
  mark_all();
  missing_ = std::move(points);
  sort_unique(missing_);
  if (missing_.empty()) return true;
  if (!solvable_data(points_)) return false;
  std::list<PointID> set_aside = set_aside_unobserved();
  computational_loop();
  if (!missing_.empty()) solve_keeping_only(missing_);
  missing_.splice(missing_.end(), set_aside);
  return all_is_solved();
}

}  // namespace local
}  // namespace ZEF_kelo
