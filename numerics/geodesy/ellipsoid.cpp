/*
 * Holds a reference ellipsoid and converts between latitude, longitude, height and geocentric X,
 * Y, Z. A catalogue file is expanded three times through KELO_ELLIPSOID, into constants, short
 * names and captions, all indexed by the same number with an empty entry 0. set() loads the
 * constants by number, and ellipsoid() finds a number by its short name. set_abff1 derives the
 * secondary constants once, so the radii and conversions only read them.
 */
#include "numerics/geodesy/ellipsoid.h"

#include <cmath>
#include <cstring>

#include "numerics/geodesy/angle_units.h"

namespace ZEF_kelo {

namespace {

// Whether an entry gives both semi-axes or a and the inverse flattening; b_or_f1 then holds b or
// f1.
enum Defined { ab, af1 };

struct Entry {
  Defined defined;
  double a;
  double b_or_f1;
};

// Entry 0 is the empty "none" entry, so that the catalogue number indexes it.
const Entry catalogue[] = {
    {ab, 0, 0},
#define KELO_ELLIPSOID(name, caption, defined, a, b_or_f1) {defined, a, b_or_f1},
#include "numerics/geodesy/ellipsoid_catalogue.inc"
#undef KELO_ELLIPSOID
};

constexpr int catalogue_size = sizeof catalogue / sizeof catalogue[0];
// These counts tie the catalogue file to the 49-entry arrays of the header, so adding or removing
// an entry fails to compile.
static_assert(catalogue_size == 49, "the catalogue holds 48 ellipsoids");
static_assert(ellipsoid_wgs84 == 48, "the enumeration follows the catalogue");

}  // namespace

const char* const kelo_ellipsoid_id[49] = {
    "",
#define KELO_ELLIPSOID(name, ...) #name,
#include "numerics/geodesy/ellipsoid_catalogue.inc"
#undef KELO_ELLIPSOID
};

const char* const kelo_ellipsoid_caption[49] = {
    "",
#define KELO_ELLIPSOID(name, caption, ...) caption,
#include "numerics/geodesy/ellipsoid_catalogue.inc"
#undef KELO_ELLIPSOID
};

// b takes precedence when non-zero, then f, then f1. For example, b = 0, f = 0 and f1 =
// 298.257223563 give f = 1/f1 and b = a (1 - f).
void Ellipsoid::set_abff1(double a, double b, double f, double f1) {
  a_ = a;
  if (b != 0) {
    b_ = b;
    f_ = (a - b) / a;
  } else {
    f_ = f != 0 ? f : 1 / f1;
    b_ = a * (1 - f_);
  }
  const double a2 = a_ * a_, b2 = b_ * b_;
  n_ = (a_ - b_) / (a_ + b_);
  e2_ = (a2 - b2) / a2;
  e22_ = (a2 - b2) / b2;
  e2m_ = 1 - e2_;
  e22p_ = 1 + e22_;
  ae2m_ = a_ * e2m_;
  a_by_b_ = a_ / b_;
}

double Ellipsoid::W(double B) const {
  const double s = std::sin(B);
  return std::sqrt(1 - e2_ * s * s);
}

double Ellipsoid::N(double B) const { return a_ / W(B); }

double Ellipsoid::M(double B) const {
  const double w = W(B);
  return ae2m_ / (w * w * w);
}

double Ellipsoid::V(double B) const {
  const double c = std::cos(B);
  return std::sqrt(1 + e22_ * c * c);
}

double Ellipsoid::F(double B) const { return std::sqrt(1 + n_ * std::cos(2 * B) + n_ * n_); }

void Ellipsoid::blh2xyz(double B, double L, double H, double& X, double& Y, double& Z) const {
  const double n = N(B);
  X = (n + H) * std::cos(B) * std::cos(L);
  Y = (n + H) * std::cos(B) * std::sin(L);
  Z = (n * e2m_ + H) * std::sin(B);
}

void Ellipsoid::xyz2blh(double X, double Y, double Z, double& B, double& L, double& H) const {
  // On the axis the longitude is set to 0. At a pole e2m N equals b, so the height is |Z| - b, and
  // the centre gives -b.
  if (X == 0 && Y == 0) {
    L = 0;
    B = Z > 0 ? units::pi / 2 : -units::pi / 2;  // the centre counts as the south pole
    H = std::fabs(Z) - e2m_ * N(B);
    return;
  }
  L = std::atan2(Y, X);
  // Distance from the axis without squaring the larger component.
  const double p = std::fabs(X) > std::fabs(Y) ? std::fabs(X) * std::sqrt(1 + (Y / X) * (Y / X))
                                               : std::fabs(Y) * std::sqrt(1 + (X / Y) * (X / Y));
  const double t = a_by_b_ * Z / p;  // tangent of the reduced latitude
  const double c2 = 1 / (1 + t * t);
  const double s3 = std::copysign((1 - c2) * std::sqrt(1 - c2), Z);
  // The reduced latitude from t supplies cos^3 and sin^3 (c2 sqrt(c2) and s3), which correct p and
  // Z for the eccentricity in one step.
  B = std::atan2(Z + e22_ * b_ * s3, p - e2_ * a_ * c2 * std::sqrt(c2));
  // Divide by the larger of cos B and sin B to keep the height well conditioned.
  H = p > std::fabs(Z) ? p / std::cos(B) - N(B) : Z / std::sin(B) - e2m_ * N(B);
}

int set(Ellipsoid* ell, kelo_ellipsoid number) {
  if (ell == nullptr) return 1;
  // Out-of-range numbers, 0 included, fail and leave the constants as they were.
  if (number < 1 || number >= catalogue_size) {
    ell->id = 0;
    return 1;
  }
  const Entry& e = catalogue[number];
  if (e.defined == ab)
    ell->set_ab(e.a, e.b_or_f1);
  else
    ell->set_af1(e.a, e.b_or_f1);
  ell->id = number;
  return 0;
}

kelo_ellipsoid ellipsoid(const char* short_name) {
  if (short_name == nullptr) return ellipsoid_none;
  // The search starts at 1, so the empty entry 0 never matches.
  for (int i = 1; i < catalogue_size; ++i)
    if (std::strcmp(kelo_ellipsoid_id[i], short_name) == 0) return kelo_ellipsoid(i);
  return ellipsoid_none;
}

}  // namespace ZEF_kelo
