/*
 * Places points from azimuths. prepare builds one entry per pair of points, holding the circular
 * median of its azimuths and the median of its distances, and drops pairs whose ends are both
 * known. Each execute sets the unknown end of every pair that has exactly one known end and an
 * observed distance, and reports it to the driver through found_xy. It completes once no pair is
 * left.
 */
#include "local/approx/driver/acord_azimuth.h"

#include <cmath>

#include "local/approx/acord2.h"
#include "local/approx/geometry/median.h"
#include "local/observation_kinds.h"
#include "numerics/geodesy/angle_units.h"
#include "numerics/geodesy/angles.h"

namespace ZEF_kelo {
namespace local {

void AcordAzimuth::prepare() {
  if (prepared_) return;
  for (const Observation* obs : observations_) {
    if (!dynamic_cast<const Azimuth*>(obs)) continue;
    PointID a = obs->from();
    PointID b = obs->to();
    double v = obs->value();
    if (b < a) {
      std::swap(a, b);
      // Keys put the smaller identifier first, so an azimuth observed the other way round is
      // turned by π: 0.5 from B to A becomes about 3.64 from A to B.
      v = within_one_turn(v + units::pi, units::two_pi);
    }
    table_[{a, b}].work.push_back(v);
  }
  remove_azimuths_between_known_xy();
  // Azimuths near north lie on both sides of 0: the median is taken on the
  // circle, so that 0.001 and 6.282 agree on north and not on south.
  for (auto& [key, entry] : table_) {
    entry.azimuth = median_on_circle(std::move(entry.work));
    // work is emptied so the same vector can collect the pair's distances next.
    entry.work.clear();
  }

  for (const Observation* obs : observations_) {
    if (!dynamic_cast<const Distance*>(obs)) continue;
    PointID a = obs->from();
    PointID b = obs->to();
    if (b < a) std::swap(a, b);
    const auto entry = table_.find({a, b});
    if (entry != table_.end()) entry->second.work.push_back(obs->value());
  }
  for (auto& [key, entry] : table_)
    if (!entry.work.empty()) {
      entry.distance = median(std::move(entry.work));
      entry.work.clear();
    }
  prepared_ = true;
}

void AcordAzimuth::remove_azimuths_between_known_xy() {
  for (auto it = table_.begin(); it != table_.end();) {
    if (points_[it->first.first].test_xy() && points_[it->first.second].test_xy())
      it = table_.erase(it);
    else
      ++it;
  }
}

void AcordAzimuth::execute() {
  if (!prepared_) prepare();
  for (const auto& [key, entry] : table_) {
    LocalPoint& a = points_[key.first];
    LocalPoint& b = points_[key.second];
    // Pairs with neither end known stay in the table for a later run.
    if (a.test_xy() == b.test_xy() || entry.distance == 0) continue;
    if (a.test_xy()) {
      const double g = entry.azimuth + points_.xNorthAngle();
      b.set_xy(a.x() + entry.distance * std::cos(g), a.y() + entry.distance * std::sin(g));
      acord_->found_xy(key.second);
    } else {
      const double g = entry.azimuth + units::pi + points_.xNorthAngle();
      a.set_xy(b.x() + entry.distance * std::cos(g), b.y() + entry.distance * std::sin(g));
      acord_->found_xy(key.first);
    }
  }
  remove_azimuths_between_known_xy();
  if (table_.empty()) completed_ = true;
}

}  // namespace local
}  // namespace ZEF_kelo
