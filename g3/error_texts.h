#pragma once

namespace ZEF_kelo {
namespace g3 {
// The fixed English error texts of the global model, used by the code that
// throws them and by the tests that expect them.
namespace error_text {

inline constexpr char cluster_clone[] = "g3Cluster::clone() not implemented";
inline constexpr char no_parameters[] = "No parameters and/or observations";
// Coordinates need the model's ellipsoid, covariances its solution.
inline constexpr char point_without_model[] = "g3::Point: the point belongs to no model";
inline constexpr char observation_without_cluster[] =
    "g3::Observation: the observation is not held by its cluster";
inline constexpr char no_such_component[] = "g3::Observation: no such component";
// Covariances are divided by its square: a square that underflows or
// overflows leaves nothing meaningful to divide by.
inline constexpr char bad_apriori_sd[] =
    "g3::Model: the square of the a priori standard deviation must be a positive normal number";
inline constexpr char bad_tol_abs[] = "g3::Model: tol-abs must be a number not below 0";

// Values that are not finite numbers stop the adjustment; the observation
// or point concerned follows after ": ".
inline constexpr char not_finite_row[] =
    "absolute term or coefficient of the project equation is not a finite number";
inline constexpr char not_finite_sum_of_squares[] =
    "sum of squares of the residuals is not a finite number";
// Follows the sum of squares: the observation named has the largest
// absolute term.
inline constexpr char largest_absolute_term[] = "largest absolute term";
inline constexpr char not_finite_result[] = "result is not a finite number";
// A variance further below zero than the rounding of its matrix: a fault
// that writing it as 0 would hide.
inline constexpr char negative_variance[] = "variance is negative beyond rounding";
// Follows the failure of a row or of the sum of squares in place of the
// observation it would name: the observation named has an observed value
// so large that no position gives it a finite share of the sum of squares.
// A position computed from it carries the fault into the rows of other
// observations, which would otherwise be named.
inline constexpr char observed_value_too_large[] = "observed value too large";
// Divided by the a priori variance; the first observation of the cluster
// follows.
inline constexpr char not_finite_covariance[] = "covariance is not a finite number";
// Divided by the a priori variance, a positive variance of the cluster fell
// below the normal numbers; the first observation of the cluster follows.
inline constexpr char apriori_sd_out_of_scale[] =
    "the a priori standard deviation lies too far from the standard deviations of the "
    "observations: their covariance divided by its square is no longer a normal number";
// Divided by the a priori variance, the covariance of a cluster that no
// solver can decompose (a singular or indefinite matrix, or variances
// beside which its correlations leave nothing); the first observation of
// the cluster follows.
inline constexpr char covariance_not_positive_definite[] = "covariance is not positive definite";
// A dense solver (gso, svd, cholesky) holds the design matrix whole: a model
// too large for that is refused before its matrix is made, and told which
// solver takes it. The numbers of observations and unknowns follow.
inline constexpr char too_large_for_dense_solver[] =
    "the model is too large for a dense solver, which holds its design matrix whole; the "
    "envelope solver adjusts it";

}  // namespace error_text
}  // namespace g3
}  // namespace ZEF_kelo
