#pragma once

#include "local/all_observations_visitor.h"
#include "local/observation_kinds.h"
#include "local/point_data.h"
#include "numerics/geodesy/angle_units.h"

namespace ZEF_kelo {
namespace local {

// Forms the linearised row of one observation: the absolute term (observed
// minus computed, millimetres or cc) and up to six coefficients, the
// derivatives of the computed value by the unknowns (corrections in
// millimetres and cc). Unknowns are numbered as they are first met, x before
// y of a point; the numbers are written into the points and stand points.
//
// A term for an unknown already in the row is added to it, so an
// observation between a point and itself gives one correct term (0 where
// the derivatives cancel) instead of naming the unknown twice.
class LocalLinearization : public AllObservationsForwarder<LocalLinearization> {
 public:
  static constexpr int max_terms = 6;
  // cc of direction per millimetre of displacement at one metre: 2000 / pi.
  static constexpr double RHO = 636.6197723675814;
  // radians to cc: 2000000 / pi.
  static constexpr double RAD_TO_CC = units::cc_per_rad;

  LocalLinearization(PointData& points, double apriori_m0)
      : points_(points), apriori_m0_(apriori_m0) {}

  template <class Kind>
  void visit_kind(Kind* observation) {
    size = 0;
    rhs = 0;
    zero_line_[0] = zero_line_[1] = nullptr;
    row(observation);
  }

  int unknowns() const { return counter_; }
  double apriori_m_0() const { return apriori_m0_; }

  void direction(Direction* obs);
  void distance(Distance* obs);
  void angle(Angle* obs);
  void h_diff(H_Diff* obs);
  void s_distance(S_Distance* obs);
  void z_angle(Z_Angle* obs);
  void x(X* obs);
  void y(Y* obs);
  void z(Z* obs);
  void xdiff(Xdiff* obs);
  void ydiff(Ydiff* obs);
  void zdiff(Zdiff* obs);
  void azimuth(Azimuth* obs);

  struct Axis;

  // The two points of the line of no length in the plane that made the
  // last row refused; none when that was not the reason.
  const LocalPoint* const* zero_line() const { return zero_line_; }

  // The row of the last observation visited.
  double rhs = 0;
  int size = 0;
  int index[max_terms] = {};
  double coeff[max_terms] = {};

 private:
  void row(Direction* o) { direction(o); }
  void row(Distance* o) { distance(o); }
  void row(Angle* o) { angle(o); }
  void row(H_Diff* o) { h_diff(o); }
  void row(S_Distance* o) { s_distance(o); }
  void row(Z_Angle* o) { z_angle(o); }
  void row(X* o) { x(o); }
  void row(Y* o) { y(o); }
  void row(Z* o) { z(o); }
  void row(Xdiff* o) { xdiff(o); }
  void row(Ydiff* o) { ydiff(o); }
  void row(Zdiff* o) { zdiff(o); }
  void row(Azimuth* o) { azimuth(o); }

  // The point of an identifier that the revision has checked.
  LocalPoint& point(const PointID& id);
  // Numbers x and then y of the point where still 0.
  void number_xy(LocalPoint& p);
  void number(int& unknown);
  void add(int unknown, double coefficient);
  // The terms of a point in a row, where the point is adjusted: its plane
  // derivatives (by y, by x) and its height derivative.
  void plane_terms(LocalPoint& p, double dy, double dx);
  void height_term(LocalPoint& p, double dz);
  // Bearing and plane distance a -> b. Points at one plane position give no
  // direction: the rows that divide by the distance refuse them with the
  // text of a zero distance, and the line is kept (zero_line).
  void plane(const LocalPoint& a, const LocalPoint& b, double& s, double& d);
  // The term of one axis of a point adjusted in it.
  void axis_term(LocalPoint& p, const Axis& axis, double coefficient);
  // Rows of an observed coordinate and of a difference along one axis.
  void coordinate_row(const Observation* obs, const Axis& axis);
  void difference_row(const Observation* obs, const Axis& axis);
  // Terms of a bearing s over distance d: A and B free in xy get their
  // derivatives.
  void bearing_terms(LocalPoint& a, LocalPoint& b, double s, double d);

  PointData& points_;
  double apriori_m0_;
  const LocalPoint* zero_line_[2] = {nullptr, nullptr};
  int counter_ = 0;
};

}  // namespace local
}  // namespace ZEF_kelo
