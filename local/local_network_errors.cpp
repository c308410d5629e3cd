/*
 * Defines the failure texts that the header declares, one string constant each, so every stage of
 * the local network shares a single definition of each message.
 */
#include "local/local_network_errors.h"

namespace ZEF_kelo {
namespace local {

// Marked with ### like the undefined-cluster line that updated_xml writes, unlike the plain
// sentences that follow.
const char* const network_unknown_algorithm = "### network : unknown algorithm ###";
const char* const network_not_finite_row =
    "absolute term or coefficient of the project equation is not a finite number";
// Gives the orientation in gons, the unit into which angular_fmt turns angles for output.
const char* const network_not_finite_orientation = "orientation is not a finite number of gons";
const char* const network_not_finite_sum_of_squares =
    "sum of squares of the residuals is not a finite number";
// A bare label rather than a sentence: the observation it names is appended after it.
const char* const network_largest_absolute_term = "largest absolute term";
const char* const network_not_finite_m0 = "standard deviation m0 is not a finite number";
const char* const network_not_finite_coordinates = "coordinates are not finite numbers";
const char* const network_not_finite_result = "result is not a finite number";
const char* const network_observed_value_too_large = "observed value too large";
// The adjacent literals join into one string, and the quoted name is the value of the algorithm
// parameter that selects the solver it points to.
const char* const network_too_large_for_dense_solver =
    "the network is too large for a dense solver, which holds its design matrix whole; the "
    "envelope solver adjusts it (algorithm \"envelope\")";
// Each of the four texts from here on ends by naming, as algorithm values, the solvers that can
// adjust the network instead.
const char* const network_normal_equations_undecided =
    "the normal equations cannot decide which unknowns the observations leave undetermined, "
    "although the design matrix determines every point; the solvers that work on the design "
    "matrix adjust it (algorithm \"gso\" or \"svd\")";
const char* const network_normal_equations_lost_digits =
    "the normal equations cannot carry the digits of the cofactors, although the design matrix "
    "determines every point; the singular value solver carries them (algorithm \"svd\")";
const char* const network_normal_equations_in_doubt =
    "the normal equations cannot decide which unknowns the observations leave undetermined: a "
    "motion of the network is neither free nor clearly determined in the digits they carry; the "
    "singular value solver decides it (algorithm \"svd\")";
const char* const network_gram_schmidt_undecided =
    "the Gram-Schmidt solver cannot decide which unknowns the observations leave undetermined: a "
    "motion of the network falls below its tolerance where the design matrix may still "
    "determine it; the singular value solver decides it (algorithm \"svd\")";
// Stays in the language of the parameters: sigma-apr is the name under which updated_xml writes
// the a priori m0.
const char* const network_sigma_apr_out_of_scale =
    "sigma-apr lies too far from the standard deviations of the observations: their covariance "
    "divided by its square is no longer positive definite";

}  // namespace local
}  // namespace ZEF_kelo
