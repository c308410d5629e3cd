#pragma once

#include "local/approx/acord_algorithm.h"
#include "local/clusters.h"
#include "local/local_point.h"
#include "local/point_id.h"

namespace ZEF_kelo {
namespace local {

// Polar points from the stand points: a known, oriented station with a
// direction (or an azimuth) and a distance to a missing point gives that
// point; an angle whose one end is known and whose other end has a distance
// from the station gives the other end. It orients stand points on the way
// and widens the driver's tolerance from its third run on. It never
// completes.
class AcordPolar : public AcordAlgorithm {
 public:
  explicit AcordPolar(Acord2* driver) : AcordAlgorithm(driver) {}

  struct Measurement {
    PointID from;             // the station
    PointID to;               // the target
    double direction;         // rad
    double distance;          // m
    StandPoint* stand_point;  // borrowed
  };

  void prepare() override {}
  void execute() override;
  const char* className() const override { return "AcordPolar"; }

  // True when no polar point came from the stand point (also when its
  // station is missing).
  bool points_from_SPCluster(StandPoint* stand_point);
  LocalPoint calculate_polar(Measurement m);
  // True when every observation aimed at the point comes from one station.
  bool stub(PointID id);
  void enable_slope_observations();

 private:
  int runs_ = 0;
};

}  // namespace local
}  // namespace ZEF_kelo
