#pragma once

#include "local/observation.h"
#include "local/point_data.h"
#include "numerics/model/observation_data.h"

namespace ZEF_kelo {
namespace local {

class Acord2;

// One kind of evidence from which the driver Acord2 finds missing plane
// coordinates or heights. The driver owns its algorithms, runs them in
// cycles and releases each one once it reports completed().
class AcordAlgorithm {
 public:
  AcordAlgorithm(const AcordAlgorithm&) = delete;
  AcordAlgorithm& operator=(const AcordAlgorithm&) = delete;
  virtual ~AcordAlgorithm() = default;

  // Gathers what the algorithm works on; execute() calls it on its first run.
  virtual void prepare() = 0;
  // One run of the algorithm.
  virtual void execute() = 0;
  virtual const char* className() const = 0;

  bool completed() const { return completed_; }

 protected:
  // The driver must outlive the algorithm; it is borrowed, as are the point
  // table and the observation data the driver works on.
  explicit AcordAlgorithm(Acord2* driver);

  bool prepared_ = false;
  bool completed_ = false;
  Acord2* acord_;
  PointData& points_;
  ObservationData<Observation>& observations_;
};

}  // namespace local
}  // namespace ZEF_kelo
