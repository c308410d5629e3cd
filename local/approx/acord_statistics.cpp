/*
 * Counts the points of the table by which parts they hold (plane coordinates only, a height only,
 * or both), once in the constructor and again in execute, and derives the gains and the after
 * counts from the two; the constructor also counts the observations and sets missing.
 */
#include "local/approx/acord_statistics.h"

namespace ZEF_kelo {
namespace local {

namespace {

struct Counts {
  int xy = 0;
  int z = 0;
  int xyz = 0;
};

Counts count(const PointData& points) {
  Counts c;
  for (const auto& entry : points) {
    const LocalPoint& p = entry.second;
    if (p.test_xy() && p.test_z())
      ++c.xyz;
    else if (p.test_xy())
      ++c.xy;
    else if (p.test_z())
      ++c.z;
  }
  return c;
}

}  // namespace

AcordStatistics::AcordStatistics(PointData& points, ObservationData<Observation>& observations)
    : points_(points), observations_(observations) {
  const Counts before = count(points_);
  xy_before = before.xy;
  z_before = before.z;
  xyz_before = before.xyz;
  for (const auto& entry : points_) {
    const LocalPoint& p = entry.second;
    if ((p.active_xy() && !p.test_xy()) || (p.active_z() && !p.test_z())) missing = true;
  }
  for (auto it = observations_.begin(); it != observations_.end(); ++it) ++this->observations;
}

void AcordStatistics::execute() {
  const Counts now = count(points_);
  xy_gained = now.xy - xy_before;
  z_gained = now.z - z_before;
  xyz_gained = now.xyz - xyz_before;
  // After equals the recount; a point that gains a height moves from xy to xyz, so xy_gained is -1
  // and xyz_gained +1.
  xy_after = xy_before + xy_gained;
  z_after = z_before + z_gained;
  xyz_after = xyz_before + xyz_gained;
  missing = false;
}

}  // namespace local
}  // namespace ZEF_kelo
