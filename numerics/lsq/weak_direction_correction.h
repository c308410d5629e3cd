#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <vector>

#include "numerics/lsq/design_null_space.h"

namespace ZEF_kelo {

// The normal equations square the condition of the design matrix A: where
// eps * cond(N) nears 1, the inverse of their factor has no digits left in
// the weakest directions, while A itself still carries about half of them.
// With S the norms of A's columns (nothing then depends on units or
// weights), inverse iteration with the factor finds the weakest directions
// V of S^-1 N S^-1 (orthonormal, a Rayleigh-Ritz basis). There the factor
// implies the inverse diag(theta) = V' S N_f^+ S V, and A gives the matrix
// itself, B = (A S^-1 V)' (A S^-1 V), to about eps * cond(A) alone. Where
// the two differ by more than a millionth, the cofactors take B^-1 in place
// of diag(theta) on that small block, Q = N_f^+ + U (B^-1 - diag(theta)) U'
// with U = S^-1 V. The solution takes the step x += U B^-1 (A U)' (b - A x)
// that minimizes A's residual over those directions: what the right-hand
// side of the normal equations lost there.
// Where eps * cond(N) exceeds 1 in the weakest direction, the factor is
// per cents off beside it too: the cofactors are then refined, column by
// column, with residuals formed from A (cofactor_product).
// A few inverse iterations first bound eps * cond(N) from below: nothing
// is done where that is small, only the step along the weakest direction
// where it is moderate, and the block is measured only where the factor
// can have lost a millionth.
class WeakDirectionCorrection {
 public:
  // scale: the norms of A's columns (0 for a column the factor drops);
  // design.solve applies N_f^+ (zero on dropped unknowns). Vectors run
  // over the unknowns from 0 in the order both operators use.
  WeakDirectionCorrection(const std::vector<double>& scale, const DesignOperators& design);
  WeakDirectionCorrection() = default;  // corrects nothing

  // Whether the weakest directions were measured (eps * cond(N) large).
  bool empty() const { return directions_.empty(); }
  // Whether the factor's cofactors lost digits there (a relative error
  // above a millionth); where not, they stand as the factor gives them.
  bool mends_cofactors() const { return !correction_.empty(); }
  // Whether the factor lost every digit of its weakest direction: its
  // inverse beside that direction is then beyond what the term mends.
  bool lost_digits() const { return lost_digits_; }
  // Whether the factor lost even the order of its inverse in the weakest
  // direction (eps * cond(N) above 1): its inverse beside that direction,
  // element by element or by one solve, is then off by per cents, and the
  // cofactors are refined with the design matrix instead (cofactor_product).
  bool refines_cofactors() const { return refines_cofactors_; }
  // Whether eps * cond(N) in the weakest direction is so large that the
  // factor's solve leaves the solution off by more than the output shows
  // (see solution_refinement.h): it is then refined through A.
  bool refines_solution() const { return refines_solution_; }
  // The term that the cofactor of unknowns a, b (from 0) gains.
  double cofactor(std::size_t a, std::size_t b) const;
  // out += that term times v, over all unknowns at once.
  void add_cofactor_product(const double* v, double* out) const;
  // Where the cofactors are mended: takes them as U B^-1 U' plus the
  // factor's inverse projected off U (see the .cpp), k solves with the
  // factor. For an inverse worked out element by element from the factor,
  // whose rounding spreads the weak directions' large terms over the
  // elements beside them, not only over the block on U.
  void project_off(const DesignOperators& design);
  // out = Q v for the mended cofactors Q = U B^-1 U' + P N^-1 P', with
  // P = I - U B^-1 U' N: the second term refined by solves with the factor
  // whose residual is formed with A, each step projected off U. False
  // where the refinement does not settle. Needs project_off.
  bool cofactor_product(const double* v, const DesignOperators& design, double* out) const;
  // The step of the solution x along the measured directions, with
  // residual(x, r) giving r = b - A x.
  void correct_solution(double* x,
                        const std::function<void(const double* x, double* r)>& residual) const;

 private:
  void measure(const std::vector<double>& scale, const DesignOperators& design,
               std::vector<std::vector<double>> block, double largest);
  bool keep(std::vector<std::vector<double>> scaled, const std::vector<double>& scale,
            const DesignOperators& design);
  void project(std::vector<double>& z, const DesignOperators& design) const;

  std::vector<std::vector<double>> directions_;  // U, by unknown
  // B^-1 - diag(theta), or B^-1 + B^-1 (U'N G) B^-1 once projected; k x k
  std::vector<double> correction_;
  std::vector<double> inverse_;              // B^-1, k x k
  std::vector<std::vector<double>> moved_;   // A U, by observation
  std::vector<std::vector<double>> solved_;  // G = N_f^+ N U once projected
  std::vector<std::vector<double>> normal_;  // N U where refined
  bool lost_digits_ = false;
  bool refines_cofactors_ = false;
  bool refines_solution_ = false;
};

// Whether a factor whose smallest pivot is `smallest_share` of its
// column's squared length may have lost digits in its weakest directions.
// A pivot bounds the smallest eigenvalue of the scaled normals from above;
// the limit leaves them a hundred times the room of the least
// eps * cond(N) that is mended. Where it says no, the measurement would
// only cost solves.
bool pivots_may_have_lost_digits(double smallest_share);

// The same over the unknowns that have a column (scale above 0, from 0),
// pivot(i) giving the factor's pivot of unknown i.
template <typename Pivot>
bool pivots_may_have_lost_digits(const std::vector<double>& scale, Pivot pivot) {
  double smallest_share = 1;
  for (std::size_t i = 0; i < scale.size(); ++i)
    if (scale[i] > 0) smallest_share = std::min(smallest_share, pivot(i) / (scale[i] * scale[i]));
  return pivots_may_have_lost_digits(smallest_share);
}

}  // namespace ZEF_kelo
