#pragma once

#include <iosfwd>
#include <memory>

#include "g3/observation.h"
#include "numerics/model/cluster.h"
#include "numerics/model/observation_data.h"

namespace ZEF_kelo {
namespace g3 {

// A cluster of the global model: correlated observations with their
// covariance, written to XML by each concrete kind.
class g3Cluster : public Cluster<Observation> {
 public:
  explicit g3Cluster(const ObservationData<Observation>* owner) : Cluster(owner) {}

  // Observation data of the global model are never deep-copied: always
  // throws Exception::string.
  std::unique_ptr<Cluster<Observation>> clone(
      const ObservationData<Observation>* owner) const override;

  virtual void write_xml(std::ostream& out) const = 0;
};

}  // namespace g3
}  // namespace ZEF_kelo
