// The first two stages of the network: which coordinates and which
// observations can take part in the adjustment. Both only ever take things
// out, so repeating them after a removal can only shrink the network.
#include <algorithm>
#include <cstddef>
#include <set>
#include <string>
#include <vector>

#include "local/clusters.h"
#include "local/kelo_language.h"
#include "local/local_network.h"
#include "local/local_revision.h"
#include "local/observation_kinds.h"
#include "local/passive_cause.h"

namespace ZEF_kelo {
namespace local {

namespace {

// The points whose xy or z the removals so far have taken out.
LocalRevision::RemovedParts removed_parts(const std::vector<PointID>& ids,
                                          const std::vector<LocalNetwork::rm_points>& reasons) {
  using N = LocalNetwork;
  LocalRevision::RemovedParts removed;
  for (std::size_t i = 0; i < ids.size() && i < reasons.size(); ++i) {
    const N::rm_points reason = reasons[i];
    if (reason != N::rm_missing_z && reason != N::rm_singular_z && reason != N::rm_huge_cov_z)
      removed.xy.push_back(ids[i]);
    if (reason != N::rm_missing_xy && reason != N::rm_singular_xy && reason != N::rm_huge_cov_xy)
      removed.z.push_back(ids[i]);
  }
  for (std::vector<PointID>* part : {&removed.xy, &removed.z})
    std::sort(part->begin(), part->end());
  return removed;
}

}  // namespace

void LocalNetwork::revision_points() {
  // Every later stage computes bearings: whatever the host did or left out,
  // an inconsistent network is adjusted in its mirror image.
  hold_computed_frame_();
  if (points_revised_) return;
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
  revision_points();

  LocalRevision revision(points, removed_parts(removed_points, removed_reasons));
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
          if (dynamic_cast<Direction*>(obs.get()) != nullptr)
            obs->set_passive({PassiveReason::one_target, NamedPoint::none});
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
  return passive_cause_text(observation);
}

}  // namespace local
}  // namespace ZEF_kelo
