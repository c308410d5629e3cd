#pragma once

#include <map>
#include <utility>
#include <vector>

#include "local/approx/driver/acord_algorithm.h"
#include "local/point_id.h"

namespace ZEF_kelo {
namespace local {

// Points from observed azimuths together with a distance between the same
// two points, one of which is known.
class AcordAzimuth : public AcordAlgorithm {
 public:
  explicit AcordAzimuth(Acord2* driver) : AcordAlgorithm(driver) {}

  void prepare() override;
  void execute() override;
  const char* className() const override { return "AcordAzimuth"; }

  // Drops every pair whose two points have coordinates in the point table.
  void remove_azimuths_between_known_xy();

  struct azimuth {
    double azimuth = 0;   // from the key's first point to its second, rad
    double distance = 0;  // horizontal, m; 0 when none was observed
    std::vector<double> work;
  };

 private:
  // Keyed by the pair of points, the smaller identifier first.
  std::map<std::pair<PointID, PointID>, azimuth> table_;
};

}  // namespace local
}  // namespace ZEF_kelo
