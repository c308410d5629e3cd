#include "numerics/matrix/cov_mat.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "numerics/core/band_size.h"
#include "numerics/core/matvec_texts.h"

namespace ZEF_kelo {

// The array size n(b + 1) - b(b + 1)/2. A band beyond the last off-diagonal
// holds nothing more and is narrowed to it; a negative band is refused. For
// dimension 0 a positive band gives a negative size, which the array refuses.
template <typename Float, typename Index, typename Exc>
Index CovMat<Float, Index, Exc>::stored_size(Index dim, Index& band) {
  if (band < 0) throw Exc(Exception::matvec::BadDimension, MatvecText::covmat_reset);
  if (dim > 0) band = std::min(band, Index(dim - 1));
  const auto size = band_storage_size(dim, band, std::numeric_limits<Index>::max());
  if (!size) throw Exc(Exception::matvec::BadDimension, MatvecText::covmat_reset);
  return static_cast<Index>(*size);
}

template <typename Float, typename Index, typename Exc>
CovMat<Float, Index, Exc>::CovMat(Index dim, Index band)
    : Base(dim, dim, stored_size(dim, band)),
      Dec(Float(1e-8)),
      band_(band),
      band1_(band + 1),
      rows_full_(dim - band) {}

template <typename Float, typename Index, typename Exc>
void CovMat<Float, Index, Exc>::reset(Index dim, Index band) {
  if (dim == this->dim() && band == band_) return;
  this->resize(stored_size(dim, band));
  this->set_shape(dim, dim);
  band_ = band;
  band1_ = band + 1;
  rows_full_ = dim - band;
}

template <typename Float, typename Index, typename Exc>
Float& CovMat<Float, Index, Exc>::operator()(Index r, Index s) {
  if (s < r) std::swap(r, s);
  if (s > r + band_) throw Exc(Exception::matvec::BandIndex, MatvecText::covmat_band_index);
  return this->begin()[row_start(r) + (s - r)];
}

template <typename Float, typename Index, typename Exc>
void CovMat<Float, Index, Exc>::cholDec() {
  const Index n = dim();
  if (n == 0) throw Exc(Exception::matvec::BadDimension, MatvecText::covmat_zero_dim);
  CovMat& a = *this;
  // Each pivot is compared with its own variance before the elimination: a
  // cluster mixing units (cc^2 beside mm^2) is judged the same as in any
  // other units. A pivot that is not positive is refused even when its
  // variance is 0, since dividing by it would spread infinities through the
  // weights.
  std::vector<Float> limit(static_cast<std::size_t>(n));
  for (Index i = 1; i <= n; ++i) limit[static_cast<std::size_t>(i - 1)] = a[i][0] * this->cholTol();
  for (Index i = 1; i <= n; ++i) {
    Float* row = a[i];
    const Float d = row[0];
    if (d < limit[static_cast<std::size_t>(i - 1)] || !(d > Float(0)))
      throw Exc(Exception::matvec::NotPositiveDefinite, MatvecText::not_positive_definite);
    const Index m = std::min(band_, Index(n - i));
    for (Index k = 1; k <= m; ++k) {
      const Float f = row[k] / d;
      Float* target = a[i + k];  // row i + k, whose (i + k, i + l) is at l - k
      for (Index l = k; l <= m; ++l) target[l - k] -= f * row[l];
    }
    for (Index k = 1; k <= m; ++k) row[k] /= d;
  }
}

template <typename Float, typename Index, typename Exc>
void CovMat<Float, Index, Exc>::solve(Vec<Float, Index, Exc>& v) const {
  const Index n = dim();
  const CovMat& a = *this;
  for (Index i = 2; i <= n; ++i) {
    Float sum = 0;
    for (Index k = std::max(Index(1), Index(i - band_)); k < i; ++k) sum += a[k][i - k] * v(k);
    v(i) -= sum;
  }
  for (Index i = 1; i <= n; ++i) v(i) /= a[i][0];
  for (Index i = n - 1; i >= 1; --i) {
    Float sum = 0;
    const Index last = std::min(Index(i + band_), n);
    const Float* row = a[i];
    for (Index k = i + 1; k <= last; ++k) sum += row[k - i] * v(k);
    v(i) -= sum;
  }
}

template <typename Float, typename Index, typename Exc>
std::istream& CovMat<Float, Index, Exc>::read(std::istream& in) {
  Index dim = 0, band = 0;
  in >> dim >> band;
  if (!in) return in;
  reset(dim, band);
  for (Float* x = this->begin(); x != this->end(); ++x) in >> *x;
  return in;
}

template <typename Float, typename Index, typename Exc>
std::ostream& CovMat<Float, Index, Exc>::write(std::ostream& out) const {
  const std::streamsize width = out.width();
  const Index n = dim();
  out.width(width);
  out << n << ' ';
  out.width(width);
  out << band_ << "\n\n";
  for (Index r = 1; r <= n; ++r) {
    const Float* row = (*this)[r];
    const Index count = std::min(band_, Index(n - r)) + 1;
    for (Index k = 0; k < count; ++k) {
      out.width(width);
      out << row[k] << ' ';
    }
    out << '\n';
  }
  return out;
}

template class CovMat<double, int, Exception::matvec>;

}  // namespace ZEF_kelo
