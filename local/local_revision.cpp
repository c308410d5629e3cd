/*
 * Finds the first point that keeps an observation out of the adjustment, and why. The header's
 * cause overloads choose the points and parts a kind needs. point, both_points and both_points_xyz
 * check them in a fixed order and stop at the first failure, so the cause names that point.
 */
#include "local/local_revision.h"

#include <algorithm>

namespace ZEF_kelo {
namespace local {

namespace {

bool fails(const PassiveCause& cause) { return cause.reason != PassiveReason::none; }

}  // namespace

bool LocalRevision::removed(const PointID& id, Part part) const {
  // binary_search needs each list sorted, as RemovedParts requires.
  const std::vector<PointID>& ids = part == Part::xy ? removed_.xy : removed_.z;
  return std::binary_search(ids.begin(), ids.end(), id);
}

PassiveCause LocalRevision::point(const PointID& id, NamedPoint named, Part part, Use use) const {
  const auto found = points_.find(id);
  if (found == points_.end()) return {PassiveReason::point_not_in_table, named};
  const LocalPoint& p = found->second;
  const bool xy = part == Part::xy;
  const bool given = xy ? p.test_xy() : p.test_z();
  const bool taking_part = use == Use::given || (xy ? p.active_xy() : p.active_z());
  if (given && taking_part) return {};
  // This is checked before the other reasons, so a set-aside point reports that rather than a part
  // it lacks or does not adjust.
  if (removed(id, part)) return {PassiveReason::point_set_aside, named};
  if (!taking_part)
    return {xy ? PassiveReason::point_not_in_xy : PassiveReason::point_not_in_z, named};
  return {xy ? PassiveReason::point_without_xy : PassiveReason::point_without_z, named};
}

PassiveCause LocalRevision::both_points(const Observation* obs, Part part) const {
  const PassiveCause from = point(obs->from(), NamedPoint::from, part);
  return fails(from) ? from : point(obs->to(), NamedPoint::to, part);
}

PassiveCause LocalRevision::cause(const Angle* obs) const {
  const PassiveCause from_and_bs = both_points(obs, Part::xy);
  return fails(from_and_bs) ? from_and_bs : point(obs->fs(), NamedPoint::fs, Part::xy);
}

PassiveCause LocalRevision::both_points_xyz(const Observation* obs, Use xy_use) const {
  for (const NamedPoint named : {NamedPoint::from, NamedPoint::to}) {
    const PointID& id = named == NamedPoint::from ? obs->from() : obs->to();
    // For each point xy is checked before z, so a from point lacking z is reported before a to
    // point lacking xy.
    if (const PassiveCause c = point(id, named, Part::xy, xy_use); fails(c)) return c;
    if (const PassiveCause c = point(id, named, Part::z); fails(c)) return c;
  }
  return {};
}

}  // namespace local
}  // namespace ZEF_kelo
