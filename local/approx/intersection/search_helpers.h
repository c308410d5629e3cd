#pragma once

// Small helpers that the parts of the missing-point search share.

#include <algorithm>
#include <list>
#include <vector>

#include "local/approx/observation_index.h"
#include "local/observation.h"
#include "local/observation_kinds.h"
#include "local/point_data.h"
#include "local/point_id.h"

namespace ZEF_kelo {
namespace local {
inline bool is_listed(const std::list<PointID>& list, const PointID& id) {
  return std::find(list.begin(), list.end(), id) != list.end();
}

// The points an observation involves: from, to and an angle's fore-sight.
inline std::vector<PointID> observation_ends(const Observation* obs) {
  const auto points = observation_points(*obs);
  std::vector<PointID> result;
  result.reserve(points.size());
  for (const PointID* id : points)
    if (id != nullptr) result.push_back(*id);
  return result;
}

// Sets x and y of the point in the table, entering it when it is absent.
inline void store_xy(PointData& points, const PointID& id, const LocalPoint& p) {
  const auto it = points.find(id);
  if (it != points.end())
    it->second.set_xy(p.x(), p.y());
  else
    points.emplace(id, LocalPoint(p.x(), p.y()));
}

// A direction set and what its orientation exceeds that of the set the
// search started from.
struct LinkedSet {
  const Observation::ClusterType* set;
  double shift_rad;
};

// The direction sets measured at the station of `set` that targets sighted
// from both link to it, each through the sets before it (`set` first): one
// orientation turns them all, so a bearing that orients one orients each.
// The orientation of `set` is that of a linked set plus its shift.
inline std::vector<LinkedSet> sets_linked_by_targets(const ObservationIndex& by_point,
                                                     const Observation::ClusterType& set) {
  std::vector<LinkedSet> linked{{&set, 0.0}};
  // Most stations read one set: then there is nothing to link, and the
  // station's own observations say so sooner than its targets'.
  const auto first_direction =
      std::find_if(set.observation_list.begin(), set.observation_list.end(),
                   [](const auto& line) { return as_kind<Direction>(line.get()) != nullptr; });
  if (first_direction == set.observation_list.end()) return linked;
  const PointID& station = (*first_direction)->from();
  const auto [station_first, station_last] = by_point.equal_range(station);
  if (std::none_of(station_first, station_last, [&](const ObservationIndex::Entry& e) {
        return e.observation->from() == station && e.observation->ptr_cluster() != &set &&
               as_kind<Direction>(e.observation) != nullptr;
      }))
    return linked;
  for (std::size_t k = 0; k < linked.size(); ++k) {
    const LinkedSet current = linked[k];
    for (const auto& line : current.set->observation_list) {
      const auto* direction = as_kind<Direction>(line.get());
      if (direction == nullptr) continue;
      const auto [first, last] = by_point.equal_range(direction->to());
      for (auto e = first; e != last; ++e) {
        const auto* other = as_kind<Direction>(e->observation);
        if (other == nullptr || other->ptr_cluster() == nullptr ||
            other->from() != direction->from() || other->to() != direction->to())
          continue;
        const Observation::ClusterType* other_set = other->ptr_cluster();
        if (std::none_of(linked.begin(), linked.end(),
                         [&](const LinkedSet& l) { return l.set == other_set; }))
          // The target's bearing is each set's orientation plus its direction.
          linked.push_back({other_set, current.shift_rad + other->value() - direction->value()});
      }
    }
  }
  return linked;
}
}  // namespace local
}  // namespace ZEF_kelo
