#pragma once

// Small helpers that the parts of the missing-point search share.

#include <algorithm>
#include <list>
#include <vector>

#include "local/approx/observation_index.h"
#include "local/observation.h"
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
}  // namespace local
}  // namespace ZEF_kelo
