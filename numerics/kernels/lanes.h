#pragma once

#include <cstddef>
#include <cstring>

#include "numerics/kernels/dispatch.h"

namespace ZEF_kelo {
namespace kernels {

// Vectors of doubles for the panel kernels, one per register width. Each
// kernel build takes the chunk of its own width (the baseline the narrowest),
// since a vector wider than the registers is kept in memory.
#if defined(__GNUC__) || defined(__clang__)
typedef double Chunk128 __attribute__((vector_size(16)));
#else
typedef double Chunk128;
#endif
#if KELO_VECTOR_WIDTHS
typedef double Chunk256 __attribute__((vector_size(32)));
typedef double Chunk512 __attribute__((vector_size(64)));
#else
typedef Chunk128 Chunk256;
typedef Chunk128 Chunk512;
#endif

// A panel's row of `count` values side by side, held as chunks of vector
// lanes. The lanes never mix, so each lane's sums are those of a scalar loop,
// whatever the width of the chunks.
template <typename Chunk, int count>
struct Lanes {
  static constexpr std::size_t width = sizeof(Chunk) / sizeof(double);
  static constexpr std::size_t chunks = static_cast<std::size_t>(count) / width;
  static_assert(chunks * width == static_cast<std::size_t>(count), "a row is whole chunks");
  Chunk v[chunks];

  KELO_INLINE void zero() {
    for (Chunk& c : v) c = Chunk{};
  }
  // Chunk by chunk: one vector load or store each (a copy of the whole
  // row would go through memory).
  KELO_INLINE void load(const double* p) {
    for (std::size_t i = 0; i < chunks; ++i) std::memcpy(&v[i], p + width * i, sizeof(Chunk));
  }
  KELO_INLINE void store(double* p) const {
    for (std::size_t i = 0; i < chunks; ++i) std::memcpy(p + width * i, &v[i], sizeof(Chunk));
  }
  // v += l * y, the product rounded, then added.
  KELO_INLINE void add_product(double l, const Lanes& y) {
    for (std::size_t i = 0; i < chunks; ++i) v[i] += l * y.v[i];
  }
  KELO_INLINE void add_product(double l, const double* y) {
    Lanes row;
    row.load(y);
    add_product(l, row);
  }
  // The two products rounded and added first, then added to v.
  KELO_INLINE void add_products(double l, const Lanes& y, double m, const Lanes& z) {
    for (std::size_t i = 0; i < chunks; ++i) v[i] += l * y.v[i] + m * z.v[i];
  }
  KELO_INLINE void add_square(const Lanes& y) {
    for (std::size_t i = 0; i < chunks; ++i) v[i] += y.v[i] * y.v[i];
  }
  KELO_INLINE void divide(const Lanes& d) {
    for (std::size_t i = 0; i < chunks; ++i) v[i] /= d.v[i];
  }
  KELO_INLINE void sum(const Lanes& a, const Lanes& b) {
    for (std::size_t i = 0; i < chunks; ++i) v[i] = a.v[i] + b.v[i];
  }
  KELO_INLINE void subtract_sum(const Lanes& a, const Lanes& b) {
    for (std::size_t i = 0; i < chunks; ++i) v[i] -= a.v[i] + b.v[i];
  }
};

// p[count * k + j] += l[k] * c[j] for k < n and every lane j: the update that
// the envelope's panels and the Gram-Schmidt panels share.
template <typename Chunk, int count>
KELO_INLINE void add_outer_product(const double* l, int n, const double* c, double* p) {
  Lanes<Chunk, count> coefficients;
  coefficients.load(c);
  for (int k = 0; k < n; ++k) {
    Lanes<Chunk, count> row;
    row.load(p + static_cast<std::ptrdiff_t>(count) * k);
    row.add_product(l[k], coefficients);
    row.store(p + static_cast<std::ptrdiff_t>(count) * k);
  }
}

}  // namespace kernels
}  // namespace ZEF_kelo
