#pragma once

#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "local/observation.h"
#include "local/point_id.h"
#include "numerics/model/cluster.h"
#include "numerics/model/observation_data.h"

namespace ZEF_kelo {
namespace local {

// The four kinds of cluster of the local network. A cluster owns its
// observations and their covariance; the network's observation data owns
// the clusters.

class StandPoint;
class Coordinates;
class HeightDifferences;
class Vectors;

// What a writer does with each kind of cluster; `other` takes a cluster of
// none of the four (the readers make none, a host may).
class ClusterVisitor {
 public:
  virtual ~ClusterVisitor() = default;
  virtual void visit(const StandPoint& cluster) = 0;
  virtual void visit(const Coordinates& cluster) = 0;
  virtual void visit(const HeightDifferences& cluster) = 0;
  virtual void visit(const Vectors& cluster) = 0;
  virtual void other(const Cluster<Observation>& cluster) = 0;
};

// A cluster that tells its own kind to a visitor.
class LocalCluster : public Cluster<Observation> {
 public:
  using Cluster::Cluster;
  virtual void accept(ClusterVisitor& visitor) const = 0;
};

// Base of each cluster kind T. clone gives a new, empty T of the given owner
// with the construction values of T's own fields: no station, orientation
// or tag is carried over. Copies of observation data (clone, then the
// observations and covariance) depend on exactly that.
template <class T>
class ClusterKind : public LocalCluster {
 public:
  using LocalCluster::LocalCluster;

  std::unique_ptr<Cluster<Observation>> clone(
      const ObservationData<Observation>* owner) const override {
    return std::make_unique<T>(owner);
  }

  void accept(ClusterVisitor& visitor) const override {
    if constexpr (std::is_same_v<T, StandPoint> || std::is_same_v<T, Coordinates> ||
                  std::is_same_v<T, HeightDifferences> || std::is_same_v<T, Vectors>)
      visitor.visit(static_cast<const T&>(*this));
    else
      visitor.other(*this);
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

// Lambdas as one set of overloads, one per cluster kind, for visit_cluster.
template <class... F>
struct Overloads : F... {
  using F::operator()...;
};
template <class... F>
Overloads(F...) -> Overloads<F...>;

// Hands the cluster to the overload of `visit` for its kind, or to `other`
// for a cluster of none of the four.
template <class Visit, class Other>
void visit_cluster(const Cluster<Observation>& cluster, Visit&& visit, Other&& other) {
  struct Forward : ClusterVisitor {
    Forward(Visit& v, Other& o) : visit_(v), other_(o) {}
    void visit(const StandPoint& c) override { visit_(c); }
    void visit(const Coordinates& c) override { visit_(c); }
    void visit(const HeightDifferences& c) override { visit_(c); }
    void visit(const Vectors& c) override { visit_(c); }
    void other(const Cluster<Observation>& c) override { other_(c); }
    Visit& visit_;
    Other& other_;
  } forward(visit, other);
  if (const auto* local = dynamic_cast<const LocalCluster*>(&cluster))
    local->accept(forward);
  else
    forward.other(cluster);
}

}  // namespace local
}  // namespace ZEF_kelo
