/*
 * Checks g3 parameters, points and the model's point table. It covers corrections given in
 * equation units, parameter states and indices, and copies of points whose parameters get the copy
 * as owner. It also covers a duplicate name merging into the first point, conversion between
 * geodetic and geocentric coordinates with the local north-east-up frame, heights above the geoid,
 * combined position states, and covariances turned into geocentric axes. Reference coordinates
 * come from blh_to_xyz, worked out from the WGS84 constants, not from the code under test. Points
 * made by model.get_point carry the model in common; a point without one throws from set_xyz and
 * set_cov_neu.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "g3/model.h"
#include "g3/parameter.h"
#include "g3/point.h"
#include "numerics/core/exception.h"
#include "numerics/geodesy/angle_units.h"

namespace ZEF_kelo {
namespace {

// Each parameter gets the same raw correction of 5 on a value of 10: a plain one reads 15, a
// linear one 10.005.
TEST(G3Parameter, CorrectionsComeInTheUnitsOfTheEquations) {
  g3::Parameter plain;
  g3::Linear linear;
  g3::Angular angular;
  struct Case {
    g3::Parameter* p;
    double correction;
  };
  // 5 mm is 0.005 m; 5 cc is 5 / (2e6 / pi) rad.
  const Case cases[] = {{&plain, 5}, {&linear, 0.005}, {&angular, 5 / 636619.7723675814}};
  for (const Case& c : cases) {
    c.p->set_init_value(10);
    c.p->add_correction(5);
    EXPECT_DOUBLE_EQ(c.p->correction(), c.correction);
    EXPECT_DOUBLE_EQ((*c.p)(), 10 + c.correction);
    // A new initial value drops the correction added so far, so the value starts again from the
    // initial value.
    c.p->set_init_value(20);
    EXPECT_EQ(c.p->correction(), 0.0);
  }
}

TEST(G3Parameter, StatesAndIndices) {
  struct Case {
    void (g3::Parameter::*set)();
    bool unused, fixed, free, constr;
    unsigned long index;  // index() after set_index(7)
  };
  const Case cases[] = {
      {&g3::Parameter::set_unused, true, false, false, false, 0},
      {&g3::Parameter::set_fixed, false, true, false, false, 0},
      {&g3::Parameter::set_free, false, false, true, false, 7},
      {&g3::Parameter::set_constr, false, false, true, true, 7},  // constrained counts as free
  };
  for (const Case& c : cases) {
    g3::Parameter p;
    (p.*c.set)();
    // The index is set after the state, so this checks how each state reports an index it was
    // given.
    p.set_index(7);
    EXPECT_EQ(p.unused(), c.unused);
    EXPECT_EQ(p.fixed(), c.fixed);
    EXPECT_EQ(p.free(), c.free);
    EXPECT_EQ(p.constr(), c.constr);
    // Unused and fixed parameters report index 0 even after set_index(7), yet has_index() is true
    // in all four states.
    EXPECT_EQ(p.index(), c.index);
    EXPECT_TRUE(p.has_index());
  }
}

TEST(G3Point, AssignmentCopiesTheDataAndKeepsItsOwnParameters) {
  g3::Model model;
  g3::Point other("A");
  other.common = &model;
  other.set_height(12.5);
  other.set_geoid(40.0);
  other.N.set_free();
  other.N.set_index(3);
  other.N.set_correction(0.25);
  other.X.set_init_value(4e6);
  other.r13 = 0.5;

  g3::Point copy("B");
  // Assignment also overwrites the name, so the point first named B reads A afterwards.
  copy = other;
  const g3::Point constructed(other);
  for (const g3::Point* p : {static_cast<const g3::Point*>(&copy), &constructed}) {
    EXPECT_EQ(p->name, "A");
    EXPECT_EQ(p->common, &model);
    EXPECT_TRUE(p->has_height());
    EXPECT_TRUE(p->has_geoid());
    EXPECT_FALSE(p->has_position());
    EXPECT_EQ(p->height(), 12.5);
    EXPECT_TRUE(p->geoid.fixed());
    EXPECT_EQ(p->N.index(), 3u);
    EXPECT_EQ(p->N.correction(), 0.25);
    EXPECT_EQ(p->X(), 4e6);
    EXPECT_EQ(p->r13, 0.5);
    // The copied parameters belong to the copy, not to the point copied.
    EXPECT_EQ(p->N.get_owner(), p);
    EXPECT_EQ(p->geoid.get_owner(), p);
    // X reports no owner on either copy, unlike N and geoid, which report the point holding them.
    EXPECT_EQ(p->X.get_owner(), nullptr);
  }
  EXPECT_EQ(other.N.get_owner(), &other);

  const g3::Point& same = copy;
  // Self-assignment must leave the name and the owners as they were.
  copy = same;  // assigning a point to itself changes nothing
  EXPECT_EQ(copy.name, "A");
  EXPECT_EQ(copy.N.get_owner(), &copy);
}

TEST(G3Model, PointsCarryTheModelAndDuplicatesUpdateTheFirst) {
  g3::Model model;
  g3::Point* a = model.get_point("A");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->common, &model);
  EXPECT_TRUE(a->N.unused() && a->U.unused() && a->X.unused());
  EXPECT_FALSE(a->has_position());
  EXPECT_EQ(model.get_point("A"), a);

  auto* again = new g3::Point("A");
  again->set_height(7.0);
  model.points->put(again);  // the model deletes the new object
  // put makes the caller's pointer point at the point already stored under that name. The stored
  // point takes the new height and keeps its model.
  EXPECT_EQ(again, a);
  EXPECT_EQ(a->height(), 7.0);
  EXPECT_EQ(a->common, &model);
}

}  // namespace
}  // namespace ZEF_kelo

namespace ZEF_kelo {
namespace {

// WGS84 by its defining constants, for coordinates worked out in the test.
constexpr double wgs84_a = 6378137.0, wgs84_f = 1 / 298.257223563;

// Standard ellipsoidal conversion: n is the radius of curvature in the prime vertical and e2 = f(2
// - f) the squared eccentricity.
void blh_to_xyz(double b, double l, double h, double xyz[3]) {
  const double e2 = wgs84_f * (2 - wgs84_f);
  const double n = wgs84_a / std::sqrt(1 - e2 * std::sin(b) * std::sin(b));
  xyz[0] = (n + h) * std::cos(b) * std::cos(l);
  xyz[1] = (n + h) * std::cos(b) * std::sin(l);
  xyz[2] = (n * (1 - e2) + h) * std::sin(b);
}

TEST(G3Point, CoordinatesInBothFormsAndTheLocalFrame) {
  g3::Model model;
  const double b = 50 * units::pi / 180, l = 15 * units::pi / 180, h = 321.5;
  double xyz[3];
  blh_to_xyz(b, l, h, xyz);

  g3::Point* p = model.get_point("P");
  p->set_blh(b, l, h);
  EXPECT_TRUE(p->has_position());
  // set_blh gives a position but does not count as coordinates given in XYZ form.
  EXPECT_FALSE(p->has_xyz());
  EXPECT_NEAR(p->X(), xyz[0], 1e-6);
  EXPECT_NEAR(p->Y(), xyz[1], 1e-6);
  EXPECT_NEAR(p->Z(), xyz[2], 1e-6);

  g3::Point* q = model.get_point("Q");
  q->set_blh(0.1, 0.2, 3);  // overwritten: the later form wins
  q->set_xyz(xyz[0], xyz[1], xyz[2]);
  EXPECT_TRUE(q->has_xyz() && q->has_position());
  // 1e-11 rad is about 0.06 mm at the Earth's radius, so the round trip is checked to
  // sub-millimetre level.
  EXPECT_NEAR(q->B(), b, 1e-11);
  EXPECT_NEAR(q->L(), l, 1e-11);
  EXPECT_NEAR(q->H(), h, 1e-5);

  // The columns of the frame: north, east and up (the ellipsoid normal).
  const double north[3] = {-std::sin(b) * std::cos(l), -std::sin(b) * std::sin(l), std::cos(b)};
  const double east[3] = {-std::sin(l), std::cos(l), 0};
  const double up[3] = {std::cos(b) * std::cos(l), std::cos(b) * std::sin(l), std::sin(b)};
  for (const g3::Point* pt : {p, q}) {
    // Local unit vectors fed through the transforms read out the rotation: row k of got is the
    // geocentric image of local axis k (north, east, up).
    const double got[3][3] = {
        {pt->x_transform(1, 0, 0), pt->y_transform(1, 0, 0), pt->z_transform(1, 0, 0)},
        {pt->x_transform(0, 1, 0), pt->y_transform(0, 1, 0), pt->z_transform(0, 1, 0)},
        {pt->x_transform(0, 0, 1), pt->y_transform(0, 0, 1), pt->z_transform(0, 0, 1)}};
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(got[0][i], north[i], 1e-11);
      EXPECT_NEAR(got[1][i], east[i], 1e-11);
      EXPECT_NEAR(got[2][i], up[i], 1e-11);
    }
  }
  // A geocentric direction read back in the local frame.
  p->set_diff_XYZ(east[0], east[1], east[2]);
  EXPECT_NEAR(p->diff_N(), 0, 1e-15);
  EXPECT_NEAR(p->diff_E(), 1, 1e-15);
  EXPECT_NEAR(p->diff_U(), 0, 1e-15);
  // X_dh(2) moves the point 2 m along the ellipsoid normal, so it adds twice the up vector.
  EXPECT_DOUBLE_EQ(p->X_dh(2), p->X() + 2 * up[0]);
  EXPECT_DOUBLE_EQ(p->Z_dh(2), p->Z() + 2 * up[2]);

  // A copy carries coordinates, frame and flags.
  const g3::Point copy(*p);
  EXPECT_EQ(copy.B(), p->B());
  EXPECT_EQ(copy.X(), p->X());
  EXPECT_EQ(copy.r21, p->r21);
  EXPECT_TRUE(copy.has_position() && !copy.has_xyz());

  // Without a model both calls throw, and the failed set_xyz leaves the point without a position.
  g3::Point alone("A");
  EXPECT_THROW(alone.set_xyz(1, 2, 3), Exception::string);
  EXPECT_THROW(alone.set_cov_neu(), Exception::string);
  EXPECT_FALSE(alone.has_position());
}

TEST(G3Point, HeightAboveTheGeoidNeedsAPositionAndAnUndulation) {
  g3::Model model;
  g3::Point* p = model.get_point("P");
  p->geoid.set_free();
  // set_geoid leaves the geoid parameter fixed even though it was set free just before.
  p->set_geoid(45.25);
  EXPECT_TRUE(p->geoid.fixed());
  // A model height needs a position as well as an undulation, so it is not available yet.
  EXPECT_FALSE(p->test_model_height());
  p->set_xyz(4000000, 1000000, 4850000);
  EXPECT_TRUE(p->test_model_height());
  // The height above the geoid is the ellipsoidal height minus the undulation, here H - 45.25.
  EXPECT_DOUBLE_EQ(p->model_height(), p->H() - 45.25);
}

TEST(G3Point, StatesOfPositionAndHeight) {
  using P = g3::Parameter;
  struct Case {
    void (P::*n)();
    void (P::*e)();
    void (P::*u)();
    bool fixed_hp, free_hp, constr_hp, fixed_pos, free_pos, constr_pos, unused;
  };
  const Case cases[] = {
      {&P::set_fixed, &P::set_fixed, &P::set_fixed, true, false, false, true, false, false, false},
      {&P::set_free, &P::set_free, &P::set_free, false, true, false, false, true, false, false},
      {&P::set_constr, &P::set_constr, &P::set_constr, false, true, true, false, true, true, false},
      {&P::set_constr, &P::set_free, &P::set_constr, false, true, false, false, true, false, false},
      // N fixed, E free: neither fixed nor free nor constrained.
      {&P::set_fixed, &P::set_free, &P::set_free, false, false, false, false, false, false, false},
      {&P::set_unused, &P::set_unused, &P::set_unused, false, false, false, false, false, false,
       true},
      {&P::set_fixed, &P::set_fixed, &P::set_free, true, false, false, false, false, false, false},
  };
  // Horizontal states look at N and E only, position states at all three. A mixed case such as
  // constrained N with free E counts as free but not constrained.
  for (const Case& c : cases) {
    g3::Point p;
    (p.N.*c.n)();
    (p.E.*c.e)();
    (p.U.*c.u)();
    EXPECT_EQ(p.fixed_horizontal_position(), c.fixed_hp);
    EXPECT_EQ(p.free_horizontal_position(), c.free_hp);
    EXPECT_EQ(p.constr_horizontal_position(), c.constr_hp);
    EXPECT_EQ(p.fixed_position(), c.fixed_pos);
    EXPECT_EQ(p.free_position(), c.free_pos);
    EXPECT_EQ(p.constr_position(), c.constr_pos);
    EXPECT_EQ(p.unused(), c.unused);
  }
  g3::Point p;
  // set_fixed_height changes U alone, so N and E stay constrained, as the next check shows.
  p.set_constr_position();
  EXPECT_TRUE(p.N.constr() && p.E.constr() && p.U.constr());
  p.set_fixed_height();
  EXPECT_TRUE(p.constr_horizontal_position() && p.fixed_height());
  p.set_unused();
  EXPECT_TRUE(p.unused());
}

// The covariances turn as C_xyz = R C_neu R', where R has north, east and up as its columns.
TEST(G3Point, CovariancesTurnToGeocentricAxes) {
  g3::Model model;
  g3::Point* p = model.get_point("P");
  const double b = 0.7, l = -0.4;
  p->set_blh(b, l, 0);
  const double up[3] = {std::cos(b) * std::cos(l), std::cos(b) * std::sin(l), std::sin(b)};
  // A variance along up alone becomes up * up' in X, Y, Z; an equal
  // variance along all three axes stays the same in any rotated frame.
  p->cnn = p->cne = p->cnu = p->cee = p->ceu = 0;
  p->cuu = 4;
  p->set_cov_xyz();
  EXPECT_NEAR(p->cxx, 4 * up[0] * up[0], 1e-14);
  EXPECT_NEAR(p->cxy, 4 * up[0] * up[1], 1e-14);
  EXPECT_NEAR(p->cxz, 4 * up[0] * up[2], 1e-14);
  EXPECT_NEAR(p->cyy, 4 * up[1] * up[1], 1e-14);
  EXPECT_NEAR(p->cyz, 4 * up[1] * up[2], 1e-14);
  EXPECT_NEAR(p->czz, 4 * up[2] * up[2], 1e-14);
  // The off-diagonal terms are still 0 from the first case, so the matrix is 3 times the identity
  // and must stay so after the turn.
  p->cnn = p->cee = p->cuu = 3;
  p->set_cov_xyz();
  EXPECT_NEAR(p->cxx, 3, 1e-14);
  EXPECT_NEAR(p->cyz, 0, 1e-14);
  EXPECT_NEAR(p->czz, 3, 1e-14);
}

}  // namespace
}  // namespace ZEF_kelo
