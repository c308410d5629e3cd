/*
 * Drives the completion of missing plane coordinates and heights. The constructor sorts the
 * clusters into stand points, height differences and vectors, and records which active points lack
 * a value. It indexes every stand-point observation by its from and to points and chooses the
 * algorithms the data can feed. execute runs the remaining algorithms in cycles, turning the
 * candidates they leave into positions by medians after each cycle and clearing them, until
 * nothing is missing or a cycle places nothing. The algorithms reach the shared state through the
 * driver's operations, which keep the point table, the missing sets and the set counter in step.
 */
#include "local/approx/acord2.h"

#include <algorithm>
#include <cmath>
#include <list>
#include <set>

#include "local/approx/driver/acord_azimuth.h"
#include "local/approx/driver/acord_hdiff.h"
#include "local/approx/driver/acord_intersection.h"
#include "local/approx/driver/acord_polar.h"
#include "local/approx/driver/acord_traverse.h"
#include "local/approx/driver/acord_vector.h"
#include "local/approx/driver/acord_weak_checks.h"
#include "local/approx/driver/acord_zderived.h"
#include "local/approx/driver/weighed_rivals.h"
#include "local/approx/geometry/median.h"
#include "local/approx/geometry/orientation.h"
#include "local/approx/driver/reduced_observations.h"
#include "local/approx/geometry/similarity_tr2d.h"
#include "local/bearing.h"
#include "local/consistent_frame.h"
#include "local/observation_kinds.h"
#include "numerics/core/exception.h"
#include "numerics/geodesy/angle_units.h"
#include "numerics/geodesy/angles.h"

namespace ZEF_kelo {
namespace local {

AcordAlgorithm::AcordAlgorithm(Acord2* driver)
    : acord_(driver), points_(driver->points_), observations_(driver->observations_) {}

namespace {

template <class Kind>
bool holds(const Cluster<Observation>& cluster) {
  // dynamic_cast also accepts kinds derived from Kind, so one such observation anywhere in the
  // cluster is enough.
  return std::any_of(
      cluster.observation_list.begin(), cluster.observation_list.end(),
      [](const auto& obs) { return dynamic_cast<const Kind*>(obs.get()) != nullptr; });
}

}  // namespace

Acord2::Acord2(PointData& points, ObservationData<Observation>& observations)
    : points_(points), observations_(observations) {
  for (auto& cluster : observations.clusters) {
    if (auto* sp = dynamic_cast<StandPoint*>(cluster.get())) {
      stand_points_.push_back(sp);
      // Once set by any stand point, a flag stays true for the later ones.
      if (!azimuth_observations_) azimuth_observations_ = holds<Azimuth>(*sp);
      if (!slope_observations_) slope_observations_ = holds<Z_Angle>(*sp) || holds<S_Distance>(*sp);
    } else if (auto* hd = dynamic_cast<HeightDifferences*>(cluster.get())) {
      height_differences_.push_back(hd);
    } else if (auto* vec = dynamic_cast<Vectors*>(cluster.get())) {
      vectors_.push_back(vec);
    }
  }

  for (const auto& [id, point] : points_) {
    // A point is missing in a part when it is active there but the table holds no value for that
    // part.
    if (point.active_xy() && !point.test_xy()) missing_xy_.insert(id);
    if (point.active_z() && !point.test_z()) missing_z_.insert(id);
  }

  for (StandPoint* sp : stand_points_)
    for (auto& obs : sp->observation_list) {
      obs_from_.add(obs->from(), obs.get());
      // An angle is entered as a target under both of its sighted points, so a lookup by either
      // point finds it.
      if (const Angle* angle = as_kind<Angle>(obs.get())) {
        obs_to_.add(angle->bs(), obs.get());
        obs_to_.add(angle->fs(), obs.get());
      } else {
        obs_to_.add(obs->to(), obs.get());
      }
    }
  // Both indexes are sorted once, after every entry has been added and before any algorithm uses
  // them.
  obs_from_.sort();
  obs_to_.sort();

  // The order pushed here is the order in which each cycle runs the algorithms. The four
  // stand-point algorithms come last, in a fixed order.
  if (azimuth_observations_) algorithms_.push_back(std::make_shared<AcordAzimuth>(this));
  if (!height_differences_.empty()) algorithms_.push_back(std::make_shared<AcordHdiff>(this));
  if (slope_observations_) algorithms_.push_back(std::make_shared<AcordZderived>(this));
  if (!vectors_.empty()) algorithms_.push_back(std::make_shared<AcordVector>(this));
  if (!stand_points_.empty()) {
    algorithms_.push_back(std::make_shared<AcordPolar>(this));
    algorithms_.push_back(std::make_shared<AcordTraverse>(this));
    algorithms_.push_back(std::make_shared<AcordWeakChecks>(this));
    algorithms_.push_back(std::make_shared<AcordIntersection>(this));
  }
}

Acord2::~Acord2() = default;

std::pair<std::uint64_t, std::uint64_t> Acord2::execute() {
  // The counts start as the numbers missing and lose the numbers still missing at the end. For
  // example, 5 points missing xy at the start and 2 at the end give 3.
  std::pair<std::uint64_t, std::uint64_t> result(missing_xy_.size(), missing_z_.size());

  // Bearings and orientations hold only where the angles turn the way the
  // axes do: an inconsistent network is completed in its mirror image and
  // handed back in the frame of its input.
  const bool mirrored = !bearings_hold(points_);
  const ConsistentFrame frame(points_, observations_);

  ReducedObservations reduced(points_, observations_);
  reduced.execute();

  auto missing = [this] { return missing_xy_.size() + missing_z_.size(); };
  // Only the plane part is remembered, since refuse_open_rivals concerns plane positions alone.
  const std::set<PointID> missing_at_start = missing_xy_;
  if (missing() != 0) {
    std::size_t before = 0;
    std::size_t after = 0;
    do {
      before = missing();
      for (std::size_t i = 0; i < algorithms_.size(); ++i) algorithms_[i]->execute();
      // A completed algorithm is dropped here, so later cycles run only those still working.
      algorithms_.erase(std::remove_if(algorithms_.begin(), algorithms_.end(),
                                       [](const auto& a) { return a->completed(); }),
                        algorithms_.end());
      // The candidates and traverses of one cycle are cleared after the medians, so each cycle
      // starts from what the table holds. get_medians leaves the candidates of unplaced points,
      // which are cleared anyway.
      get_medians();
      candidates_xy_.clear();
      get_medians_z();
      candidates_z_.clear();
      traverses_.clear();
      // The loop stops when nothing is missing or when a cycle placed nothing. Without the second
      // test, a network that cannot be completed would loop forever.
      after = missing();
    } while (after != 0 && after < before);
    // This is reached only when something was missing at the start.
    refuse_open_rivals(missing_at_start);
  }

  reduced.execute();

  // Stand points are oriented after the second reduction, against the completed table.
  for (StandPoint* sp : stand_points_)
    if (!sp->test_orientation()) orient(sp);

  // The arrangements weighed go back to the input's frame with the points.
  if (mirrored)
    for (PointData& arrangement : weighed_)
      for (auto& [id, point] : arrangement)
        if (point.test_xy()) point.set_xy(point.x(), -point.y());

  result.first -= missing_xy_.size();
  result.second -= missing_z_.size();
  return result;
}

void Acord2::refuse_open_rivals(const std::set<PointID>& missing_at_start) {
  // Azimuths, slope distances and vectors reach the search only as
  // observations derived for it: the fits here would miss them.
  if (weighed_.empty() || azimuth_observations_ || slope_observations_ || !vectors_.empty()) return;
  // The points placed are those missing at the start that now have coordinates.
  std::set<PointID> placed;
  for (const PointID& id : missing_at_start)
    if (missing_xy_.count(id) == 0) placed.insert(id);
  // Only distances, directions and angles reach the fit, matching the kinds allowed by the early
  // return above.
  ObservationList horizontal;
  for (StandPoint* sp : stand_points_)
    for (auto& obs : sp->observation_list)
      if (as_kind<Distance>(obs.get()) || as_kind<Direction>(obs.get()) ||
          as_kind<Angle>(obs.get()))
        horizontal.push_back(obs.get());
  // Regions refused on the way whose points were all placed after all say
  // nothing; what refused them then no longer holds.
  std::vector<bool> silent;
  // silent is taken before refuse_weighed_rivals is given the table, so it records which regions
  // were quiet as the search left them.
  for (const RefusedRegion& region : refused_regions_)
    silent.push_back(region.text(points_).empty());
  const std::vector<RefusedRegion> regions =
      refuse_weighed_rivals(points_, horizontal, placed, weighed_);
  if (regions.empty()) return;
  // What refused these points before they were placed no longer holds:
  // the rival is why they are left without coordinates now.
  std::set<PointID> refused;
  for (const RefusedRegion& region : regions)
    refused.insert(region.points.begin(), region.points.end());
  std::vector<RefusedRegion> kept;
  // Earlier regions lose the points refused now. Those that were silent, or end up empty, are
  // dropped, and the new regions are then added without repeating a point.
  for (std::size_t k = 0; k < refused_regions_.size(); ++k) {
    RefusedRegion& region = refused_regions_[k];
    region.points.erase(std::remove_if(region.points.begin(), region.points.end(),
                                       [&](const PointID& id) { return refused.count(id) != 0; }),
                        region.points.end());
    if (!silent[k] && !region.points.empty()) kept.push_back(std::move(region));
  }
  refused_regions_ = std::move(kept);
  // The refused points count as missing again, so execute's count of points gained leaves them
  // out.
  missing_xy_.insert(refused.begin(), refused.end());
  add_refused_regions(regions);
}

bool Acord2::get_medians() {
  bool result = false;
  std::vector<PointID> ids;
  // upper_bound skips the rest of a key's entries, so ids holds each point once.
  for (auto it = candidates_xy_.begin(); it != candidates_xy_.end();
       it = candidates_xy_.upper_bound(it->first))
    ids.push_back(it->first);

  for (const PointID& id : ids) {
    const auto range = candidates_xy_.equal_range(id);
    const auto n = static_cast<std::size_t>(std::distance(range.first, range.second));
    // A single candidate is never taken, and neither are the candidates of a point already placed.
    if (n < 2 || !in_missingXY(id)) continue;

    std::vector<double> xs;
    std::vector<double> ys;
    for (auto it = range.first; it != range.second; ++it) {
      xs.push_back(it->second.x());
      ys.push_back(it->second.y());
    }
    const auto [xmin, xmax] = std::minmax_element(xs.begin(), xs.end());
    const auto [ymin, ymax] = std::minmax_element(ys.begin(), ys.end());
    // The spread is the larger of the x range and the y range of the candidates.
    const double spread = std::max(*ymax - *ymin, *xmax - *xmin);

    // For example, with a tolerance of 0.1 m and slope observations, the limit is 0.2 m, 0.3 m for
    // three candidates and 0.4 m for four. More than four candidates are taken whatever their
    // spread.
    double limit = tolerance_;
    if (slope_observations_) limit *= 2;
    if (n == 3) limit *= 1.5;
    if (n == 4) limit *= 2;
    if (n > 4 || spread <= limit) {
      set_xy(id, median(xs), median(ys));
      result = true;
    }
  }

  // Candidates of unplaced points stay in the map.
  for (const PointID& id : ids)
    if (!in_missingXY(id)) candidates_xy_.erase(id);
  return result;
}

void Acord2::get_medians_z() {
  // Heights take the median of any number of candidates, even one, with no spread test. The walk
  // jumps from one key's range to the next.
  for (auto it = candidates_z_.begin(); it != candidates_z_.end();) {
    const auto range = candidates_z_.equal_range(it->first);
    std::vector<double> heights;
    for (auto c = range.first; c != range.second; ++c) heights.push_back(c->second);
    points_[it->first].set_z(median(std::move(heights)));
    missing_z_.erase(it->first);
    it = range.second;
  }
}

double Acord2::median(std::vector<double> values) { return local::median(std::move(values)); }

StandPoint* Acord2::find_standpoint(const PointID& station) const {
  for (StandPoint* sp : stand_points_)
    if (sp->station == station) return sp;
  return nullptr;
}

std::pair<double, bool> Acord2::get_dir(const Observation* obs) const {
  // An azimuth is turned by xNorthAngle into the local frame. A direction is returned unoriented,
  // as read.
  if (as_kind<Azimuth>(obs)) return {obs->value() + points_.xNorthAngle(), true};
  if (as_kind<Direction>(obs)) return {obs->value(), true};
  return {0, false};
}

std::pair<double, bool> Acord2::get_dist(const Observation* obs) const {
  if (as_kind<Distance>(obs)) return {obs->value(), true};
  // The first zenith angle from the same station to the same target gives the horizontal part
  // s·|sin z|. For example, 100 m at z = π/2 gives 100 m, and at 60° gives 86.6 m.
  if (slope_observations_ && as_kind<S_Distance>(obs)) {
    const auto range = obs_from_.equal_range(obs->from());
    for (auto it = range.first; it != range.second; ++it)
      if (as_kind<Z_Angle>(it->observation) && it->observation->to() == obs->to())
        return {obs->value() * std::abs(std::sin(it->observation->value())), true};
  }
  return {0, false};
}

bool Acord2::transform_traverse(std::vector<Point>& traverse) {
  PointData local;
  std::list<PointID> computed;
  for (const Point& p : traverse) {
    local[p.id] = p.point;
    if (in_missingXY(p.id)) computed.push_back(p.id);
  }
  // A traverse with no missing point needs no fit and is left as it is.
  if (computed.empty()) return true;

  SimilarityTr2D similarity(points_, local, computed);
  similarity.calculation();
  // Without two identical points_ nothing can be carried over.
  if (similarity.state() <= 0) return false;
  const PointData transformed = similarity.transf_points();
  if (transformed.empty()) return false;

  for (Point& p : traverse) {
    const auto t = transformed.find(p.id);
    // A point without a fitted position keeps the position the table holds for it.
    p.point = (t != transformed.end() && t->second.test_xy()) ? t->second : points_[p.id];
  }
  return true;
}

void Acord2::write_traverse(const std::vector<Point>& traverse) {
  // Only points still missing are written, through set_xy, so each is counted.
  for (const Point& q : traverse)
    if (in_missingXY(q.id)) set_xy(q.id, q.point.x(), q.point.y());
}

void Acord2::set_xy(const PointID& id, double x, double y) {
  points_[id].set_xy(x, y);
  missing_xy_.erase(id);
  ++set_count_;
}

void Acord2::add_refused_regions(const std::vector<RefusedRegion>& regions) {
  // A point is named once, with the first reason found for it: a later
  // search of the step meets the same choice again, or a part of it. Only
  // a point said to be merely unplaced is named again by a check that
  // refused it.
  std::set<PointID> named, unplaced;
  // Earlier regions that only said a point was unplaced go into unplaced, and those of a check go
  // into named.
  for (const RefusedRegion& region : refused_regions_)
    (region.unplaced ? unplaced : named).insert(region.points.begin(), region.points.end());
  for (RefusedRegion region : regions) {
    auto& points = region.points;
    points.erase(std::remove_if(points.begin(), points.end(),
                                [&](const PointID& id) {
                                  if (named.count(id) != 0) return true;
                                  if (region.unplaced) return !unplaced.insert(id).second;
                                  named.insert(id);
                                  return false;
                                }),
                 points.end());
    if (points.empty()) continue;
    // A region of a check takes its points out of earlier unplaced regions. For example, an
    // earlier unplaced region {A,B} and a new check region {B,C} leave the earlier one as {A}.
    if (!region.unplaced)
      for (RefusedRegion& earlier : refused_regions_)
        if (earlier.unplaced)
          earlier.points.erase(std::remove_if(earlier.points.begin(), earlier.points.end(),
                                              [&](const PointID& id) {
                                                return std::find(points.begin(), points.end(),
                                                                 id) != points.end();
                                              }),
                               earlier.points.end());
    refused_regions_.push_back(std::move(region));
  }
  // Regions emptied here, or earlier, are dropped.
  refused_regions_.erase(
      std::remove_if(refused_regions_.begin(), refused_regions_.end(),
                     [](const RefusedRegion& region) { return region.points.empty(); }),
      refused_regions_.end());
}

std::vector<std::string> Acord2::refused_regions() const {
  std::vector<std::string> lines;
  for (const RefusedRegion& region : refused_regions_) {
    std::string line = region.text(points_);
    if (!line.empty()) lines.push_back(std::move(line));
  }
  return lines;
}

void Acord2::update_missing_xy() {
  for (auto it = missing_xy_.begin(); it != missing_xy_.end();)
    it = points_[*it].test_xy() ? missing_xy_.erase(it) : std::next(it);
}

void Acord2::drop_settled_candidates() {
  for (auto it = candidates_xy_.begin(); it != candidates_xy_.end();)
    it = in_missingXY(it->first) ? std::next(it) : candidates_xy_.erase(it);
}

void Acord2::exchange_stand_points(std::size_t i, std::size_t j) {
  std::swap(stand_points_[i], stand_points_[j]);
}

bool Acord2::refit_and_write(std::vector<Point> traverse) {
  if (!transform_traverse(traverse)) return false;
  write_traverse(traverse);
  return true;
}

void Acord2::drop_settled_traverses() {
  traverses_.erase(std::remove_if(traverses_.begin(), traverses_.end(),
                                  [this](const Traverse& t) {
                                    // A traverse with no points is kept.
                                    return !t.first.empty() && !in_missingXY(t.first.back().id);
                                  }),
                   traverses_.end());
}

bool Acord2::orient(StandPoint* stand_point) const {
  if (stand_point->test_orientation()) return true;
  try {
    double shift = 0;
    int count = 0;
    Orientation(points_, stand_point->observation_list).orientation(*stand_point, shift, count);
    // An orientation is set only when count is above zero, meaning some direction reached a known
    // point.
    if (count > 0) stand_point->set_orientation(shift);
  } catch (const Exception::string&) {
    // A direction set that cannot be oriented yields nothing, as one
    // without directions to known points_ does.
  }
  if (!stand_point->test_orientation()) orient_by_angles(stand_point);
  return stand_point->test_orientation();
}

void Acord2::orient_by_angles(StandPoint* stand_point) const {
  // An angle at the station from a known point to a target of the set
  // gives that target's bearing, and so the set's orientation, although
  // the set sees no known point itself.
  const auto station = points_.find(stand_point->station);
  if (station == points_.end() || !station->second.test_xy()) return;
  const auto known = [this](const PointID& id) {
    const auto p = points_.find(id);
    return p != points_.end() && p->second.test_xy();
  };
  std::vector<double> candidates;
  const auto angles = obs_from_.equal_range(stand_point->station);
  for (auto a = angles.first; a != angles.second; ++a) {
    const Angle* angle = as_kind<Angle>(a->observation);
    // An angle serves only when exactly one of its two sighted points is known.
    if (angle == nullptr || known(angle->bs()) == known(angle->fs())) continue;
    const bool bs_known = known(angle->bs());
    const PointID& target = bs_known ? angle->fs() : angle->bs();
    // The target's bearing is the known sight's bearing plus the angle when the back-sight is
    // known, or minus it when the fore-sight is known.
    const double target_bearing =
        bs_known ? bearing(station->second, points_.at(angle->bs())) + angle->value()
                 : bearing(station->second, points_.at(angle->fs())) - angle->value();
    for (const auto& obs : stand_point->observation_list)
      if (as_kind<Direction>(obs.get()) && obs->to() == target) {
        // Each direction to the target gives the orientation as bearing minus reading. For
        // example, a bearing of 1.0 rad and a reading of 0.3 rad give 0.7 rad, reduced to within
        // half a turn.
        const double candidate = within_half_turn(target_bearing - obs->value(), units::two_pi);
        if (std::isfinite(candidate)) candidates.push_back(candidate);
      }
  }
  // The candidates are combined by a median on the circle, then brought into one turn.
  if (!candidates.empty())
    stand_point->set_orientation(
        within_one_turn(median_on_circle(std::move(candidates)), units::two_pi));
}

std::pair<double, bool> Acord2::get_bearing(Observation* obs) const {
  if (as_kind<Azimuth>(obs)) return get_dir(obs);
  if (!as_kind<Direction>(obs)) return {0, false};
  auto* sp = dynamic_cast<StandPoint*>(obs->ptr_cluster());
  // A direction needs its own cluster to be a stand point that can be oriented.
  if (sp == nullptr || !orient(sp)) return {0, false};
  return {within_one_turn(obs->value() + sp->orientation(), units::two_pi), true};
}

}  // namespace local
}  // namespace ZEF_kelo
