#include "local/approx/intersection/approximate_coordinates.h"

#include <algorithm>
#include <vector>

#include "local/approx/intersection/approx_point.h"
#include "local/approx/intersection/region_transfer.h"
#include "local/approx/geometry/approx_texts.h"
#include "local/approx/geometry/coordinate_geometry_2d.h"
#include "local/approx/geometry/g2d_exc.h"
#include "local/observation_kinds.h"

namespace ZEF_kelo {
namespace local {

namespace {

bool listed(const std::list<PointID>& list, const PointID& id) {
  return std::find(list.begin(), list.end(), id) != list.end();
}

// The points an observation involves: from, to and an angle's fore-sight.
std::vector<PointID> ends(const Observation* obs) {
  std::vector<PointID> result{obs->from(), obs->to()};
  if (const auto* angle = dynamic_cast<const Angle*>(obs)) result.push_back(angle->fs());
  return result;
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

}  // namespace

ApproximateCoordinates::ApproximateCoordinates(PointData& points,
                                               ObservationData<Observation>& observations)
    : ApproximateCoordinates(points, observations, 0) {
  set_small_angle_limit(0);
}

ApproximateCoordinates::ApproximateCoordinates(PointData& points,
                                               ObservationData<Observation>& observations,
                                               int depth)
    : points_(points), observations_(observations), depth_(depth) {
  copy_horizontal();
  reset();
}

double ApproximateCoordinates::small_angle_limit() {
  return CoordinateGeometry2D::small_angle_limit();
}

void ApproximateCoordinates::set_small_angle_limit(double limit) {
  CoordinateGeometry2D::set_small_angle_limit(limit);
}

void ApproximateCoordinates::copy_horizontal() {
  horizontal_.clear();
  for (Observation* obs : observations_)
    if (as_kind<Direction>(obs) || as_kind<Angle>(obs) || as_kind<Distance>(obs))
      horizontal_.push_back(obs);
}

void ApproximateCoordinates::reset() {
  state_ = -1;
  missing_.clear();
  solved_.clear();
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
  return std::count_if(horizontal_.begin(), horizontal_.end(),
                       [&](const Observation* obs) { return observation_hasID(obs, point); }) >= 2;
}

void ApproximateCoordinates::move_point(const PointData& from, PointData& to,
                                        const PointID& point) {
  const auto it = from.find(point);
  if (it != from.end()) store(to, point, it->second);
}

void ApproximateCoordinates::find_missing_coordinates() {
  missing_.clear();
  for (const Observation* obs : horizontal_)
    for (const PointID& id : ends(obs))
      if (points_.find(id) == points_.end() && !listed(missing_, id)) missing_.push_back(id);
  for (const auto& [id, point] : points_)
    if (!point.test_xy() && !listed(missing_, id)) missing_.push_back(id);
  sort_unique(missing_);
}

bool ApproximateCoordinates::solvable_data(const PointData& points) const {
  int known = 0;
  for (const auto& [id, point] : points)
    if (point.test_xy() && absent(id)) ++known;
  if (known >= 2) return true;
  if (known == 0) return false;
  for (const Observation* obs : observations_)
    if (dynamic_cast<const Xdiff*>(obs) || dynamic_cast<const X*>(obs) ||
        dynamic_cast<const Azimuth*>(obs))
      return true;
  return false;
}

bool ApproximateCoordinates::solve_intersection(PointData& points, std::list<PointID>& missing) {
  if (missing.empty()) return false;
  ApproxPoint approx(&points, &horizontal_);
  bool result = false;
  bool solved_in_pass = false;
  do {
    solved_in_pass = false;
    for (auto it = missing.begin(); it != missing.end();) {
      approx.calculation(*it);
      if (approx.state() != 1) {
        ++it;
        continue;
      }
      const LocalPoint p = approx.Solution();
      store(points, *it, p);
      store(solved_, *it, p);
      it = missing.erase(it);
      solved_in_pass = result = true;
    }
  } while (solved_in_pass);
  return result;
}

bool ApproximateCoordinates::solve_insertion() {
  if (missing_.empty() || depth_ >= max_depth) return false;

  std::list<PointID> L;
  const Observation* first_distance = nullptr;
  const Observation* other = nullptr;
  for (const PointID& m : missing_)
    for (const Observation* obs : horizontal_) {
      if (!observation_hasID(obs, m)) continue;
      for (const PointID& id : ends(obs)) L.push_back(id);
      if (first_distance == nullptr && dynamic_cast<const Distance*>(obs))
        first_distance = obs;
      else if (other == nullptr)
        other = obs;
    }
  sort_unique(L);
  if (std::count_if(L.begin(), L.end(), [&](const PointID& id) { return absent(id); }) < 2)
    return false;

  PointData local;
  if (first_distance != nullptr) {
    local[first_distance->from()] = LocalPoint(5000, 1000);
    local[first_distance->to()] = LocalPoint(5000, 1000 + first_distance->value());
  } else if (other != nullptr) {
    local[other->from()] = LocalPoint(5000, 1000);
    local[other->to()] = LocalPoint(5000, 2000);
  }

  // The local system gets its own orientations: the network's stand points
  // must not receive them.
  ObservationData<Observation> copy(observations_);
  ApproximateCoordinates nested(local, copy, depth_ + 1);
  nested.calculation();
  if (nested.solved().empty()) return false;

  std::list<PointID> computed;
  for (const PointID& id : missing_) {
    const auto it = local.find(id);
    if (it != local.end() && it->second.test_xy()) computed.push_back(id);
  }
  PointData local_known;
  for (const auto& [id, point] : local)
    if (point.test_xy()) local_known.emplace(id, point);

  // The local system's scale comes from the seed when that is a distance.
  RegionTransfer transfer(points_, local_known, computed, horizontal_, first_distance != nullptr);
  const PointData carried = transfer.calculation();
  if (carried.empty()) return false;

  for (const auto& [id, point] : carried) {
    store(points_, id, point);
    store(solved_, id, point);
  }
  for (const PointID& id : computed) missing_.remove(id);
  return true;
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

void ApproximateCoordinates::computational_loop() {
  std::list<PointID> set_aside = set_aside_unobserved();
  bool progress = false;
  do {
    progress = solve_intersection(points_, missing_);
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
}

bool ApproximateCoordinates::calculation() {
  state_ = 3;
  if (points_.empty() || horizontal_.empty()) return true;
  find_missing_coordinates();
  if (!solvable_data(points_)) return false;
  computational_loop();
  return all_is_solved();
}

bool ApproximateCoordinates::calculation(const PointID& point) {
  state_ = 3;
  missing_ = {point};
  if (!necessary_observations(point) || !solvable_data(points_)) return false;
  solve_intersection(points_, missing_);
  if (!missing_.empty()) solve_insertion();
  if (!missing_.empty()) solve_keeping_only({point});
  return all_is_solved();
}

bool ApproximateCoordinates::calculation(std::list<PointID> points) {
  state_ = 3;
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
