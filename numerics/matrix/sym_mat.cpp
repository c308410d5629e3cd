/*
 * Holds the packed symmetric matrix's size check, reshape, pivot-dropping Cholesky decomposition,
 * solve and in-place inversion. cholDec overwrites the lower triangle with L, so solve reads a
 * factor and must run after cholDec. invert works on the matrix itself, not on a factor. reset
 * gives a square packed array and leaves its elements unset.
 */
#include "numerics/matrix/sym_mat.h"

#include <cmath>
#include <limits>
#include <vector>

#include "numerics/core/matvec_texts.h"

namespace ZEF_kelo {

template <typename Float, typename Index, typename Exc>
Index SymMat<Float, Index, Exc>::packed_size(Index n, const char* operation) {
  // Computed in long long so the size is checked against the Index range before it is narrowed; n
  // = 4 gives 4 * 5 / 2 = 10 elements.
  const long long size = static_cast<long long>(n) * (static_cast<long long>(n) + 1) / 2;
  if (n < 0 || size > static_cast<long long>(std::numeric_limits<Index>::max()))
    throw Exc(Exception::matvec::BadDimension, operation);
  return static_cast<Index>(size);
}

template <typename Float, typename Index, typename Exc>
void SymMat<Float, Index, Exc>::reset(Index rows, Index cols) {
  if (rows != cols || rows < 0)
    throw Exc(Exception::matvec::BadDimension, MatvecText::symmat_reset_shape);
  this->resize(packed_size(rows, MatvecText::symmat_reset_shape));
  this->set_shape(rows, cols);
}

template <typename Float, typename Index, typename Exc>
void SymMat<Float, Index, Exc>::cholDec() {
  const Float tol = this->cholTol();
  const Index n = dim();
  Float* a = this->begin();
  // Reset on every call, so defect() counts only the pivots dropped by this decomposition.
  dropped_pivots_ = 0;
  for (Index i = 1; i <= n; ++i) {
    Float* row_i = a + position(i, 1);
    for (Index j = 1; j <= i; ++j) {
      const Float* row_j = a + position(j, 1);
      // c starts at a(i, j), then subtracts the dot product of the first j - 1 entries of rows i
      // and j. Those entries already hold L, because rows are done in ascending order.
      Float c = row_i[j - 1];
      for (Index k = 0; k < j - 1; ++k) c -= row_i[k] * row_j[k];
      if (j < i) {
        const Float pivot = row_j[j - 1];
        // A dropped pivot leaves a zero column entry in L instead of a division by zero.
        row_i[j - 1] = pivot == Float(0) ? Float(0) : c / pivot;
      } else if (c > row_i[i - 1] * tol) {
        // A negative c passes the test only under a negative diagonal element.
        if (c < Float(0)) throw Exc(Exception::matvec::BadDimension, MatvecText::symmat_choldec);
        row_i[i - 1] = std::sqrt(c);
      } else {
        // A pivot at or below its own diagonal element times the tolerance becomes zero and is
        // counted in defect().
        row_i[i - 1] = Float(0);
        ++dropped_pivots_;
      }
    }
  }
}

template <typename Float, typename Index, typename Exc>
void SymMat<Float, Index, Exc>::solve(Vec<Float, Index, Exc>& b) const {
  const Index n = dim();
  const SymMat& L = *this;
  // Forward substitution L y = b in place, followed by back substitution L' x = y over the same
  // vector.
  for (Index i = 1; i <= n; ++i) {
    Float s = b(i);
    for (Index j = 1; j < i; ++j) s -= L(i, j) * b(j);
    b(i) = s / L(i, i);
  }
  for (Index i = n; i >= 1; --i) {
    Float s = b(i);
    // Column i of L' is read as the entries L(k, i) for k > i, taken from the lower triangle.
    for (Index k = n; k > i; --k) s -= L(k, i) * b(k);
    b(i) = s / L(i, i);
  }
}

// Bauer-Reinsch inversion of a positive definite matrix in packed storage.
template <typename Float, typename Index, typename Exc>
void SymMat<Float, Index, Exc>::invert() {
  const Index n = dim();
  if (n == 0) return;
  Float* a = this->begin() - 1;  // a[1] .. a[n(n+1)/2]
  if (n == 1) {
    if (a[1] < Float(0)) throw Exc(Exception::matvec::BadDimension, MatvecText::symmat_invert_1);
    a[1] = Float(1) / a[1];
    return;
  }
  std::vector<Float> work(static_cast<std::size_t>(n) + 1);
  Float* x = work.data();  // x[1] .. x[n]
  // Each of the n sweeps pivots on a[1], the current leading element, and moves the packed
  // triangle up by one row and column. After the last sweep the array holds the inverse.
  for (Index k = n; k >= 1; --k) {
    const Float s = a[1];
    if (s < Float(0)) throw Exc(Exception::matvec::BadDimension, MatvecText::symmat_invert);
    Index m = 1, q = 1;
    for (Index i = 2; i <= n; ++i) {
      q = m;
      m = m + i;
      const Float t = a[q + 1];
      // The scaled pivot row changes sign for rows i > k.
      x[i] = i > k ? t / s : -t / s;
      for (Index j = q + 2; j <= m; ++j) a[j - i] = a[j] + t * x[j - q];
    }
    q = q - 1;
    a[m] = Float(1) / s;
    for (Index i = 2; i <= n; ++i) a[q + i] = x[i];
  }
}

template class SymMat<double, int, Exception::matvec>;

}  // namespace ZEF_kelo
