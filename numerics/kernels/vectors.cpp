/*
 * Dot product and axpy bodies, each called through its widest build, with baseline wrappers that
 * call the portable build of the same body for comparison.
 */
#include "numerics/kernels/vectors.h"

#include "numerics/kernels/dispatch.h"

namespace ZEF_kelo {
namespace kernels {

namespace {

KELO_INLINE double dot_body(const double* a, const double* b, int n) {
  double s[4] = {0, 0, 0, 0};
  int k = 0;
  for (; k + 4 <= n; k += 4)
    for (int j = 0; j < 4; ++j) s[j] += a[k + j] * b[k + j];
  // The lanes are paired 0 with 2 and 1 with 3 in every build; with n = 6 the four lanes hold
  // a0b0..a3b3, and a4b4 then a5b5 are added after them, in that order.
  double sum = (s[0] + s[2]) + (s[1] + s[3]);
  for (; k < n; ++k) sum += a[k] * b[k];
  return sum;
}

KELO_INLINE void axpy_body(double* __restrict y, const double* __restrict a, double c, int n) {
  for (int k = 0; k < n; ++k) y[k] += a[k] * c;
}

using Dot = Builds<dot_body>;
using Axpy = Builds<axpy_body>;

}  // namespace

double dot(const double* a, const double* b, int n) { return Dot::widest(a, b, n); }
void axpy(double* y, const double* a, double c, int n) { Axpy::widest(y, a, c, n); }

namespace baseline {
double dot(const double* a, const double* b, int n) { return Dot::baseline(a, b, n); }
void axpy(double* y, const double* a, double c, int n) { Axpy::baseline(y, a, c, n); }
}  // namespace baseline

}  // namespace kernels
}  // namespace ZEF_kelo
