#pragma once

#include <vector>

#include "numerics/lsq/envelope_ordering.h"
#include "numerics/lsq/weak_direction_correction.h"
#include "numerics/matrix/vec.h"
#include "numerics/sparse/envelope.h"

namespace ZEF_kelo {

// The datum of a problem with a defect: of all solutions the one of least
// norm over the chosen unknowns (each counted as often as it is listed),
// and the cofactors of that solution from those of the decomposition's own
// solution. With G the null space (orthonormal over the chosen unknowns,
// weights S) the solution is x0 minus its null-space part, and the
// cofactors T N^+ T' for T = I - G G' S.
class MinimumNormDatum {
 public:
  enum class Outcome { solved, unknown_out_of_range, no_datum };

  // From the decomposed normal equations and their solution x0 (by unknown
  // number); list: the chosen unknowns, or all of them when null; design:
  // the design matrix that refines the null vectors where the factor's own
  // may fall short (weak_pivots: the decomposition showed weak pivots).
  // null: the null vectors that decided the defect (see Datum), by unknown
  // number from 0, in place of those the factor gives; none where empty.
  // weak: what the design matrix restored of N^+ in its weakest directions
  // (envelope order); the element q given to `cofactor` includes it.
  Outcome solve(const Envelope<double, int>& factor, const EnvelopeOrdering& ordering,
                const Vec<>& x0, const std::vector<int>* list,
                const Envelope<double, int>::Design& design, bool weak_pivots,
                const std::vector<std::vector<double>>& null,
                const WeakDirectionCorrection& weak = WeakDirectionCorrection());

  const Vec<>& x() const { return x_; }
  // After solve: null vector m (from 1) by envelope position from 0,
  // orthonormal over the chosen unknowns.
  const double* null_vector(int m) const { return null_column(m); }

  // After solve: the solution and null vectors (envelope order, the
  // vectors orthonormal over the chosen unknowns) that a correction through
  // the design matrix gave in place of these, the cofactors' transform
  // taken with them.
  void take_corrected(const std::vector<double>& x, const std::vector<std::vector<double>>& null,
                      const EnvelopeOrdering& ordering, const DesignOperators& design,
                      const Envelope<double, int>& factor, const WeakDirectionCorrection& weak);

  // The cofactor of the solution at envelope positions a, b, from the
  // element q of N^+ there.
  double cofactor(double q, int a, int b) const;
  // Whether the least norm holds the unknown at envelope position a fixed,
  // its cofactors 0: it is one of exactly as many chosen unknowns as the
  // defect.
  bool holds(int a) const {
    return defect_ > 0 && weighted_.size() == static_cast<std::size_t>(defect_) &&
           weight_[static_cast<std::size_t>(a)] != 0;
  }

  // The decomposition's own datum is its dropped pivots: the particular
  // solution and N^+ that the least norm is taken from hold those unknowns
  // at 0. Where a null vector moves some chosen unknown (list, or all when
  // null) more than eps^-1/4 times its dropped one, N^+ grows by that
  // factor squared and the transform to the least norm keeps less than half
  // its digits (a heavy unknown beside one that a mere rounding of its
  // coefficient ties in, a short lever for a rotation). The two compare in
  // the least norm's own units where the dropped unknown is chosen too, and
  // each on the scale of its column of the design matrix where it is not
  // (an orientation in cc beside coordinates in millimetres). Then gives
  // the unknowns (numbers from 1) of a steadier datum, the chosen ones that
  // the null vectors move most (complete pivoting over them); empty
  // otherwise.
  //
  // Where the decomposition showed weak pivots, its decisions are in doubt:
  // the null space that the design matrix shows near every proposal
  // (design_null_space) decides the defect, and the datum is chosen from
  // it the same way, its unknowns and null vectors given with `decided`
  // set (the decomposition is to drop exactly those unknowns), unless the
  // decomposition dropped those very unknowns already.
  struct Datum {
    std::vector<int> unknowns;
    bool decided = false;
    std::vector<std::vector<double>> null;  // by unknown number from 0
    // Weak pivots left the dependences in doubt, the design matrix settled
    // on no decision of them, and the motions it moves at rounding level
    // are not as many as the pivots the factor dropped; nor does it decide
    // them at the share at which its own solvers count a motion null.
    bool in_doubt = false;
  };
  // After solve: the chosen unknowns that the orthonormal null vectors move
  // most (complete pivoting in the least norm's own units) as a decided
  // datum with those vectors; none where the factor dropped those very
  // unknowns or no datum serves.
  Datum least_norm_datum(const Envelope<double, int>& factor,
                         const EnvelopeOrdering& ordering) const;

  // A decided datum (its null vectors `null`, by unknown number from 0)
  // widened by the null vectors that a decomposition dropping it found at
  // the pivots it had to keep, where the design matrix leaves them at
  // rounding level (a ratio ||A v|| / ||S v|| of 1000 ε at most): the datum
  // chosen from them all the same way, with all the vectors; empty where
  // none serves or no such vector was found.
  static Datum widened_datum(const std::vector<std::vector<double>>& null,
                             const Envelope<double, int>& factor, const EnvelopeOrdering& ordering,
                             const std::vector<int>* list);

  // The datum that the design matrix decides on the span of the factor's
  // proposals, as steadier_datum does where weak pivots left them in doubt,
  // whether or not the factor showed any: a decomposition may drop a motion
  // that the design matrix moves with no weak pivot to tell. Not decided
  // where the design matrix settles on nothing or on the very unknowns the
  // factor dropped. Where the search settles on no decision at rounding
  // level and the factor's pivots are in doubt, the motions at or below
  // dropped_null_share() of the largest singular value count as null.
  static Datum design_datum(const Envelope<double, int>& factor, const EnvelopeOrdering& ordering,
                            const std::vector<int>* list);
  static Datum steadier_datum(const Envelope<double, int>& factor, const EnvelopeOrdering& ordering,
                              const std::vector<int>* list);

 private:
  double dot(int p, int q) const;  // over the chosen unknowns
  void refine_null_vectors(const Envelope<double, int>& factor,
                           const Envelope<double, int>::Design& design);
  void solve_transform(const Envelope<double, int>& factor, const DesignOperators& design,
                       const WeakDirectionCorrection& weak);
  double* null_column(int m) { return G_.data() + static_cast<std::size_t>(m - 1) * cols_; }
  const double* null_column(int m) const {
    return G_.data() + static_cast<std::size_t>(m - 1) * cols_;
  }

  std::size_t cols_ = 0;
  int defect_ = 0;
  Vec<> x_;
  // Per envelope position: how often its unknown is chosen (an indexed
  // membership test), and the positions chosen.
  std::vector<double> weight_;
  std::vector<int> weighted_;
  // Null space, column-major cols x (defect + 1) in envelope order: columns
  // 1..defect the null vectors (orthonormal over the chosen unknowns once
  // solved), column defect + 1 the solution.
  std::vector<double> G_;
  // H = N^+ S G (cols x defect, row-major) and M = G' S H (defect x defect):
  // with them a cofactor costs O(defect^2) beyond one element of N^+.
  std::vector<double> H_;
  std::vector<double> M_;
  // Per envelope position from 0, 2 x defect values: G's row there, then
  // that of G M' (row-major cols x 2 defect).
  std::vector<double> null_rows_;
};

}  // namespace ZEF_kelo
