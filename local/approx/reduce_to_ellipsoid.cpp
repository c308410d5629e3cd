/*
 * Corrects active directions and zenith angles in place for the earth's curvature. execute() first
 * sets the central point to the mean of the active, known plane coordinates and heights. It then
 * gives each observation a correction built from the central angle at its stand point and from how
 * its sight's bearing differs from the bearing toward the central point. EllipsoidFunction works
 * out the radius once, at construction, and every central angle uses it. Each value replaced is
 * kept in original_.
 */
#include "local/approx/reduce_to_ellipsoid.h"

#include <cmath>
#include <utility>

#include "local/bearing.h"
#include "numerics/geodesy/angle_units.h"

namespace ZEF_kelo {
namespace local {

namespace {

bool plane_known(const LocalPoint& p) { return p.active_xy() && p.test_xy(); }

// Below this |tan z| the line of sight is vertical to working precision: it
// has no meaningful bearing, and the correction of its direction, which
// divides by tan z, would be unbounded.
constexpr double vertical_tan = 1e-12;

}  // namespace

ReduceToEllipsoid::EllipsoidFunction::EllipsoidFunction(Ellipsoid ellipsoid, double latitude_rad)
    : ellipsoid_(std::move(ellipsoid)), latitude_rad_(latitude_rad) {
  // Until setCentralPoint() is called, the central point is the origin at height 0.
  central_.set_xy(0, 0);
  central_.set_z(0);
  R_ = R();
}

double ReduceToEllipsoid::EllipsoidFunction::R() const {
  const double a = ellipsoid_.a();
  const double b = ellipsoid_.b();
  // e2 is the squared first eccentricity; at latitude 0 the formula gives a·(b/a) = b.
  const double e2 = 1 - (b * b) / (a * a);
  const double s = std::sin(latitude_rad_);
  return a * std::sqrt(1 - e2) / (1 - e2 * s * s);
}

void ReduceToEllipsoid::EllipsoidFunction::setCentralPoint(const LocalPoint& point) {
  central_ = point;
  if (!central_.test_xy()) central_.set_xy(0, 0);
  if (!central_.test_z()) central_.set_z(0);
}

double ReduceToEllipsoid::EllipsoidFunction::distance(const LocalPoint& p, const LocalPoint& q) {
  return std::hypot(q.x() - p.x(), q.y() - p.y());
}

double ReduceToEllipsoid::EllipsoidFunction::sdistance(const LocalPoint& p, const LocalPoint& q) {
  const double dx = q.x() - p.x();
  const double dy = q.y() - p.y();
  const double dz = q.z() - p.z();
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

double ReduceToEllipsoid::EllipsoidFunction::central_angle12(const LocalPoint& p) const {
  const double z_c = central_.z();
  // A point without a height is taken at the central point's height.
  const double z_p = p.test_z() ? p.z() : z_c;
  const double c = distance(central_, p);
  // Fixed-point iteration of tan a = (c - (zP - zC) tan a) / (R + zC).
  double a = 0;
  double next = 0;
  // At most five evaluations, stopping once a step changes the angle by at most 7e-08 rad; the
  // last value is returned even if it has not settled. From a = 0 the first step gives atan2(c, R
  // + zC): c = 1000 m and R ≈ 6.37e6 m give about 1.57e-4 rad.
  for (int evaluation = 1; evaluation <= 5; ++evaluation) {
    next = std::atan2(c - (z_p - z_c) * std::tan(a), R_ + z_c);
    if (std::abs(next - a) <= 7e-08) break;
    a = next;
  }
  return next;
}

double ReduceToEllipsoid::EllipsoidFunction::central_angle23(const LocalPoint& p,
                                                             const LocalPoint& q) const {
  const double z_c = central_.z();
  const double z_p = p.test_z() ? p.z() : z_c;
  const double z_q = q.test_z() ? q.z() : z_c;
  // The distances from the sphere's centre to P and to Q; the law of cosines on those and the
  // spatial distance gives the angle between them.
  const double r_p = (R_ + z_p) / std::cos(central_angle12(p));
  const double r_q = (R_ + z_q) / std::cos(central_angle12(q));
  const double s = sdistance(p, q);
  return std::acos((r_p * r_p + r_q * r_q - s * s) / (2 * r_p * r_q));
}

ReduceToEllipsoid::ReduceToEllipsoid(PointData& points, ObservationData<Observation>& observations,
                                     Ellipsoid ellipsoid, double latitude_rad)
    : points_(points),
      observations_(observations),
      ellipsoid_function_(std::make_unique<EllipsoidFunction>(std::move(ellipsoid), latitude_rad)) {
}

void ReduceToEllipsoid::execute() {
  original_.clear();

  double sum_x = 0, sum_y = 0, sum_z = 0;
  int count_xy = 0, count_z = 0;
  for (const auto& [id, point] : points_) {
    // Inactive points and unset coordinates are left out; with none, the central point keeps unset
    // values and setCentralPoint() puts 0 in their place.
    if (point.active_xy() && point.test_xy()) {
      sum_x += point.x();
      sum_y += point.y();
      ++count_xy;
    }
    if (point.active_z() && point.test_z()) {
      sum_z += point.z();
      ++count_z;
    }
  }
  LocalPoint central;
  if (count_xy > 0) central.set_xy(sum_x / count_xy, sum_y / count_xy);
  if (count_z > 0) central.set_z(sum_z / count_z);
  ellipsoid_function_->setCentralPoint(central);

  for (Observation* o : observations_) {
    if (!o->active()) continue;
    // Observations of any other kind are left as they are.
    if (auto* direction = dynamic_cast<Direction*>(o))
      reduce_direction_to_ellipsoid(direction);
    else if (auto* zenith_angle = dynamic_cast<Z_Angle*>(o))
      reduce_z_angle_to_ellipsoid(zenith_angle);
  }
}

bool ReduceToEllipsoid::reduce_z_angle_to_ellipsoid(Z_Angle* zenith_angle) {
  const LocalPoint& p = points_[zenith_angle->from()];
  const LocalPoint& q = points_[zenith_angle->to()];
  if (!plane_known(p) || !plane_known(q)) return false;

  const EllipsoidFunction& f = *ellipsoid_function_;
  const double b0 = bearing(p, f.getCentralPoint());
  const double b = bearing(p, q);
  // A sight toward the central point gets the full central angle, one at right angles to it gets
  // none, and one away from it gets the negative.
  const double correction = f.central_angle12(p) * std::cos(b - b0);
  // The value is kept before it is changed, so original_ holds the value from before this
  // reduction.
  original_[zenith_angle] = zenith_angle->value();
  zenith_angle->set_value(zenith_angle->value() + correction);
  return true;
}

bool ReduceToEllipsoid::reduce_direction_to_ellipsoid(Direction* direction) {
  const LocalPoint& p = points_[direction->from()];
  const LocalPoint& q = points_[direction->to()];
  if (!plane_known(p) || !plane_known(q)) return false;

  const EllipsoidFunction& f = *ellipsoid_function_;
  const double b0 = bearing(p, f.getCentralPoint());
  const double b = bearing(p, q);

  // The zenith angle of the line, from the zenith angles observed along it
  // either way; horizontal when there is none.
  double sum = 0;
  int count = 0;
  for (const Observation* o : observations_) {
    if (!o->active() || dynamic_cast<const Z_Angle*>(o) == nullptr) continue;
    if (o->from() == direction->from() && o->to() == direction->to()) {
      sum += o->value();
      ++count;
    } else if (o->from() == direction->to() && o->to() == direction->from()) {
      // A zenith angle observed from the far end is turned into this direction as pi minus its
      // value.
      sum += units::pi - o->value();
      ++count;
    }
  }
  // With no zenith angle, tan(pi/2) comes out near 1.6e16, so the correction is practically zero.
  const double z = count > 0 ? sum / count : units::pi / 2;
  const double tan_z = std::tan(z);
  // Such a line is skipped: it returns false and records no value in original_.
  if (std::abs(tan_z) < vertical_tan) return false;

  // Here the sine is used, so a sight straight toward the central point needs no correction.
  const double correction = (-f.central_angle12(p) / tan_z) * std::sin(b - b0);
  original_[direction] = direction->value();
  direction->set_value(direction->value() + correction);
  return true;
}

}  // namespace local
}  // namespace ZEF_kelo
