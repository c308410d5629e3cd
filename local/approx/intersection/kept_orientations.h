#pragma once

#include <algorithm>
#include <vector>

#include "local/clusters.h"
#include "local/observation.h"
#include "numerics/model/observation_data.h"

namespace ZEF_kelo {
namespace local {

// Keeps the orientations of stand points and gives them back when it goes
// out of scope (an exception included).
//
// An insertion keeps every stand point's and clears them for its local
// system: that system is placed and turned arbitrarily, so an orientation
// of the network's frame means nothing in it (kept, it would turn the
// bearings of the local search against its own seed points), and the
// orientations the local search finds must not reach the network. Cheaper
// than a copy of all the observations, which the local search would
// otherwise need. A look at a point's trial position keeps those of the
// sets that sight it, which the point computations may orient from there.
class KeptOrientations {
 public:
  enum class Start { as_they_are, cleared };

  KeptOrientations(const std::vector<StandPoint*>& stand_points, Start start) {
    kept_.reserve(stand_points.size());
    for (StandPoint* sp : stand_points) {
      kept_.push_back({sp, sp->test_orientation(), sp->test_orientation() ? sp->orientation() : 0});
      if (start == Start::cleared) sp->delete_orientation();
    }
  }
  KeptOrientations(const KeptOrientations&) = delete;
  KeptOrientations& operator=(const KeptOrientations&) = delete;
  ~KeptOrientations() {
    for (const Kept& k : kept_) {
      if (k.known)
        k.stand_point->set_orientation(k.orientation_rad);
      else
        k.stand_point->delete_orientation();
    }
  }

  // Whether the set had an orientation when this object was made.
  bool oriented_at_start(const Observation::ClusterType* set) const {
    const auto it = std::find_if(kept_.begin(), kept_.end(),
                                 [&](const Kept& k) { return k.stand_point == set; });
    return it != kept_.end() && it->known;
  }

  static std::vector<StandPoint*> all(ObservationData<Observation>& data) {
    std::vector<StandPoint*> result;
    for (const auto& cluster : data.clusters)
      if (auto* sp = dynamic_cast<StandPoint*>(cluster.get())) result.push_back(sp);
    return result;
  }

 private:
  struct Kept {
    StandPoint* stand_point;
    bool known;
    double orientation_rad;
  };
  std::vector<Kept> kept_;
};

}  // namespace local
}  // namespace ZEF_kelo
