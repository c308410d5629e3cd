// The first two stages of the network: which coordinates and which
// observations can take part in the adjustment. Both only ever take things
// out, so repeating them after a removal can only shrink the network.
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "local/clusters.h"
#include "local/kelo_language.h"
#include "local/local_network.h"
#include "local/local_revision.h"
#include "local/observation_kinds.h"

namespace ZEF_kelo {
namespace local {

void LocalNetwork::revision_points() {
  if (points_revised_) return;
  // Every later stage computes bearings: whatever the host did or left out,
  // an inconsistent network is adjusted in its mirror image.
  remove_inconsistency();
  set_aside_points_.clear();
  points_count_ = 0;
  for (auto& entry : points) {
    const PointID& id = entry.first;
    LocalPoint& point = entry.second;
    point.set_xyz_0();
    bool counted = false;
    bool lost = false;
    if (point.active_xy()) {
      if (point.test_xy()) {
        counted = true;
      } else {
        point.set_unused_xy();
        removed(id, rm_missing_xy);
        lost = true;
      }
    }
    if (point.active_z()) {
      if (point.test_z()) {
        counted = true;
      } else {
        point.set_unused_z();
        removed(id, rm_missing_z);
        lost = true;
      }
    }
    if (counted) ++points_count_;
    if (lost) set_aside_points_.push_back(id);
  }
  points_revised_ = true;
  update(update_observations);
}

void LocalNetwork::revision_observations() {
  if (!points_revised_) revision_points();

  LocalRevision revision(points);
  for (Observation* obs : observations) obs->accept(&revision);

  for (auto& cluster : observations.clusters) {
    if (dynamic_cast<StandPoint*>(cluster.get()) != nullptr) {
      // One target cannot fix an orientation: such a direction set is
      // retired whole (its distances and other kinds stay).
      std::set<PointID> targets;
      for (auto& obs : cluster->observation_list)
        if (obs->active() && dynamic_cast<Direction*>(obs.get()) != nullptr)
          targets.insert(obs->to());
      if (targets.size() < 2)
        for (auto& obs : cluster->observation_list)
          if (dynamic_cast<Direction*>(obs.get()) != nullptr) obs->set_passive();
    }
    cluster->update();
  }

  active_obs_.clear();
  rejected_obs_.clear();
  for (Observation* obs : observations)
    (obs->active() ? active_obs_ : rejected_obs_).push_back(obs);

  observations_count_ = static_cast<int>(active_obs_.size());
  observations_revised_ = true;
  update(update_equations);
}

const char* LocalNetwork::removal_reason(rm_points reason) {
  switch (reason) {
    case rm_missing_xyz:
      return T_LN_rm_missing_xyz;
    case rm_missing_xy:
      return T_LN_rm_missing_xy;
    case rm_missing_z:
      return T_LN_rm_missing_z;
    case rm_singular_xy:
      return T_LN_rm_singular_xy;
    case rm_singular_z:
      return T_LN_rm_singular_z;
    case rm_huge_cov_xyz:
      return T_LN_rm_huge_cov_xyz;
    case rm_huge_cov_xy:
      return T_LN_rm_huge_cov_xy;
    case rm_huge_cov_z:
      return T_LN_rm_huge_cov_z;
  }
  return "";
}

std::string LocalNetwork::rejection_reason(const Observation& observation) const {
  std::vector<PointID> named{observation.from(), observation.to()};
  if (const auto* angle = dynamic_cast<const Angle*>(&observation)) named.push_back(angle->fs());
  for (const PointID& id : named) {
    if (id == PointID()) continue;
    if (points.find(id) == points.end())
      return "point \"" + id.str() + "\" is not in the point table";
    if (std::find(removed_points.begin(), removed_points.end(), id) != removed_points.end())
      return "point \"" + id.str() + "\" was set aside";
  }
  if (dynamic_cast<const Direction*>(&observation) != nullptr)
    return "its direction set has fewer than two targets";
  return "its points lack the coordinates it needs";
}

}  // namespace local
}  // namespace ZEF_kelo
