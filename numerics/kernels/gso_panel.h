#pragma once

// The inner loops of the Gram-Schmidt orthogonalisation on panels: a panel
// holds `lanes` columns side by side, row k of all of them at
// p[lanes * k + j], so that one row of the panel is one contiguous run of
// memory and the columns become the lanes of the vector registers. Each
// lane's sum stays one chain of additions in the order of the rows (the
// order that decides the pivots); only different columns run at once. Each
// loop is built for every vector width (numerics/kernels/dispatch.h);
// namespace baseline holds the portable build alone, with the same
// arithmetic, for the tests to compare.

namespace ZEF_kelo {
namespace kernels {
namespace gso {

// Columns of a panel: enough independent sums per row to hide the latency of
// the additions, few enough that a panel's filled rows stay in the cache
// between the inner products and the update.
constexpr int lanes = 16;

// t[j] = sum over k < n of c[k] * p[lanes * k + j], each from +0 in the
// order of k.
void dot(const double* c, const double* p, int n, double* t);

// s[j] += p[lanes * k + j]^2 for k < n, continuing each sum.
void add_squares(const double* p, int n, double* s);

// p[lanes * k + j] += c[k] * f[j] for k < n.
void axpy(double* p, const double* c, const double* f, int n);

// The same, and s[j] += the new p[lanes * k + j]^2 for k < n in the same
// pass: the norms of the updated columns while the rows are at hand.
void axpy_add_squares(double* p, const double* c, const double* f, int n, double* s);

// p[lanes * k + j] /= d[j] for k < n.
void divide(double* p, const double* d, int n);

namespace baseline {
void dot(const double* c, const double* p, int n, double* t);
void add_squares(const double* p, int n, double* s);
void axpy(double* p, const double* c, const double* f, int n);
void axpy_add_squares(double* p, const double* c, const double* f, int n, double* s);
void divide(double* p, const double* d, int n);
}  // namespace baseline

}  // namespace gso
}  // namespace kernels
}  // namespace ZEF_kelo
