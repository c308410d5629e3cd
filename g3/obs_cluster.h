#pragma once

#include <ostream>

#include "g3/g3_cluster.h"

namespace ZEF_kelo {
namespace g3 {

// The cluster of one obs element of the data document.
class ObsCluster : public g3Cluster {
 public:
  explicit ObsCluster(const ObservationData<Observation>* owner) : g3Cluster(owner) {}

  void write_xml(std::ostream& out) const override;
};

}  // namespace g3
}  // namespace ZEF_kelo
