#pragma once

#include "numerics/matrix/chol_dec.h"
#include "numerics/matrix/mat_base.h"

namespace ZEF_kelo {

// A symmetric band matrix: the covariance matrix of a cluster of observations.
// Only the upper band is stored, row by row from the diagonal: row r holds
// (r, r) .. (r, min(r + band, dim)). Its L D L' decomposition replaces the
// band in place: D on the diagonal, L(r + k, r) at (r, r + k).
template <typename Float = double, typename Index = int, typename Exc = Exception::matvec>
class CovMat : public MatBase<Float, Index, Exc>, public CholDecLD<Float, Index, Exc> {
  using Base = MatBase<Float, Index, Exc>;
  using Dec = CholDecLD<Float, Index, Exc>;

 public:
  CovMat() : Dec(Float(1e-8)) {}
  CovMat(Index dim, Index band);
  CovMat(const CovMat&) = default;
  CovMat(CovMat&&) noexcept = default;
  CovMat& operator=(const CovMat&) = default;
  CovMat& operator=(CovMat&&) noexcept = default;

  Index dim() const { return this->rows(); }
  Index bandWidth() const { return band_; }

  // Writing outside the band is refused; reading there gives 0.
  Float& operator()(Index r, Index s) final;
  Float operator()(Index r, Index s) const final {
    const Index d = r > s ? r - s : s - r;
    if (d > band_) return Float(0);
    return r < s ? this->begin()[row_start(r) + d] : this->begin()[row_start(s) + d];
  }
  // The stored row r of the band, starting at its diagonal element.
  Float* operator[](Index r) { return this->begin() + row_start(r); }
  const Float* operator[](Index r) const { return this->begin() + row_start(r); }

  // The same dimension and band keep the elements; otherwise they are unset.
  void reset(Index dim, Index band) override;

  void cholDec() override;
  void solve(Vec<Float, Index, Exc>& rhs) const override;

  // Text form: dim, blank, band, an empty line, then the stored band rows.
  std::istream& read(std::istream& in) override;
  std::ostream& write(std::ostream& out) const override;

 private:
  // Offset of (r, r) in the array: full rows of band + 1 elements, then the
  // last rows shortened by the lower right corner.
  Index row_start(Index r) const {
    const Index before = r - 1;
    if (before <= rows_full_) return before * band1_;
    const Index over = r - rows_full_;
    return before * band1_ - over * (before - rows_full_) / 2;
  }
  static Index stored_size(Index dim, Index& band);

  Index band_ = 0;
  Index band1_ = 1;      // band + 1
  Index rows_full_ = 0;  // dim - band
};

extern template class CovMat<double, int, Exception::matvec>;

}  // namespace ZEF_kelo
