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
  if (acord_->missing_xy().empty()) return;
  if (++runs_ > 2) {
    enable_slope_observations();
    if (acord_->tolerance() < 0.2) acord_->set_tolerance(acord_->tolerance() + 0.02);
  }

  const std::vector<StandPoint*>& sps = acord_->stand_points();
  do {
    acord_->reset_set_count();
    // Stand points that yielded polar points go to the back, so that every
    // one is examined once per pass.
    // The stations' sightings are kept in the same order, so that none is
    // looked up by its stand point.
    in_order_.resize(sps.size());
    sightings_.reserve(sps.size());
    for (std::size_t k = 0; k < sps.size(); ++k)
      if (in_order_[k] == nullptr || in_order_[k]->stand_point != sps[k])
        in_order_[k] = &sightings(sps[k]);
    std::size_t i = 0;
    std::size_t j = sps.size();
    while (i < j) {
      if (points_from_SPCluster(sps[i], *in_order_[i])) {
        ++i;
      } else {
        acord_->exchange_stand_points(i, --j);
        std::swap(in_order_[i], in_order_[j]);
      }
    }
    acord_->get_medians();
  } while (acord_->set_count() > 0 && !acord_->missing_xy().empty());
}

namespace {

// The point at a distance and a bearing from a station.
LocalPoint polar_point(const LocalPoint& station, double bearing_rad, double distance_m) {
  return LocalPoint(station.x() + distance_m * std::cos(bearing_rad),
                    station.y() + distance_m * std::sin(bearing_rad));
}

}  // namespace

AcordPolar::Sightings& AcordPolar::sightings(const StandPoint* sp) {
  const auto found = sightings_.find(sp);
  if (found != sightings_.end()) return found->second;
  Sightings& s = sightings_[sp];
  s.stand_point = sp;
  s.list.reserve(sp->observation_list.size());
  for (const auto& obs : sp->observation_list) {
    const int index = obs->kind_index();
    Kind kind = Kind::other;
    if (index == kind_index<Angle>)
      kind = Kind::angle;
    else if (index == kind_index<Azimuth>)
      kind = Kind::azimuth;
    else if (index == kind_index<Direction>)
      kind = Kind::direction;
    else if (index == kind_index<Distance>)
      kind = Kind::distance;
    s.list.push_back({obs.get(), kind});
  }
  std::stable_sort(s.list.begin(), s.list.end(),
                   [](const Sighting& a, const Sighting& b) { return a.obs->to() < b.obs->to(); });
  for (std::size_t k = 0; k < s.list.size(); ++k)
    if (k == 0 || s.list[k - 1].obs->to() < s.list[k].obs->to()) s.runs.push_back(k);

  s.angles_before.resize(s.list.size() + 1);
  s.next_not_angle.resize(s.list.size() + 1);
  s.next_not_angle.back() = s.list.size();
  for (std::size_t k = 0; k < s.list.size(); ++k) {
    s.angles_before[k] = s.angles.size();
    if (s.list[k].kind == Kind::angle) s.angles.push_back(static_cast<const Angle*>(s.list[k].obs));
  }
  s.angles_before.back() = s.angles.size();
  for (std::size_t k = s.list.size(); k-- > 0;)
    s.next_not_angle[k] = s.list[k].kind == Kind::angle ? s.next_not_angle[k + 1] : k;
  return s;
}

void AcordPolar::gather(const StandPoint* sp, const Sightings& s, std::size_t run,
                        Gathered& g) const {
  const PointID& target = s.list[run].obs->to();
  const bool oriented = sp->test_orientation();
  std::vector<double> lengths;
  for (std::size_t k = run; k < s.list.size() && s.list[k].obs->to() == target; ++k) {
    const Sighting& sighting = s.list[k];
    const Observation* obs = sighting.obs;
    if (sighting.kind == Kind::azimuth) {
      // An azimuth is a bearing already, whatever the orientation.
      if (oriented) g.bearings.emplace(target, acord_->get_dir(obs).first);
    } else if (sighting.kind == Kind::direction) {
      if (oriented) g.bearings.emplace(target, sp->orientation() + obs->value());
    } else if (sighting.kind == Kind::distance) {
      lengths.push_back(obs->value());
    } else if (sighting.kind == Kind::other) {
      const auto [dist, is_dist] = acord_->get_dist(obs);
      if (is_dist) lengths.push_back(dist);
    }
  }
  if (!lengths.empty()) g.distances.emplace(target, Acord2::median(lengths));
}

std::size_t AcordPolar::angles_passed(const Sightings& s, const PointID& missing) {
  const auto first =
      std::lower_bound(s.list.begin(), s.list.end(), missing,
                       [](const Sighting& a, const PointID& id) { return a.obs->to() < id; });
  const auto last =
      std::upper_bound(first, s.list.end(), missing,
                       [](const PointID& id, const Sighting& a) { return id < a.obs->to(); });
  const auto lo = static_cast<std::size_t>(first - s.list.begin());
  const auto hi = static_cast<std::size_t>(last - s.list.begin());
  if (s.next_not_angle[lo] >= hi) return s.angles.size();
  return s.angles_before[s.next_not_angle[hi]];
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

  // The walks over the angles are counted before polar points leave the
  // missing set.
  std::vector<std::size_t> passed;
  if (!s.angles.empty())
    for (const PointID& missing : acord_->missing_xy()) passed.push_back(angles_passed(s, missing));

  // The observations are sorted by target, so each missing target is met
  // in one run of them; the other missing points add nothing. A target
  // once found stays found, so its run is not looked at again.
  Gathered g;
  std::size_t kept = 0;
  for (const std::size_t run : s.runs) {
    if (!acord_->in_missingXY(s.list[run].obs->to())) continue;
    s.runs[kept++] = run;
    gather(sp, s, run, g);
  }
  s.runs.resize(kept);
  // A known, oriented station without missing targets and without angles
  // has nothing more to give.
  s.exhausted = kept == 0 && sp->test_orientation() && s.angles.empty();

  for (const auto& [id, b] : g.bearings) {
    const auto d = g.distances.find(id);
    if (d == g.distances.end()) continue;
    const LocalPoint p = polar_point(points_[sp->station], b, d->second);
    result = false;
    if (stub(id)) {
      acord_->set_xy(id, p.x(), p.y());
    } else {
      acord_->add_candidate_xy(id, p);
    }
  }

  if (!passed.empty()) points_from_angles(s, passed, g.distances);
  return result;
}

void AcordPolar::points_from_angles(const Sightings& s, const std::vector<std::size_t>& passed,
                                    const std::map<PointID, double>& distances) {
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
  // True when the angle gave a candidate.
  auto try_angle = [&](const Angle* angle) {
    const bool bs_known = known(angle->bs());
    const bool fs_known = known(angle->fs());
    if (bs_known == fs_known) return false;
    const LocalPoint t = points_[angle->from()];
    const PointID& other = bs_known ? angle->fs() : angle->bs();
    const double b = bs_known ? bearing(t, position(angle->bs())) + angle->value()
                              : bearing(t, position(angle->fs())) - angle->value();
    const auto d = distances.find(other);
    if (d == distances.end()) return false;
    const LocalPoint q = polar_point(t, b, d->second);
    acord_->add_candidate_xy(other, q);
    from_angles.emplace(other, q);
    return true;
  };

  // Each walk passes a leading part of the station's angles, and each one
  // passed is tried again. A try can only change when a candidate was
  // found since the angle was last tried (a candidate is the only thing
  // that makes one more point known), so the angles tried since the last
  // candidate, positions [clean_first, clean_end), are passed over; once
  // that is every angle, no further walk can find anything.
  const std::size_t count = s.angles.size();
  std::size_t clean_first = 0;
  std::size_t clean_end = 0;
  for (const std::size_t length : passed) {
    for (std::size_t p = 0; p < length; ++p) {
      if (clean_first <= p && p < clean_end) {
        p = clean_end - 1;
        continue;
      }
      if (try_angle(s.angles[p])) {
        clean_first = clean_end = p + 1;
      } else if (p + 1 == clean_first) {
        clean_first = 0;  // [0, p] has been tried in this walk
      } else if (p == clean_end) {
        ++clean_end;
      }
    }
    if (clean_first == 0 && clean_end == count) break;
  }
}

LocalPoint AcordPolar::calculate_polar(Measurement m) {
  return polar_point(points_[m.from], m.stand_point->orientation() + m.direction, m.distance);
}

bool AcordPolar::stub(PointID id) {
  const auto range = acord_->obs_to().equal_range(id);
  if (range.first == range.second) return true;
  const PointID& station = range.first->observation->from();
  for (auto it = range.first; it != range.second; ++it)
    if (it->observation->from() != station) return false;
  return true;
}

void AcordPolar::enable_slope_observations() { acord_->enable_slope_observations(); }

}  // namespace local
}  // namespace ZEF_kelo
