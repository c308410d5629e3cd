#pragma once

#include <memory>
#include <string>

#include "local/passive_cause.h"
#include "local/point_id.h"
#include "numerics/model/cluster.h"
#include "numerics/model/visitor.h"

namespace ZEF_kelo {
namespace local {

// One measured value of the local network between points `from` and `to`.
// Inside the model lengths are metres and angles radians; the standard
// deviations in the cluster's covariance are millimetres or cc.
//
// The value read with value() is the stored value plus a reduction
// correction that the reductions of slope distances and zenith angles write;
// set_value folds the correction into the stored value.
class Observation {
 public:
  using ClusterType = Cluster<Observation>;

  // The unit in which angular observations are written as text: true gons,
  // false degrees. Process-wide, set by the network for all networks at
  // once; true at load.
  static bool gons;

  // Copies keep every field, the cluster and the index among them: a copy
  // belongs to the old cluster until another cluster's update re-points it.
  Observation(const Observation&) = default;
  Observation(Observation&&) = default;
  // Observations are polymorphic: assignment through the base would slice.
  Observation& operator=(const Observation&) = delete;
  Observation& operator=(Observation&&) = delete;
  virtual ~Observation() = default;

  // A heap copy of the same kind; the caller owns it.
  virtual std::unique_ptr<Observation> clone() const = 0;
  virtual void accept(BaseVisitor* visitor) = 0;
  virtual bool angular() const { return false; }
  // The position of the kind in the list of kinds (observation_kinds.h),
  // which indexes the table of the kinds' names.
  virtual int kind_index() const = 0;

  // Stores from, to and the value; the reduction is left as it is.
  void init(const PointID& from, const PointID& to, double value);

  const PointID& from() const { return from_; }
  const PointID& to() const { return to_; }
  double from_dh() const { return from_dh_; }
  double to_dh() const { return to_dh_; }
  void set_from_dh(double height_m) { from_dh_ = height_m; }
  void set_to_dh(double height_m) { to_dh_ = height_m; }

  double value() const { return value_ + reduction_; }
  void set_value(double value) {
    value_ = value;
    reduction_ = 0;
  }

  // Brings the stored value into [0, 2 pi) by whole turns. A value that is
  // not finite has no place on the circle and is refused with the bad-data
  // text (Exception::string).
  void norm_rad_val();

  bool active() const { return active_; }
  bool passive() const { return !active_; }
  // There is no way back: an observation set passive stays passive, with
  // the cause it was first set passive for. Without a cause given, the host
  // set it passive.
  void set_passive() { set_passive({PassiveReason::host, NamedPoint::none}); }
  void set_passive(PassiveCause cause) {
    if (!active_) return;
    active_ = false;
    passive_cause_ = cause;
  }
  // Why it is passive; PassiveReason::none while it is active.
  PassiveCause passive_cause() const { return passive_cause_; }

  // The cluster that holds the observation (it owns the observation); null
  // until a cluster's update.
  ClusterType* ptr_cluster() { return cluster_; }
  const ClusterType* ptr_cluster() const { return cluster_; }
  // Position in the cluster's list, from 0, set by the cluster's update.
  int index() const { return index_; }

  // Standard deviation (mm or cc) from the cluster's covariance. Without a
  // cluster Exception::string with the bad-data text; beyond the covariance
  // the cluster's Exception::matvec.
  double stdDev() const;
  // Whether stdDev has a covariance to read from.
  bool check_std_dev() const;

  // A free text carried with the observation, stored with its white space
  // simplified.
  void set_extern(const std::string& tag);
  std::string get_extern() const { return extern_; }

  // The line of its element in the input document, from 1; 0 for an
  // observation that no document gave. Messages name it beside the
  // observation, as a reader's errors name theirs.
  int input_line() const { return input_line_; }
  void set_input_line(int line) { input_line_ = line; }

  // Number of scalar components: always 1 for a local observation.
  int dimension() const { return 1; }

 protected:
  Observation() = default;

  // Metres or radians, as the value.
  void store_reduction(double correction) { reduction_ = correction; }

 private:
  friend ClusterType;  // update() writes cluster_ and index_

  ClusterType* cluster_ = nullptr;
  int index_ = 0;
  PointID from_;
  PointID to_;
  double value_ = 0;
  bool active_ = true;
  PassiveCause passive_cause_;
  double from_dh_ = 0;
  double to_dh_ = 0;
  std::string extern_;
  double reduction_ = 0;
  int input_line_ = 0;
};

}  // namespace local
}  // namespace ZEF_kelo
