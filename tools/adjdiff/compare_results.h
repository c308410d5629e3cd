#pragma once

#include "local/reports/local_network_adjustment_results.h"

namespace ZEF_kelo {

// Compares the second result with the first, the reference, check by check,
// writing one line per check to standard output. Tolerance a bounds the
// covariance band (relative to its largest element), b the confidence scale.
// Returns 0 when everything agrees; 1 for each failed group (general
// parameters; points, orientations, covariances and observations), so 0, 1
// or 2; and 1 at once for documents whose structure differs.
int compare_results(const LocalNetworkAdjustmentResults& first,
                    const LocalNetworkAdjustmentResults& second, double a, double b);

}  // namespace ZEF_kelo
