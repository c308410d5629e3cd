#pragma once

namespace ZEF_kelo {

// (x, y) := (x c + y s, y c - x s) element by element for k < n: a plane
// rotation of two columns, the inner loop of the SVD's iterations. Built for
// the baseline processor and its vector extensions (see vector_clones.h),
// with the same arithmetic on each.
void rotate_columns(double* x, double* y, double c, double s, int n);

}  // namespace ZEF_kelo
