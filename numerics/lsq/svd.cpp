#include "numerics/lsq/svd.h"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <utility>
#include <vector>

#include "numerics/core/bisected_epsilon.h"
#include "numerics/core/huge_page_allocator.h"
#include "numerics/core/matvec_texts.h"
#include "numerics/lsq/blocked_householder.h"
#include "numerics/kernels/plane_rotation.h"
#include "numerics/kernels/vectors.h"

namespace ZEF_kelo {

namespace {

template <typename Float>
Float with_sign_of(Float magnitude, Float sign_source) {
  // sign(0) counts as +.
  return sign_source >= Float(0) ? ABS(magnitude) : -ABS(magnitude);
}

template <typename Index>
std::size_t at(Index j) {
  return static_cast<std::size_t>(j);
}

// The sums of one step of the Golub-Reinsch decomposition for all columns j
// at once: the rows of a matrix stored by rows are read along their length
// (the vector kernel y += a c does it), and each sum still adds its terms in
// the order of k. Indexed by column from 1.
template <typename Float>
struct GolubReinschWork {
  explicit GolubReinschWork(std::size_t n) : sums(n + 1), factors(n + 1) {}
  std::vector<Float> sums;
  std::vector<Float> factors;
};

// One Householder reflection of the bidiagonalisation: the scale of its
// column or row (the sum of absolute values), g (the new diagonal or
// superdiagonal element is scale * g), h (the divisor of its factors) and
// whether the rows below must be transformed by it.
template <typename Float>
struct Reflection {
  Float scale = 0;
  Float g = 0;
  Float h = 0;
  bool transforms_rows = false;
};

// The reflection of the elements x(lo..hi), a column or a row: they are
// divided by their scale and x(lo) takes the reflection's vector.
template <typename Float, typename Index, typename Element>
Reflection<Float> householder(Index lo, Index hi, Element x) {
  Reflection<Float> r;
  for (Index k = lo; k <= hi; ++k) r.scale += ABS(x(k));
  if (r.scale == Float(0)) return r;
  Float s = 0;
  for (Index k = lo; k <= hi; ++k) {
    x(k) /= r.scale;
    s += x(k) * x(k);
  }
  const Float f = x(lo);
  r.g = -with_sign_of(std::sqrt(s), f);
  r.h = f * r.g - s;
  x(lo) = f - r.g;
  return r;
}

// The left reflection of step i, which zeroes column i below the diagonal:
// it is applied to row i at once, and its factors for the rows below are
// left in work.factors[i + 1..n].
template <typename Float, typename Index, typename Exc>
Reflection<Float> reflect_column(Mat<Float, Index, Exc>& a, Index i,
                                 GolubReinschWork<Float>& work) {
  const Index m = a.rows(), n = a.cols(), l = i + 1;
  Reflection<Float> left = householder<Float>(i, m, [&](Index k) -> Float& { return a(k, i); });
  if (left.scale == Float(0) || l > n) return left;
  std::vector<Float>& sums = work.sums;
  std::fill(sums.begin() + l, sums.end(), Float(0));
  for (Index k = i; k <= m; ++k) {
    const Float aki = a(k, i);
    const Float* row = &a(k, 1);
    kernels::axpy(&sums[at(l)], row + (l - 1), aki, n - l + 1);
  }
  for (Index j = l; j <= n; ++j) work.factors[at(j)] = sums[at(j)] / left.h;
  kernels::axpy(&a(i, l), &work.factors[at(l)], a(i, i), n - l + 1);
  left.transforms_rows = true;
  return left;
}

// The right reflection of step i, which zeroes row i right of the
// superdiagonal: its factors for the rows below go to rv1[i + 1..n].
template <typename Float, typename Index, typename Exc>
Reflection<Float> reflect_row(Mat<Float, Index, Exc>& a, Index i, Float* rv1) {
  const Index n = a.cols(), l = i + 1;
  Reflection<Float> right = householder<Float>(l, n, [&](Index k) -> Float& { return a(i, k); });
  if (right.scale == Float(0)) return right;
  for (Index k = l; k <= n; ++k) rv1[k] = a(i, k) / right.h;
  right.transforms_rows = true;
  return right;
}

// Step i changes the rows below i twice, by the left reflection of column i
// and then by the right one of row i. Both are applied to a row in one
// visit, while it is in cache: the right one needs only row i, which is done
// first, and each element sees the same operations in the same order as when
// all rows take the first before any takes the second.
template <typename Float, typename Index, typename Exc>
void transform_rows_below(Mat<Float, Index, Exc>& a, Index i, bool left, bool right,
                          const GolubReinschWork<Float>& work, const Float* rv1) {
  const Index m = a.rows(), n = a.cols(), l = i + 1;
  const auto left_update = [&](Index k) {
    kernels::axpy(&a(k, l), &work.factors[at(l)], a(k, i), n - l + 1);
  };
  // Four rows at a time: four sums of the right reflection in flight, each
  // still in the order of k, where one alone waits for every addition
  // before it.
  Index j = l;
  for (; j + 3 <= m; j += 4) {
    if (left)
      for (Index r = j; r <= j + 3; ++r) left_update(r);
    if (!right) continue;
    Float s0 = 0, s1 = 0, s2 = 0, s3 = 0;
    for (Index k = l; k <= n; ++k) {
      const Float aik = a(i, k);
      s0 += a(j, k) * aik;
      s1 += a(j + 1, k) * aik;
      s2 += a(j + 2, k) * aik;
      s3 += a(j + 3, k) * aik;
    }
    for (Index k = l; k <= n; ++k) {
      a(j, k) += s0 * rv1[k];
      a(j + 1, k) += s1 * rv1[k];
      a(j + 2, k) += s2 * rv1[k];
      a(j + 3, k) += s3 * rv1[k];
    }
  }
  for (; j <= m; ++j) {
    if (left) left_update(j);
    if (!right) continue;
    Float s = 0;
    for (Index k = l; k <= n; ++k) s += a(j, k) * a(i, k);
    for (Index k = l; k <= n; ++k) a(j, k) += s * rv1[k];
  }
}

// Householder bidiagonalisation of a: the diagonal to w, the superdiagonal to
// rv1[2..n], the reflections kept in a. Returns the largest |w(i)| + |rv1[i]|,
// the norm against which the iterations take an element for zero.
template <typename Float, typename Index, typename Exc>
Float bidiagonalize(Mat<Float, Index, Exc>& a, Vec<Float, Index, Exc>& w, Float* rv1,
                    GolubReinschWork<Float>& work) {
  const Index m = a.rows(), n = a.cols();
  Float anorm = 0;
  Reflection<Float> right;
  for (Index i = 1; i <= n; ++i) {
    rv1[i] = right.scale * right.g;
    const Reflection<Float> left = i <= m ? reflect_column(a, i, work) : Reflection<Float>{};
    w(i) = left.scale * left.g;
    right = i <= m && i != n ? reflect_row(a, i, rv1) : Reflection<Float>{};
    transform_rows_below(a, i, left.transforms_rows, right.transforms_rows, work, rv1);
    if (right.transforms_rows)
      for (Index k = i + 1; k <= n; ++k) a(i, k) *= right.scale;
    if (left.scale != Float(0) && i <= m)
      for (Index k = i; k <= m; ++k) a(k, i) *= left.scale;
    anorm = std::max(anorm, ABS(w(i)) + ABS(rv1[i]));
  }
  return anorm;
}

// V, the product of the right reflections, accumulated from the last.
template <typename Float, typename Index, typename Exc>
void accumulate_right(const Mat<Float, Index, Exc>& a, Mat<Float, Index, Exc>& v, const Float* rv1,
                      GolubReinschWork<Float>& work) {
  const Index n = a.cols();
  std::vector<Float>& sums = work.sums;
  Float g = 0;
  Index l = n;
  for (Index i = n; i >= 1; --i) {
    if (i < n) {
      if (g != Float(0)) {
        // Divided twice so that the quotient does not underflow.
        for (Index j = l; j <= n; ++j) v(j, i) = (a(i, j) / a(i, l)) / g;
        std::fill(sums.begin() + l, sums.end(), Float(0));
        for (Index k = l; k <= n; ++k) {
          const Float aik = a(i, k);
          const Float* row = &v(k, 1);
          kernels::axpy(&sums[at(l)], row + (l - 1), aik, n - l + 1);
        }
        for (Index k = l; k <= n; ++k) {
          const Float vki = v(k, i);
          Float* row = &v(k, 1);
          kernels::axpy(row + (l - 1), &sums[at(l)], vki, n - l + 1);
        }
      }
      for (Index j = l; j <= n; ++j) v(i, j) = v(j, i) = 0;
    }
    v(i, i) = 1;
    g = rv1[i];
    l = i;
  }
}

// U, the product of the left reflections, accumulated in a from the last.
template <typename Float, typename Index, typename Exc>
void accumulate_left(Mat<Float, Index, Exc>& a, const Vec<Float, Index, Exc>& w,
                     GolubReinschWork<Float>& work) {
  const Index m = a.rows(), n = a.cols();
  std::vector<Float>& sums = work.sums;
  std::vector<Float>& factors = work.factors;
  for (Index i = std::min(m, n); i >= 1; --i) {
    const Index l = i + 1;
    Float g = w(i);
    for (Index j = l; j <= n; ++j) a(i, j) = 0;
    if (g != Float(0)) {
      g = Float(1) / g;
      if (l <= n) {
        std::fill(sums.begin() + l, sums.end(), Float(0));
        for (Index k = l; k <= m; ++k) {
          const Float aki = a(k, i);
          const Float* row = &a(k, 1);
          kernels::axpy(&sums[at(l)], row + (l - 1), aki, n - l + 1);
        }
        for (Index j = l; j <= n; ++j) factors[at(j)] = (sums[at(j)] / a(i, i)) * g;
        for (Index k = i; k <= m; ++k) {
          const Float aki = a(k, i);
          Float* row = &a(k, 1);
          kernels::axpy(row + (l - 1), &factors[at(l)], aki, n - l + 1);
        }
      }
      for (Index j = i; j <= m; ++j) a(j, i) *= g;
    } else {
      for (Index j = i; j <= m; ++j) a(j, i) = 0;
    }
    a(i, i) += 1;
  }
}

// The rotations of the iterations act on pairs of columns of U and V. They
// are recorded and applied in batches to copies by columns (column c from
// c - 1 times its length), written back when this goes, also when the
// iterations fail.
template <typename Float, typename Index, typename Exc>
class RotationBatches {
 public:
  RotationBatches(Mat<Float, Index, Exc>& a, Mat<Float, Index, Exc>& v)
      : a_(a),
        v_(v),
        u_columns_(at(a.rows()) * at(a.cols())),
        v_columns_(at(v.rows()) * at(v.cols())) {
    copy_columns(a_, u_columns_);
    copy_columns(v_, v_columns_);
    on_u_.reserve(batch);
    on_v_.reserve(batch);
  }
  RotationBatches(const RotationBatches&) = delete;
  RotationBatches& operator=(const RotationBatches&) = delete;
  ~RotationBatches() {
    flush();
    write_back(u_columns_, a_);
    write_back(v_columns_, v_);
  }

  void rotate_u(Index x, Index y, Float c, Float s) { record(on_u_, x, y, c, s); }
  void rotate_v(Index x, Index y, Float c, Float s) { record(on_v_, x, y, c, s); }
  void negate_v(Index x) { record(on_v_, x, 0, 0, 0); }

 private:
  using Columns = std::vector<Float, HugePageAllocator<Float>>;  // fresh, as large as U
  // A batch small enough to stay in cache beside a band of rows.
  static constexpr std::size_t batch = 8192;

  static void copy_columns(const Mat<Float, Index, Exc>& matrix, Columns& columns) {
    const std::size_t length = at(matrix.rows());
    for (Index r = 1; r <= matrix.rows(); ++r)
      for (Index c = 1; c <= matrix.cols(); ++c)
        columns[at(c - 1) * length + at(r - 1)] = matrix(r, c);
  }
  static void write_back(const Columns& columns, Mat<Float, Index, Exc>& matrix) {
    const std::size_t length = at(matrix.rows());
    for (Index r = 1; r <= matrix.rows(); ++r)
      for (Index c = 1; c <= matrix.cols(); ++c)
        matrix(r, c) = columns[at(c - 1) * length + at(r - 1)];
  }
  void flush() {
    kernels::apply_rotations(u_columns_.data(), at(a_.rows()), on_u_.data(), on_u_.size());
    kernels::apply_rotations(v_columns_.data(), at(v_.rows()), on_v_.data(), on_v_.size());
    on_u_.clear();
    on_v_.clear();
  }
  void record(std::vector<kernels::PlaneRotation>& list, Index x, Index y, Float c, Float s) {
    list.push_back({static_cast<int>(x - 1), static_cast<int>(y - 1), c, s});
    if (list.size() == list.capacity()) flush();
  }

  Mat<Float, Index, Exc>& a_;
  Mat<Float, Index, Exc>& v_;
  Columns u_columns_;
  Columns v_columns_;
  std::vector<kernels::PlaneRotation> on_u_;
  std::vector<kernels::PlaneRotation> on_v_;
};

// Where the bidiagonal matrix of the rows up to k splits: l the first row of
// the block that ends at k (rv1[l] negligible), and whether w(l - 1) is
// negligible too, so that rv1[l] is cancelled first.
template <typename Index>
struct Split {
  Index l;
  bool cancel;
};

template <typename Float, typename Index, typename Exc>
Split<Index> find_split(const Vec<Float, Index, Exc>& w, const Float* rv1, Float anorm, Index k) {
  for (Index l = k; l >= 1; --l) {
    // rv1[1] is 0, so the loop ends at l = 1 at the latest; the explicit
    // test keeps a matrix with non-finite elements from reading w(0).
    if (l == 1 || ABS(rv1[l]) + anorm == anorm) return {l, false};
    if (ABS(w(l - 1)) + anorm == anorm) return {l, true};
  }
  return {0, true};  // not reached: l = 1 returns above
}

// Cancels rv1[l] (with w(l - 1) negligible) by rotations of the rows l..k
// against row l - 1.
template <typename Float, typename Index, typename Exc>
void cancel_superdiagonal(Vec<Float, Index, Exc>& w, Float* rv1, Float anorm, Index l, Index k,
                          RotationBatches<Float, Index, Exc>& rotations) {
  const Index nm = l - 1;
  Float c = 0, s = 1;
  for (Index i = l; i <= k; ++i) {
    const Float f = s * rv1[i];
    rv1[i] = c * rv1[i];
    if (ABS(f) + anorm == anorm) break;
    const Float g = w(i);
    Float h = PYTHAG(f, g);
    w(i) = h;
    h = Float(1) / h;
    c = g * h;
    s = -f * h;
    rotations.rotate_u(nm, i, c, s);
  }
}

// One implicit-shift QR step on the block l..k, the shift from its trailing
// 2 x 2 minor.
template <typename Float, typename Index, typename Exc>
void qr_step(Vec<Float, Index, Exc>& w, Float* rv1, Index l, Index k,
             RotationBatches<Float, Index, Exc>& rotations) {
  Float x = w(l);
  const Index nm = k - 1;
  Float y = w(nm);
  Float z = w(k);
  Float g = rv1[nm];
  Float h = rv1[k];
  Float f = ((y - z) * (y + z) + (g - h) * (g + h)) / (Float(2) * h * y);
  g = PYTHAG(f, Float(1));
  f = ((x - z) * (x + z) + h * ((y / (f + with_sign_of(g, f))) - h)) / x;
  Float c = 1, s = 1;
  for (Index j = l; j <= nm; ++j) {
    const Index i = j + 1;
    g = rv1[i];
    y = w(i);
    h = s * g;
    g = c * g;
    z = PYTHAG(f, h);
    rv1[j] = z;
    c = f / z;
    s = h / z;
    f = x * c + g * s;
    g = g * c - x * s;
    h = y * s;
    y *= c;
    rotations.rotate_v(j, i, c, s);
    z = PYTHAG(f, h);
    w(j) = z;
    if (z != Float(0)) {
      z = Float(1) / z;
      c = f * z;
      s = h * z;
    }
    f = c * g + s * y;
    x = c * y - s * g;
    rotations.rotate_u(j, i, c, s);
  }
  rv1[l] = 0;
  rv1[k] = f;
  w(k) = x;
}

// Diagonalisation of the bidiagonal matrix by implicit-shift QR steps, the
// singular values made non-negative; at most 30 steps per value.
template <typename Float, typename Index, typename Exc>
void diagonalize(Vec<Float, Index, Exc>& w, Float* rv1, Float anorm,
                 RotationBatches<Float, Index, Exc>& rotations) {
  for (Index k = w.dim(); k >= 1; --k) {
    for (Index iterations = 0;; ++iterations) {
      const Split<Index> split = find_split(w, rv1, anorm, k);
      if (split.cancel) cancel_superdiagonal(w, rv1, anorm, split.l, k, rotations);
      if (split.l == k) {
        const Float z = w(k);
        if (z < Float(0)) {
          w(k) = -z;
          rotations.negate_v(k);
        }
        break;
      }
      if (iterations == 30)
        throw Exc(Exception::matvec::NoConvergence, MatvecText::svd_no_convergence);
      qr_step(w, rv1, split.l, k, rotations);
    }
  }
}

}  // namespace

template <typename Float, typename Index, typename Exc>
void SVD<Float, Index, Exc>::reset(const MatBase<Float, Index, Exc>& matrix) {
  if (matrix.rows() != U_.rows() || matrix.cols() != U_.cols()) {
    M_ = matrix.rows();
    N_ = matrix.cols();
    U_.reset(M_, N_);
    W_.reset(N_);
    V_.reset(N_, N_);
    inv_W_.reset(N_);
  }
  // A matrix stored by rows like U is copied whole, without a call per element.
  if (const auto* by_rows = dynamic_cast<const Mat<Float, Index, Exc>*>(&matrix))
    std::copy(by_rows->begin(), by_rows->end(), U_.begin());
  else
    for (Index i = 1; i <= M_; ++i)
      for (Index j = 1; j <= N_; ++j) U_(i, j) = matrix(i, j);
  column_norms_.assign(static_cast<std::size_t>(N_), Float(0));
  for (Index i = 1; i <= M_; ++i)
    for (Index j = 1; j <= N_; ++j)
      column_norms_[static_cast<std::size_t>(j - 1)] += U_(i, j) * U_(i, j);
  for (Float& norm : column_norms_) norm = std::sqrt(norm);
  decomposed_ = false;
}

template <typename Float, typename Index, typename Exc>
void SVD<Float, Index, Exc>::svd() {
  if (decomposed_) return;
  decompose();
  decomposed_ = true;
  set_inv_W();
  count_null_vectors_in_column_scale();
  check_null_space_in_column_scale();
  mark_dependent_unknowns();
  if (nullity_ > 0) {
    saved_V_ = V_;
    if (subset_.given()) min_subset_x();
  }
}

template <typename Float, typename Index, typename Exc>
void SVD<Float, Index, Exc>::decompose() {
  if constexpr (std::is_same<Float, double>::value) {
    if (reduce_tall_ && M_ > N_) {
      // A = Q R and R = U' W V' give A = (Q U') W V': the work on the tall
      // matrix is the factorisation and the product, both in cache-sized
      // blocks; the transformations and iterations one at a time run on the
      // square R, which has only as many rows as columns.
      BlockedHouseholder qr;
      qr.factorize(U_.begin(), M_, N_);
      Mat<Float, Index, Exc> r(N_, N_);
      for (Index i = 1; i <= N_; ++i)
        for (Index j = 1; j <= N_; ++j) r(i, j) = j >= i ? U_(i, j) : Float(0);
      golub_reinsch(r, W_, V_);
      for (Index i = 1; i <= M_; ++i)
        for (Index j = 1; j <= N_; ++j) U_(i, j) = i <= N_ ? r(i, j) : Float(0);
      qr.apply_q(U_.begin(), N_, N_);
      return;
    }
  }
  golub_reinsch(U_, W_, V_);
}

// Householder bidiagonalisation, accumulation of the transformations and
// implicit-shift QR diagonalisation, on a (which becomes U) in place, all
// 1-based.
template <typename Float, typename Index, typename Exc>
void SVD<Float, Index, Exc>::golub_reinsch(Mat<Float, Index, Exc>& a, Vec<Float, Index, Exc>& w,
                                           Mat<Float, Index, Exc>& v) {
  const Index n = a.cols();
  std::vector<Float> rv1_store(static_cast<std::size_t>(n) + 1, Float(0));
  Float* rv1 = rv1_store.data();  // rv1[1..n], the superdiagonal
  GolubReinschWork<Float> work(at(n));
  const Float anorm = bidiagonalize(a, w, rv1, work);
  accumulate_right(a, v, rv1, work);
  accumulate_left(a, w, work);
  RotationBatches<Float, Index, Exc> rotations(a, v);
  diagonalize(w, rv1, anorm, rotations);
}

template <typename Float, typename Index, typename Exc>
void SVD<Float, Index, Exc>::set_inv_W() {
  if (tolerance_ == Float(0)) tolerance_ = Float(1000) * bisected_epsilon<Float>();
  Float wmax = 0;
  for (Index i = 1; i <= N_; ++i)
    if (W_(i) > wmax) wmax = W_(i);
  const Float threshold = tolerance_ * wmax;
  nullity_ = 0;
  for (Index i = 1; i <= N_; ++i) {
    if (ABS(W_(i)) > threshold) {
      inv_W_(i) = Float(1) / W_(i);
    } else {
      inv_W_(i) = 0;
      ++nullity_;
    }
  }
}

// A null vector in the columns' own scale (S the column norms) that the
// threshold, a share of the largest singular value, keeps: a point moved
// alone whose columns are among the longest leaves a singular value of
// 6e-11 of its own columns, above the threshold, and dividing by it would
// write the point kilometres away. The largest singular vector's ratio
// |A v| / |S v| bounds the largest singular value of the scaled columns
// from below; a null space whose largest ratio stays below 1e-10 of that
// bounds as many of the smallest from above. A vector is counted only so,
// with the null space it joins: alone, its ratio may be small through the
// part of it that the null space already holds, and the value it adds be
// kept in the columns' scale.
template <typename Float, typename Index, typename Exc>
void SVD<Float, Index, Exc>::count_null_vectors_in_column_scale() {
  const Index longest = longest_singular_value();
  if (longest == 0) return;
  const Float eps = bisected_epsilon<Float>();
  const auto candidate = [&](Index i) {
    return inv_W_(i) != Float(0) && ABS(W_(i)) < std::sqrt(eps) * ABS(W_(longest));
  };
  bool any = false;
  for (Index i = 1; i <= N_; ++i) any = any || candidate(i);
  if (!any) return;
  const Float largest_scaled = largest_scaled_singular_value(longest);
  if (!(largest_scaled > Float(0))) return;
  std::vector<Index> null;
  for (Index i = 1; i <= N_; ++i)
    if (inv_W_(i) == Float(0)) null.push_back(i);
  for (Index i = 1; i <= N_; ++i) {
    if (!candidate(i)) continue;
    const Float share = column_null_share * largest_scaled;
    null.push_back(i);
    const Float ratio = column_scale_ratio(null);
    if (ratio != no_scale && ratio <= share) {
      inv_W_(i) = 0;
      ++nullity_;
      continue;
    }
    null.pop_back();
    // Null alone, determined only through the part of it that the null
    // space holds: the value sits at the share itself, where neither
    // counting nor keeping it is sure.
    const Float alone = column_scale_ratio({i});
    if (alone != no_scale && alone <= share)
      throw Exc(Exception::matvec::NoConvergence, MatvecText::svd_rounding_hides_unknown);
  }
}

// The position of the largest singular value, 0 without any.
template <typename Float, typename Index, typename Exc>
Index SVD<Float, Index, Exc>::longest_singular_value() const {
  Index longest = 0;
  for (Index i = 1; i <= N_; ++i)
    if (longest == 0 || ABS(W_(i)) > ABS(W_(longest))) longest = i;
  return longest;
}

// The largest singular value of the scaled columns A S^-1, from below:
// the power iteration on S^-1 V W^2 V' S^-1 from the largest singular
// vector in that scale. A share of it is the null share, and the longest
// vector's own ratio alone can fall short of it by the part of the
// columns' scale that it misses.
template <typename Float, typename Index, typename Exc>
Float SVD<Float, Index, Exc>::largest_scaled_singular_value(Index longest) const {
  const std::size_t n = static_cast<std::size_t>(N_);
  const auto scale = [&](std::size_t j) {
    return column_norms_[j] > Float(0) ? column_norms_[j] : Float(1);
  };
  std::vector<Float> y(n), t(n + 1);
  for (std::size_t j = 0; j < n; ++j) y[j] = scale(j) * V_(static_cast<Index>(j + 1), longest);
  Float largest = 0;
  for (int step = 0; step < 30; ++step) {
    Float norm = 0;
    for (const Float v : y) norm += v * v;
    norm = std::sqrt(norm);
    if (!(norm > Float(0))) return largest;
    for (Float& v : y) v /= norm;
    // t = W V' S^-1 y, |t| = |B y| for the unit y; y = S^-1 V W t.
    Float squares = 0;
    for (Index i = 1; i <= N_; ++i) {
      Float sum = 0;
      for (std::size_t j = 0; j < n; ++j) sum += V_(static_cast<Index>(j + 1), i) * y[j] / scale(j);
      t[static_cast<std::size_t>(i)] = W_(i) * sum;
      squares += t[static_cast<std::size_t>(i)] * t[static_cast<std::size_t>(i)];
    }
    largest = std::max(largest, std::sqrt(squares));
    for (std::size_t j = 0; j < n; ++j) {
      Float sum = 0;
      for (Index i = 1; i <= N_; ++i)
        sum += V_(static_cast<Index>(j + 1), i) * W_(i) * t[static_cast<std::size_t>(i)];
      y[j] = sum / scale(j);
    }
  }
  return largest;
}

// The threshold is a share of the largest singular value, a scale that
// changes with the units of the unknowns: a vector on columns far shorter
// than the longest (a height held only through the skew of the normals)
// can fall below it while the columns' own scale shows it determined.
// Measured in that scale (S the column norms), the null space Z gives
// |A Z c| = |W_0 c| against |S Z c|; with S Z = Q R the largest ratio is
// the norm of W_0 R^-1, bounded by its Frobenius norm. A true null space
// stays at rounding level, far below sqrt(eps); a singular value within a
// hundred units of the decomposition's own rounding (eps times the largest)
// is no measure of anything and counts as zero. Counting such a value zero
// would write its unknowns with no variance, keeping it would divide by a
// singular value whose rounding is its own size: refused. So is a null
// space that moves the scaled columns by more than the null share of their
// largest singular value: in the columns' own scale it holds a value that
// the observations carry, which the threshold counted zero only through
// the units of the unknowns.
template <typename Float, typename Index, typename Exc>
void SVD<Float, Index, Exc>::check_null_space_in_column_scale() const {
  std::vector<Index> null;
  for (Index i = 1; i <= N_; ++i)
    if (inv_W_(i) == Float(0)) null.push_back(i);
  if (null.empty()) return;
  const Float ratio = column_scale_ratio(null);
  if (ratio == no_scale) return;
  if (!(ratio <= std::sqrt(bisected_epsilon<Float>())) ||
      ratio > column_null_share * largest_scaled_singular_value(longest_singular_value()))
    throw Exc(Exception::matvec::NoConvergence, MatvecText::svd_rounding_hides_unknown);
}

// The largest ratio |A Z c| / |S Z c| over the singular vectors Z = V_null,
// bounded by the Frobenius norm of W_0 R^-1 (S Z = Q R), with singular
// values within rounding taken as zero. Where S Z has no rank there is no
// scale to measure in (no_scale): the threshold stands.
template <typename Float, typename Index, typename Exc>
Float SVD<Float, Index, Exc>::column_scale_ratio(const std::vector<Index>& null) const {
  const std::size_t k = null.size(), n = static_cast<std::size_t>(N_);
  std::vector<std::vector<Float>> q(k, std::vector<Float>(n));
  std::vector<std::vector<Float>> r(k, std::vector<Float>(k, Float(0)));
  for (std::size_t c = 0; c < k; ++c) {
    for (std::size_t j = 0; j < n; ++j) {
      const Float s = column_norms_[j] > Float(0) ? column_norms_[j] : Float(1);
      q[c][j] = s * V_(static_cast<Index>(j + 1), null[c]);
    }
    // Gram-Schmidt twice keeps Q orthonormal however graded S Z is.
    for (int pass = 0; pass < 2; ++pass)
      for (std::size_t p = 0; p < c; ++p) {
        Float t = 0;
        for (std::size_t j = 0; j < n; ++j) t += q[p][j] * q[c][j];
        r[p][c] += t;
        for (std::size_t j = 0; j < n; ++j) q[c][j] -= t * q[p][j];
      }
    Float norm = 0;
    for (const Float v : q[c]) norm += v * v;
    r[c][c] = std::sqrt(norm);
    if (r[c][c] == Float(0)) return no_scale;
    for (Float& v : q[c]) v /= r[c][c];
  }
  Float largest = 0;
  for (Index i = 1; i <= N_; ++i) largest = std::max(largest, ABS(W_(i)));
  const Float rounding = 100 * bisected_epsilon<Float>() * largest;
  Float squares = 0;
  std::vector<Float> m(k);
  for (std::size_t c = 0; c < k; ++c) {
    // Row c of W_0 R^-1: m R = W_c e_c.
    for (std::size_t l = 0; l < k; ++l) {
      const Float w = ABS(W_(null[c])) > rounding ? W_(null[c]) : Float(0);
      Float sum = l == c ? w : Float(0);
      for (std::size_t p = c; p < l; ++p) sum -= m[p] * r[p][l];
      m[l] = l < c ? Float(0) : sum / r[l][l];
      if (l >= c) squares += m[l] * m[l];
    }
  }
  return std::sqrt(squares);
}

// Gaussian elimination with complete pivoting on the null-space columns of V
// (N x nullity): the rows chosen as pivots name unknowns whose part of the
// null space is a regular square matrix. Removing them leaves no null vector,
// so the rest of the problem has full rank, as with the solvers that drop
// pivots of the normal equations.
template <typename Float, typename Index, typename Exc>
void SVD<Float, Index, Exc>::mark_dependent_unknowns() {
  dependent_.assign(static_cast<std::size_t>(N_) + 1, false);
  if (nullity_ == 0) return;
  Mat<Float, Index, Exc> z(N_, nullity_);
  Index col = 0;
  for (Index i = 1; i <= N_; ++i) {
    if (inv_W_(i) != Float(0)) continue;
    ++col;
    for (Index k = 1; k <= N_; ++k) z(k, col) = V_(k, i);
  }
  std::vector<bool> column_done(static_cast<std::size_t>(nullity_) + 1, false);
  for (Index step = 1; step <= nullity_; ++step) {
    Float largest = -1;
    Index pr = 0, pc = 0;
    for (Index r = 1; r <= N_; ++r) {
      if (dependent_[static_cast<std::size_t>(r)]) continue;
      for (Index c = 1; c <= nullity_; ++c) {
        if (column_done[static_cast<std::size_t>(c)]) continue;
        if (ABS(z(r, c)) > largest) {
          largest = ABS(z(r, c));
          pr = r;
          pc = c;
        }
      }
    }
    dependent_[static_cast<std::size_t>(pr)] = true;
    column_done[static_cast<std::size_t>(pc)] = true;
    if (largest == Float(0)) continue;
    for (Index c = 1; c <= nullity_; ++c) {
      if (column_done[static_cast<std::size_t>(c)]) continue;
      const Float f = z(pr, c) / z(pr, pc);
      for (Index r = 1; r <= N_; ++r) z(r, c) -= f * z(r, pc);
    }
  }
}

template <typename Float, typename Index, typename Exc>
bool SVD<Float, Index, Exc>::lindep(Index i) {
  svd();
  if (i < 1 || i > N_) throw Exc(Exception::matvec::BadDimension, MatvecText::svd_lindep);
  return dependent_[static_cast<std::size_t>(i)];
}

template <typename Float, typename Index, typename Exc>
void SVD<Float, Index, Exc>::solve(const Vec<Float, Index, Exc>& b, Vec<Float, Index, Exc>& x) {
  svd();
  if (b.dim() != M_)
    throw Exc(Exception::matvec::BadDimension, "void SVD::solve(const Vec&, Vec&)");
  if (x.dim() != N_) x.reset(N_);
  // U' b by rows of U, as U is stored: every sum still in the order of j.
  Vec<Float, Index, Exc> t(N_);
  t.set_zero();
  if (N_ > 0)
    for (Index j = 1; j <= M_; ++j) kernels::axpy(&t(1), &U_(j, 1), b(j), N_);
  for (Index i = 1; i <= N_; ++i) t(i) = inv_W_(i) * t(i);
  for (Index k = 1; k <= N_; ++k) {
    Float sum = 0;
    for (Index l = 1; l <= N_; ++l) sum += V_(k, l) * t(l);
    x(k) = sum;
  }
}

template <typename Float, typename Index, typename Exc>
Float SVD<Float, Index, Exc>::q_xx(Index i, Index j) {
  if (i < 1 || i > N_ || j < 1 || j > N_)
    throw Exc(Exception::matvec::BadDimension, MatvecText::svd_q_xx);
  svd();
  Float sum = 0;
  for (Index k = 1; k <= N_; ++k) sum += V_(i, k) * inv_W_(k) * inv_W_(k) * V_(j, k);
  return sum;
}

template <typename Float, typename Index, typename Exc>
Float SVD<Float, Index, Exc>::q_bb(Index i, Index j) {
  if (i < 1 || i > M_ || j < 1 || j > M_)
    throw Exc(Exception::matvec::BadDimension, MatvecText::svd_q_bb);
  svd();
  Float sum = 0;
  for (Index k = 1; k <= N_; ++k)
    if (inv_W_(k) != Float(0)) sum += U_(i, k) * U_(j, k);
  return sum;
}

template <typename Float, typename Index, typename Exc>
Float SVD<Float, Index, Exc>::q_bx(Index i, Index j) {
  if (i < 1 || i > M_ || j < 1 || j > N_)
    throw Exc(Exception::matvec::BadDimension, MatvecText::svd_q_bx);
  svd();
  Float sum = 0;
  for (Index k = 1; k <= N_; ++k) sum += U_(i, k) * inv_W_(k) * V_(j, k);
  return sum;
}

template <typename Float, typename Index, typename Exc>
void SVD<Float, Index, Exc>::min_x(Index n, const Index* list) {
  subset_.set(n, list);
  if (decomposed_ && nullity_ > 0) {
    V_ = saved_V_;
    min_subset_x();
  }
}

template <typename Float, typename Index, typename Exc>
void SVD<Float, Index, Exc>::min_x() {
  // V was saved only for a singular problem; otherwise V is still as the
  // decomposition left it.
  if (decomposed_ && subset_.given() && nullity_ > 0) V_ = saved_V_;
  subset_.clear();
}

template <typename Float, typename Index, typename Exc>
void SVD<Float, Index, Exc>::min_subset_x() {
  if (nullity_ == 0) return;
  const std::vector<Index>& subset = subset_.list();
  const Index count = static_cast<Index>(subset.size());
  if (count < nullity_) throw Exc(Exception::matvec::Singular, MatvecText::svd_min_subset);
  subset_.check(N_);
  // A null-space column whose weight on the subset is only rounding noise
  // cannot be normalised over it: compared with the column's full length, as
  // the Gram-Schmidt solver compares what remains of a column. A computed
  // null vector leans towards the kept singular vectors by up to the
  // rounding of the largest singular value over the smallest kept one, so
  // a weight within a hundred times that is noise too (a free point that
  // only its own motion moves, beside a value kept at 5e-10 of the
  // largest, showed a weight of 3e-8 on the subset and was written a
  // thousand kilometres away).
  Float largest = 0, smallest_kept = 0;
  for (Index i = 1; i <= N_; ++i) {
    largest = std::max(largest, ABS(W_(i)));
    if (inv_W_(i) != Float(0) && (smallest_kept == Float(0) || ABS(W_(i)) < smallest_kept))
      smallest_kept = ABS(W_(i));
  }
  const Float eps = bisected_epsilon<Float>();
  Float limit = std::sqrt(eps);
  if (smallest_kept > Float(0)) limit = std::max(limit, 100 * eps * largest / smallest_kept);
  for (Index i = 1; i <= N_; ++i) {
    if (inv_W_(i) != Float(0)) continue;
    Float over_subset = 0, over_all = 0;
    for (Index p : subset) over_subset += V_(p, i) * V_(p, i);
    for (Index m = 1; m <= N_; ++m) over_all += V_(m, i) * V_(m, i);
    const Float s = std::sqrt(over_subset);
    if (s == Float(0) || s <= limit * std::sqrt(over_all))
      throw Exc(Exception::matvec::Singular, MatvecText::svd_min_subset);
    for (Index m = 1; m <= N_; ++m) V_(m, i) /= s;
    for (Index k = 1; k <= N_; ++k) {
      if (k == i) continue;
      Float t = 0;
      for (Index p : subset) t += V_(p, k) * V_(p, i);
      for (Index m = 1; m <= N_; ++m) V_(m, k) -= t * V_(m, i);
    }
  }
}

template <typename Float, typename Index, typename Exc>
void SVD<Float, Index, Exc>::in_own_units(const std::vector<Float>& scale,
                                          const Mat<Float, Index, Exc>& null_columns) {
  svd();
  if (nullity_ == 0) return;
  if (scale.size() != at(N_) || null_columns.rows() != N_ || null_columns.cols() != nullity_)
    throw Exc(Exception::matvec::BadDimension, "void SVD::in_own_units(...)");
  Index given = 0;
  for (Index l = 1; l <= N_; ++l) {
    if (inv_W_(l) == Float(0)) {
      ++given;
      for (Index k = 1; k <= N_; ++k) saved_V_(k, l) = null_columns(k, given);
      continue;
    }
    for (Index k = 1; k <= N_; ++k) saved_V_(k, l) /= scale[at(k - 1)];
    for (Index c = 1; c <= nullity_; ++c) {
      Float t = 0;
      for (Index k = 1; k <= N_; ++k) t += null_columns(k, c) * saved_V_(k, l);
      for (Index k = 1; k <= N_; ++k) saved_V_(k, l) -= t * null_columns(k, c);
    }
  }
  V_ = saved_V_;
  mark_dependent_unknowns();
  if (subset_.given()) min_subset_x();
}

template class SVD<double, int, Exception::matvec>;

}  // namespace ZEF_kelo
