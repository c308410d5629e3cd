#pragma once

#include "local/approx/driver/acord_algorithm.h"
#include "local/approx/intersection/approximate_coordinates.h"

namespace ZEF_kelo {
namespace local {

// The intersection step of the driver: the search of ApproximateCoordinates
// on the network as it is, then, while points are still missing, again with
// a temporary stand point that turns azimuths into bearings and slope
// distances with zenith angles into horizontal distances.
class AcordIntersection : public AcordAlgorithm {
 public:
  explicit AcordIntersection(Acord2* driver);

  void prepare() override;
  void execute() override;
  const char* className() const override { return "AcordIntersection"; }

 private:
  // The search over the observations and a temporary stand point of the
  // derived bearings and distances, taken off the data again on every way
  // out.
  void search_with_derived_observations();

  ApproximateCoordinates search_;
};

}  // namespace local
}  // namespace ZEF_kelo
