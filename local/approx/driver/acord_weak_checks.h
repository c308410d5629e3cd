#pragma once

#include <utility>

#include "local/approx/acord2.h"
#include "local/approx/driver/acord_algorithm.h"
#include "local/point_id.h"

namespace ZEF_kelo {
namespace local {

// Accepts positions that no stronger method settled, the free end of an open
// traverse and single xy candidates, when observations joining them to known
// points agree within the driver's tolerance: a distance by its length, a
// direction of an oriented stand point by the lateral offset of the point
// from the observed line. It never completes.
class AcordWeakChecks : public AcordAlgorithm {
 public:
  explicit AcordWeakChecks(Acord2* driver) : AcordAlgorithm(driver) {}

  void prepare() override {}
  void execute() override;
  const char* className() const override { return "AcordWeakChecks"; }

  // (true, the known point that confirmed the position) or (false, "").
  std::pair<bool, PointID> check_traverse_endpoint(Acord2::Point point);
  // True when every check that can be made passes and there is one.
  bool check_point(Acord2::Point point);

 private:
  // Deviations of the position from one observation between it and the
  // known point K; negative when the observation gives no such test.
  double distance_deviation(Observation* obs, const PointID& K, const LocalPoint& p);
  double direction_deviation(Observation* obs, const PointID& K, const LocalPoint& p);
};

}  // namespace local
}  // namespace ZEF_kelo
