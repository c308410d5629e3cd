#pragma once

#include <cstddef>

namespace ZEF_kelo {
namespace kernels {

// A plane rotation of the columns x and y of a matrix stored by columns,
// (x, y) := (x c + y s, y c - x s) element by element; y < 0 marks instead
// the change of sign of column x. The SVD's iterations record these: their
// angles depend on the bidiagonal matrix only, not on U or V.
struct PlaneRotation {
  int x;
  int y;
  double c;
  double s;
};

// Applies the rotations, in their order, to the matrix stored by columns
// (column j at columns + length * j). A band of rows at a time goes through
// the whole list while it stays in cache, so that each element comes from
// memory once for the list instead of once per rotation; every element
// still sees the same operations in the same order. Built for every vector
// width (numerics/kernels/dispatch.h), with the same arithmetic on each.
void apply_rotations(double* columns, std::size_t length, const PlaneRotation* rotations,
                     std::size_t count);

}  // namespace kernels
}  // namespace ZEF_kelo
