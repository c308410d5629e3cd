#pragma once

#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

namespace ZEF_kelo {

// Whether the least norm of a problem with a defect holds every unknown to
// within one of its units (a millimetre of a coordinate) against the
// rounding of the weighted design matrix A itself. The least norm is taken
// in the unknowns' own units: where a column is far shorter than the
// others, one rounding of an element of A turns the null space, and the
// least norm with it, by the condition of A in those units (a height held
// only through the height term of an azimuth: 0.36 m at a kept condition
// of 40). To first order, with |dA| <= eps |A| and G orthonormal over the
// subset S, the null space moves x by G G' dA' y (y = A Q S x) and the
// residuals r move it by Q dA' r: at most eps (|G| |G'| |A'| |y| + |Q|
// |A'| |r|) at each unknown. Any generalized inverse Q of the normal
// equations gives the same y, as S x of the least norm is orthogonal to
// the null space. No solver in double precision carries what lies below
// that bound.
class LeastNormRounding {
 public:
  // |A'| |y| and |A'| |r| by unknown, from the rows of a dense row-major A
  // (rows x cols), Q S x (cols values) and the residuals (rows values).
  // Given an index of each row's nonzero columns (row i's columns, from 1,
  // at nonzero_column[nonzero_start[i]] up to nonzero_start[i + 1]), a
  // row whose y and r are finite reads only those: its zeros add +0 to
  // sums that are never -0.
  static LeastNormRounding of_dense_design(const double* A, std::size_t rows, std::size_t cols,
                                           const double* q_s_x, const double* residuals,
                                           const std::size_t* nonzero_start = nullptr,
                                           const int* nonzero_column = nullptr);
  // The same magnitudes worked out by the caller (a sparse design).
  LeastNormRounding(std::vector<double> through_null, std::vector<double> through_residuals)
      : through_null_(std::move(through_null)), through_residuals_(std::move(through_residuals)) {}

  // What the bound reads of a solver's least norm, unknowns from 0: the
  // null vectors G (orthonormal over the subset) and the least norm's
  // cofactors, a diagonal element and a whole row (n values).
  struct LeastNorm {
    std::size_t defect = 0;
    std::function<double(std::size_t unknown, std::size_t vector)> null;
    std::function<double(std::size_t unknown)> cofactor;
    std::function<void(std::size_t unknown, std::vector<double>& row)> cofactor_row;
  };
  // True where the bound stays within one unit at every unknown.
  bool outlasts(const LeastNorm& least_norm) const;

  const std::vector<double>& through_null() const { return through_null_; }
  const std::vector<double>& through_residuals() const { return through_residuals_; }

 private:
  std::vector<double> through_null_;       // |A'| |y|
  std::vector<double> through_residuals_;  // |A'| |r|
};

}  // namespace ZEF_kelo
