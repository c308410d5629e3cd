#pragma once

#include <ostream>
#include <vector>

#include "local/local_point.h"
#include "local/observation.h"
#include "local/observation_kinds.h"
#include "local/point_data.h"
#include "numerics/model/observation_data.h"

namespace ZEF_kelo {
namespace local {

// Fills missing coordinates and heights by carrying them along coordinate
// differences: a dx together with a dy of the same direction gives x and y,
// a dz the height. The first value that reaches a point is taken.
class ApproximateVectors {
 public:
  struct ObservedVData {
    std::vector<Xdiff*> dx;
    std::vector<Ydiff*> dy;
    std::vector<Zdiff*> dz;
  };

  ApproximateVectors(PointData& points, ObservationData<Observation>& observations);

  void execute();
  // The first dy from `from` to `to` (that direction only), or dy's end.
  std::vector<Ydiff*>::const_iterator find_ydiff(const PointID& from, const PointID& to) const;
  bool obs_list_empty() const;
  void print(std::ostream&) const {}

  static bool unknown_xy(const LocalPoint& p) { return p.active_xy() && !p.test_xy(); }
  static bool known_xy(const LocalPoint& p) { return p.active_xy() && p.test_xy(); }
  static bool unknown_z(const LocalPoint& p) { return p.active_z() && !p.test_z(); }
  static bool known_z(const LocalPoint& p) { return p.active_z() && p.test_z(); }

  bool missing() const { return missing_; }

 private:
  bool missing_ = false;
  PointData& points_;
  ObservationData<Observation>& observations_;
  ObservedVData observed_;
};

}  // namespace local
}  // namespace ZEF_kelo
