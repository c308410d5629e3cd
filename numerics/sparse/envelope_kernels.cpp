#include "numerics/sparse/envelope_kernels.h"

#include "numerics/core/vector_clones.h"

namespace ZEF_kelo {
namespace envelope_kernels {

// The bodies, inlined into each build below.
namespace impl {

inline double dot(const double* a, const double* b, int n) {
  double s[4] = {0, 0, 0, 0};
  int k = 0;
  for (; k + 4 <= n; k += 4)
    for (int j = 0; j < 4; ++j) s[j] += a[k + j] * b[k + j];
  double sum = (s[0] + s[2]) + (s[1] + s[3]);
  for (; k < n; ++k) sum += a[k] * b[k];
  return sum;
}

inline void axpy(double* __restrict y, const double* __restrict a, double c, int n) {
  for (int k = 0; k < n; ++k) y[k] += a[k] * c;
}

// Even and odd k in separate sums: two independent chains per row; within
// a panel the rows become the vector lanes.
inline void panel_dot(const double* l, const double* y, int n, double* acc) {
  double even[panel] = {}, odd[panel] = {};
  int k = 0;
  for (; k + 2 <= n; k += 2) {
    const double l0 = l[k], l1 = l[k + 1];
    const double* y0 = y + panel * k;
    const double* y1 = y0 + panel;
    for (int b = 0; b < panel; ++b) {
      even[b] += l0 * y0[b];
      odd[b] += l1 * y1[b];
    }
  }
  if (k < n)
    for (int b = 0; b < panel; ++b) even[b] += l[k] * y[panel * k + b];
  for (int b = 0; b < panel; ++b) acc[b] = even[b] + odd[b];
}

// Separate parameters: the compiler takes the promise that the rows do not
// overlap from parameters, not from pointers derived inside the function.
inline void rows_axpy(const double* __restrict l, int n, const double* __restrict c,
                      double* __restrict p0, double* __restrict p1, double* __restrict p2,
                      double* __restrict p3, double* __restrict p4, double* __restrict p5,
                      double* __restrict p6, double* __restrict p7) {
  const double c0 = c[0], c1 = c[1], c2 = c[2], c3 = c[3], c4 = c[4], c5 = c[5], c6 = c[6], c7 = c[7];
  for (int k = 0; k < n; ++k) {
    const double lk = l[k];
    p0[k] += lk * c0;
    p1[k] += lk * c1;
    p2[k] += lk * c2;
    p3[k] += lk * c3;
    p4[k] += lk * c4;
    p5[k] += lk * c5;
    p6[k] += lk * c6;
    p7[k] += lk * c7;
  }
}

inline void rows_axpy2(const double* __restrict l, const double* __restrict m, int n,
                       const double* __restrict c, const double* __restrict d,
                       double* __restrict p0, double* __restrict p1, double* __restrict p2,
                       double* __restrict p3, double* __restrict p4, double* __restrict p5,
                       double* __restrict p6, double* __restrict p7) {
  const double c0 = c[0], c1 = c[1], c2 = c[2], c3 = c[3], c4 = c[4], c5 = c[5], c6 = c[6], c7 = c[7];
  const double d0 = d[0], d1 = d[1], d2 = d[2], d3 = d[3], d4 = d[4], d5 = d[5], d6 = d[6], d7 = d[7];
  for (int k = 0; k < n; ++k) {
    const double lk = l[k], mk = m[k];
    p0[k] += lk * c0 + mk * d0;
    p1[k] += lk * c1 + mk * d1;
    p2[k] += lk * c2 + mk * d2;
    p3[k] += lk * c3 + mk * d3;
    p4[k] += lk * c4 + mk * d4;
    p5[k] += lk * c5 + mk * d5;
    p6[k] += lk * c6 + mk * d6;
    p7[k] += lk * c7 + mk * d7;
  }
}

inline void panel_axpy(const double* l, double* p, std::ptrdiff_t stride, int n, const double* c) {
  static_assert(panel == 8, "one row parameter per row of the panel");
  rows_axpy(l, n, c, p, p + stride, p + 2 * stride, p + 3 * stride, p + 4 * stride, p + 5 * stride,
            p + 6 * stride, p + 7 * stride);
}

inline void panel_axpy2(const double* l, const double* m, double* p, std::ptrdiff_t stride, int n,
                        const double* c, const double* d) {
  rows_axpy2(l, m, n, c, d, p, p + stride, p + 2 * stride, p + 3 * stride, p + 4 * stride,
             p + 5 * stride, p + 6 * stride, p + 7 * stride);
}

}  // namespace impl

KELO_VECTOR_CLONES double dot(const double* a, const double* b, int n) {
  return impl::dot(a, b, n);
}
KELO_VECTOR_CLONES void axpy(double* y, const double* a, double c, int n) {
  impl::axpy(y, a, c, n);
}
KELO_VECTOR_CLONES void panel_dot(const double* l, const double* y, int n, double* acc) {
  impl::panel_dot(l, y, n, acc);
}
KELO_VECTOR_CLONES void panel_axpy(const double* l, double* p, std::ptrdiff_t stride, int n,
                                   const double* c) {
  impl::panel_axpy(l, p, stride, n, c);
}
KELO_VECTOR_CLONES void panel_axpy2(const double* l, const double* m, double* p,
                                    std::ptrdiff_t stride, int n, const double* c,
                                    const double* d) {
  impl::panel_axpy2(l, m, p, stride, n, c, d);
}

namespace baseline {
double dot(const double* a, const double* b, int n) { return impl::dot(a, b, n); }
void axpy(double* y, const double* a, double c, int n) { impl::axpy(y, a, c, n); }
void panel_dot(const double* l, const double* y, int n, double* acc) {
  impl::panel_dot(l, y, n, acc);
}
void panel_axpy(const double* l, double* p, std::ptrdiff_t stride, int n, const double* c) {
  impl::panel_axpy(l, p, stride, n, c);
}
void panel_axpy2(const double* l, const double* m, double* p, std::ptrdiff_t stride, int n,
                 const double* c, const double* d) {
  impl::panel_axpy2(l, m, p, stride, n, c, d);
}
}  // namespace baseline

}  // namespace envelope_kernels
}  // namespace ZEF_kelo
