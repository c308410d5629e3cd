#pragma once

#include <ostream>
#include <vector>

#include "local/observation.h"
#include "local/point_data.h"
#include "numerics/model/observation_data.h"

namespace ZEF_kelo {
namespace local {

// Reduction of slope distances and zenith angles for the instrument and
// target heights they were observed with (from_dh, to_dh), from the zenith
// angles and slope distances between the same two points and the mean earth
// radius. A reduction writes the observation's value and its reduction
// correction in place; one that cannot be made leaves the observation
// passive, with the cause that it could not be reduced. Every reduction
// starts from the value the observation had when the object was built, so
// running it again gives the same result.
//
// Points are read through the table's insert-on-access lookup: a point that
// an observation names and the table lacks is entered empty.
class ReducedObservations {
 public:
  enum Reduction : int {
    not_reduced = 0,     // entered, not yet reduced
    not_reducible = 1,   // nothing to reduce with; the observation is passive
    reduced = 2,         // reduced with at most one known height
    reduced_both_z = 4,  // reduced with the heights of both points
  };

  class ReducedObs {
   public:
    ReducedObs(Observation* observation, Reduction state)
        : obs(observation), reduction(state), orig_value_(observation->value()) {}

    double orig_value() const { return orig_value_; }

    Observation* obs;  // borrowed from its cluster
    Reduction reduction;

   private:
    double orig_value_;
  };

  // Enters every active slope distance and zenith angle with a non-zero
  // instrument or target height.
  ReducedObservations(PointData& points, ObservationData<Observation>& observations);

  // Reduces again, from their starting values, the entries not yet reduced
  // with the heights of both points; does nothing unless some entry is still
  // unreduced or could not be reduced. Entries of passive observations are
  // dropped first.
  void execute();
  void reduce(ReducedObs& entry);
  void reduce_sdistance(ReducedObs& entry);
  void reduce_zangle(ReducedObs& entry);

  // Entries still in state 0 or 1.
  int unreduced_observations() const;
  void print(std::ostream&) const {}

  const std::vector<ReducedObs>& entries() const { return list_; }

 private:
  PassiveCause not_reducible_cause(const Observation& obs) const;

  PointData& points_;
  ObservationData<Observation>& observations_;
  std::vector<ReducedObs> list_;
};

}  // namespace local
}  // namespace ZEF_kelo
