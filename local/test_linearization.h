#pragma once

#include "local/all_observations_visitor.h"
#include "local/local_network.h"
#include "local/observation_kinds.h"
#include "numerics/matrix/vec.h"

namespace ZEF_kelo {
namespace local {

// Compares, for one observation, the adjusted value taken from its residual
// (observed plus residual) with the same quantity computed from the adjusted
// coordinates and orientations (approximate plus corrections). mer is the
// difference in the observation's unit (millimetres or cc), pol the same
// as a displacement in millimetres. Distances, slope distances, directions,
// angles and azimuths are compared; every other kind gives 0 and 0.
class TestLinearizationVisitor : public AllObservationsForwarder<TestLinearizationVisitor> {
 public:
  // All three borrowed; the vectors are numbered from 1 (residuals by row,
  // corrections by unknown).
  TestLinearizationVisitor(LocalNetwork* network, const Vec<>& residuals, const Vec<>& corrections)
      : network_(network), residuals_(residuals), corrections_(corrections) {}

  void setObservationIndex(int row) { row_ = row; }
  double getMer() const { return mer_; }
  double getPol() const { return pol_; }

  // Adjusted plane coordinates of the standpoint and the target (for an
  // angle the back sight).
  void computeFromTo(const Observation* obs, double& xA, double& yA, double& xB, double& yB) const;
  void computeBearingAndDistance(const Observation* obs, double& bearing_rad,
                                 double& distance_m) const;

  void visit_kind(Distance* obs);
  void visit_kind(S_Distance* obs);
  void visit_kind(Direction* obs);
  void visit_kind(Angle* obs);
  void visit_kind(Azimuth* obs);
  template <class Kind>
  void visit_kind(Kind*) {
    mer_ = pol_ = 0;
  }

 private:
  // Adjusted x and y of a point: moved by its corrections when free in xy.
  void adjusted_xy(const PointID& id, double& x, double& y) const;
  double residual() const { return residuals_(row_); }
  // An observation read on a circle (a direction or an azimuth) against the
  // adjusted bearing of its line: to_bearing_rad turns the adjusted value
  // into a bearing (the adjusted orientation, or the north angle).
  void on_circle(const Observation* obs, double to_bearing_rad);

  LocalNetwork* network_;
  const Vec<>& residuals_;
  const Vec<>& corrections_;
  int row_ = 0;
  double mer_ = 0;
  double pol_ = 0;
};

// The largest absolute displacement pol, in millimetres, over the active
// observations outside coordinate clusters; runs the adjustment when needed.
double largest_linearization_error(LocalNetwork* network);

// A linearisation is good enough when no observation's adjusted value
// differs by half a micrometre or more from the value computed from the
// adjusted coordinates.
constexpr double linearization_limit_mm = 0.0005;

// What adjust_linearized did: how often it refined the approximate values,
// and the largest linearisation error left (millimetres), 0 when the
// linearisation converged.
struct Linearization {
  int refinements = 0;
  double error_mm = 0;
};

// Adjusts, then refines the approximate values and adjusts again while the
// linearisation is not good enough and the network's iteration limit
// allows; the last refinement is tested too.
Linearization adjust_linearized(LocalNetwork& network);

// True when largest_linearization_error is at least pol_limit_mm. The first
// limit takes no part in the result.
bool TestLinearization(LocalNetwork* network, double mer_limit, double pol_limit_mm);

}  // namespace local
}  // namespace ZEF_kelo
