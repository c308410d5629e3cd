#pragma once

#include <limits>
#include <optional>

namespace ZEF_kelo {
namespace g3 {

// How many units of rounding (the machine epsilon) of its matrix's scale,
// the largest variance, a variance may lie below zero and still be taken
// for a zero that rounding moved. 2^26 units of 2^-52 are 2^-26 = sqrt(eps)
// = 1.5e-8 of the scale: the envelope and Cholesky solvers work on the
// normal equations, which keep at least half their digits (a pivot below
// that share of its row's scale is decided by the design matrix, and what
// is solved with it corrected there), so no finer share is resolved. A minimum-norm solution leaves
// about one unit along what it leaves undetermined (-8.9e-16 mm^2 beside 3.6 mm^2), and the results
// write a variance to 8 digits, so nothing written is lost; a fault (-5 mm^2 beside 10 mm^2, half
// the scale) lies seven orders of magnitude beyond.
inline constexpr double variance_rounding_units = 67108864;  // 2^26

// A variance v of a matrix whose largest variance is `scale`: a value at or
// below zero by no more than the rounding of that scale is zero (a negative
// zero too); a positive value stays, and so does one that is not a number,
// for the writer to refuse. A value further below zero is no rounding but a
// fault: it has no variance (nullopt). A scale that is not a finite number
// refuses nothing: the value that made it so is refused where it is written.
inline std::optional<double> rounded_variance(double v, double scale) {
  if (!(v <= 0)) return v;
  const double band = variance_rounding_units * std::numeric_limits<double>::epsilon() * scale;
  if (-v > band) return std::nullopt;
  return 0.0;
}

}  // namespace g3
}  // namespace ZEF_kelo
