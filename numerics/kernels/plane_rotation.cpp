/*
 * Applies a list of plane rotations and sign changes to the columns of a column-stored matrix,
 * taking a band of at most 32 rows through the whole list before the next band; apply_rotations
 * only passes the body to its widest build.
 */
#include "numerics/kernels/plane_rotation.h"

#include <algorithm>

#include "numerics/kernels/dispatch.h"

namespace ZEF_kelo {
namespace kernels {

namespace {

// Rows per band: a band of a thousand columns fits the second-level cache.
constexpr std::size_t band_rows = 32;

KELO_INLINE void apply_rotations_body(double* columns, std::size_t length,
                                      const PlaneRotation* rotations, std::size_t count) {
  for (std::size_t first = 0; first < length; first += band_rows) {
    // The last band may be short: a length of 70 gives bands of 32, 32 and 6 rows.
    const std::size_t rows = std::min(band_rows, length - first);
    double* band = columns + first;
    for (std::size_t r = 0; r < count; ++r) {
      const PlaneRotation& rotation = rotations[r];
      // x and y must name different columns, as both pointers are declared __restrict.
      double* __restrict x = band + length * static_cast<std::size_t>(rotation.x);
      if (rotation.y < 0) {
        for (std::size_t k = 0; k < rows; ++k) x[k] = -x[k];
        continue;
      }
      double* __restrict y = band + length * static_cast<std::size_t>(rotation.y);
      const double c = rotation.c, s = rotation.s;
      for (std::size_t k = 0; k < rows; ++k) {
        // Both old values are read first, so that y's update uses x as it was before this
        // rotation.
        const double xk = x[k], yk = y[k];
        x[k] = xk * c + yk * s;
        y[k] = yk * c - xk * s;
      }
    }
  }
}

}  // namespace

void apply_rotations(double* columns, std::size_t length, const PlaneRotation* rotations,
                     std::size_t count) {
  Builds<apply_rotations_body>::widest(columns, length, rotations, count);
}

}  // namespace kernels
}  // namespace ZEF_kelo
