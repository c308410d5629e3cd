#include "numerics/kernels/reflectors.h"

#include <algorithm>

#include "numerics/kernels/dispatch.h"

namespace ZEF_kelo {
namespace kernels {

// The bodies are inlined into each build below, whatever their size: a call
// would run the baseline build of them.
namespace {

// A tile of tile_b rows of W (or tile_r rows of X) by tile_c columns is
// held in registers as vectors of four; chunk_k rows of X and V stay in the
// first-level cache while every tile of them is done. Columns beyond the
// last whole tile take the plain loops, with the same order of each sum.
constexpr int tile_b = 4;
constexpr int tile_r = 4;
constexpr int chunk_k = 64;

#if defined(__GNUC__) || defined(__clang__)
#define KELO_REFLECTOR_TILES 1
typedef double Vec4 __attribute__((vector_size(32)));
constexpr int lanes = 4;
constexpr int tile_vectors = 3;  // twelve accumulators: sixteen registers hold them
constexpr int tile_c = lanes * tile_vectors;

// By reference: vectors passed by value would depend on the build's ABI.
KELO_INLINE void load(Vec4& r, const double* p) { __builtin_memcpy(&r, p, sizeof r); }
KELO_INLINE void store(double* p, const Vec4& r) { __builtin_memcpy(p, &r, sizeof r); }
#else
constexpr int tile_c = 1 << 30;  // no tiles: the plain loops do it all
#endif

KELO_INLINE void add_vt_x_body(const double* v, int nb, const double* x, std::ptrdiff_t ldx,
                               int rows, int cols, double* w) {
  for (int k0 = 0; k0 < rows; k0 += chunk_k) {
    const int k1 = std::min(rows, k0 + chunk_k);
    int c0 = 0;
#ifdef KELO_REFLECTOR_TILES
    for (; c0 + tile_c <= cols; c0 += tile_c) {
      int b0 = 0;
      for (; b0 + tile_b <= nb; b0 += tile_b) {
        Vec4 acc[tile_b][tile_vectors];
        for (int b = 0; b < tile_b; ++b)
          for (int c = 0; c < tile_vectors; ++c)
            load(acc[b][c], w + cols * (b0 + b) + c0 + lanes * c);
        for (int k = k0; k < k1; ++k) {
          const double* xr = x + ldx * k + c0;
          const double* vr = v + std::ptrdiff_t{nb} * k + b0;
          Vec4 xs[tile_vectors];
          for (int c = 0; c < tile_vectors; ++c) load(xs[c], xr + lanes * c);
          for (int b = 0; b < tile_b; ++b) {
            const double vb = vr[b];
            for (int c = 0; c < tile_vectors; ++c) acc[b][c] += vb * xs[c];
          }
        }
        for (int b = 0; b < tile_b; ++b)
          for (int c = 0; c < tile_vectors; ++c)
            store(w + cols * (b0 + b) + c0 + lanes * c, acc[b][c]);
      }
      for (; b0 < nb; ++b0) {
        Vec4 acc[tile_vectors];
        for (int c = 0; c < tile_vectors; ++c) load(acc[c], w + cols * b0 + c0 + lanes * c);
        for (int k = k0; k < k1; ++k) {
          const double* xr = x + ldx * k + c0;
          const double vb = v[std::ptrdiff_t{nb} * k + b0];
          for (int c = 0; c < tile_vectors; ++c) {
            Vec4 xs;
            load(xs, xr + lanes * c);
            acc[c] += vb * xs;
          }
        }
        for (int c = 0; c < tile_vectors; ++c) store(w + cols * b0 + c0 + lanes * c, acc[c]);
      }
    }
#endif
    for (; c0 < cols; ++c0)
      for (int b = 0; b < nb; ++b) {
        double sum = w[cols * b + c0];
        for (int k = k0; k < k1; ++k) sum += v[std::ptrdiff_t{nb} * k + b] * x[ldx * k + c0];
        w[cols * b + c0] = sum;
      }
  }
}

KELO_INLINE void subtract_v_w_body(const double* v, int nb, const double* w, int rows, int cols,
                                   double* x, std::ptrdiff_t ldx) {
  for (int k0 = 0; k0 < rows; k0 += chunk_k) {
    const int k1 = std::min(rows, k0 + chunk_k);
    int c0 = 0;
#ifdef KELO_REFLECTOR_TILES
    for (; c0 + tile_c <= cols; c0 += tile_c) {
      int k = k0;
      for (; k + tile_r <= k1; k += tile_r) {
        Vec4 acc[tile_r][tile_vectors] = {};
        const double* vr = v + std::ptrdiff_t{nb} * k;
        for (int b = 0; b < nb; ++b) {
          const double* wb = w + cols * b + c0;
          Vec4 ws[tile_vectors];
          for (int c = 0; c < tile_vectors; ++c) load(ws[c], wb + lanes * c);
          for (int r = 0; r < tile_r; ++r) {
            const double vb = vr[nb * r + b];
            for (int c = 0; c < tile_vectors; ++c) acc[r][c] += vb * ws[c];
          }
        }
        for (int r = 0; r < tile_r; ++r) {
          double* xr = x + ldx * (k + r) + c0;
          for (int c = 0; c < tile_vectors; ++c) {
            Vec4 xs;
            load(xs, xr + lanes * c);
            store(xr + lanes * c, xs - acc[r][c]);
          }
        }
      }
      for (; k < k1; ++k) {
        Vec4 acc[tile_vectors] = {};
        const double* vr = v + std::ptrdiff_t{nb} * k;
        for (int b = 0; b < nb; ++b) {
          const double* wb = w + cols * b + c0;
          const double vb = vr[b];
          for (int c = 0; c < tile_vectors; ++c) {
            Vec4 ws;
            load(ws, wb + lanes * c);
            acc[c] += vb * ws;
          }
        }
        double* xr = x + ldx * k + c0;
        for (int c = 0; c < tile_vectors; ++c) {
          Vec4 xs;
          load(xs, xr + lanes * c);
          store(xr + lanes * c, xs - acc[c]);
        }
      }
    }
#endif
    for (; c0 < cols; ++c0)
      for (int k = k0; k < k1; ++k) {
        double sum = 0;
        for (int b = 0; b < nb; ++b) sum += v[std::ptrdiff_t{nb} * k + b] * w[cols * b + c0];
        x[ldx * k + c0] -= sum;
      }
  }
}

using AddVtX = Builds<add_vt_x_body>;
using SubtractVW = Builds<subtract_v_w_body>;

}  // namespace

void add_vt_x(const double* v, int nb, const double* x, std::ptrdiff_t ldx, int rows, int cols,
              double* w) {
  AddVtX::widest(v, nb, x, ldx, rows, cols, w);
}
void subtract_v_w(const double* v, int nb, const double* w, int rows, int cols, double* x,
                  std::ptrdiff_t ldx) {
  SubtractVW::widest(v, nb, w, rows, cols, x, ldx);
}

namespace baseline {
void add_vt_x(const double* v, int nb, const double* x, std::ptrdiff_t ldx, int rows, int cols,
              double* w) {
  AddVtX::baseline(v, nb, x, ldx, rows, cols, w);
}
void subtract_v_w(const double* v, int nb, const double* w, int rows, int cols, double* x,
                  std::ptrdiff_t ldx) {
  SubtractVW::baseline(v, nb, w, rows, cols, x, ldx);
}
}  // namespace baseline

}  // namespace kernels
}  // namespace ZEF_kelo
