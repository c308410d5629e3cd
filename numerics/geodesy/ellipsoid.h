#pragma once

namespace ZEF_kelo {

// Catalogue numbers of the reference ellipsoids: 0 for none, then 1 to 48 in
// catalogue order. The underlying type is fixed so that any int (a number read
// from a document, say) is a valid value to hand to set().
enum kelo_ellipsoid : int {
  ellipsoid_none = 0,
#define KELO_ELLIPSOID(name, ...) ellipsoid_##name,
#include "numerics/geodesy/ellipsoid_catalogue.inc"
#undef KELO_ELLIPSOID
};

// Short names and captions indexed by catalogue number; entry 0 is "".
extern const char* const kelo_ellipsoid_id[49];
extern const char* const kelo_ellipsoid_caption[49];

// A reference ellipsoid. Lengths in metres, latitudes B in radians.
class Ellipsoid {
 public:
  double a() const { return a_; }
  double b() const { return b_; }

  // Semi-axes; or, when b is 0, the flattening f, or when f is also 0 the
  // inverse flattening f1. Derives every other constant. The catalogue number
  // is left as it is.
  void set_abff1(double a, double b, double f, double f1);
  void set_ab(double a, double b) { set_abff1(a, b, 0, 0); }
  void set_af1(double a, double f1) { set_abff1(a, 0, 0, f1); }

  double W(double B) const;  // sqrt(1 - e2 sin^2 B)
  double N(double B) const;  // radius of curvature in the prime vertical
  double M(double B) const;  // radius of curvature in the meridian
  double V(double B) const;  // sqrt(1 + e'2 cos^2 B)
  double F(double B) const;  // sqrt(1 + n cos 2B + n^2)

  void blh2xyz(double B, double L, double H, double& X, double& Y, double& Z) const;
  // Closed form (Bowring), no iteration; never fails.
  void xyz2blh(double X, double Y, double Z, double& B, double& L, double& H) const;

  // Catalogue number (a kelo_ellipsoid value), 0 for an ellipsoid defined by
  // its own constants.
  int id = 0;

 private:
  // Zero until set, so that an unset ellipsoid is never read uninitialised.
  double a_ = 0;
  double b_ = 0;
  double f_ = 0;       // (a - b) / a
  double n_ = 0;       // (a - b) / (a + b)
  double e2_ = 0;      // (a^2 - b^2) / a^2
  double e22_ = 0;     // (a^2 - b^2) / b^2
  double e2m_ = 0;     // 1 - e2
  double e22p_ = 0;    // 1 + e'2
  double ae2m_ = 0;    // a (1 - e2)
  double a_by_b_ = 0;  // a / b
};

// Loads catalogue ellipsoid `number` and returns 0; any other number (or a
// null ellipsoid) returns 1, sets the catalogue number to 0 and keeps the
// constants.
int set(Ellipsoid* ell, kelo_ellipsoid number);

// The catalogue number whose short name equals the text exactly
// (case-sensitive), or 0.
kelo_ellipsoid ellipsoid(const char* short_name);

}  // namespace ZEF_kelo
