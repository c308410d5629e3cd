#include "numerics/geodesy/r_3.h"

#include <cmath>

namespace ZEF_kelo {

void R_3::set_rotation(double lat_rad, double lon_rad) {
  const double sb = std::sin(lat_rad), cb = std::cos(lat_rad);
  const double sl = std::sin(lon_rad), cl = std::cos(lon_rad);
  const double r[9] = {-sb * cl, -sl, cb * cl, -sb * sl, cl, cb * sl, cb, 0, sb};
  for (int i = 0; i < 9; ++i) r_[i] = r[i];
}

// Both products read the input fully before writing, so in and out may be the
// same vector.
void R_3::rotation(const E_3& in, E_3& out) const {
  const E_3 v = in;
  out.set(r_[0] * v.x + r_[1] * v.y + r_[2] * v.z, r_[3] * v.x + r_[4] * v.y + r_[5] * v.z,
          r_[6] * v.x + r_[7] * v.y + r_[8] * v.z);
}

void R_3::inverse(const E_3& in, E_3& out) const {
  const E_3 v = in;
  out.set(r_[0] * v.x + r_[3] * v.y + r_[6] * v.z, r_[1] * v.x + r_[4] * v.y + r_[7] * v.z,
          r_[2] * v.x + r_[5] * v.y + r_[8] * v.z);
}

}  // namespace ZEF_kelo
