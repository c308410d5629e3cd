#include "numerics/lsq/gso_kernels.h"

#include <cstddef>
#include <cstring>

#include "numerics/core/vector_clones.h"

namespace ZEF_kelo {
namespace gso_kernels {

// The bodies, forced inline into each build below (a call would reach the
// baseline build of a body). Written as plain loops over the lanes, the
// compiler would rather vectorise along the rows and then add the products
// one at a time; explicit vectors of the lanes keep each sum in a register
// lane.
namespace impl {

// A row of a panel is held as `parts` vectors of `width` doubles, each its own
// chain of additions: eight chains in flight hide the latency of the adds.
// Two doubles is the width every x86-64 and Arm processor has in one
// register; wider generic vectors would go through memory in the baseline
// build, while the streams from memory, not the additions, bound the newer
// processors here.
constexpr int width = 2;
constexpr int parts = lanes / width;
static_assert(parts * width == lanes, "a panel row is whole vectors");
#if defined(__GNUC__)
typedef double Part __attribute__((vector_size(width * sizeof(double))));
#else
struct Part {
  double v[width];
  Part& operator+=(const Part& o) {
    for (int j = 0; j < width; ++j) v[j] += o.v[j];
    return *this;
  }
  Part& operator/=(const Part& o) {
    for (int j = 0; j < width; ++j) v[j] /= o.v[j];
    return *this;
  }
  friend Part operator+(Part a, const Part& b) { return a += b; }
  friend Part operator*(Part a, const Part& b) {
    for (int j = 0; j < width; ++j) a.v[j] *= b.v[j];
    return a;
  }
  friend Part operator*(double a, Part b) {
    for (int j = 0; j < width; ++j) b.v[j] *= a;
    return b;
  }
};
#endif
struct Row {
  Part part[parts];
};

KELO_INLINE Row load(const double* v) {
  Row r;
  for (int i = 0; i < parts; ++i) std::memcpy(&r.part[i], v + width * i, sizeof(Part));
  return r;
}
KELO_INLINE void store(double* v, const Row& r) {
  for (int i = 0; i < parts; ++i) std::memcpy(v + width * i, &r.part[i], sizeof(Part));
}
KELO_INLINE const double* row(const double* p, int k) {
  return p + static_cast<std::ptrdiff_t>(lanes) * k;
}
KELO_INLINE double* row(double* p, int k) { return p + static_cast<std::ptrdiff_t>(lanes) * k; }

KELO_INLINE void dot(const double* __restrict c, const double* __restrict p, int n,
                     double* __restrict t) {
  Row s = {};
  for (int k = 0; k < n; ++k) {
    const Row r = load(row(p, k));
    for (int i = 0; i < parts; ++i) s.part[i] += c[k] * r.part[i];
  }
  store(t, s);
}

KELO_INLINE void add_squares(const double* __restrict p, int n, double* __restrict s) {
  Row a = load(s);
  for (int k = 0; k < n; ++k) {
    const Row r = load(row(p, k));
    for (int i = 0; i < parts; ++i) a.part[i] += r.part[i] * r.part[i];
  }
  store(s, a);
}

KELO_INLINE void axpy(double* __restrict p, const double* __restrict c, const double* __restrict f,
                      int n) {
  const Row g = load(f);
  for (int k = 0; k < n; ++k) {
    Row r = load(row(p, k));
    for (int i = 0; i < parts; ++i) r.part[i] = r.part[i] + c[k] * g.part[i];
    store(row(p, k), r);
  }
}

KELO_INLINE void axpy_add_squares(double* __restrict p, const double* __restrict c,
                                  const double* __restrict f, int n, double* __restrict s) {
  const Row g = load(f);
  Row a = load(s);
  for (int k = 0; k < n; ++k) {
    Row r = load(row(p, k));
    for (int i = 0; i < parts; ++i) {
      r.part[i] = r.part[i] + c[k] * g.part[i];
      a.part[i] += r.part[i] * r.part[i];
    }
    store(row(p, k), r);
  }
  store(s, a);
}

KELO_INLINE void divide(double* __restrict p, const double* __restrict d, int n) {
  const Row e = load(d);
  for (int k = 0; k < n; ++k) {
    Row r = load(row(p, k));
    for (int i = 0; i < parts; ++i) r.part[i] /= e.part[i];
    store(row(p, k), r);
  }
}

}  // namespace impl

KELO_VECTOR_CLONES void dot(const double* c, const double* p, int n, double* t) {
  impl::dot(c, p, n, t);
}
KELO_VECTOR_CLONES void add_squares(const double* p, int n, double* s) {
  impl::add_squares(p, n, s);
}
KELO_VECTOR_CLONES void axpy(double* p, const double* c, const double* f, int n) {
  impl::axpy(p, c, f, n);
}
KELO_VECTOR_CLONES void axpy_add_squares(double* p, const double* c, const double* f, int n,
                                         double* s) {
  impl::axpy_add_squares(p, c, f, n, s);
}
KELO_VECTOR_CLONES void divide(double* p, const double* d, int n) { impl::divide(p, d, n); }

namespace baseline {
void dot(const double* c, const double* p, int n, double* t) { impl::dot(c, p, n, t); }
void add_squares(const double* p, int n, double* s) { impl::add_squares(p, n, s); }
void axpy(double* p, const double* c, const double* f, int n) { impl::axpy(p, c, f, n); }
void axpy_add_squares(double* p, const double* c, const double* f, int n, double* s) {
  impl::axpy_add_squares(p, c, f, n, s);
}
void divide(double* p, const double* d, int n) { impl::divide(p, d, n); }
}  // namespace baseline

}  // namespace gso_kernels
}  // namespace ZEF_kelo
