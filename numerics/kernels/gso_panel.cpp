#include "numerics/kernels/gso_panel.h"

#include <cstddef>

#include "numerics/kernels/dispatch.h"
#include "numerics/kernels/lanes.h"

namespace ZEF_kelo {
namespace kernels {
namespace gso {

// The bodies, inlined into each build below. Written as plain loops over the
// lanes, the compiler would rather vectorise along the rows and then add the
// products one at a time; explicit vectors of the lanes keep each sum in a
// register lane.
namespace {

// A row of a panel is held as vectors of two doubles, each its own chain of
// additions: eight chains in flight hide the latency of the adds. Two
// doubles is the width every x86-64 and Arm processor has in one register;
// wider vectors would go through memory in the baseline build, while the
// streams from memory, not the additions, bound the newer processors here.
// So every build takes the same chunks.
using Row = Lanes<Chunk128, lanes>;

KELO_INLINE const double* row(const double* p, int k) {
  return p + static_cast<std::ptrdiff_t>(lanes) * k;
}
KELO_INLINE double* row(double* p, int k) { return p + static_cast<std::ptrdiff_t>(lanes) * k; }

KELO_INLINE void dot_body(const double* __restrict c, const double* __restrict p, int n,
                          double* __restrict t) {
  Row s;
  s.zero();
  for (int k = 0; k < n; ++k) s.add_product(c[k], row(p, k));
  s.store(t);
}

KELO_INLINE void add_squares_body(const double* __restrict p, int n, double* __restrict s) {
  Row a;
  a.load(s);
  for (int k = 0; k < n; ++k) {
    Row r;
    r.load(row(p, k));
    a.add_square(r);
  }
  a.store(s);
}

KELO_INLINE void axpy_body(double* p, const double* c, const double* f, int n) {
  add_outer_product<Chunk128, lanes>(c, n, f, p);
}

KELO_INLINE void axpy_add_squares_body(double* __restrict p, const double* __restrict c,
                                       const double* __restrict f, int n, double* __restrict s) {
  Row g, a;
  g.load(f);
  a.load(s);
  for (int k = 0; k < n; ++k) {
    Row r;
    r.load(row(p, k));
    r.add_product(c[k], g);
    a.add_square(r);
    r.store(row(p, k));
  }
  a.store(s);
}

KELO_INLINE void divide_body(double* __restrict p, const double* __restrict d, int n) {
  Row e;
  e.load(d);
  for (int k = 0; k < n; ++k) {
    Row r;
    r.load(row(p, k));
    r.divide(e);
    r.store(row(p, k));
  }
}

using Dot = Builds<dot_body>;
using AddSquares = Builds<add_squares_body>;
using Axpy = Builds<axpy_body>;
using AxpyAddSquares = Builds<axpy_add_squares_body>;
using Divide = Builds<divide_body>;

}  // namespace

void dot(const double* c, const double* p, int n, double* t) { Dot::widest(c, p, n, t); }
void add_squares(const double* p, int n, double* s) { AddSquares::widest(p, n, s); }
void axpy(double* p, const double* c, const double* f, int n) { Axpy::widest(p, c, f, n); }
void axpy_add_squares(double* p, const double* c, const double* f, int n, double* s) {
  AxpyAddSquares::widest(p, c, f, n, s);
}
void divide(double* p, const double* d, int n) { Divide::widest(p, d, n); }

namespace baseline {
void dot(const double* c, const double* p, int n, double* t) { Dot::baseline(c, p, n, t); }
void add_squares(const double* p, int n, double* s) { AddSquares::baseline(p, n, s); }
void axpy(double* p, const double* c, const double* f, int n) { Axpy::baseline(p, c, f, n); }
void axpy_add_squares(double* p, const double* c, const double* f, int n, double* s) {
  AxpyAddSquares::baseline(p, c, f, n, s);
}
void divide(double* p, const double* d, int n) { Divide::baseline(p, d, n); }
}  // namespace baseline

}  // namespace gso
}  // namespace kernels
}  // namespace ZEF_kelo
