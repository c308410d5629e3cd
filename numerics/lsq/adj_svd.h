#pragma once

#include <cstddef>
#include <vector>

#include "numerics/core/matvec_texts.h"
#include "numerics/lsq/adj_base_full.h"
#include "numerics/lsq/least_norm_rounding.h"
#include "numerics/lsq/svd.h"

namespace ZEF_kelo {

// Least squares by the singular value decomposition of A: x = V W+ U' b, of
// least norm over all unknowns or over the subset given with min_x. The only
// solver that gives a condition number.
template <typename Float = double, typename Index = int, typename Exc = Exception::matvec>
class AdjSVD : public AdjBaseFull<Float, Index, Exc> {
 public:
  AdjSVD() = default;

  void reset(const Mat<Float, Index, Exc>& A, const Vec<Float, Index, Exc>& b) override {
    AdjBaseFull<Float, Index, Exc>::reset(A, b);
    svd_.reset(A);
    column_scale_.clear();
    own_units_ = false;
    decided_ = false;
  }
  void solve() override;
  Index defect() override {
    decide();
    return svd_.nullity();
  }
  bool lindep(Index i) override {
    decide();
    return svd_.lindep(i);
  }
  Float q_xx(Index i, Index j) override {
    if (!this->solved_) solve();
    return svd_.q_xx(i, j) / (scale(i) * scale(j));
  }
  Float q_bb(Index i, Index j) override {
    if (!this->solved_) solve();
    return svd_.q_bb(i, j);
  }
  Float q_bx(Index i, Index j) override {
    if (!this->solved_) solve();
    return svd_.q_bx(i, j) / scale(j);
  }
  // With a defect, the least norm's bound with the part the observations
  // hold counted too, eps |A+| (|A| |x| + |b|). A worst case that passes a
  // unit at many a least norm written to 0.03 mm, it refuses nothing by
  // itself; it tells where a value below its band may be a result off by
  // more than its digits (a height 1.25e10 mm out written 34 mm off).
  bool held_part_outlasts() override;
  // Applied at once to a decomposed singular problem (the cofactors change;
  // the unknowns of an earlier solve stay until the next reset).
  void min_x(Index n, const Index* list) override { svd_.min_x(n, list); }
  void min_x() override { svd_.min_x(); }
  // The largest singular value over the smallest one not counted as zero
  // (of the columns at unit length where those were decomposed); 0 when
  // none is left.
  Float cond() override;

  Float tolerance() const { return svd_.tolerance(); }

 private:
  // Decomposes A, and with a null space that the units of the unknowns may
  // have hidden a value in, the columns at unit length too: where those
  // have full rank, their decomposition stands instead (x = S^-1 y); where
  // they keep fewer null vectors than A, the svd refuses.
  void decide();
  bool taken_to_own_units(SVD<Float, Index, Exc>& in_scale, const std::vector<Float>& lengths);
  // A result that the rounding condemns; through the columns' own units,
  // refused as A's own decomposition refused it.
  [[noreturn]] void refuse(const char* text) {
    this->fail(own_units_ ? MatvecText::svd_rounding_hides_unknown : text,
               Exception::matvec::NoConvergence);
  }
  // With `held`, the least norm's bound counts the part the observations
  // hold beside the null space's (LeastNorm::held).
  LeastNormRounding::Verdict rounding_verdict(const Mat<Float, Index, Exc>& A,
                                              const Vec<Float, Index, Exc>& b, bool held = false);
  // Whether A's decomposition may carry too few digits of its weakest
  // kept direction for the solution.
  bool kept_part_runs_short();
  bool solved_in_own_units(const Mat<Float, Index, Exc>& A, const Vec<Float, Index, Exc>& b);
  Mat<Float, Index, Exc> null_columns();
  // Whether the longest column is within 1e3 of the shortest, by their
  // lengths (a column of zeros counts 1 and is set so).
  static bool columns_within_1e3(std::vector<Float>& lengths);
  static Mat<Float, Index, Exc> columns_at_unit_length(const Mat<Float, Index, Exc>& A,
                                                       const std::vector<Float>& lengths);
  // With `exact_sums`, the residual and A' r are summed as if in twice the
  // precision, so that the refinement goes on down to the digits A itself
  // carries rather than to eps ||A|| ||x|| in the residual.
  bool refined_through_normals(SVD<Float, Index, Exc>& own, const Mat<Float, Index, Exc>& A,
                               const Vec<Float, Index, Exc>& b, const std::vector<Float>* scale,
                               bool exact_sums = false);
  // A's null vectors, its least norm and cofactors taken on against A
  // itself, for a defect that A's own decomposition error may move a
  // result through (own_rounding_may_move_result).
  bool refined_against_design(const Mat<Float, Index, Exc>& A, const Vec<Float, Index, Exc>& b);
  // Whether A's own decomposition error may move an unknown by a unit;
  // then the columns at unit length judge the result (second_opinion).
  bool own_rounding_may_move_result(const Mat<Float, Index, Exc>& A);
  // Whether, without a defect, the decomposition's own error may move the
  // refined solution by a unit through the residuals.
  bool residuals_may_move_result(const Mat<Float, Index, Exc>& A);
  LeastNormRounding::Verdict second_opinion(const Mat<Float, Index, Exc>& A,
                                            const Vec<Float, Index, Exc>& b);
  struct NormwiseTerms {
    Float delta = 0;                // eps/2 of the largest singular value
    Float scaled_x = 0;             // ||S x||
    std::size_t defect = 0;         // null vectors G
    Float null_norm = 0;            // bound of ||G' T S||
    Float through_null = 0;         // ||G' T S|| ||y||
    std::vector<Float> null_share;  // |G_k|
  };
  NormwiseTerms normwise_terms(SVD<Float, Index, Exc>& d, const Mat<Float, Index, Exc>& A,
                               const std::vector<Float>& lengths, const Vec<Float, Index, Exc>& x);
  std::vector<Float> normwise_reach(SVD<Float, Index, Exc>& d, const Mat<Float, Index, Exc>& A,
                                    const std::vector<Float>& lengths,
                                    const Vec<Float, Index, Exc>& x, Float limit,
                                    bool residuals_only = false);
  std::vector<Float> normwise_sd_reach(SVD<Float, Index, Exc>& d, const Mat<Float, Index, Exc>& A,
                                       const std::vector<Float>& lengths);
  static std::vector<Float> units_of_cofactors(SVD<Float, Index, Exc>& d,
                                               const std::vector<Float>& lengths);
  static std::vector<Float> cofactor_diagonal(SVD<Float, Index, Exc>& d,
                                              const std::vector<Float>& lengths);
  static std::vector<Float> cofactors_times(SVD<Float, Index, Exc>& d,
                                            const std::vector<Float>& lengths,
                                            const std::vector<Float>& v);
  static Mat<Float, Index, Exc> null_columns_in_own_units(SVD<Float, Index, Exc>& own,
                                                          const std::vector<Float>& lengths);
  Float scale(Index unknown) const {
    return column_scale_.empty() ? Float(1) : column_scale_[static_cast<std::size_t>(unknown - 1)];
  }
  // Divides each unknown of v by its column's scale.
  void unscale(Vec<Float, Index, Exc>& v) const {
    for (Index k = 1; k <= v.dim(); ++k) v(k) /= scale(k);
  }

  SVD<Float, Index, Exc> svd_;
  std::vector<Float> column_scale_;  // S, empty where A itself is decomposed
  // Whether the columns at unit length, taken to the unknowns' units,
  // stand for A's decomposition (taken_to_own_units).
  bool own_units_ = false;
  bool decided_ = false;
};

extern template class AdjSVD<double, int, Exception::matvec>;

}  // namespace ZEF_kelo
