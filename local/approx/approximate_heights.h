#pragma once

#include <list>
#include <ostream>
#include <set>
#include <vector>

#include "local/observation.h"
#include "local/observation_kinds.h"
#include "local/point_data.h"
#include "numerics/model/observation_data.h"

namespace ZEF_kelo {
namespace local {

// Fills missing heights by carrying them along height differences: the
// observed ones and those derived from zenith angles with a horizontal
// distance, a slope distance or the plane coordinates of both ends. The
// first height that reaches a point is taken. Meant to run once.
class ApproximateHeights {
 public:
  struct ObservedHData {
    std::list<H_Diff*> height_differences;  // to use: observed and derived
    std::list<H_Diff> derived;              // owned; addresses stay valid
    std::vector<Distance*> distances;
    std::vector<S_Distance*> slope_distances;
    std::vector<Z_Angle*> zenith_angles;
  };

  ApproximateHeights(PointData& points, ObservationData<Observation>& observations);

  void execute();
  void make_heights();
  void print(std::ostream&) const {}

  // Points with an active height that had none at construction, less those
  // of them set since (heights set on other points do not count).
  int missing() const { return missing_; }

 private:
  int missing_ = 0;
  PointData& points_;
  ObservationData<Observation>& observations_;
  ObservedHData observed_;
  std::set<PointID> still_missing_;  // of the points counted at construction
};

}  // namespace local
}  // namespace ZEF_kelo
