#pragma once

#include <vector>

#include "local/approx/intersection/approximate_coordinates.h"
#include "local/local_point.h"
#include "local/point_data.h"
#include "local/point_id.h"

namespace ZEF_kelo {
namespace local {

// The table entries of the points placed during a look ahead, as they were
// before it, given back when the look ends (an exception included).
class ApproximateCoordinates::PlacedLog {
 public:
  PlacedLog(PointData& points, PointData& solved) : points_(points), solved_(solved) {}
  PlacedLog(const PlacedLog&) = delete;
  PlacedLog& operator=(const PlacedLog&) = delete;
  ~PlacedLog() {
    for (auto it = kept_.rbegin(); it != kept_.rend(); ++it) {
      if (it->was_there)
        points_.at(it->id) = it->point;
      else
        points_.erase(it->id);
      solved_.erase(it->id);
    }
  }

  // Before the point is placed.
  void keep(const PointID& id) {
    const auto it = points_.find(id);
    kept_.push_back({id, it != points_.end(), it != points_.end() ? it->second : LocalPoint()});
  }
  // The points placed so far, where they are now.
  PointData placed() const {
    PointData result;
    for (const Kept& k : kept_) result.emplace(k.id, points_.at(k.id));
    return result;
  }

 private:
  struct Kept {
    PointID id;
    bool was_there;
    LocalPoint point;
  };
  PointData& points_;
  PointData& solved_;
  std::vector<Kept> kept_;
};

}  // namespace local
}  // namespace ZEF_kelo
