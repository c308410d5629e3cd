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
extern const char* const network_not_finite_m0;
extern const char* const network_not_finite_coordinates;
// A result that the results document would have to carry.
extern const char* const network_not_finite_result;

}  // namespace local
}  // namespace ZEF_kelo
