#pragma once

#include "numerics/geodesy/e_3.h"

namespace ZEF_kelo {

// The rotation between a local north-east-up frame at latitude B and
// longitude L and the geocentric axes. Its columns are the unit vectors of
// north, east and up expressed in geocentric X, Y, Z.
class R_3 {
 public:
  // Latitude and longitude in radians.
  void set_rotation(double lat_rad, double lon_rad);

  // out = R in: local north, east, up to geocentric differences.
  void rotation(const E_3& in, E_3& out) const;
  // out = R^T in: geocentric differences to local north, east, up.
  void inverse(const E_3& in, E_3& out) const;

 private:
  double r_[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};  // row by row
};

}  // namespace ZEF_kelo
