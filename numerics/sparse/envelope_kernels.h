#pragma once

#include <cstddef>

// The inner loops of the envelope's decomposition, solves and inverse. They
// walk contiguous memory, allocate nothing, and keep independent partial
// sums, so that the compiler can keep several additions in flight in vector
// registers without reordering any single sum (which it may not do on its
// own). The library instantiates the envelope for double only; the loops
// are for double. Each is built for the baseline processor and for the
// vector extensions of newer ones, chosen at load time
// (numerics/core/vector_clones.h); namespace baseline holds the portable
// build alone, with the same arithmetic, for the tests to compare.

namespace ZEF_kelo {
namespace envelope_kernels {

// Rows of the envelope that the decomposition and the inverse treat together.
constexpr int panel = 8;

// Sum of a[k] * b[k] for k < n.
double dot(const double* a, const double* b, int n);

// y[k] += a[k] * c for k < n.
void axpy(double* y, const double* a, double c, int n);

// acc[b] = sum over k < n of l[k] * y[panel * k + b], for every row b of a
// panel whose rows lie side by side (column k of all rows together).
void panel_dot(const double* l, const double* y, int n, double* acc);

// p[stride * b + k] += l[k] * c[b] for k < n and every row b of a panel
// whose rows lie one after the other.
void panel_axpy(const double* l, double* p, std::ptrdiff_t stride, int n, const double* c);

// The same for two rows of L at once, p += l[k] * c[b] + m[k] * d[b]: half
// the loads and stores of the accumulators per multiply-add.
void panel_axpy2(const double* l, const double* m, double* p, std::ptrdiff_t stride, int n,
                 const double* c, const double* d);

namespace baseline {
double dot(const double* a, const double* b, int n);
void axpy(double* y, const double* a, double c, int n);
void panel_dot(const double* l, const double* y, int n, double* acc);
void panel_axpy(const double* l, double* p, std::ptrdiff_t stride, int n, const double* c);
void panel_axpy2(const double* l, const double* m, double* p, std::ptrdiff_t stride, int n,
                 const double* c, const double* d);
}  // namespace baseline

}  // namespace envelope_kernels
}  // namespace ZEF_kelo
