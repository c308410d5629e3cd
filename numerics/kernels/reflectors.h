#pragma once

#include <cstddef>

// The inner loops that apply a block of Householder reflectors, I - V T V',
// to a matrix stored by rows: W = V' X and X -= V W. Each works on tiles
// that stay in registers and the first-level cache, and keeps the order of
// every single sum, so that each build gives the same bits. Built for every
// vector width (numerics/kernels/dispatch.h); namespace baseline holds the
// portable build alone, for the tests to compare.

namespace ZEF_kelo {
namespace kernels {

// w[cols * b + c] += sum over k < rows of v[nb * k + b] * x[ldx * k + c] for
// b < nb and c < cols, each sum taken in the order of k.
void add_vt_x(const double* v, int nb, const double* x, std::ptrdiff_t ldx, int rows, int cols,
              double* w);

// x[ldx * k + c] -= sum over b < nb of v[nb * k + b] * w[cols * b + c] for
// k < rows and c < cols, each sum taken in the order of b before it is
// subtracted.
void subtract_v_w(const double* v, int nb, const double* w, int rows, int cols, double* x,
                  std::ptrdiff_t ldx);

namespace baseline {
void add_vt_x(const double* v, int nb, const double* x, std::ptrdiff_t ldx, int rows, int cols,
              double* w);
void subtract_v_w(const double* v, int nb, const double* w, int rows, int cols, double* x,
                  std::ptrdiff_t ldx);
}  // namespace baseline

}  // namespace kernels
}  // namespace ZEF_kelo
