/*
 * Rotates two columns in place by the plane rotation (c, s), element by element.
 */
#include "numerics/lsq/plane_rotation.h"

#include "numerics/core/vector_clones.h"

namespace ZEF_kelo {

KELO_VECTOR_CLONES void rotate_columns(double* __restrict x, double* __restrict y, double c,
                                       double s, int n) {
  for (int k = 0; k < n; ++k) {
    // Both old values are held first, since each new value needs the other's old one.
    const double xk = x[k], yk = y[k];
    x[k] = xk * c + yk * s;
    y[k] = yk * c - xk * s;
  }
}

}  // namespace ZEF_kelo
