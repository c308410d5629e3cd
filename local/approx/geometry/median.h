#pragma once

#include <vector>

namespace ZEF_kelo {
namespace local {

// Medians of the approximate coordinates. Both take their values by copy and
// sort the copy; an empty vector gives NaN (callers never pass one).

// The plain median: the middle value of n sorted values, or the mean of the
// two middle ones when n is even.
double median(std::vector<double> values);

// The median of angles in radians taken on the circle, for bearings and
// orientations: the values are unwrapped around the first one (each
// difference from it brought into (-pi, pi]), their plain median is taken
// and the result is brought into [0, 2 pi). So 6.27 and 0.01 have the median
// 0.0016..., not 3.14, as long as the values lie within half a turn of one
// another.
double median_on_circle(std::vector<double> angles_rad);

}  // namespace local
}  // namespace ZEF_kelo
