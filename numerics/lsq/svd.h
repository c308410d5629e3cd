#pragma once

#include <cmath>
#include <vector>

#include "numerics/matrix/mat.h"
#include "numerics/lsq/min_norm_subset.h"
#include "numerics/matrix/vec.h"

namespace ZEF_kelo {

template <typename Float>
Float ABS(Float x) {
  return x >= Float(0) ? x : -x;
}

// sqrt(a^2 + b^2) without overflow or destructive underflow.
template <typename Float>
Float PYTHAG(Float a, Float b) {
  const Float at = ABS(a), bt = ABS(b);
  if (at > bt) {
    const Float ct = bt / at;
    return at * std::sqrt(Float(1) + ct * ct);
  }
  if (bt == Float(0)) return Float(0);
  const Float ct = at / bt;
  return bt * std::sqrt(Float(1) + ct * ct);
}

// Singular value decomposition A = U W V' of an M x N matrix (Golub-Reinsch),
// with the least-squares solution and cofactors it gives. Singular values
// below a threshold relative to the largest count as zero; their number is
// the nullity. The solution has the least norm over all unknowns, or, with a
// subset given, over the unknowns of the subset: the null-space columns of V
// are then re-orthogonalised over the subset rows (from a saved V, so that the
// subset can change without decomposing again).
template <typename Float = double, typename Index = int, typename Exc = Exception::matvec>
class SVD {
 public:
  SVD() = default;

  // Takes a copy of the matrix; the decomposition waits for the first query.
  void reset(const MatBase<Float, Index, Exc>& matrix);
  void svd();

  const Vec<Float, Index, Exc>& SVD_W() {
    svd();
    return W_;
  }
  // The length of each column of the matrix as given, by unknown from 0
  // (0 for a column of zeros).
  const std::vector<Float>& column_norms() const { return column_norms_; }
  // The right singular vectors by columns, V(k, i) for unknown k (with the
  // least norm over a subset given, the null columns normalised over it).
  const Mat<Float, Index, Exc>& SVD_V() {
    svd();
    return V_;
  }
  // V as decomposed, before a subset given reshapes its null columns.
  const Mat<Float, Index, Exc>& SVD_V_as_decomposed() {
    svd();
    return nullity_ > 0 ? saved_V_ : V_;
  }
  void set_inv_W();
  // x = V W+ U' b.
  void solve(const Vec<Float, Index, Exc>& b, Vec<Float, Index, Exc>& x);

  // True for an unknown marked dependent: removing the marked unknowns
  // leaves a problem of full rank. (Singular values stand in no fixed
  // relation to the unknowns, so the marks come from the null space of V.)
  bool lindep(Index i);
  Index nullity() {
    svd();
    return nullity_;
  }
  // Whether the i-th singular value counts as zero.
  bool singular_value_zero(Index i) {
    svd();
    return inv_W_(i) == Float(0);
  }

  Float q_xx(Index i, Index j);
  Float q_bb(Index i, Index j);
  // The unknowns (from 1, each as often as listed) whose norm the solution
  // minimises: the subset given, or all of them.
  std::vector<Index> least_norm_subset() const { return subset_.for_problem(N_); }
  Float q_bx(Index i, Index j);  // observation i, unknown j

  void min_x(Index n, const Index* list);
  void min_x();
  void min_subset_x();

  // With the columns of the matrix decomposed divided by scale (A S^-1 =
  // U W V'), takes the kept columns to the unknowns' own units (x = S^-1 V
  // W+ U' b solves A x = b) and takes them off the null space given, as
  // many orthonormal columns as the nullity (those of A's own
  // decomposition, which holds the null space in the unknowns' units):
  // the solution and the cofactors are then those of the least norm over
  // the unknowns in their own units, while the kept part carries only the
  // condition of the columns at unit length.
  void in_own_units(const std::vector<Float>& scale, const Mat<Float, Index, Exc>& null_columns);

  Float tolerance() const { return tolerance_; }

  // A matrix with more rows than columns is first reduced to its triangular
  // factor, unless switched off here (the direct path, for comparison);
  // takes effect at the next decomposition.
  void reduce_tall(bool on) { reduce_tall_ = on; }

 private:
  void decompose();
  static void golub_reinsch(Mat<Float, Index, Exc>& a, Vec<Float, Index, Exc>& w,
                            Mat<Float, Index, Exc>& v);
  void mark_dependent_unknowns();
  void count_null_vectors_in_column_scale();
  void check_null_space_in_column_scale() const;
  Float column_scale_ratio(const std::vector<Index>& null) const;
  Float largest_scaled_singular_value(Index longest) const;
  static constexpr Float no_scale = -1;
  // The share of the largest singular value of the scaled columns at or
  // below which a value is null: no observation carries more than ten
  // digits (a vector of a thousand kilometres to a tenth of a millimetre).
  static constexpr Float column_null_share = Float(1e-10);
  Index longest_singular_value() const;

  Index M_ = 0;
  Index N_ = 0;
  Mat<Float, Index, Exc> U_;
  Vec<Float, Index, Exc> W_;
  Mat<Float, Index, Exc> V_;
  bool decomposed_ = false;
  bool reduce_tall_ = true;
  Float tolerance_ = 0;
  Vec<Float, Index, Exc> inv_W_;
  MinNormSubset<Index, Exc> subset_;
  Index nullity_ = 0;
  Mat<Float, Index, Exc> saved_V_;
  std::vector<bool> dependent_;      // 1-based marks of the unknowns
  std::vector<Float> column_norms_;  // of the matrix as given, 0-based
};

extern template class SVD<double, int, Exception::matvec>;

}  // namespace ZEF_kelo
