#include "local/local_network_errors.h"

namespace ZEF_kelo {
namespace local {

const char* const network_unknown_algorithm = "### network : unknown algorithm ###";
const char* const network_not_finite_row =
    "absolute term or coefficient of the project equation is not a finite number";
const char* const network_not_finite_orientation = "orientation is not a finite number of gons";
const char* const network_not_finite_sum_of_squares =
    "sum of squares of the residuals is not a finite number";
const char* const network_largest_absolute_term = "largest absolute term";
const char* const network_not_finite_m0 = "standard deviation m0 is not a finite number";
const char* const network_not_finite_coordinates = "coordinates are not finite numbers";
const char* const network_not_finite_result = "result is not a finite number";
const char* const network_observed_value_too_large = "observed value too large";

}  // namespace local
}  // namespace ZEF_kelo
