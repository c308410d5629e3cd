#pragma once

#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

namespace ZEF_kelo {

// Whether the least norm of a problem holds every unknown to within one of
// its units (a millimetre of a coordinate) against the rounding of the
// weighted design matrix A and right-hand side b themselves. The least norm
// is taken in the unknowns' own units: where a column is far shorter than
// the others, one rounding of an element of A turns the null space, and the
// least norm with it, by the condition of A in those units (a height held
// only through the height term of an azimuth: 0.36 m at a kept condition
// of 40). To first order, with |dA| <= eps |A|, |db| <= eps |b| and G
// orthonormal over the subset S, the null space moves x by G G' dA' y
// (y = A Q S x), the residuals r move it by Q dA' r and the part that the
// observations keep by A+ (db - dA x), A+ = Q A': at most eps (|G| |G'|
// |A'| |y| + |Q| |A'| |r| + |A+| (|A| |x| + |b|)) at each unknown (the last
// term without a defect; see outlasts). Any generalized inverse Q of the normal equations gives
// the same y, as S x of the least norm is orthogonal to the null space. No
// solver in double precision carries what lies below that bound.
class LeastNormRounding {
 public:
  // What the rounding of the design matrix leaves a solver's result: the
  // least norm and its cofactors carried, or which of them is not.
  enum class Verdict { carried, least_norm_lost, cofactors_lost };

  // Magnitudes of `cols` unknowns, gathered row by row (room for `rows`).
  explicit LeastNormRounding(std::size_t cols, std::size_t rows = 0)
      : through_null_(cols, 0.0),
        through_residuals_(cols, 0.0),
        through_cofactors_(cols, 0.0),
        column_magnitudes_(cols, 0.0) {
    kept_weight_.reserve(rows);
  }
  // The same magnitudes worked out by the caller: by unknown |A'| |y|,
  // |A'| |r|, |A'| (|r| + w) and the columns' sums of magnitudes |A'| 1
  // (without them the cofactors are not judged), and by row w = |A| |x| +
  // |b|.
  LeastNormRounding(std::vector<double> through_null, std::vector<double> through_residuals,
                    std::vector<double> through_cofactors, std::vector<double> kept_weight,
                    std::vector<double> column_magnitudes = {})
      : through_null_(std::move(through_null)),
        through_residuals_(std::move(through_residuals)),
        through_cofactors_(std::move(through_cofactors)),
        column_magnitudes_(std::move(column_magnitudes)),
        kept_weight_(std::move(kept_weight)) {}

  // Adds the next row of A: its nonzero values at the unknowns column[e] -
  // base (from 0), with Q S x and x by unknown from 0 (q_s_x null without a
  // defect: nothing goes through the null space, and only then the kept
  // part counts) and its b; its residual is A x - b of that row.
  void add_row(const double* value, const int* column, std::size_t count, int base,
               const double* q_s_x, const double* x, double rhs);
  // From the rows of a dense row-major A (rows x cols), x, b and the
  // residuals. Given an index of each row's nonzero columns (row i's
  // columns, from 1, at nonzero_column[nonzero_start[i]] up to
  // nonzero_start[i + 1]), a row whose magnitudes are finite reads only
  // those: its zeros add +0 to sums that are never -0. With `held` and a
  // defect the kept part's magnitudes are gathered too (LeastNorm::held).
  static LeastNormRounding of_dense_design(const double* A, std::size_t rows, std::size_t cols,
                                           const double* q_s_x, const double* x, const double* rhs,
                                           const double* residuals,
                                           const std::size_t* nonzero_start = nullptr,
                                           const int* nonzero_column = nullptr, bool held = false);

  // What the bound reads of a solver's least norm, unknowns from 0: the
  // null vectors G (orthonormal over the subset), the least norm's
  // cofactors, a diagonal element and a whole row (n values), and the
  // product A v of the design matrix (rows as added), which gives a row of
  // A+ from a row of Q (without it, |Q| |A'| w stands for |A+| w).
  struct LeastNorm {
    std::size_t defect = 0;
    std::function<double(std::size_t unknown, std::size_t vector)> null;
    std::function<double(std::size_t unknown)> cofactor;
    std::function<void(std::size_t unknown, std::vector<double>& row)> cofactor_row;
    std::function<void(const std::vector<double>& v, std::vector<double>& product)> design;
    // The product |A|' u of the design matrix's magnitudes with u by row;
    // without it (or without `design`) the cofactors are not judged.
    std::function<void(const std::vector<double>& u, std::vector<double>& product)>
        magnitude_transposed;
    // The unknowns whose norm the least norm takes (empty: every one).
    std::vector<bool> subset;
    // With a defect, whether the kept part's term counts too (gathered by
    // of_dense_design with `held`).
    bool held = false;
    // Row i of A (rows as added, `rows` of them): its nonzero values at the
    // unknowns column[e] - design_row_base, and their count. With it the
    // cofactors are checked against the normal equations too.
    std::function<std::size_t(std::size_t i, const double*& value, const int*& column)> design_row;
    int design_row_base = 0;
    std::size_t rows = 0;
    // With a defect, what that check reads: nothing, or the residual P' -
    // N Q and beside it the null vectors' own move.
    enum class NormalEquations { without_defect, null_vectors };
    NormalEquations normal_equations = NormalEquations::without_defect;
  };
  // The product A v of a dense row-major A, borrowed while it is used.
  static std::function<void(const std::vector<double>& v, std::vector<double>& product)>
  dense_product(const double* A, std::size_t rows, std::size_t cols);
  // True where the bound stays within one unit at every unknown.
  bool outlasts(const LeastNorm& least_norm) const;
  // The product |A|' u of a dense row-major A, borrowed while it is used.
  static std::function<void(const std::vector<double>& u, std::vector<double>& product)>
  dense_magnitude_transposed(const double* A, std::size_t rows, std::size_t cols);
  // True where the rounding of A moves no variance of the least norm's
  // cofactors Q by more than 2 % of itself (a standard deviation by 1 %)
  // beyond the rounding of the largest, eps of it. To first order, with
  // |dA| <= eps |A|, row k of the least-norm inverse A+ moves by -(A+ dA
  // A+)_k and, through the null space, by (G G' S dA' A+' A+)_k with G
  // orthonormal over the subset S; as Q = A+ A+' and A Q = A+',
  //   |dQ_kk| <= 2 eps (|Q e_k|' |A'| |A Q e_k| + |G_k| |G'| |A'| |A Q S Q e_k|)
  // (for the second term |G'| over every unknown stands for |G' S|). Each
  // term is screened first from the diagonal of Q alone: with the columns'
  // lengths at most their sums of magnitudes c, Q N Q = Q and |Q_kl| <=
  // sqrt(Q_kk Q_ll), the first is at most 2 eps Q_kk sqrt(n sum c_l^2 Q_ll)
  // (the columns at unit length, where it is the same share of Q_kk) and
  // the second 2 eps tr(Q) sqrt(Q_kk) |G_k| |G'| c; a row of Q and the
  // rows over the subset are read only where that screen does not decide.
  // The rounding of the normal equations is judged after it
  // (normal_equations_hold).
  bool cofactors_outlast(const LeastNorm& least_norm) const;
  // LeastNorm::design_row of a dense row-major A, borrowed while it is
  // used.
  static std::function<std::size_t(std::size_t, const double*&, const int*&)> dense_rows(
      const double* A, std::size_t cols);
  // Both bounds, the least norm's first.
  Verdict verdict(const LeastNorm& least_norm) const;
  // LeastNorm::subset of n unknowns from a list of them numbered from 1.
  template <class List>
  static std::vector<bool> flags_of_subset(const List& unknowns, std::size_t n) {
    std::vector<bool> flags(n, false);
    for (const auto u : unknowns) flags[static_cast<std::size_t>(u - 1)] = true;
    return flags;
  }

  const std::vector<double>& through_null() const { return through_null_; }
  const std::vector<double>& through_residuals() const { return through_residuals_; }
  const std::vector<double>& through_cofactors() const { return through_cofactors_; }
  const std::vector<double>& kept_weight() const { return kept_weight_; }
  const std::vector<double>& column_magnitudes() const { return column_magnitudes_; }

 private:
  void spread(const double* value, const int* column, std::size_t count, int base, double y,
              double residual);
  void spread_kept(const double* value, const int* column, std::size_t count, int base,
                   double residual, double kept);
  void spread_held(const double* value, const int* column, std::size_t count, int base,
                   double residual, double kept);
  bool judged_without_defect() const;
  // With Q's diagonal q, whether the cofactors Q of the solver itself
  // hold each variance to that share against the normal equations N = A'A
  // (LeastNorm::design_row; without it true). A solver that forms or
  // factors N rounds it by about eps |A'| |A|, which moves Q_kk by up to
  // eps |Q e_k|' |A'| |A| |Q e_k|: the square of the condition, where the
  // bound of A's own rounding has its first power. With s_l = sqrt(Q_ll)
  // that is at most eps Q_kk || |A| s ||^2, which decides most problems at
  // one pass over the rows; where it does not, the change itself is worked
  // out. The least norm satisfies N Q = P' = I - S G G' (G orthonormal
  // over the subset S), so with the residual R = P' - N Q, carried to about
  // eps^2 (products split exactly by fma), the least norm's inverse is Q +
  // Q R to first order beside Q's own null-space part, and its diagonal
  // moves by (Q R)_kk. Where the null vectors carry the solver's rounding
  // too (NormalEquations::null_vectors), g_j moves by Q N g_j and Q_kk by
  // 2 sum_j G_kj (Q N g_j)' S Q e_k beside it. A standard deviation below a
  // thousandth of a unit is not judged.
  static bool normal_equations_hold(const LeastNorm& least_norm, const std::vector<double>& q);
  double kept_row(const LeastNorm& least_norm, const std::vector<double>& cofactor_row) const;
  static double through_row(const std::vector<double>& cofactor_row,
                            const std::vector<double>& magnitudes);

  std::vector<double> through_null_;       // |A'| |y|
  std::vector<double> through_residuals_;  // |A'| |r|
  // |A'| (|r| + w), w = |A| |x| + |b|: |Q| times it bounds the residuals'
  // and the kept part's terms at once, as |A+| <= |Q| |A'|.
  std::vector<double> through_cofactors_;
  std::vector<double> column_magnitudes_;  // |A'| 1
  std::vector<double> kept_weight_;        // w by row
};

}  // namespace ZEF_kelo
