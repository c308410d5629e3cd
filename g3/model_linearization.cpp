// Revision and linearisation of the eight observation kinds. Unknowns are
// the N, E, U corrections of the points in millimetres; angular rows are in
// cc, so their coefficients are in cc per millimetre.
#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "g3/error_texts.h"
#include "g3/model.h"
#include "g3/observation_context.h"
#include "numerics/geodesy/angle_units.h"
#include "numerics/geodesy/angles.h"
#include "numerics/geodesy/r_3.h"

namespace ZEF_kelo {
namespace g3 {

namespace {

constexpr double k_lin = 1000;               // m to mm
constexpr double k_ang = units::cc_per_rad;  // rad to cc
constexpr double k = k_ang / k_lin;          // rad/m to cc/mm

// Below this horizontal distance (metres) a target counts as lying on the
// vertical line of the stand point: its bearing has no derivative there. It
// lies well above the rounding of geocentric coordinates (about 1e-9 m).
constexpr double min_horizontal_distance = 1e-6;
// Below this distance (metres) two points count as lying at one position:
// the direction of a distance between them is rounding alone. The same
// margin above rounding.
constexpr double min_distance = min_horizontal_distance;

E_3 xyz(const Point& p) { return E_3(p.X(), p.Y(), p.Z()); }
E_3 initial_xyz(const Point& p) {
  return E_3(p.X.init_value(), p.Y.init_value(), p.Z.init_value());
}
E_3 raised(const Point& p, double dh) { return E_3(p.X_dh(dh), p.Y_dh(dh), p.Z_dh(dh)); }
double length(const E_3& v) { return std::sqrt(v.dot(v)); }
E_3 minus(E_3 a, const E_3& b) { return a -= b; }

// The rotation of the point's local frame from its current latitude and
// longitude.
R_3 frame(const Point& p) {
  R_3 r;
  r.set_rotation(p.B(), p.L());
  return r;
}

E_3 to_local(const R_3& r, const E_3& v) {
  E_3 out;
  r.inverse(v, out);
  return out;
}

// A gradient given in the frame of `from`, carried to the frame of `to`:
// R_to' R_from g.
E_3 carried(const R_3& from, const R_3& to, const E_3& g) {
  E_3 geocentric;
  from.rotation(g, geocentric);
  return to_local(to, geocentric);
}

// The line of sight of a zenith angle or azimuth: from the instrument at
// `from` to the target at `to`, both raised along their plumb lines, in the
// local frame of `from`.
E_3 line_of_sight(const Model& m, const Point& from, double from_dh, const Point& to,
                  double to_dh) {
  E_3 target = m.vertical(to);
  target *= to_dh;
  target += xyz(to);
  E_3 stand = m.vertical(from);
  stand *= from_dh;
  stand += xyz(from);
  return minus(target, stand);
}

double horizontal(const E_3& local) { return std::hypot(local.x, local.y); }

// The gradient of the bearing to a target at local position p with respect
// to the target's position (radians per metre).
E_3 bearing_gradient(const E_3& p) {
  const double h = horizontal(p), beta = std::atan2(p.y, p.x);
  return E_3(-std::sin(beta) / h, std::cos(beta) / h, 0);
}

}  // namespace

// ---- revision ----

int Model::elements(const Point& p, int horizontal, int height) {
  return (p.free_horizontal_position() ? horizontal : 0) + (p.free_height() ? height : 0);
}

void Model::accept_row(Observation* obs, int count) {
  active_obs->push_back(obs);
  dm_rows += obs->dimension();
  dm_nonzeros += count;
}

namespace {

// The named point when it exists, is used and passes the test.
Point* usable(PointBase<Point>& points, const std::string& name, bool (Point::*test)() const) {
  Point* p = points.find(name);
  return p != nullptr && !p->unused() && (p->*test)() ? p : nullptr;
}

// Why a point named by a height or height difference is not usable: a
// point with a position lacks only the geoid undulation.
SetAsideReason height_reason(PointBase<Point>& points, const std::string& name) {
  return usable(points, name, &Point::has_position) != nullptr ? SetAsideReason::no_geoid
                                                               : SetAsideReason::unknown_point;
}

}  // namespace

void Model::set_aside(Observation* obs, SetAsideReason reason) {
  obs->set_active(false);
  set_aside_obs.push_back({obs, reason});
}

void Model::reject(Observation* obs, int criterion, const double* data) {
  Rejected r;
  r.criterion = criterion;
  r.observation = obs;
  for (int i = 0; i < obs->dimension(); ++i) r.data[i] = data[i];
  rejected_obs.push_back(r);
  set_aside(obs, criterion == Rejected::rhs ? SetAsideReason::tol_abs : SetAsideReason::vertical);
}

namespace {

// Sets aside an observation that names one of its points twice: used by
// the kinds whose model has no meaning between a point and itself.
bool set_aside_when_repeated(Model& m, Observation* obs,
                             std::initializer_list<const Point*> points) {
  for (auto a = points.begin(); a != points.end(); ++a)
    if (std::find(a + 1, points.end(), *a) != points.end()) {
      m.set_aside(obs, SetAsideReason::same_point);
      return true;
    }
  return false;
}

// Whether a kind between two points has a meaning from a point to itself. A
// vector or a height difference does (its derivatives by the point cancel:
// its row holds 0 there); a distance's direction, or the bearing of a zenith
// angle or azimuth, has none.
enum class ToItself { allowed, refused };

// Revision of the kinds between two points with positions: both exist, are
// used and have positions; all their N, E, U are listed.
template <class T>
bool revise_pair(Model& m, T* obs, Point*& from, Point*& to, ToItself to_itself) {
  if (!obs->active()) return false;
  from = usable(*m.points, obs->from, &Point::has_position);
  to = from ? usable(*m.points, obs->to, &Point::has_position) : nullptr;
  if (to == nullptr) {
    m.set_aside(obs, SetAsideReason::unknown_point);
    return false;
  }
  return to_itself == ToItself::allowed || !set_aside_when_repeated(m, obs, {from, to});
}

void index_neu(Model& m, std::initializer_list<Point*> points) {
  for (Point* p : points) {
    m.update_index(p->N);
    m.update_index(p->E);
    m.update_index(p->U);
  }
}

}  // namespace

bool Model::revision(Distance* obs) {
  Point *from, *to;
  if (!revise_pair(*this, obs, from, to, ToItself::refused)) return false;
  // Its row takes the direction of the measured line: along a line of no
  // length every derivative would be 0 and the observation would only add
  // its value to the residuals. (A line that is not a number goes on, to be
  // refused with the row.)
  if (length(minus(raised(*to, obs->to_dh), raised(*from, obs->from_dh))) < min_distance) {
    set_aside(obs, SetAsideReason::one_position);
    return false;
  }
  index_neu(*this, {from, to});
  accept_row(obs, elements(*from, 2, 1) + elements(*to, 2, 1));
  return true;
}

bool Model::revision(Vector* obs) {
  Point *from, *to;
  if (!revise_pair(*this, obs, from, to, ToItself::allowed)) return false;
  index_neu(*this, {from, to});
  accept_row(obs, elements(*from, 6, 3) + elements(*to, 6, 3));
  return true;
}

namespace {

// The horizontal distance (metres) of a target at local position d from
// the stand point's vertical line; a position that is not a finite number
// stops the adjustment.
double horizontal_distance(const E_3& d, const Observation& obs) {
  const double h = horizontal(d);
  if (!std::isfinite(h)) throw Exception::string(with_context(error_text::not_finite_row, obs));
  return h;
}

}  // namespace

bool Model::on_vertical(Observation* obs, double horizontal_m) {
  if (horizontal_m >= min_horizontal_distance) return false;
  const double mm[1] = {horizontal_m * k_lin};
  reject(obs, Rejected::no_horizontal_distance, mm);
  return true;
}

template <class T>
bool Model::revise_line_of_sight(T* obs, int stand_height_elements) {
  Point *from, *to;
  if (!revise_pair(*this, obs, from, to, ToItself::refused)) return false;
  // Zenith angles and azimuths have no derivative for a target on the
  // vertical line of the stand point.
  const E_3 d = to_local(frame(*from), line_of_sight(*this, *from, obs->from_dh, *to, obs->to_dh));
  if (on_vertical(obs, horizontal_distance(d, *obs))) return false;
  index_neu(*this, {from, to});
  accept_row(obs, elements(*from, 2, stand_height_elements) + elements(*to, 2, 1));
  return true;
}

bool Model::revision(ZenithAngle* obs) { return revise_line_of_sight(obs, 1); }
// The azimuth row never holds the stand point's U.
bool Model::revision(Azimuth* obs) { return revise_line_of_sight(obs, 0); }

bool Model::revision(XYZ* obs) {
  if (!obs->active()) return false;
  Point* p = usable(*points, obs->id, &Point::has_position);
  if (p == nullptr) {
    set_aside(obs, SetAsideReason::unknown_point);
    return false;
  }
  index_neu(*this, {p});
  accept_row(obs, elements(*p, 6, 3));
  return true;
}

bool Model::revision(Height* obs) {
  if (!obs->active()) return false;
  Point* p = usable(*points, obs->id, &Point::test_model_height);
  if (p == nullptr) {
    set_aside(obs, height_reason(*points, obs->id));
    return false;
  }
  update_index(p->U);
  accept_row(obs, elements(*p, 0, 1));
  return true;
}

bool Model::revision(HeightDiff* obs) {
  if (!obs->active()) return false;
  Point* from = usable(*points, obs->from, &Point::test_model_height);
  Point* to = from ? usable(*points, obs->to, &Point::test_model_height) : nullptr;
  if (to == nullptr) {
    const SetAsideReason reason = height_reason(*points, obs->from);
    set_aside(obs,
              reason == SetAsideReason::unknown_point ? reason : height_reason(*points, obs->to));
    return false;
  }
  update_index(from->U);
  update_index(to->U);
  accept_row(obs, elements(*from, 0, 1) + elements(*to, 0, 1));
  return true;
}

bool Model::revision(Angle* obs) {
  if (!obs->active()) return false;
  Point* from = usable(*points, obs->from, &Point::has_position);
  Point* left = from ? usable(*points, obs->left, &Point::has_position) : nullptr;
  Point* right = left ? usable(*points, obs->right, &Point::has_position) : nullptr;
  if (right == nullptr) {
    set_aside(obs, SetAsideReason::unknown_point);
    return false;
  }
  // A bearing from the stand point to itself has no direction, and an angle
  // between a target and itself measures nothing.
  if (set_aside_when_repeated(*this, obs, {from, left, right})) return false;
  // Angles are taken only between points whose X, Y, Z were given or
  // computed from a vector or observed coordinates; a position given by
  // B, L, H does not serve them.
  if (!from->has_xyz() || !left->has_xyz() || !right->has_xyz()) {
    set_aside(obs, SetAsideReason::angle_blh);
    return false;
  }
  const R_3 r = frame(*from);
  const E_3 stand = instrument(*from, obs->from_dh);
  const E_3 a = to_local(r, minus(instrument(*left, obs->left_dh), stand));
  const E_3 b = to_local(r, minus(instrument(*right, obs->right_dh), stand));
  if (on_vertical(obs, std::min(horizontal_distance(a, *obs), horizontal_distance(b, *obs))))
    return false;
  index_neu(*this, {from, left, right});
  accept_row(obs, elements(*from, 2, 1) + elements(*left, 2, 1) + elements(*right, 2, 1));
  return true;
}

// ---- linearisation ----

void Model::add_neu(const Point& p, double n, double e, double u, bool with_u) {
  if (p.free_horizontal_position()) {
    add_element(n, p.N);
    add_element(e, p.E);
  }
  if (with_u) add_u(p, u);
}

void Model::add_u(const Point& p, double u) {
  if (p.free_height()) add_element(u, p.U);
}

bool Model::rejected_by_tol(Observation* obs, const double* r) {
  for (int i = 0; i < obs->dimension(); ++i)
    if (std::abs(r[i]) > tol_abs) {
      reject(obs, Rejected::rhs, r);
      reset_parameters();
      return true;
    }
  return false;
}

void Model::add_xyz_derivative(Point& p, const E_3& d) {
  // Set and added at once: a point that one observation names twice gets
  // each of its derivatives, which the matrix sums, not the last one twice.
  p.set_diff_XYZ(d.x, d.y, d.z);
  add_neu(p, p.diff_N(), p.diff_E(), p.diff_U());
}

namespace {

// The unit vector of one geocentric axis times the sign (1 or -1).
E_3 axis_direction(int axis, double sign) {
  return E_3(sign * (axis == 0 ? 1.0 : 0.0), sign * (axis == 1 ? 1.0 : 0.0),
             sign * (axis == 2 ? 1.0 : 0.0));
}

}  // namespace

void Model::linearization(Distance* obs) {
  Point& from = *points->find(obs->from);
  Point& to = *points->find(obs->to);
  // The direction of the measured line, between the instrument and the
  // target raised above their points: the derivative of the distance that
  // the right-hand side computes.
  E_3 d = minus(raised(to, obs->to_dh), raised(from, obs->from_dh));
  const double computed = length(d);
  if (computed != 0) d *= 1 / computed;
  new_row();
  add_xyz_derivative(from, E_3(-d.x, -d.y, -d.z));
  add_xyz_derivative(to, d);
  const double r[1] = {(obs->obs() - computed) * k_lin};
  add_rhs(r[0]);
  rejected_by_tol(obs, r);
}

void Model::linearization(Vector* obs) {
  Point& from = *points->find(obs->from);
  Point& to = *points->find(obs->to);
  for (int axis = 0; axis < 3; ++axis) {
    new_row();
    add_xyz_derivative(from, axis_direction(axis, -1.0));
    add_xyz_derivative(to, axis_direction(axis, 1.0));
  }
  const E_3 c = minus(raised(to, obs->to_dh), raised(from, obs->from_dh));
  const double r[3] = {(obs->dx() - c.x) * k_lin, (obs->dy() - c.y) * k_lin,
                       (obs->dz() - c.z) * k_lin};
  for (double ri : r) add_rhs(ri);
  rejected_by_tol(obs, r);
}

void Model::linearization(XYZ* obs) {
  Point& p = *points->find(obs->id);
  for (int axis = 0; axis < 3; ++axis) {
    new_row();
    add_xyz_derivative(p, axis_direction(axis, 1.0));
  }
  const double r[3] = {(obs->x() - p.X()) * k_lin, (obs->y() - p.Y()) * k_lin,
                       (obs->z() - p.Z()) * k_lin};
  for (double ri : r) add_rhs(ri);
  rejected_by_tol(obs, r);
}

void Model::linearization(Height* obs) {
  const Point& p = *points->find(obs->id);
  new_row();
  add_u(p, 1.0);
  add_rhs((obs->obs() - p.model_height()) * k_lin);
}

void Model::linearization(HeightDiff* obs) {
  const Point& from = *points->find(obs->from);
  const Point& to = *points->find(obs->to);
  new_row();
  add_u(from, -1.0);
  add_u(to, 1.0);
  add_rhs((obs->obs() - (to.model_height() - from.model_height())) * k_lin);
}

void Model::linearization(Angle* obs) {
  const Point& from = *points->find(obs->from);
  const Point& left = *points->find(obs->left);
  const Point& right = *points->find(obs->right);

  // The angle turns clockwise from the left target to the right one: the
  // difference of their bearings in the horizon of the plumb line at the
  // stand point, so that angles beyond a half turn keep their size and sign.
  R_3 horizon;
  horizon.set_rotation(from.B() + from.db(), from.L() + from.dl());
  const E_3 stand = instrument(from, obs->from_dh);
  const E_3 a = to_local(horizon, minus(instrument(left, obs->left_dh), stand));
  const E_3 b = to_local(horizon, minus(instrument(right, obs->right_dh), stand));
  const double computed =
      within_one_turn(std::atan2(b.y, b.x) - std::atan2(a.y, a.x), units::two_pi);

  const R_3 rf = frame(from);
  const E_3 ga = bearing_gradient(to_local(rf, minus(initial_xyz(left), initial_xyz(from))));
  const E_3 gb = bearing_gradient(to_local(rf, minus(initial_xyz(right), initial_xyz(from))));
  const E_3 cf = minus(ga, gb);
  E_3 cl = carried(rf, frame(left), ga);
  cl *= -1;
  const E_3 cr = carried(rf, frame(right), gb);
  new_row();
  add_neu(from, k * cf.x, k * cf.y, k * cf.z);
  add_neu(left, k * cl.x, k * cl.y, k * cl.z);
  add_neu(right, k * cr.x, k * cr.y, k * cr.z);
  add_rhs(within_half_turn(obs->obs() - computed, units::two_pi) * k_ang);
}

void Model::linearization(ZenithAngle* obs) {
  const Point& from = *points->find(obs->from);
  const Point& to = *points->find(obs->to);
  const E_3 D = line_of_sight(*this, from, obs->from_dh, to, obs->to_dh);
  const R_3 rf = frame(from);
  const E_3 l = to_local(rf, D);
  const double h = horizontal(l), s2 = l.dot(l);
  // The derivatives by the stand point's position (radians per metre).
  const E_3 g(-l.z * l.x / (h * s2), -l.z * l.y / (h * s2), h / s2);
  E_3 gt = carried(rf, frame(to), g);
  gt *= -1;
  new_row();
  add_neu(from, k * g.x, k * g.y, k * g.z);
  add_neu(to, k * gt.x, k * gt.y, k * gt.z);
  add_rhs((obs->obs() - angle(vertical(from), D)) * k_ang);
}

void Model::linearization(Azimuth* obs) {
  const Point& from = *points->find(obs->from);
  const Point& to = *points->find(obs->to);
  const R_3 rf = frame(from);
  const E_3 l = to_local(rf, line_of_sight(*this, from, obs->from_dh, to, obs->to_dh));
  const double h = horizontal(l), alpha = std::atan2(l.y, l.x);
  // The derivatives by the stand point's position; its height changes
  // nothing in its own horizon.
  const E_3 g(std::sin(alpha) / h, -std::cos(alpha) / h, 0);
  E_3 gt = carried(rf, frame(to), g);
  gt *= -1;
  new_row();
  add_neu(from, k * g.x, k * g.y, 0, false);
  add_neu(to, k * gt.x, k * gt.y, k * gt.z);
  add_rhs(within_half_turn(obs->obs() - alpha, units::two_pi) * k_ang);
}

}  // namespace g3
}  // namespace ZEF_kelo
