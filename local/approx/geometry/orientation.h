#pragma once

#include <memory>
#include <vector>

#include "local/approx/geometry/observation_list.h"
#include "local/clusters.h"
#include "local/observation.h"
#include "local/point_data.h"

namespace ZEF_kelo {
namespace local {

// The approximate orientation of direction sets: the angle that turns the
// directions of a stand point (read from the instrument's arbitrary zero)
// into bearings of the local frame, from the directions whose targets have
// known x and y, when the station has them too.
//
// Built on the stack for one computation over a point table and a list of
// observations, in which the observations of one stand point lie next to one
// another (as in a cluster's own list). Both are read only; the object keeps
// its own list of the observation pointers and owns nothing they point to.
// Lookups never enter a point into the table.
class Orientation {
 public:
  using const_iterator = std::vector<Observation*>::const_iterator;

  Orientation(const PointData& points,
              const std::vector<std::unique_ptr<Observation>>& observations);
  Orientation(const PointData& points, const ObservationList& observations);

  // The list as the object holds it, for the iterator form below.
  const_iterator begin() const { return observations_.begin(); }
  const_iterator end() const { return observations_.end(); }

  // The orientation (radians, [0, 2 pi)) of the stand point of the
  // observation at `it`, from that observation and those after it in the
  // same cluster; `it` ends at the first observation of another cluster (or
  // at the end). `count` is the number of directions used; with none the
  // orientation is 0. At the end of the list both are 0.
  void orientation(const_iterator& it, double& orientation_rad, int& count) const;

  // The same over the stand point's own list of observations. An empty stand
  // point gives 0 and 0.
  void orientation(const StandPoint& stand_point, double& orientation_rad, int& count) const;

  // Gives every stand point of the list that has no orientation yet the one
  // found here, when at least one direction could be used. Stand points that
  // have an orientation keep it.
  void add_all();

 private:
  const PointData& points_;
  std::vector<Observation*> observations_;
};

}  // namespace local
}  // namespace ZEF_kelo
