#pragma once

// The inner loops on contiguous vectors that the envelope's decomposition and
// solves, the dense Cholesky decomposition, the QR decomposition and the SVD
// share. They allocate nothing and are built for every vector width
// (numerics/kernels/dispatch.h); namespace baseline holds the portable build
// alone, with the same arithmetic, for the tests to compare.

namespace ZEF_kelo {
namespace kernels {

// Sum of a[k] * b[k] for k < n, in four partial sums over k modulo 4, added
// as (s0 + s2) + (s1 + s3), then the last n modulo 4 products one by one in
// order: the order of every result of those solvers, so that the compiler
// can keep four additions in flight without reordering any single sum.
double dot(const double* a, const double* b, int n);

// y[k] += a[k] * c for k < n.
void axpy(double* y, const double* a, double c, int n);

namespace baseline {
double dot(const double* a, const double* b, int n);
void axpy(double* y, const double* a, double c, int n);
}  // namespace baseline

}  // namespace kernels
}  // namespace ZEF_kelo
