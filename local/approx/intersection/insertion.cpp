// The insertion of the missing-point search: a group that no intersection
// reaches, computed in a local system of its own and carried onto the
// known points.

#include "local/approx/intersection/approximate_coordinates.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <list>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <typeinfo>
#include <vector>

#include "local/approx/geometry/approx_texts.h"
#include "local/approx/geometry/coordinate_geometry_2d.h"
#include "local/approx/intersection/joint_placement.h"
#include "local/approx/intersection/kept_orientations.h"
#include "local/approx/intersection/placed_log.h"
#include "local/approx/intersection/position_choice.h"
#include "local/approx/intersection/region_adjustment.h"
#include "local/approx/intersection/region_transfer.h"
#include "local/approx/intersection/search_helpers.h"
#include "local/clusters.h"
#include "local/observation_kinds.h"

namespace ZEF_kelo {
namespace local {

namespace {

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
      store_xy(points_, id_, *position);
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

// Everything of the observation data that a local system reads (each
// set's kind and size, and each observation's kind, points, value,
// standard deviation and activity, in their order), all the numbers in
// full: where two reads are the same, the same seeds give the same system.
std::string observations_read(const ObservationData<Observation>& data) {
  std::string read;
  char number[64];
  for (const auto& cluster : data.clusters) {
    std::snprintf(number, sizeof number, " %zu\n", cluster->observation_list.size());
    const auto& set = *cluster;
    read += typeid(set).name();
    read += number;
    for (const auto& line : cluster->observation_list) {
      const Observation* obs = line.get();
      read += typeid(*obs).name();
      for (const PointID& id : observation_ends(obs)) read += ' ' + id.str();
      std::snprintf(number, sizeof number, " %a %a %d\n", obs->value(),
                    obs->check_std_dev() ? obs->stdDev() : -1.0, obs->active() ? 1 : 0);
      read += number;
    }
  }
  return read;
}

}  // namespace

std::set<PointID> ApproximateCoordinates::joined_missing(const Observation& seed) const {
  const std::set<PointID> missing(missing_.begin(), missing_.end());
  std::set<PointID> region;
  std::vector<PointID> open;
  const auto reach = [&](const PointID& id) {
    if (missing.count(id) != 0 && region.insert(id).second) open.push_back(id);
  };
  for (const PointID& id : observation_ends(&seed)) reach(id);
  while (!open.empty()) {
    const PointID id = open.back();
    open.pop_back();
    const auto [first, last] = approx_->by_point().equal_range(id);
    for (auto e = first; e != last; ++e)
      for (const PointID& other : observation_ends(e->observation)) reach(other);
  }
  return region;
}

bool ApproximateCoordinates::settle_second_positions(PointData& region, std::string& why,
                                                     bool adjusted) {
  std::vector<std::unique_ptr<TrialPosition>> entered;
  for (const auto& [id, position] : region)
    entered.push_back(std::make_unique<TrialPosition>(points_, id, position));
  const std::vector<StandPoint*>& sets = stand_points_;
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
      if (depth_ == 0) weighed_.insert(weighed_.end(), {region, moved});
      PositionChoice choice(points_, observations, settled_fits_);
      const PositionChoice::Verdict verdict = choice.decide(region, moved);
      if (verdict == PositionChoice::Verdict::undecided) {
        why = choice.why();
        return false;
      }
      // A region adjusted with redundancy of its own stays where that fit
      // put it: the choice only tells whether another position rivals it.
      if (adjusted) continue;
      region = choice.chosen();
      for (const auto& [p, position] : region) store_xy(points_, p, position);
    }
  }
  return true;
}

bool ApproximateCoordinates::no_other_arrangement(const PointData& region, std::string& why) {
  // Only the network's own system has known points that mean anything to
  // a search of the whole region: a nested one's are seeds placed freely,
  // and its regions are judged again when they reach the top.
  if (depth_ != 0 || region.size() > JointPlacement::max_points) return true;
  std::vector<PointID> ids;
  PointData open;
  for (const auto& [id, position] : region) {
    ids.push_back(id);
    open.emplace(id, LocalPoint());
  }
  // The region is searched with its points open again: the table must not
  // hold them where the insertion put them.
  std::vector<std::unique_ptr<TrialPosition>> cleared;
  for (const PointID& id : ids)
    cleared.push_back(std::make_unique<TrialPosition>(points_, id, std::nullopt));
  const ObservationList observations = touching(open);
  JointPlacement joint(points_, observations, ids);
  joint.record_weighed(&weighed_);
  if (joint.calculation() || joint.why().empty()) return true;
  why = joint.why();
  return false;
}

bool ApproximateCoordinates::shaped_by_distances_only(const std::set<PointID>& region) const {
  for (const PointID& id : region) {
    const auto [first, last] = approx_->by_point().equal_range(id);
    for (auto e = first; e != last; ++e)
      if (as_kind<Distance>(e->observation) == nullptr) return false;
  }
  return true;
}

bool ApproximateCoordinates::compared_in_refused_choice(const std::list<PointID>& group) const {
  return std::any_of(
      refused_choices_.begin(), refused_choices_.end(), [&](const RefusedChoice& refused) {
        return std::all_of(group.begin(), group.end(),
                           [&](const PointID& id) { return refused.compared.count(id) != 0; });
      });
}

bool ApproximateCoordinates::solve_insertion() {
  if (missing_.empty() || depth_ >= max_depth) return false;
  // Each group of missing points that observations among them join has an
  // insertion of its own, unless an earlier one of this round reached it.
  bool carried = false;
  std::set<PointID> missing(missing_.begin(), missing_.end());
  for (const std::list<PointID>& group : joined_groups(missing_)) {
    if (missing.count(group.front()) == 0) continue;
    if (compared_in_refused_choice(group)) continue;
    // The seed: the group's first distance, which gives the local system
    // its scale, else its first observation.
    std::set<PointID> known_ends;
    const Observation* seed = nullptr;
    bool seed_is_distance = false;
    for (const PointID& m : group) {
      const auto [first, last] = approx_->by_point().equal_range(m);
      for (auto e = first; e != last; ++e) {
        for (const PointID& id : observation_ends(e->observation))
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

bool ApproximateCoordinates::solve_jointly() {
  // In a local system the known points are two seeds placed arbitrarily:
  // the whole network must first have taken what its own points give.
  if (depth_ != 0 || placed_log_ != nullptr || missing_.empty()) return false;
  bool placed = false;
  for (const std::list<PointID>& group : joined_groups(missing_)) {
    if (group.size() > JointPlacement::max_points) continue;
    if (compared_in_refused_choice(group)) continue;
    const std::set<PointID> members(group.begin(), group.end());
    PointData region;
    for (const PointID& id : group) region.emplace(id, LocalPoint());
    const ObservationList observations = touching(region);
    // The fit depends on the group and the known points its observations
    // reach, which keep their places: with the same ones it would give
    // what it gave.
    std::string read;
    char number[64];
    for (const Observation* obs : observations) {
      read += typeid(*obs).name();
      for (const PointID& id : observation_ends(obs)) {
        read += ' ' + id.str();
        const auto it = points_.find(id);
        if (members.count(id) == 0 && it != points_.end() && it->second.test_xy()) {
          std::snprintf(number, sizeof number, " %a %a", it->second.x(), it->second.y());
          read += number;
        }
      }
      std::snprintf(number, sizeof number, " %a\n", obs->value());
      read += number;
    }
    JointTrial& trial = jointly_tried_with_[members];
    if (trial.read != read) {
      trial = {read, ""};
      JointPlacement joint(points_, observations, std::vector<PointID>(group.begin(), group.end()));
      joint.record_weighed(&weighed_);
      if (joint.calculation() && held_in_both_axes(joint.placed())) {
        for (const auto& [id, point] : joint.placed()) place(id, point);
        missing_.remove_if([&](const PointID& id) { return members.count(id) != 0; });
        placed = true;
        continue;
      }
      trial.why = joint.why();
      if (!trial.why.empty() && depth_ == 0 && place_beside_open(group, joint.apart(), trial.why)) {
        // Placed in part: the open points are what is left of the group.
        trial.read.clear();
        placed = true;
        continue;
      }
    }
    // The search looked at the whole group with all its observations: what
    // it found is said of the group in place of what a part of it found.
    if (trial.why.empty() || depth_ != 0) continue;
    forget_refusals(members);
    note_refusal(group, trial.why);
  }
  if (!placed) placed = beside_refused_choice();
  if (placed) mark_all();
  return placed;
}

bool ApproximateCoordinates::beside_refused_choice() {
  // Followed point by point, the arrangements in play may differ on every
  // point where the region's own minima differ only on some: the choice
  // among them leaves nothing agreed, and the search of the whole group
  // (which reaches points no observation of theirs fixes) may end without
  // a word.
  const std::vector<RefusedChoice> refused = refused_choices_;
  for (const RefusedChoice& choice : refused) {
    if (choice.region.size() < 2 || choice.region.size() > JointPlacement::max_points) continue;
    std::list<PointID> part;
    for (const PointID& id : missing_)
      if (choice.region.count(id) != 0) part.push_back(id);
    if (part.size() == choice.region.size() && beside_refused_part(part)) return true;
  }
  return false;
}

bool ApproximateCoordinates::beside_refused_part(const std::list<PointID>& group) {
  // Nothing the search weighed counts unless it places: the refusal
  // stands as it was.
  PointData region;
  for (const PointID& id : group) region.emplace(id, LocalPoint());
  const ObservationList observations = touching(region);
  const std::size_t weighed_before = weighed_.size();
  JointPlacement joint(points_, observations, std::vector<PointID>(group.begin(), group.end()));
  joint.record_weighed(&weighed_);
  if (!joint.calculation() && !joint.why().empty() && !joint.apart().empty() &&
      place_beside_open(group, joint.apart(), joint.why()))
    return true;
  weighed_.resize(weighed_before);
  return false;
}

void ApproximateCoordinates::forget_refusals(const std::set<PointID>& points) {
  for (RefusedRegion& refused : refusals_)
    refused.points.erase(std::remove_if(refused.points.begin(), refused.points.end(),
                                        [&](const PointID& id) { return points.count(id) != 0; }),
                         refused.points.end());
}

bool ApproximateCoordinates::place_beside_open(const std::list<PointID>& group,
                                               const std::set<PointID>& open_first,
                                               const std::string& why) {
  std::set<PointID> open = open_first;
  std::list<PointID> rest, left;
  // A joint search of the points of `part` alone, the others where they
  // are; `then` reads it.
  std::vector<PointData>* weighed = &weighed_;
  const auto search = [&](const std::list<PointID>& part, const auto& then) {
    PointData region;
    for (const PointID& id : part) region.emplace(id, LocalPoint());
    const ObservationList observations = touching(region);
    JointPlacement joint(points_, observations, std::vector<PointID>(part.begin(), part.end()));
    joint.record_weighed(weighed);
    const bool placed = joint.calculation();
    return then(joint, placed);
  };
  std::vector<PointData> found;
  // Where a part has two positions of its own, the points they put apart
  // are left open too, and the others searched again: the same holds of
  // them. What those searches weighed counts only where they place.
  std::vector<PointData> weighed_beyond;
  for (;;) {
    if (open.empty() || open.size() >= group.size()) return false;
    rest.clear();
    left.clear();
    for (const PointID& id : group) (open.count(id) == 0 ? rest : left).push_back(id);
    found.clear();
    std::set<PointID> apart;
    bool all = true;
    for (const std::list<PointID>& part : joined_groups(rest))
      if (!search(part, [&](const JointPlacement& joint, bool placed) {
            if (!placed || !held_in_both_axes(joint.placed())) {
              apart = joint.apart();
              return false;
            }
            found.push_back(joint.placed());
            return true;
          })) {
        all = false;
        break;
      }
    if (all) break;
    if (apart.empty()) return false;
    open.insert(apart.begin(), apart.end());
    weighed = &weighed_beyond;
  }
  if (open.size() > open_first.size() && !agreed_by_every_weighed(group, found)) return false;
  weighed_.insert(weighed_.end(), weighed_beyond.begin(), weighed_beyond.end());
  weighed = &weighed_;
  for (const PointData& placed : found)
    for (const auto& [id, point] : placed) place(id, point);
  missing_.remove_if(
      [&](const PointID& id) { return std::find(rest.begin(), rest.end(), id) != rest.end(); });
  forget_refusals(std::set<PointID>(group.begin(), group.end()));
  for (const std::list<PointID>& region : joined_groups(left)) {
    const std::set<PointID> held(region.begin(), region.end());
    refused_choices_.push_back({held, held});
    choice_refused_.insert(held.begin(), held.end());
    // Said as their own search says it, the others placed: the group's
    // sums count observations that do not reach them.
    search(region, [&](const JointPlacement& joint, bool) {
      note_refusal(region, joint.why().empty() ? why : joint.why());
      return true;
    });
  }
  approx_->set_refused(&choice_refused_);
  return true;
}

bool ApproximateCoordinates::agreed_by_every_weighed(const std::list<PointID>& group,
                                                     const std::vector<PointData>& found) const {
  // Fitted on fewer observations than the group's, the parts are checked
  // against every arrangement of the whole group weighed so far: each
  // rival within the test's bound of the best must put them where they
  // were found (with noise, one that moves them and the open points
  // together may fit the whole as well as the best does).
  std::vector<PointData> arrangements;
  for (const PointData& weighed : weighed_) {
    PointData arrangement;
    for (const PointID& id : group) {
      const auto at = weighed.find(id);
      if (at == weighed.end() || !at->second.test_xy()) break;
      arrangement.emplace(id, at->second);
    }
    if (arrangement.size() == group.size()) arrangements.push_back(std::move(arrangement));
  }
  if (arrangements.empty()) return false;
  PointData region;
  for (const PointID& id : group) region.emplace(id, LocalPoint());
  const ObservationList observations = touching(region);
  PositionChoice choice(points_, observations);
  const std::optional<std::size_t> stands = choice.decide_among(arrangements);
  const PointData& kept = stands ? choice.chosen() : choice.agreed();
  double extent = 0;
  for (const auto& [a, p] : arrangements.front())
    for (const auto& [b, q] : arrangements.front()) extent = std::max(extent, g2d_distance(p, q));
  for (const PointData& part : found)
    for (const auto& [id, p] : part) {
      const auto at = kept.find(id);
      if (at == kept.end() || !(g2d_distance(at->second, p) <= JointPlacement::same_share * extent))
        return false;
    }
  return true;
}

bool ApproximateCoordinates::held_in_both_axes(const PointData& carried) const {
  const auto position = [&](const PointID& id) -> const LocalPoint* {
    const auto c = carried.find(id);
    if (c != carried.end()) return &c->second;
    const auto p = points_.find(id);
    return p != points_.end() && p->second.test_xy() ? &p->second : nullptr;
  };
  for (const auto& [id, at] : carried) {
    // The sum of the outer products of the point's observation gradients,
    // each made a unit vector: singular to rounding when every gradient
    // lies along one line. Orientations are held, which can only make the
    // point look better held than it is.
    double sxx = 0, sxy = 0, syy = 0;
    const auto add = [&](double gx, double gy) {
      const double length = std::hypot(gx, gy);
      if (!(length > 0) || !std::isfinite(length)) return;
      gx /= length;
      gy /= length;
      sxx += gx * gx;
      sxy += gx * gy;
      syy += gy * gy;
    };
    // The gradient of the bearing from `from` to `to` with respect to `to`.
    const auto bearing_gradient = [](const LocalPoint& from, const LocalPoint& to) {
      const double dx = to.x() - from.x(), dy = to.y() - from.y();
      const double r2 = dx * dx + dy * dy;
      return std::make_pair(-dy / r2, dx / r2);
    };
    const auto [first, last] = approx_->by_point().equal_range(id);
    for (auto e = first; e != last; ++e) {
      const Observation* obs = e->observation;
      if (const auto* angle = as_kind<Angle>(obs)) {
        const LocalPoint* s = position(angle->from());
        const LocalPoint* b = position(angle->bs());
        const LocalPoint* f = position(angle->fs());
        if (s == nullptr || b == nullptr || f == nullptr) continue;
        const auto [bx, by] = bearing_gradient(*s, *b);
        const auto [fx, fy] = bearing_gradient(*s, *f);
        // The angle is the fore-sight's bearing less the back-sight's.
        const double at_fs = angle->fs() == id ? 1 : 0;
        const double at_bs = angle->bs() == id ? 1 : 0;
        const double at_station = angle->from() == id ? 1 : 0;
        add((at_fs - at_station) * fx - (at_bs - at_station) * bx,
            (at_fs - at_station) * fy - (at_bs - at_station) * by);
        continue;
      }
      const LocalPoint* a = position(obs->from());
      const LocalPoint* b = position(obs->to());
      if (a == nullptr || b == nullptr) continue;
      if (as_kind<Distance>(obs) != nullptr) {
        add(b->x() - a->x(), b->y() - a->y());
      } else if (as_kind<Direction>(obs) != nullptr) {
        const auto [gx, gy] = bearing_gradient(*a, *b);
        add(gx, gy);
      }
    }
    const double trace = sxx + syy;
    if (!(sxx * syy - sxy * sxy > 1e-12 * trace * trace)) return false;
  }
  return true;
}

void ApproximateCoordinates::start_nested_systems() {
  if (nested_systems_ != &own_nested_systems_ && !checks_nested_systems_) return;
  std::string read;
  if (checks_nested_systems_) {
    read = observations_read(observations_);
    if (read == nested_systems_->read) return;
  }
  nested_systems_->systems.clear();
  nested_systems_->read = std::move(read);
  nested_systems_->bytes = 0;
}

std::size_t ApproximateCoordinates::place_among_observations(const Observation& observation) const {
  std::size_t place = 0;
  for (const Observation* obs : observations_) {
    if (obs == &observation) break;
    ++place;
  }
  return place;
}

const ApproximateCoordinates::NestedSystem& ApproximateCoordinates::nested_system(
    const Observation& seed, bool seed_is_distance, bool free_handedness) {
  const double limit = own_small_angle_limit();
  const NestedKey key{depth_ + 1,      place_among_observations(seed),
                      seed.value(),    seed_is_distance,
                      free_handedness, limit};
  const auto found = nested_systems_->systems.find(key);
  if (found != nested_systems_->systems.end()) return found->second;
  NestedSystem system;
  system.local[seed.from()] = LocalPoint(5000, 1000);
  system.local[seed.to()] = LocalPoint(5000, 1000 + (seed_is_distance ? seed.value() : 1000));
  {
    const KeptOrientations kept(stand_points_, KeptOrientations::Start::cleared);
    ApproximateCoordinates nested(system.local, observations_, depth_ + 1, free_handedness);
    nested.set_own_small_angle_limit(limit);
    nested.share_settled_fits(*this);
    nested.nested_systems_ = nested_systems_;
    nested.calculation();
    system.refusals = nested.refusals();
    system.placed = !nested.solved().empty();
  }
  // A rough count of what an entry holds (a map node a point); systems
  // beyond the bound are computed each time.
  const std::size_t bytes = 96 * system.local.size();
  if (nested_systems_->bytes + bytes > NestedSystems::most_bytes) {
    scratch_system_ = std::move(system);
    return scratch_system_;
  }
  nested_systems_->bytes += bytes;
  return nested_systems_->systems.emplace(key, std::move(system)).first->second;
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
  std::vector<RefusedRegion> nested_refusals;
  const auto nested_places = [&](bool free_handedness) {
    const NestedSystem& system = nested_system(seed, seed_is_distance, free_handedness);
    local = system.local;
    nested_refusals = system.refusals;
    return system.placed;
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
  // What the local system refused is why those points were not carried.
  for (const RefusedRegion& refused : nested_refusals)
    note_refusal(std::list<PointID>(refused.points.begin(), refused.points.end()), refused.reason);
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
    // Only the network's own system weighs in the input's frame.
    if (depth_ == 0) transfer.record_weighed(&weighed_);
    PointData carried = transfer.calculation();
    std::string why = transfer.why();
    // Without redundancy the region fits its observations whatever
    // solution it took (a seed placed arbitrarily may have made one of two):
    // each point's other positions are judged against it. Redundancy need
    // not tell them apart either: an angle and a direction read at one
    // station give a point the same ray twice, and where the ray crosses
    // the arc of another angle twice, both crossings fit every reading. In
    // the network's own system the other positions of a region small enough
    // for a joint search are judged even so (each candidate is a fit of the
    // whole region: a large one would pay that for each of its points).
    const bool look_again = depth_ == 0 && carried.size() <= JointPlacement::max_points;
    if (!carried.empty() && (!transfer.checked() || look_again) &&
        !settle_second_positions(carried, why, transfer.checked()))
      carried.clear();
    if (!carried.empty() && !transfer.checked() && !no_other_arrangement(carried, why))
      carried.clear();
    // A point that its observations hold only along one line (on a ray, or
    // at one distance) was put anywhere on it by the local system, whatever
    // redundancy the rest of the figure has.
    if (!carried.empty() && !held_in_both_axes(carried)) {
      carried.clear();
      why = approx_text::region_not_placed;
    }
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
        for (const PointID& other : observation_ends(e->observation))
          if (among.count(other) != 0 && grouped.insert(other).second) group.push_back(other);
    }
    groups.push_back(std::move(group));
  }
  return groups;
}

}  // namespace local
}  // namespace ZEF_kelo
