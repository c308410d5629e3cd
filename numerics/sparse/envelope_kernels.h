#pragma once

#include <cstddef>

// The inner loops of the envelope's decomposition, solves and inverse. They
// walk contiguous memory, allocate nothing, and keep independent partial
// sums, so that the compiler can keep several additions in flight in vector
// registers without reordering any single sum (which it may not do on its
// own). The library instantiates the envelope for double only; the loops
// out of line (envelope_kernels.cpp) are for double.

namespace ZEF_kelo {
namespace envelope_kernels {

// Rows of the envelope that the decomposition and the inverse treat together.
constexpr int panel = 8;

// Sum of a[k] * b[k] for k < n.
double dot(const double* a, const double* b, int n);

// y[k] += a[k] * c for k < n.
void axpy(double* y, const double* a, double c, int n);

// acc[b] = sum over k < n of l[k] * y[panel * k + b], for every row b of a
// panel whose rows lie side by side (column k of all rows together). Inline:
// within its caller the compiler turns the rows into vector operations,
// while on its own it would vectorise over k with costly shuffles.
template <typename Float, typename Index>
inline void panel_dot(const Float* l, const Float* y, Index n, Float* acc) {
  // Even and odd k in separate sums: two independent chains per row.
  Float even[panel] = {}, odd[panel] = {};
  Index k = 0;
  for (; k + 2 <= n; k += 2) {
    const Float l0 = l[k], l1 = l[k + 1];
    const Float* y0 = y + panel * k;
    const Float* y1 = y0 + panel;
    for (int b = 0; b < panel; ++b) {
      even[b] += l0 * y0[b];
      odd[b] += l1 * y1[b];
    }
  }
  if (k < n)
    for (int b = 0; b < panel; ++b) even[b] += l[k] * y[panel * k + b];
  for (int b = 0; b < panel; ++b) acc[b] = even[b] + odd[b];
}

// p[stride * b + k] += l[k] * c[b] for k < n and every row b of a panel
// whose rows lie one after the other.
void panel_axpy(const double* l, double* p, std::ptrdiff_t stride, int n, const double* c);

// The same for two rows of L at once, p += l[k] * c[b] + m[k] * d[b]: half
// the loads and stores of the accumulators per multiply-add.
void panel_axpy2(const double* l, const double* m, double* p, std::ptrdiff_t stride, int n,
                 const double* c, const double* d);

}  // namespace envelope_kernels
}  // namespace ZEF_kelo
