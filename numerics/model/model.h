#pragma once

#include "numerics/model/observation_data.h"

namespace ZEF_kelo {

// Generic base of an observation model: the observation data, which owns
// every cluster and through them every observation. A base only, never
// deleted through itself, hence the protected destructor.
template <class Obs>
class Model {
 public:
  Model() = default;
  Model(const Model&) = delete;
  Model& operator=(const Model&) = delete;

  ObservationData<Obs> obs;

 protected:
  ~Model() = default;
};

}  // namespace ZEF_kelo
