#include "numerics/geodesy/e_3.h"

#include <cmath>

namespace ZEF_kelo {

double angle(const E_3& u, const E_3& v) {
  double c = u.dot(v);
  if (c != 0) c /= std::sqrt(u.dot(u) * v.dot(v));
  // Rounding may push the cosine of (anti)parallel vectors just past 1.
  if (c > 1) c = 1;
  if (c < -1) c = -1;
  return std::acos(c);
}

}  // namespace ZEF_kelo
