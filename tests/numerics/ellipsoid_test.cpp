#include "numerics/geodesy/ellipsoid.h"

#include <gtest/gtest.h>

#include <climits>
#include <initializer_list>
#include <cmath>
#include <string>

namespace ZEF_kelo {
namespace {

const double pi = 3.14159265358979323846;
const double deg = pi / 180;

// Spot checks of the catalogue. a and the second constant are those the
// catalogue defines; b_ref and inv_f_ref are published textbook values (to
// their printed digits) that the derived constants must meet.
TEST(EllipsoidCatalogue, SpotChecksAgainstPublishedConstants) {
  struct Case {
    int number;
    const char* id;
    const char* caption;
    double a;
    double b_ref;      // metres, to 1 mm
    double inv_f_ref;  // 1/f
  };
  const Case cases[] = {
      {1, "airy", "Airy ellipsoid 1830", 6377563.396, 6356256.910, 299.3249646},
      {6, "bessel", "Bessel ellipsoid 1841", 6377397.15508, 6356078.9629, 299.1528128},
      {10, "clarke1866", "Clarke ellipsoid 1866", 6378206.4, 6356583.8, 294.9786982},
      {17, "everest1848", "Everest 1948", 6377304.063, 6356103.039, 300.8017},
      {25, "grs80", "Geodetic Reference System 1980", 6378137, 6356752.3141, 298.257222101},
      {30, "international", "International 1924 (Hayford 1909)", 6378388, 6356911.9461, 297},
      {32, "krassovski", "Krassovski ellipsoid 1940", 6378245, 6356863.0188, 298.3},
      {34, "mprts", "Maupertius 1738", 6397300, 6363806.283, 191},
      {48, "wgs84", "World Geodetic System 1984", 6378137, 6356752.314245, 298.257223563},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_STREQ(kelo_ellipsoid_id[c.number], c.id);
    EXPECT_STREQ(kelo_ellipsoid_caption[c.number], c.caption);
    EXPECT_EQ(ellipsoid(c.id), c.number);
    Ellipsoid e;
    ASSERT_EQ(set(&e, kelo_ellipsoid(c.number)), 0);
    EXPECT_EQ(e.id, c.number);
    EXPECT_EQ(e.a(), c.a);
    EXPECT_NEAR(e.b(), c.b_ref, 1e-3);
    EXPECT_NEAR(e.a() / (e.a() - e.b()), c.inv_f_ref, 2e-5);  // 1 mm in b
  }
}

TEST(EllipsoidCatalogue, EveryEntryLoadsAndIsFoundByItsShortName) {
  EXPECT_STREQ(kelo_ellipsoid_id[0], "");
  EXPECT_STREQ(kelo_ellipsoid_caption[0], "");
  for (int i = 1; i <= 48; ++i) {
    SCOPED_TRACE(kelo_ellipsoid_id[i]);
    EXPECT_EQ(ellipsoid(kelo_ellipsoid_id[i]), i);  // short names are unique
    EXPECT_STRNE(kelo_ellipsoid_caption[i], "");
    Ellipsoid e;
    ASSERT_EQ(set(&e, kelo_ellipsoid(i)), 0);
    EXPECT_EQ(e.id, i);
    // Every catalogue ellipsoid is an oblate earth: 1/f between 190 and 335.
    const double inv_f = e.a() / (e.a() - e.b());
    EXPECT_GT(inv_f, 190);
    EXPECT_LT(inv_f, 335);
  }
}

TEST(EllipsoidCatalogue, NamesCompareExactly) {
  const struct {
    const char* name;
    int number;
  } cases[] = {{"wgs84", 48}, {"WGS84", 0}, {"wgs84 ", 0}, {"", 0}, {nullptr, 0}, {"airy", 1}};
  for (const auto& c : cases) EXPECT_EQ(ellipsoid(c.name), c.number) << (c.name ? c.name : "null");
}

TEST(EllipsoidCatalogue, InvalidNumberKeepsTheConstants) {
  for (int number : {0, 49, -1, INT_MAX, INT_MIN}) {
    SCOPED_TRACE(number);
    Ellipsoid e;
    ASSERT_EQ(set(&e, ellipsoid_wgs84), 0);
    const double n_before = e.N(0.7);
    EXPECT_EQ(set(&e, kelo_ellipsoid(number)), 1);
    EXPECT_EQ(e.id, 0);
    EXPECT_EQ(e.a(), 6378137);
    EXPECT_EQ(e.b(), 6378137 * (1 - 1 / 298.257223563));
    EXPECT_EQ(e.N(0.7), n_before);
  }
  EXPECT_EQ(set(nullptr, ellipsoid_wgs84), 1);
}

TEST(Ellipsoid, DefiningConstantsAreInterchangeable) {
  // a and b, a and f, a and 1/f describe the same Bessel ellipsoid.
  const double a = 6377397.155, b = 6356078.963;
  Ellipsoid by_ab, by_f, by_f1;
  by_ab.set_ab(a, b);
  by_f.set_abff1(a, 0, (a - b) / a, 0);
  by_f1.set_af1(a, a / (a - b));
  for (const Ellipsoid* e : {&by_f, &by_f1}) {
    EXPECT_NEAR(e->b(), b, 1e-8);
    EXPECT_NEAR(e->N(0.9), by_ab.N(0.9), 1e-8);
  }
  EXPECT_EQ(by_ab.id, 0);
}

TEST(Ellipsoid, RadiiOfCurvature) {
  Ellipsoid e;
  set(&e, ellipsoid_wgs84);
  const double a = e.a(), b = e.b();
  const double n = (a - b) / (a + b);
  const double tol = 1e-8;
  EXPECT_EQ(e.W(0), 1);
  EXPECT_EQ(e.N(0), a);
  EXPECT_NEAR(e.M(0), b * b / a, tol);       // a (1 - e2) = b^2 / a
  EXPECT_NEAR(e.N(pi / 2), a * a / b, tol);  // polar radius of curvature c
  EXPECT_NEAR(e.M(pi / 2), a * a / b, tol);
  EXPECT_NEAR(e.V(pi / 2), 1, 1e-15);
  EXPECT_NEAR(e.V(0), a / b, 1e-15);                     // 1 + e'2 = a^2 / b^2
  EXPECT_NEAR(e.F(0), std::sqrt(1 + n + n * n), 1e-15);  // n cos 2B, not 2n cos 2B
  EXPECT_NEAR(e.F(pi / 2), std::sqrt(1 - n + n * n), 1e-15);
  for (double B : {0.1, 0.8, 1.4}) EXPECT_NEAR(e.N(B) / e.M(B), e.V(B) * e.V(B), 1e-14);
}

TEST(Ellipsoid, GeodeticToGeocentricByHand) {
  Ellipsoid e;
  set(&e, ellipsoid_wgs84);
  const double a = e.a(), b = e.b();
  struct Case {
    double B_deg, L_deg, H, X, Y, Z;
  };
  // On the equator N = a; at the poles N (1 - e2) = b.
  const Case cases[] = {
      {0, 0, 0, a, 0, 0},
      {0, 90, -50, 0, a - 50, 0},
      {0, 180, 1000, -(a + 1000), 0, 0},
      {90, 0, 100, 0, 0, b + 100},
      {-90, 0, -30, 0, 0, -(b - 30)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.B_deg << " " << c.L_deg << " " << c.H);
    double X, Y, Z;
    e.blh2xyz(c.B_deg * deg, c.L_deg * deg, c.H, X, Y, Z);
    // cos(pi/2) in doubles is 6e-17, not 0: a few tenths of a nanometre.
    EXPECT_NEAR(X, c.X, 1e-9);
    EXPECT_NEAR(Y, c.Y, 1e-9);
    EXPECT_NEAR(Z, c.Z, 1e-9);
  }
}

TEST(Ellipsoid, PolarAxisAndCentre) {
  Ellipsoid e;
  set(&e, ellipsoid_bessel);
  const double b = e.b();
  struct Case {
    double Z, B, H;
  };
  const Case cases[] = {{b + 10, pi / 2, 10}, {-(b - 20), -pi / 2, -20}, {0, -pi / 2, -b}};
  for (const Case& c : cases) {
    double B, L = 1, H;
    e.xyz2blh(0, 0, c.Z, B, L, H);
    EXPECT_EQ(B, c.B);
    EXPECT_EQ(L, 0);
    EXPECT_NEAR(H, c.H, 1e-9);
  }
}

// blh2xyz then xyz2blh: the latitude and longitude compared as arcs on the
// ellipsoid, all in metres.
void expect_round_trip(const Ellipsoid& e, double B_deg, double L_deg, double H, double tol_m) {
  SCOPED_TRACE(testing::Message() << B_deg << " " << L_deg << " " << H);
  const double B0 = B_deg * deg, L0 = L_deg * deg;
  double X, Y, Z, B, L, H1;
  e.blh2xyz(B0, L0, H, X, Y, Z);
  e.xyz2blh(X, Y, Z, B, L, H1);
  EXPECT_NEAR((B - B0) * e.M(B0), 0, tol_m);
  EXPECT_NEAR(std::remainder(L - L0, 2 * pi) * e.N(B0) * std::cos(B0), 0, tol_m);
  EXPECT_NEAR(H1, H, tol_m);
}

TEST(Ellipsoid, RoundTripAtPolesAndEquator) {
  // Bowring's closed form is exact on the axis and in the equatorial plane;
  // what is left is rounding: one unit in the last place of a coordinate of
  // earth size is 0.93 nm.
  Ellipsoid e;
  set(&e, ellipsoid_wgs84);
  for (double B_deg : {90.0, 89.9999, 0.0, -90.0})
    for (double L_deg : {0.0, 100.0, -170.0})
      for (double H : {0.0, -10.0, -200.0, -5000.0, 1000.0, 8848.0})
        expect_round_trip(e, B_deg, L_deg, H, 1e-9);
}

TEST(Ellipsoid, RoundTripAtMidLatitudes) {
  // Off the axis and the equator the closed form is not exact: its error grows
  // with the square of the height, to a few tenths of a micrometre at 9 km.
  Ellipsoid e;
  set(&e, ellipsoid_bessel);
  for (double B_deg : {60.0, 45.0, 10.0, -0.001, -33.3})
    for (double L_deg : {15.0, -170.0})
      for (double H : {0.0, -200.0, -5000.0, 1000.0, 8848.0})
        expect_round_trip(e, B_deg, L_deg, H, 1e-6);
}

}  // namespace
}  // namespace ZEF_kelo
