#pragma once

namespace ZEF_kelo {
namespace local {

// The numbers of decimals of the observation texts of the reports, shared by
// every network of the process. Each setter stores its value and returns the
// one stored before; calling it with the current value reads it.
class Format {
 public:
  static int coord_p(int decimals);  // lengths, coordinates and their differences
  static int gon_p(int decimals);    // gons; seconds of an angle in degrees
  static int stdev_p(int decimals);  // standard deviations

  static int coordinates_p;
  static int centesimal_degrees_p;
  static int standard_deviations_p;
};

}  // namespace local
}  // namespace ZEF_kelo
