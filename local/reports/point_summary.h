#pragma once

#include "local/local_point.h"
#include "local/point_data.h"

namespace ZEF_kelo {
namespace local {

// The points that take part, counted the way the summaries of the result
// documents count them: in each group a point counts once, as xyz when
// both parts belong to the group, else as xy or z.
struct PointClassCounts {
  int xyz = 0, xy = 0, z = 0;
  void add(bool has_xy, bool has_z) {
    if (has_xy && has_z)
      ++xyz;
    else if (has_xy)
      ++xy;
    else if (has_z)
      ++z;
  }
};

// Adjusted (free or constrained), constrained and fixed points.
struct PointSummary {
  PointClassCounts adjusted, constrained, fixed;

  explicit PointSummary(const PointData& points) {
    for (const auto& entry : points) {
      const LocalPoint& p = entry.second;
      if (!p.active()) continue;
      adjusted.add(p.free_xy(), p.free_z());
      constrained.add(p.constrained_xy(), p.constrained_z());
      fixed.add(p.fixed_xy(), p.fixed_z());
    }
  }
};

}  // namespace local
}  // namespace ZEF_kelo
