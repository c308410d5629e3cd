#pragma once

namespace ZEF_kelo {
namespace local {

// The texts of the failures that the local network finds itself (the
// catalogue holds the texts of the input and the reports). Each is followed
// by the observation or point it concerns where one is known.

// A network whose solver was never chosen.
extern const char* const network_unknown_algorithm;

// A number of the adjustment that is not finite: computed from absurd input
// (a point 1e200 m away, an orientation of 1e307 rad), it would otherwise run
// through the solver and come out as results that are not numbers.
extern const char* const network_not_finite_row;
extern const char* const network_not_finite_orientation;
extern const char* const network_not_finite_sum_of_squares;
// Follows the sum of squares: the observation named has the largest
// absolute term.
extern const char* const network_largest_absolute_term;
extern const char* const network_not_finite_m0;
extern const char* const network_not_finite_coordinates;
// A result that the results document would have to carry.
extern const char* const network_not_finite_result;
// Follows any of the failures above in place of the observation they would
// name: the observation named has an observed value so large that no
// coordinates give it a finite share of the sum of squares. Approximate
// coordinates computed from it carry the fault into the rows of other
// observations, which would otherwise be named.
extern const char* const network_observed_value_too_large;

// A dense solver (gso, svd, cholesky) holds the design matrix whole, one
// number for every observation and unknown: a network too large for that
// is refused before its matrix is made, and told which solver takes it.
// The numbers of observations and unknowns follow.
extern const char* const network_too_large_for_dense_solver;
// A solver of the normal equations (envelope, cholesky) whose factor
// refuses a network where the design matrix determines every point up to
// the datum: the normal equations square the condition and have lost the
// digits that decide the defect, and no point may be set aside for that.
extern const char* const network_normal_equations_undecided;
// The same where the solver decided the defect but its factor kept too few
// digits of the weakest directions for the cofactors: the condition that
// the normal equations square is beyond them, and the singular value
// solver, which works on the design matrix, carries them.
extern const char* const network_normal_equations_lost_digits;
// The same where a motion that the normal equations propose is neither null
// nor clearly determined in the digits they carry (a condition of the design
// matrix beyond 1e7 or so): the singular value solver decides it.
extern const char* const network_normal_equations_in_doubt;
// The Gram-Schmidt solver whose tolerance takes a motion for free where the
// design matrix determines it, or may: the singular value solver decides.
extern const char* const network_gram_schmidt_undecided;
// The covariance of a cluster divided by the square of sigma-apr (the scale
// of unit weight) is no longer positive definite although the covariance
// itself is: the square of sigma-apr overflows or underflows, or the
// quotients leave the range of the numbers. The cluster's first
// observation follows.
extern const char* const network_sigma_apr_out_of_scale;

}  // namespace local
}  // namespace ZEF_kelo
