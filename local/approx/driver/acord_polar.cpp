#include "local/approx/driver/acord_polar.h"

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
  if (++runs_ > 2) {
    enable_slope_observations();
    if (acord_->tolerance < 0.2) acord_->tolerance += 0.02;
  }

  std::vector<StandPoint*>& sps = acord_->stand_points;
  do {
    acord_->set_count = 0;
    // Stand points that yielded polar points go to the back, so that every
    // one is examined once per pass.
    // The stations' sightings are kept in the same order, so that none is
    // looked up by its stand point.
    in_order_.resize(sps.size());
    for (std::size_t k = 0; k < sps.size(); ++k)
      if (in_order_[k] == nullptr || in_order_[k]->stand_point != sps[k])
        in_order_[k] = &sightings(sps[k]);
    std::size_t i = 0;
    std::size_t j = sps.size();
    while (i < j) {
      if (points_from_SPCluster(sps[i], *in_order_[i])) {
        ++i;
      } else {
        std::swap(sps[i], sps[--j]);
        std::swap(in_order_[i], in_order_[j]);
      }
    }
    acord_->get_medians();
  } while (acord_->set_count > 0 && !acord_->missing_xy.empty());
}

AcordPolar::Sightings& AcordPolar::sightings(const StandPoint* sp) {
  const auto found = sightings_.find(sp);
  if (found != sightings_.end()) return found->second;
  Sightings& s = sightings_[sp];
  s.stand_point = sp;
  for (const auto& obs : sp->observation_list) {
    Kind kind = Kind::other;
    if (dynamic_cast<const Angle*>(obs.get()))
      kind = Kind::angle;
    else if (dynamic_cast<const Azimuth*>(obs.get()))
      kind = Kind::azimuth;
    else if (dynamic_cast<const Direction*>(obs.get()))
      kind = Kind::direction;
    else if (dynamic_cast<const Distance*>(obs.get()))
      kind = Kind::distance;
    s.list.push_back({obs.get(), kind});
    s.with_angles = s.with_angles || kind == Kind::angle;
  }
  std::stable_sort(s.list.begin(), s.list.end(),
                   [](const Sighting& a, const Sighting& b) { return a.obs->to() < b.obs->to(); });
  for (std::size_t k = 0; k < s.list.size(); ++k)
    if (k == 0 || s.list[k - 1].obs->to() < s.list[k].obs->to()) s.runs.push_back(k);
  return s;
}

void AcordPolar::gather(const StandPoint* sp, const Sightings& s, const PointID& missing,
                        std::size_t from, Gathered& g) const {
  std::vector<double> lengths;
  bool target_met = false;
  for (std::size_t k = from; k < s.list.size(); ++k) {
    const Sighting& sighting = s.list[k];
    const Observation* obs = sighting.obs;
    if (sighting.kind == Kind::angle) {
      g.angles.push_back(static_cast<const Angle*>(obs));
    } else if (obs->to() == missing) {
      target_met = true;
      if (sighting.kind == Kind::azimuth) {
        // An azimuth is a bearing already: it is held as the direction that
        // the station's orientation turns into that bearing.
        const double dir = obs->value() + points_.xNorthAngle();
        g.directions.emplace(missing, sp->test_orientation() ? dir - sp->orientation() : dir);
      } else if (sighting.kind == Kind::direction) {
        g.directions.emplace(missing, obs->value());
      } else if (sighting.kind == Kind::distance) {
        lengths.push_back(obs->value());
      } else {
        const auto [dist, is_dist] = acord_->get_dist(obs);
        if (is_dist) lengths.push_back(dist);
      }
    } else if (target_met) {
      break;
    }
  }
  if (!lengths.empty()) g.distances.emplace(missing, Acord2::median(lengths));
}

bool AcordPolar::points_from_SPCluster(StandPoint* sp) {
  return points_from_SPCluster(sp, sightings(sp));
}

bool AcordPolar::points_from_SPCluster(StandPoint* sp, Sightings& s) {
  if (s.exhausted) return true;
  bool result = true;
  // Most stations wait for their own coordinates: the flag of their point
  // tells so before any lookup by identifier.
  if (s.station == nullptr) {
    const auto station = points_.find(sp->station);
    if (station != points_.end()) s.station = &station->second;
  }
  if (s.station != nullptr && !s.station->test_xy()) return true;
  if (!acord_->known_xy(sp->station)) return true;
  acord_->orient(sp);

  Gathered g;
  if (s.with_angles) {
    // The angles are gathered again for every missing point, up to where
    // the observations of that point end: each pass over them below may
    // place another point from which the next pass goes on.
    for (const PointID& missing : acord_->missing_xy) gather(sp, s, missing, 0, g);
  } else {
    // The observations are sorted by target, so each missing target is met
    // in one run of them; the other missing points add nothing. A target
    // once found stays found, so its run is not looked at again.
    std::size_t kept = 0;
    for (const std::size_t run : s.runs) {
      const auto missing = acord_->missing_xy.find(s.list[run].obs->to());
      if (missing == acord_->missing_xy.end()) continue;
      s.runs[kept++] = run;
      std::size_t first = run;
      while (first < s.list.size() && !(s.list[first].obs->to() == *missing)) ++first;
      gather(sp, s, *missing, first, g);
    }
    s.runs.resize(kept);
    // A known, oriented station without missing targets has nothing more
    // to give.
    s.exhausted = kept == 0 && sp->test_orientation();
  }
  const std::vector<const Angle*>& angles = g.angles;
  std::map<PointID, double>& directions = g.directions;
  std::map<PointID, double>& distances = g.distances;

  if (sp->test_orientation()) {
    for (const auto& [id, dir] : directions) {
      const auto d = distances.find(id);
      if (d == distances.end()) continue;
      const LocalPoint p = calculate_polar({sp->station, id, dir, d->second, sp});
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
  return LocalPoint(p.x() + m.distance * std::cos(o + m.direction),
                    p.y() + m.distance * std::sin(o + m.direction));
}

bool AcordPolar::stub(PointID id) {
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
