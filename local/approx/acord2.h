#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "local/clusters.h"
#include "local/approx/observation_index.h"
#include "local/approx/refused_region.h"
#include "local/local_point.h"
#include "local/observation.h"
#include "local/point_data.h"
#include "local/point_id.h"
#include "numerics/model/observation_data.h"

namespace ZEF_kelo {
namespace local {

class AcordAlgorithm;

// Completes a network whose input lacks the plane coordinates or heights of
// some points, before the adjustment. A host builds it over the network's
// point table and observation data (which must outlive it), calls execute()
// once and learns how many points gained coordinates and heights.
//
// The state of the run is the driver's own: the algorithms read it through
// the views below and hand back what they find through the operations below
// (a point set in the table, or a candidate that the driver turns into
// coordinates or a height by medians after each cycle), so that the table,
// the missing sets and the counter always agree. What is found is stored
// with set_xy / set_z, which marks it given: the adjustment then uses it as
// an approximate value. Lengths are metres, angles radians.
//
// The point table comes in the frame of the input, as read: a network whose
// axes and angles turn opposite ways is completed in its mirror image and
// handed back in that frame, with the orientations of its stand points
// found in the mirror image, where the adjustment uses them.
class Acord2 {
 public:
  // A point of a traverse: its identifier and a copy of its coordinates.
  struct Point {
    Point(const PointID& id, const LocalPoint& point) : id(id), point(point) {}
    bool operator==(const Point& other) const { return id == other.id; }

    PointID id;
    LocalPoint point;
  };

  enum Traverse_type : int {
    not_attached = 0,   // no known point at the first end; not computed
    open_traverse = 1,  // the first point is known, the last is missing
    between_known = 2,  // the first and the last point are known
  };

  using Traverse = std::pair<std::vector<Point>, Traverse_type>;

  Acord2(PointData& points, ObservationData<Observation>& observations);
  Acord2(const Acord2&) = delete;
  Acord2& operator=(const Acord2&) = delete;
  ~Acord2();

  // Runs the whole computation; first: the number of points that gained
  // plane coordinates in this call, second: the number that gained heights.
  // Exceptions of the reductions, the algorithms or the geometry pass
  // through; what was written before stays written.
  std::pair<std::uint64_t, std::uint64_t> execute();

  // Turns the xy candidates of missing points into coordinates when their
  // spread is within the tolerance; true when a point was set.
  bool get_medians();
  // Takes out of the table again the points placed since the start (those
  // of `missing_at_start` that have coordinates now) whose choice a weighed
  // arrangement keeps open once the placed points around it may move too
  // (refuse_weighed_rivals), and names them with the reason.
  void refuse_open_rivals(const std::set<PointID>& missing_at_start);
  // Turns the z candidates into heights (median of any number).
  void get_medians_z();
  // The median of a non-empty vector.
  static double median(std::vector<double> values);

  // The first stand-point cluster whose station is the point, or null.
  StandPoint* find_standpoint(const PointID& station) const;
  // The bearing-like direction that an observation gives from its station:
  // a direction as read, an azimuth turned into the local frame.
  std::pair<double, bool> get_dir(const Observation* obs) const;
  // The horizontal distance that an observation gives: a distance, or a
  // slope distance with a zenith angle to the same target while slope
  // observations are enabled.
  std::pair<double, bool> get_dist(const Observation* obs) const;
  bool in_missingXY(const PointID& id) const { return missing_xy_.count(id) != 0; }
  // A point that a traverse or a check may start from: not missing, and
  // with coordinates. A sighted point that the input does not place (its
  // plane part unused) is in neither group and serves nothing.
  bool known_xy(const PointID& id) const {
    const auto it = points_.find(id);
    return !in_missingXY(id) && it != points_.end() && it->second.test_xy();
  }

  // Fits a traverse computed in a frame of its own onto the known points of
  // the network. The points of the traverse take the fitted positions; the
  // point table is not changed. False when no fit could be made.
  bool transform_traverse(std::vector<Point>& traverse);
  // Writes the points of a traverse that are still missing into the point
  // table and counts them.
  void write_traverse(const std::vector<Point>& traverse);
  // Refits a copy of a traverse whose free end has become known (or was
  // confirmed) and writes it; false when the fit fails.
  bool refit_and_write(std::vector<Point> traverse);
  // Drops the traverses whose last point is no longer missing.
  void drop_settled_traverses();

  // Gives the stand point an orientation from its directions to points with
  // known coordinates (or else through the station's angles), when it has
  // none yet and some direction allows it.
  // True when the stand point has an orientation afterwards. A failure to
  // orient (Exception::string) leaves the stand point without one.
  bool orient(StandPoint* stand_point) const;
  // Orients a set that sees no known point through the station's angles
  // between a known point and one of the set's targets.
  void orient_by_angles(StandPoint* stand_point) const;

  // The bearing of the line that an observation gives from its station: an
  // azimuth turned into the local frame, or a direction plus the
  // orientation of its own direction set (oriented first when it can be).
  // A direction of a set that stays without orientation gives (0, false).
  std::pair<double, bool> get_bearing(Observation* obs) const;

  // What the algorithms and the host read of the run.
  const std::set<PointID>& missing_xy() const { return missing_xy_; }
  const std::set<PointID>& missing_z() const { return missing_z_; }
  const std::multimap<PointID, LocalPoint>& candidates_xy() const { return candidates_xy_; }
  // Every observation of every stand point, by its from() and by its to();
  // an angle is entered by target under its back-sight and its fore-sight.
  const ObservationIndex& obs_from() const { return obs_from_; }
  const ObservationIndex& obs_to() const { return obs_to_; }
  double tolerance() const { return tolerance_; }
  bool slope_observations() const { return slope_observations_; }
  std::uint64_t set_count() const { return set_count_; }
  const std::vector<Traverse>& traverses() const { return traverses_; }
  const std::vector<StandPoint*>& stand_points() const { return stand_points_; }
  const std::vector<HeightDifferences*>& height_differences() const { return height_differences_; }
  const std::vector<Vectors*>& vectors() const { return vectors_; }
  // One line for each region that the intersection step computed in a
  // system of its own and then refused: which check refused it and which of
  // its points are still without coordinates. Each is said once, however
  // often the step met it, and not at all once every point of it is placed.
  std::vector<std::string> refused_regions() const;
  // Every arrangement of missing points that the intersection step weighed
  // in a choice between positions, as it started it, in the frame of the
  // input: where a host looks for what else fits them.
  const std::vector<PointData>& weighed_arrangements() const { return weighed_; }

  // What the algorithms hand to the driver.
  // A candidate position or height, for the medians after the cycle.
  void add_candidate_xy(const PointID& id, const LocalPoint& candidate) {
    candidates_xy_.emplace(id, candidate);
  }
  void add_candidate_z(const PointID& id, double z) { candidates_z_.emplace(id, z); }
  // Each region not noted yet.
  void add_refused_regions(const std::vector<RefusedRegion>& regions);
  // Arrangements that a choice between positions weighed, in the frame the
  // step works in.
  void add_weighed(const std::vector<PointData>& arrangements) {
    weighed_.insert(weighed_.end(), arrangements.begin(), arrangements.end());
  }
  // Places a missing point: its coordinates into the table, the point out of
  // the missing set, and one more on the set counter.
  void set_xy(const PointID& id, double x, double y);
  // A point that the algorithm wrote into the table itself leaves the
  // missing set without being counted.
  void found_xy(const PointID& id) { missing_xy_.erase(id); }
  void found_z(const PointID& id) { missing_z_.erase(id); }
  // Every point that has coordinates in the table now leaves the missing set.
  void update_missing_xy();
  // Drops the xy candidates of points that are no longer missing.
  void drop_settled_candidates();
  // Starts counting the points set anew.
  void reset_set_count() { set_count_ = 0; }
  void set_tolerance(double tolerance_m) { tolerance_ = tolerance_m; }
  void enable_slope_observations() { slope_observations_ = true; }
  // The order of the stand points decides find_standpoint and the order in
  // which the polar passes visit them.
  void exchange_stand_points(std::size_t i, std::size_t j);
  void add_traverse(const std::vector<Point>& points, Traverse_type type) {
    traverses_.emplace_back(points, type);
  }
  // transform_traverse on the listed traverse at that index, in place.
  bool transform_traverse_at(std::size_t index) {
    return transform_traverse(traverses_[index].first);
  }

 private:
  // The algorithms take the point table and the observation data from it.
  friend class AcordAlgorithm;

  double tolerance_ = 0.1;             // largest accepted spread of xy candidates, m
  bool slope_observations_ = false;    // slope distance with zenith angle as distance
  bool azimuth_observations_ = false;  // some stand point holds an azimuth
  PointData& points_;
  ObservationData<Observation>& observations_;
  std::vector<StandPoint*> stand_points_;
  std::vector<HeightDifferences*> height_differences_;
  std::vector<Vectors*> vectors_;
  std::set<PointID> missing_xy_;
  std::set<PointID> missing_z_;
  std::multimap<PointID, LocalPoint> candidates_xy_;
  std::multimap<PointID, double> candidates_z_;
  ObservationIndex obs_from_;
  ObservationIndex obs_to_;
  std::uint64_t set_count_ = 0;  // points set since the last reset to 0
  std::vector<Traverse> traverses_;
  std::vector<RefusedRegion> refused_regions_;
  std::vector<PointData> weighed_;
  std::vector<std::shared_ptr<AcordAlgorithm>> algorithms_;
};

}  // namespace local
}  // namespace ZEF_kelo
