/*
 * Linearizes each observation kind into one adjustment row. rhs is observed minus computed
 * (millimetres for lengths and coordinates, cc for angles), and coefficients collect in index and
 * coeff. Unknowns are numbered on first use from a shared counter, and only points free in an axis
 * get terms. Degenerate geometry throws before any term is added.
 */
#include "local/local_linearization.h"

#include <cmath>

#include "local/bearing.h"
#include "local/kelo_language.h"
#include "local/local_network_errors.h"
#include "numerics/geodesy/angle_units.h"
#include "numerics/geodesy/angles.h"
#include "numerics/core/exception.h"

namespace ZEF_kelo {
namespace local {

namespace {

// The absolute term of an angle: folded into half a turn while still in
// radians, then scaled to cc. Scaling first would overflow for an absurd
// angle and leave nothing finite to fold.
double folded_cc(double angle_rad) {
  return within_half_turn(angle_rad, units::two_pi) * LocalLinearization::RAD_TO_CC;
}

}  // namespace

LocalPoint& LocalLinearization::point(const PointID& id) {
  const auto found = points_.find(id);
  // A point absent from the table is bad data; no point is created.
  if (found == points_.end()) throw Exception::string(T_POBS_bad_data);
  return found->second;
}

void LocalLinearization::number(int& unknown) {
  // A numbered unknown keeps its number, so a point in many rows has one column. With counter 4, a
  // fresh x becomes 5 and its y 6.
  if (unknown == 0) unknown = ++counter_;
}

void LocalLinearization::number_xy(LocalPoint& p) {
  number(p.index_x());
  number(p.index_y());
}

void LocalLinearization::add(int unknown, double coefficient) {
  // A repeated unknown adds to its existing coefficient, so a row holds one entry per unknown.
  for (int k = 0; k < size; ++k)
    if (index[k] == unknown) {
      coeff[k] += coefficient;
      return;
    }
  index[size] = unknown;
  coeff[size] = coefficient;
  ++size;
}

void LocalLinearization::plane_terms(LocalPoint& p, double dy, double dx) {
  // A fixed point contributes no terms; its coordinates enter only through the computed value.
  if (!p.free_xy()) return;
  number_xy(p);
  add(p.index_y(), dy);
  add(p.index_x(), dx);
}

void LocalLinearization::height_term(LocalPoint& p, double dz) {
  if (!p.free_z()) return;
  number(p.index_z());
  add(p.index_z(), dz);
}

void LocalLinearization::plane(const LocalPoint& a, const LocalPoint& b, double& s, double& d) {
  bearing_distance(a, b, s, d);
  // Only the exact zero that bearing_distance returns below 1e-6 m throws; both points of the line
  // are recorded first.
  if (d != 0) return;
  zero_line_[0] = &a;
  zero_line_[1] = &b;
  throw Exception::string(T_POBS_zero_or_negative_distance);
}

void LocalLinearization::bearing_terms(LocalPoint& a, LocalPoint& b, double s, double d) {
  // The two ends receive equal and opposite terms, so moving both points together changes nothing.
  const double w = RHO / d;
  plane_terms(a, -w * std::cos(s), +w * std::sin(s));
  plane_terms(b, +w * std::cos(s), -w * std::sin(s));
}

void LocalLinearization::direction(Direction* obs) {
  LocalPoint& a = point(obs->from());
  LocalPoint& b = point(obs->to());
  double s = 0, d = 0;
  plane(a, b, s, d);
  // The stand point refuses a direction set without a known orientation.
  const double orientation = obs->orientation();
  // The refinement and the results document carry the orientation in gons.
  if (!std::isfinite(orientation * units::gon_per_rad))
    throw Exception::string(network_not_finite_orientation);
  int orientation_index = obs->index_orientation();
  // The number is written back to the observation, so a later call finds it nonzero and reuses it.
  number(orientation_index);
  obs->index_orientation(orientation_index);

  // Observed direction plus orientation, minus the computed bearing; the orientation unknown
  // enters with coefficient -1.
  rhs = folded_cc(obs->value() + orientation - s);
  add(orientation_index, -1);
  bearing_terms(a, b, s, d);
}

void LocalLinearization::distance(Distance* obs) {
  LocalPoint& a = point(obs->from());
  LocalPoint& b = point(obs->to());
  double s = 0, d = 0;
  plane(a, b, s, d);
  // Metres become millimetres; the coefficients are the sine and cosine of the bearing, negated at
  // the start point.
  rhs = (obs->value() - d) * 1000;
  plane_terms(a, -std::sin(s), -std::cos(s));
  plane_terms(b, +std::sin(s), +std::cos(s));
}

void LocalLinearization::angle(Angle* obs) {
  LocalPoint& a = point(obs->from());
  LocalPoint& b = point(obs->bs());
  LocalPoint& c = point(obs->fs());
  double s1 = 0, d1 = 0, s2 = 0, d2 = 0;
  plane(a, b, s1, d1);
  plane(a, c, s2, d2);
  double computed = s2 - s1;
  // For example, a fore-sight bearing of 0.5 rad minus a back-sight bearing of 6.0 rad gives -5.5,
  // which becomes about 0.78 rad.
  if (computed < 0) computed += 2 * units::pi;
  rhs = folded_cc(obs->value() - computed);

  const double w1 = RHO / d1;
  const double w2 = RHO / d2;
  // The station takes both lines' terms with opposite signs; each sighted point takes those of its
  // own line.
  plane_terms(a, w1 * std::cos(s1) - w2 * std::cos(s2), w2 * std::sin(s2) - w1 * std::sin(s1));
  plane_terms(b, -w1 * std::cos(s1), +w1 * std::sin(s1));
  plane_terms(c, +w2 * std::cos(s2), -w2 * std::sin(s2));
}

void LocalLinearization::s_distance(S_Distance* obs) {
  LocalPoint& a = point(obs->from());
  LocalPoint& b = point(obs->to());
  const double dx = b.x() - a.x();
  const double dy = b.y() - a.y();
  const double dz = b.z() - a.z();
  const double g = std::sqrt(dx * dx + dy * dy + dz * dz);
  // Coincident points throw. The plane and height coefficients are dy, dx and dz over the slope
  // distance.
  if (g == 0) throw Exception::string(T_POBS_zero_or_negative_slope_distance);
  rhs = (obs->value() - g) * 1000;
  plane_terms(a, -dy / g, -dx / g);
  height_term(a, -dz / g);
  plane_terms(b, +dy / g, +dx / g);
  height_term(b, +dz / g);
}

void LocalLinearization::z_angle(Z_Angle* obs) {
  LocalPoint& a = point(obs->from());
  LocalPoint& b = point(obs->to());
  const double dx = b.x() - a.x();
  const double dy = b.y() - a.y();
  const double dz = b.z() - a.z();
  const double h = std::sqrt(dx * dx + dy * dy);
  const double g = std::sqrt(h * h + dz * dz);
  // A vertical line throws too, since l below divides by h.
  if (h == 0 || g == 0) throw Exception::string(T_POBS_zero_or_negative_zenith_angle);
  double z = std::acos(dz / g);
  // A second-face reading gets the computed value of the second face; its
  // coefficients stay those of the first face.
  if (obs->value() > units::pi) z = 2 * units::pi - z;
  rhs = (obs->value() - z) * RAD_TO_CC;

  // ax and ay grow with dz times the plane offset, and az with minus h squared, all scaled by l.
  const double l = RHO / (h * g * g);
  const double ax = l * dz * dx;
  const double ay = l * dz * dy;
  const double az = -l * h * h;
  plane_terms(a, -ay, -ax);
  height_term(a, -az);
  plane_terms(b, +ay, +ax);
  height_term(b, +az);
}

// One coordinate axis of a point: its value, the number of its unknown and
// whether the point is adjusted in it.
struct LocalLinearization::Axis {
  double (LocalPoint::*value)() const;
  int& (LocalPoint::*index)();
  bool (LocalPoint::*free)() const;
};

namespace {
const LocalLinearization::Axis axis_x{&LocalPoint::x, &LocalPoint::index_x, &LocalPoint::free_xy};
const LocalLinearization::Axis axis_y{&LocalPoint::y, &LocalPoint::index_y, &LocalPoint::free_xy};
const LocalLinearization::Axis axis_z{&LocalPoint::z, &LocalPoint::index_z, &LocalPoint::free_z};
}  // namespace

void LocalLinearization::axis_term(LocalPoint& p, const Axis& axis, double coefficient) {
  if (!(p.*axis.free)()) return;
  int& unknown = (p.*axis.index)();  // only this axis is numbered
  number(unknown);
  add(unknown, coefficient);
}

void LocalLinearization::coordinate_row(const Observation* obs, const Axis& axis) {
  LocalPoint& a = point(obs->from());
  // For example, an observed x of 100.012 against a held 100.000 gives rhs 12.
  rhs = (obs->value() - (a.*axis.value)()) * 1000;
  axis_term(a, axis, 1);
}

void LocalLinearization::difference_row(const Observation* obs, const Axis& axis) {
  LocalPoint& a = point(obs->from());
  LocalPoint& b = point(obs->to());
  rhs = (obs->value() - ((b.*axis.value)() - (a.*axis.value)())) * 1000;
  axis_term(a, axis, -1);
  axis_term(b, axis, +1);
}

// A height difference uses the same z difference row as zdiff.
void LocalLinearization::h_diff(H_Diff* obs) { difference_row(obs, axis_z); }
void LocalLinearization::x(X* obs) { coordinate_row(obs, axis_x); }
void LocalLinearization::y(Y* obs) { coordinate_row(obs, axis_y); }
void LocalLinearization::z(Z* obs) { coordinate_row(obs, axis_z); }
void LocalLinearization::xdiff(Xdiff* obs) { difference_row(obs, axis_x); }
void LocalLinearization::ydiff(Ydiff* obs) { difference_row(obs, axis_y); }
void LocalLinearization::zdiff(Zdiff* obs) { difference_row(obs, axis_z); }

void LocalLinearization::azimuth(Azimuth* obs) {
  LocalPoint& a = point(obs->from());
  LocalPoint& b = point(obs->to());
  double s = 0, d = 0;
  plane(a, b, s, d);
  // Adding the table's xNorthAngle turns the azimuth into a bearing before it is compared with the
  // computed one.
  rhs = folded_cc(obs->value() + points_.xNorthAngle() - s);
  bearing_terms(a, b, s, d);
}

}  // namespace local
}  // namespace ZEF_kelo
