#pragma once

#include <cstddef>
#include <map>
#include <unordered_map>
#include <vector>

#include "local/approx/driver/acord_algorithm.h"
#include "local/clusters.h"
#include "local/local_point.h"
#include "local/point_id.h"

namespace ZEF_kelo {
namespace local {

class Angle;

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
  // The point at the distance of the measurement from its station, along
  // the direction turned by the stand point's orientation.
  LocalPoint calculate_polar(Measurement m);
  // True when every observation aimed at the point comes from one station.
  bool stub(PointID id);
  void enable_slope_observations();

 private:
  enum class Kind { angle, azimuth, direction, distance, other };
  struct Sighting {
    const Observation* obs;
    Kind kind;
  };
  // A station's observations sorted by target (equal targets in the order
  // of the cluster), with their kinds: built once, as the clusters do not
  // change while the driver runs.
  struct Sightings {
    const StandPoint* stand_point = nullptr;
    std::vector<Sighting> list;
    std::vector<std::size_t> runs;  // where each target's run begins, while it is missing
    // The angles in the order of the list; for each position of the list,
    // the number of angles before it and the first observation at or after
    // it that is not an angle (both one longer than the list).
    std::vector<const Angle*> angles;
    std::vector<std::size_t> angles_before;
    std::vector<std::size_t> next_not_angle;
    bool exhausted = false;  // known, oriented, no missing target left
    // The station's point in the table once it is there: the driver's
    // algorithms add points to the table but never remove or replace one.
    const LocalPoint* station = nullptr;
  };
  // What a station gives towards its missing targets.
  struct Gathered {
    std::map<PointID, double> bearings;   // rad, of the first direction or azimuth
    std::map<PointID, double> distances;  // m, median of each target's
  };

  Sightings& sightings(const StandPoint* stand_point);
  bool points_from_SPCluster(StandPoint* stand_point, Sightings& sightings);
  // The bearings and distances of the missing target whose run of the
  // sorted list begins at `run`.
  void gather(const StandPoint* stand_point, const Sightings& sightings, std::size_t run,
              Gathered& gathered) const;
  // How many of the station's angles the walk over its sorted observations
  // passes on the way to the end of the observations of a missing point:
  // every angle up to the first other observation behind them, or all of
  // them when the station has no other observation of the point.
  static std::size_t angles_passed(const Sightings& sightings, const PointID& missing);
  // Candidates from the angles whose one end is known and whose other end
  // has a distance from the station, in the order of the walks over the
  // observations for the missing points of `passed` (the number of angles
  // each walk passed).
  void points_from_angles(const Sightings& sightings, const std::vector<std::size_t>& passed,
                          const std::map<PointID, double>& distances);

  int runs_ = 0;
  std::unordered_map<const StandPoint*, Sightings> sightings_;
  std::vector<Sightings*> in_order_;  // parallel to the driver's stand points
};

}  // namespace local
}  // namespace ZEF_kelo
