/*
 * Finds plane coordinates of missing points from stand points whose stations are known, sharing
 * missing_xy, candidates_xy, set_count, tolerance and slope_observations with the driver. execute
 * makes passes over the driver's stand points, calling points_from_SPCluster on each and then
 * get_medians, and repeats while a pass sets points and some remain missing. A direction and a
 * median distance to a missing point give a polar point. That point is set at once when stub finds
 * a single observing station, and kept as a candidate otherwise. Angles with one known end give
 * candidates for the other end.
 */
#include "local/approx/acord_polar.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include "local/approx/acord2.h"
#include "local/bearing.h"
#include "local/observation_kinds.h"

namespace ZEF_kelo {
namespace local {

void AcordPolar::execute() {
  if (acord_->missing_xy.empty()) return;
  // From the third call that finds points missing, slope observations are enabled and the
  // tolerance grows by 0.02 per call until it reaches 0.2.
  if (++runs_ > 2) {
    enable_slope_observations();
    if (acord_->tolerance < 0.2) acord_->tolerance += 0.02;
  }

  std::vector<StandPoint*>& sps = acord_->stand_points;
  do {
    acord_->set_count = 0;
    // Stand points that yielded polar points go to the back, so that every
    // one is examined once per pass.
    std::size_t i = 0;
    std::size_t j = sps.size();
    // A stand point that yields a polar point is swapped into sps[j-1] and j shrinks, so the
    // unexamined one moved into slot i is examined next without advancing i.
    while (i < j) {
      if (points_from_SPCluster(sps[i]))
        ++i;
      else
        std::swap(sps[i], sps[--j]);
    }
    acord_->get_medians();
  } while (acord_->set_count > 0 && !acord_->missing_xy.empty());
}

bool AcordPolar::points_from_SPCluster(StandPoint* sp) {
  bool result = true;
  if (!acord_->known_xy(sp->station)) return true;
  acord_->orient(sp);

  std::vector<Observation*> sorted;
  for (const auto& obs : sp->observation_list) sorted.push_back(obs.get());
  // Sorting groups each target's observations, so the scan below can stop at the first observation
  // to another target once the missing point has been met.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const Observation* a, const Observation* b) { return a->to() < b->to(); });

  std::vector<const Angle*> angles;
  std::map<PointID, double> directions;
  std::map<PointID, double> distances;
  for (const PointID& missing : acord_->missing_xy) {
    std::vector<double> lengths;
    bool target_met = false;
    for (const Observation* obs : sorted) {
      if (const auto* angle = dynamic_cast<const Angle*>(obs)) {
        angles.push_back(angle);
      } else if (obs->to() == missing) {
        target_met = true;
        // get_dir and get_dist report through their second member whether the observation gave a
        // value; emplace keeps only the first direction to each point, while every distance enters
        // the median.
        const auto [dir, is_dir] = acord_->get_dir(obs);
        if (is_dir) {
          // An azimuth is a bearing already: it is held as the direction
          // that the station's orientation turns into that bearing.
          const bool azimuth = dynamic_cast<const Azimuth*>(obs) != nullptr;
          directions.emplace(missing,
                             azimuth && sp->test_orientation() ? dir - sp->orientation() : dir);
        } else {
          const auto [dist, is_dist] = acord_->get_dist(obs);
          if (is_dist) lengths.push_back(dist);
        }
      } else if (target_met) {
        break;
      }
    }
    if (!lengths.empty()) distances.emplace(missing, Acord2::median(lengths));
  }

  if (sp->test_orientation()) {
    for (const auto& [id, dir] : directions) {
      const auto d = distances.find(id);
      if (d == distances.end()) continue;
      const LocalPoint p = calculate_polar({sp->station, id, dir, d->second, sp});
      // result turns false only for points from a direction and a distance, not for the angle
      // candidates below.
      result = false;
      if (stub(id)) {
        points_[id].set_xy(p.x(), p.y());
        acord_->missing_xy.erase(id);
        ++acord_->set_count;
      } else {
        acord_->candidates_xy.emplace(id, p);
      }
    }
  }

  std::map<PointID, LocalPoint> from_angles;
  auto known = [&](const PointID& id) {
    if (points_[id].test_xy()) return true;
    const auto f = from_angles.find(id);
    return f != from_angles.end() && f->second.test_xy();
  };
  auto position = [&](const PointID& id) -> const LocalPoint& {
    const LocalPoint& p = points_[id];
    return p.test_xy() ? p : from_angles.at(id);
  };
  for (const Angle* angle : angles) {
    const bool bs_known = known(angle->bs());
    const bool fs_known = known(angle->fs());
    if (bs_known == fs_known) continue;
    const LocalPoint t = points_[angle->from()];
    const PointID& other = bs_known ? angle->fs() : angle->bs();
    const double b = bs_known ? bearing(t, position(angle->bs())) + angle->value()
                              : bearing(t, position(angle->fs())) - angle->value();
    const auto d = distances.find(other);
    if (d == distances.end()) continue;
    const LocalPoint q(t.x() + d->second * std::cos(b), t.y() + d->second * std::sin(b));
    acord_->candidates_xy.emplace(other, q);
    from_angles.emplace(other, q);
  }
  return result;
}

LocalPoint AcordPolar::calculate_polar(Measurement m) {
  const LocalPoint& p = points_[m.from];
  const double o = m.stand_point->orientation();
  // Example: orientation 0.5, direction 0.25 and distance 10 give the bearing 0.75, so x grows by
  // 10·cos 0.75 ≈ 7.32 and y by 10·sin 0.75 ≈ 6.82.
  return LocalPoint(p.x() + m.distance * std::cos(o + m.direction),
                    p.y() + m.distance * std::sin(o + m.direction));
}

bool AcordPolar::stub(PointID id) {
  // A point observed twice from A is a stub; one observed from A and from B is not.
  const auto range = acord_->obs_to.equal_range(id);
  if (range.first == range.second) return true;
  const PointID& station = range.first->second->from();
  for (auto it = range.first; it != range.second; ++it)
    if (it->second->from() != station) return false;
  return true;
}

void AcordPolar::enable_slope_observations() { acord_->slope_observations = true; }

}  // namespace local
}  // namespace ZEF_kelo
