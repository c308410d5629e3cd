#include "local/approx/driver/acord_zderived.h"

#include <cmath>
#include <vector>

#include "local/approx/acord2.h"
#include "local/bearing.h"
#include "local/observation_kinds.h"
#include "numerics/geodesy/angle_units.h"

namespace ZEF_kelo {
namespace local {

namespace {

// The distances, slope distances and zenith angles of one stand point whose
// targets have (or lack) a height.
struct Sights {
  std::vector<const Observation*> distances;
  std::vector<const Observation*> slope_distances;
  std::vector<const Observation*> zenith_angles;
};

Sights sights(const StandPoint& sp, PointData& points, bool target_height_known) {
  Sights s;
  for (const auto& obs : sp.observation_list) {
    if (points[obs->to()].test_z() != target_height_known) continue;
    if (dynamic_cast<const Distance*>(obs.get()))
      s.distances.push_back(obs.get());
    else if (dynamic_cast<const S_Distance*>(obs.get()))
      s.slope_distances.push_back(obs.get());
    else if (dynamic_cast<const Z_Angle*>(obs.get()))
      s.zenith_angles.push_back(obs.get());
  }
  return s;
}

// The height differences from station to target that each zenith angle gives
// with the distances and slope distances to its target and, when station and
// target have coordinates, with their plane distance; `add` receives the
// target and the height difference.
template <class Add>
void height_differences(const Sights& s, const PointID& station, PointData& points, Add add) {
  for (const Observation* z : s.zenith_angles) {
    const double elevation = units::pi / 2 - z->value();
    const PointID& target = z->to();
    for (const Observation* d : s.distances)
      if (d->to() == target) add(target, d->value() * std::tan(elevation));
    for (const Observation* d : s.slope_distances)
      if (d->to() == target) add(target, d->value() * std::sin(elevation));
    const LocalPoint& from = points[station];
    const LocalPoint& to = points[target];
    if (from.test_xy() && to.test_xy()) add(target, distance(from, to) * std::tan(elevation));
  }
}

}  // namespace

void AcordZderived::prepare() {
  if (prepared_) return;
  completed_ = acord_->missing_z().empty();
  prepared_ = true;
}

void AcordZderived::execute() {
  if (!prepared_) prepare();
  completed_ = acord_->missing_z().empty();
  if (completed_) return;

  for (StandPoint* sp : acord_->stand_points()) {
    const PointID station = sp->station;
    double h = 0;
    if (points_[station].test_z()) {
      h = points_[station].z();
    } else {
      const Sights known = sights(*sp, points_, true);
      if (known.zenith_angles.empty() || (known.distances.empty() && known.slope_distances.empty()))
        continue;
      std::vector<double> estimates;
      height_differences(known, station, points_, [&](const PointID& target, double dh) {
        estimates.push_back(points_[target].z() - dh);
      });
      if (estimates.empty()) continue;
      h = Acord2::median(estimates);
      acord_->add_candidate_z(station, h);
    }

    height_differences(
        sights(*sp, points_, false), station, points_,
        [&](const PointID& target, double dh) { acord_->add_candidate_z(target, h + dh); });
  }
}

}  // namespace local
}  // namespace ZEF_kelo
