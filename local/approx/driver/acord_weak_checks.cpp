/*
 * Runs the weak checks in a fixed order. First, each open traverse whose last point one
 * observation to a known point confirms is extended by that point and refitted. Then the xy
 * candidates of points still missing coordinates are tested against every observation to known
 * points.
 */
#include "local/approx/driver/acord_weak_checks.h"

#include <algorithm>
#include <cmath>

#include "local/bearing.h"
#include "numerics/geodesy/angle_units.h"
#include "numerics/geodesy/angles.h"

namespace ZEF_kelo {
namespace local {

double AcordWeakChecks::distance_deviation(Observation* obs, const PointID& K,
                                           const LocalPoint& p) {
  // An observed length of 120.00 against a computed 119.97 gives 0.03.
  const auto [l, ok] = acord_->get_dist(obs);
  if (!ok) return -1;
  return std::abs(l - distance(points_[K], p));
}

double AcordWeakChecks::direction_deviation(Observation* obs, const PointID& K,
                                            const LocalPoint& p) {
  // The lateral test needs both a direction and an oriented stand point.
  if (!acord_->get_dir(obs).second) return -1;
  const auto [line, oriented] = acord_->get_bearing(obs);
  if (!oriented) return -1;
  const LocalPoint& k = points_[K];
  // The bearing from the observing station to the other end.
  const double b = obs->from() == K ? bearing(k, p) : bearing(p, k);
  // The angle off the observed line times the length: 0.001 rad at 200 m gives 0.2 m.
  return std::abs(std::sin(b - line)) * distance(k, p);
}

std::pair<bool, PointID> AcordWeakChecks::check_traverse_endpoint(Acord2::Point P) {
  const double t = acord_->tolerance();
  // The first passing observation decides. Sights aimed at P test distance, then direction, while
  // P's own sights test only distance.
  const auto aimed = acord_->obs_to().equal_range(P.id);
  for (auto it = aimed.first; it != aimed.second; ++it) {
    const PointID K = it->observation->from();
    if (!acord_->known_xy(K)) continue;
    const double dist = distance_deviation(it->observation, K, P.point);
    if (dist >= 0 && dist <= t) return {true, K};
    const double dir = direction_deviation(it->observation, K, P.point);
    if (dir >= 0 && dir < t) return {true, K};
  }
  const auto at = acord_->obs_from().equal_range(P.id);
  for (auto it = at.first; it != at.second; ++it) {
    const PointID K = it->observation->to();
    if (!acord_->known_xy(K)) continue;
    const double dist = distance_deviation(it->observation, K, P.point);
    if (dist >= 0 && dist <= t) return {true, K};
  }
  return {false, PointID()};
}

bool AcordWeakChecks::check_point(Acord2::Point P) {
  double largest = -1;
  auto test = [&](Observation* obs, const PointID& K) {
    if (!acord_->known_xy(K)) return;
    // A -1 from a test that cannot be made never wins the max, so it leaves the result alone.
    largest = std::max(
        {largest, distance_deviation(obs, K, P.point), direction_deviation(obs, K, P.point)});
  };
  const auto aimed = acord_->obs_to().equal_range(P.id);
  for (auto it = aimed.first; it != aimed.second; ++it)
    test(it->observation, it->observation->from());
  const auto at = acord_->obs_from().equal_range(P.id);
  for (auto it = at.first; it != at.second; ++it) test(it->observation, it->observation->to());
  // Deviations 0.02 and 0.05 with tolerance 0.1 pass; with no test made, largest stays -1 and
  // fails.
  return largest >= 0 && largest < acord_->tolerance();
}

void AcordWeakChecks::execute() {
  // pts is a copy, so the appended known point reaches only refit_and_write, not the driver's
  // list.
  for (auto [pts, type] : acord_->traverses()) {
    if (type != Acord2::open_traverse || pts.empty()) continue;
    const auto [confirmed, K] = check_traverse_endpoint(pts.back());
    if (!confirmed) continue;
    pts.emplace_back(K, points_[K]);
    acord_->refit_and_write(pts);
  }
  acord_->drop_settled_traverses();

  for (const auto& [id, candidate] : acord_->candidates_xy()) {
    // Skips points already given coordinates, for instance by a traverse above.
    if (!acord_->in_missingXY(id)) continue;
    if (check_point(Acord2::Point(id, candidate))) {
      acord_->set_xy(id, candidate.x(), candidate.y());
    }
  }
  acord_->drop_settled_candidates();
}

}  // namespace local
}  // namespace ZEF_kelo
