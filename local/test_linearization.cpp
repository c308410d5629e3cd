/*
 * Checks how closely the linearised adjustment reproduces the network. TestLinearizationVisitor
 * rebuilds each supported observation from adjusted coordinates (approximate values plus
 * corrections in mm) and compares it with the observed value plus its residual.
 * largest_linearization_error takes the largest displacement over the rows outside coordinate
 * clusters. adjust_linearized refines the approximate values and solves again until that error
 * falls below linearization_limit_mm or the network's iteration limit stops it.
 */
#include "local/test_linearization.h"

#include <algorithm>
#include <cmath>

#include "local/bearing.h"
#include "local/clusters.h"
#include "local/kelo_language.h"
#include "numerics/geodesy/angle_units.h"
#include "numerics/geodesy/angles.h"
#include "numerics/core/exception.h"

namespace ZEF_kelo {
namespace local {

namespace {

// Residuals and orientation corrections come in cc; the comparisons work in radians.
double cc_to_rad(double cc) { return cc / units::cc_per_rad; }

}  // namespace

void TestLinearizationVisitor::adjusted_xy(const PointID& id, double& x, double& y) const {
  const auto found = network_->points.find(id);
  // A point missing from the point table is reported as bad data.
  if (found == network_->points.end()) throw Exception::string(T_POBS_bad_data);
  const LocalPoint& p = found->second;
  x = p.x();
  y = p.y();
  // Only points free in xy take corrections, and an index of 0 leaves that coordinate at its
  // approximate value.
  if (p.free_xy()) {
    if (p.index_x() != 0) x += corrections_(p.index_x()) / 1000;
    if (p.index_y() != 0) y += corrections_(p.index_y()) / 1000;
  }
}

void TestLinearizationVisitor::computeFromTo(const Observation* obs, double& xA, double& yA,
                                             double& xB, double& yB) const {
  adjusted_xy(obs->from(), xA, yA);
  adjusted_xy(obs->to(), xB, yB);
}

void TestLinearizationVisitor::computeBearingAndDistance(const Observation* obs,
                                                         double& bearing_rad,
                                                         double& distance_m) const {
  double xA = 0, yA = 0, xB = 0, yB = 0;
  computeFromTo(obs, xA, yA, xB, yB);
  bearing_distance(yA, xA, yB, xB, bearing_rad, distance_m);
}

void TestLinearizationVisitor::visit_kind(Distance* obs) {
  double s = 0, d = 0;
  computeBearingAndDistance(obs, s, d);
  // The residual goes from mm to metres and the difference back to mm; for lengths mer and pol are
  // the same number.
  mer_ = pol_ = ((obs->value() + residual() / 1000) - d) * 1000;
}

void TestLinearizationVisitor::visit_kind(S_Distance* obs) {
  double xA = 0, yA = 0, xB = 0, yB = 0;
  computeFromTo(obs, xA, yA, xB, yB);
  // Looked up without an end check, because computeFromTo has already thrown for a missing point.
  auto z = [&](const PointID& id) {
    const LocalPoint& p = network_->points.find(id)->second;
    return p.z() + (p.free_z() && p.index_z() != 0 ? corrections_(p.index_z()) / 1000 : 0);
  };
  const double dx = xB - xA, dy = yB - yA, dz = z(obs->to()) - z(obs->from());
  const double g = std::sqrt(dx * dx + dy * dy + dz * dz);
  mer_ = pol_ = ((obs->value() + residual() / 1000) - g) * 1000;
}

void TestLinearizationVisitor::on_circle(const Observation* obs, double to_bearing_rad) {
  double s = 0, d = 0;
  computeBearingAndDistance(obs, s, d);
  // Brought within half a turn so that misfits on either side of a full turn compare as small; pol
  // multiplies the radians by the line length in metres to give a sideways shift in mm.
  const double e =
      within_half_turn(obs->value() + cc_to_rad(residual()) + to_bearing_rad - s, 2 * units::pi);
  mer_ = e * units::cc_per_rad;
  pol_ = e * d * 1000;
}

void TestLinearizationVisitor::visit_kind(Direction* obs) {
  // The set's adjusted orientation is its approximate orientation plus its correction, converted
  // from cc.
  on_circle(obs, obs->orientation() + cc_to_rad(corrections_(obs->index_orientation())));
}

// As its linearisation row has it: an azimuth plus the north angle is the
// bearing, which holds because the network is adjusted in a frame whose
// axes turn the way its angles do (an inconsistent one in its mirror image,
// whose north angle is the same).
void TestLinearizationVisitor::visit_kind(Azimuth* obs) {
  on_circle(obs, network_->points.xNorthAngle());
}

void TestLinearizationVisitor::visit_kind(Angle* obs) {
  double s1 = 0, d1 = 0;
  computeBearingAndDistance(obs, s1, d1);
  double xA = 0, yA = 0, xC = 0, yC = 0;
  adjusted_xy(obs->from(), xA, yA);
  adjusted_xy(obs->fs(), xC, yC);
  double s2 = 0, d2 = 0;
  bearing_distance(yA, xA, yC, xC, s2, d2);
  // The adjusted angle equals the foresight bearing minus the back-sight bearing; pol scales the
  // misfit by the longer leg, which gives the larger shift.
  const double e = within_half_turn(obs->value() + cc_to_rad(residual()) - s2 + s1, 2 * units::pi);
  mer_ = e * units::cc_per_rad;
  pol_ = e * std::max(d1, d2) * 1000;
}

double largest_linearization_error(LocalNetwork* network) {
  const int n = network->sum_observations();
  const Vec<>& r = network->residuals();
  const Vec<>& x = network->solve();
  TestLinearizationVisitor test(network, r, x);
  double largest = 0;
  for (int i = 1; i <= n; ++i) {
    Observation* obs = network->ptr_obs(i);
    // Observations in coordinate clusters are left out of the maximum.
    if (dynamic_cast<const Coordinates*>(obs->ptr_cluster()) != nullptr) continue;
    test.setObservationIndex(i);
    obs->accept(&test);
    // Compared by absolute value, and largest starts at 0, so a network with no rows gives 0.
    largest = std::max(largest, std::abs(test.getPol()));
  }
  return largest;
}

Linearization adjust_linearized(LocalNetwork& network) {
  network.null_space();  // also takes out points that the observations cannot determine
  Linearization done;
  for (;; ++done.refinements) {
    const double error_mm = largest_linearization_error(&network);
    // Below the limit counts as converged, and error_mm stays 0.
    if (!(error_mm >= linearization_limit_mm)) return done;
    // The limit is checked after the test, so the last refinement allowed is still measured; with
    // a limit of 0 only the first adjustment runs.
    if (done.refinements >= network.max_linearization_iterations()) {
      done.error_mm = error_mm;
      return done;
    }
    network.refine_approx();
    // The null space is taken again after each refinement, as it was before the first adjustment.
    network.null_space();
  }
}

bool TestLinearization(LocalNetwork* network, double /*mer_limit*/, double pol_limit_mm) {
  // At least the limit fails, so an error equal to pol_limit_mm counts as too large.
  return largest_linearization_error(network) >= pol_limit_mm;
}

}  // namespace local
}  // namespace ZEF_kelo
