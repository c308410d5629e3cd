#pragma once

#include <memory>
#include <string>

#include "local/observation.h"
#include "local/point_id.h"
#include "numerics/model/cluster.h"
#include "numerics/model/observation_data.h"

namespace ZEF_kelo {
namespace local {

// The four kinds of cluster of the local network. A cluster owns its
// observations and their covariance; the network's observation data owns
// the clusters.

// Base of each cluster kind T. clone gives a new, empty T of the given owner
// with the construction values of T's own fields: no station, orientation
// or tag is carried over. Copies of observation data (clone, then the
// observations and covariance) depend on exactly that.
template <class T>
class ClusterKind : public Cluster<Observation> {
 public:
  using Cluster::Cluster;

  std::unique_ptr<Cluster<Observation>> clone(
      const ObservationData<Observation>* owner) const override {
    return std::make_unique<T>(owner);
  }
};

// The observations made at one station, with the orientation of its
// direction set: a direction plus the orientation is the bearing of the
// same line (radians).
class StandPoint : public ClusterKind<StandPoint> {
 public:
  explicit StandPoint(const ObservationData<Observation>* owner) : ClusterKind(owner) {}

  PointID station;

  void set_orientation(double orientation_rad) {
    orientation_rad_ = orientation_rad;
    orientation_known_ = true;
  }
  // Exception::string with the bad-data text while no orientation is known.
  double orientation() const;
  bool test_orientation() const { return orientation_known_; }
  // The value stays stored, but orientation() refuses it until it is set
  // again.
  void delete_orientation() { orientation_known_ = false; }

  // Number of the orientation unknown; 0 for none yet.
  void index_orientation(int index) { index_orientation_ = index; }
  int index_orientation() const { return index_orientation_; }

 private:
  double orientation_rad_ = 0;
  bool orientation_known_ = false;
  int index_orientation_ = 0;
};

// Observed coordinates: per point an X followed by the Y of the same point
// when both are given, then a Z when z is given.
class Coordinates : public ClusterKind<Coordinates> {
 public:
  explicit Coordinates(const ObservationData<Observation>* owner) : ClusterKind(owner) {}

  // A free text carried with the cluster, stored with its white space
  // simplified.
  void set_extern(const std::string& tag);
  std::string get_extern() const { return extern_; }

 private:
  std::string extern_;
};

// Height differences.
class HeightDifferences : public ClusterKind<HeightDifferences> {
 public:
  explicit HeightDifferences(const ObservationData<Observation>* owner) : ClusterKind(owner) {}
};

// Coordinate differences: per vector an Xdiff, a Ydiff and a Zdiff of the
// same two points, in that order.
class Vectors : public ClusterKind<Vectors> {
 public:
  explicit Vectors(const ObservationData<Observation>* owner) : ClusterKind(owner) {}
};

}  // namespace local
}  // namespace ZEF_kelo
