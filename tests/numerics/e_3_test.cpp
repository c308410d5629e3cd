#include "numerics/geodesy/e_3.h"
#include "numerics/geodesy/r_3.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>

namespace ZEF_kelo {
namespace {

const double pi = 3.14159265358979323846;

void expect_vec(const E_3& v, double x, double y, double z, double tol) {
  EXPECT_NEAR(v.x, x, tol);
  EXPECT_NEAR(v.y, y, tol);
  EXPECT_NEAR(v.z, z, tol);
}

TEST(E_3, Arithmetic) {
  E_3 v(1, 2, 3);
  v += E_3(1, 1, 1);
  v -= E_3(0, 2, 0);
  v *= 2;
  expect_vec(v, 4, 2, 8, 0);
  v.add(1, 1, 1);
  v.sub(0, 3, 9);
  expect_vec(v, 5, 0, 0, 0);
  EXPECT_EQ(E_3(1, 2, 3).dot(E_3(4, -5, 6)), 12);

  // (1,2,3) x (4,5,6) = (2*6-5*3, 4*3-1*6, 1*5-4*2) by hand; also in place.
  E_3 u(1, 2, 3), w;
  w.cross(u, E_3(4, 5, 6));
  expect_vec(w, -3, 6, -3, 0);
  u.cross(u, E_3(4, 5, 6));
  expect_vec(u, -3, 6, -3, 0);
}

TEST(E_3, Angle) {
  struct Case {
    E_3 u, v;
    double angle;
  };
  const Case cases[] = {
      {{1, 0, 0}, {0, 5, 0}, pi / 2},
      {{0, 0, 0}, {1, 2, 3}, pi / 2},  // a zero vector counts as perpendicular
      {{1, 0, 0}, {1, 1, 0}, pi / 4},
      {{1, 1, 1}, {2, 2, 2}, 0},
      {{1, 2, 3}, {-1, -2, -3}, pi},  // cosine rounds past -1 without the clamp
      {{1, 0, 0}, {-1, std::sqrt(3.0), 0}, 2 * pi / 3},
  };
  for (const Case& c : cases) EXPECT_NEAR(angle(c.u, c.v), c.angle, 1e-7);
  EXPECT_EQ(angle(E_3(1, 0, 0), E_3(0, 0, 7)), std::acos(0.0));  // exact, no division
}

TEST(R_3, ColumnsAreNorthEastUp) {
  const double B = 50 * pi / 180, L = 15 * pi / 180;
  R_3 r;
  r.set_rotation(B, L);
  E_3 up;
  r.rotation(E_3(0, 0, 1), up);  // the ellipsoid normal by hand
  expect_vec(up, std::cos(B) * std::cos(L), std::cos(B) * std::sin(L), std::sin(B), 1e-15);
  E_3 east;
  r.rotation(E_3(0, 1, 0), east);
  expect_vec(east, -std::sin(L), std::cos(L), 0, 1e-15);
  E_3 north;
  r.rotation(E_3(1, 0, 0), north);
  EXPECT_NEAR(north.dot(up), 0, 1e-15);
  EXPECT_NEAR(north.z, std::cos(B), 1e-15);  // north points up the axis

  // The inverse undoes the rotation, in place too.
  E_3 v(3, -4, 12), g;
  r.rotation(v, g);
  EXPECT_NEAR(g.dot(g), 169, 1e-12);
  r.inverse(g, g);
  expect_vec(g, 3, -4, 12, 1e-14);
}

}  // namespace
}  // namespace ZEF_kelo
