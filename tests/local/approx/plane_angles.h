#pragma once

// Plane points and the angles between their sights, worked out apart from
// the library, to check what the step places against.

#include <cmath>

namespace kelo_test {

constexpr double pi = 3.14159265358979323846;

struct Xy {
  double x, y;
};

// The angle at `at` from `bs` turned clockwise to `fs` (the frame is x
// north, y east, bearings clockwise from x), in gon, in [0, 400).
inline double angle_gon(const Xy& at, const Xy& bs, const Xy& fs) {
  const double to_bs = std::atan2(bs.y - at.y, bs.x - at.x);
  const double to_fs = std::atan2(fs.y - at.y, fs.x - at.x);
  return std::fmod((to_fs - to_bs) * 200 / pi + 800, 400);
}

}  // namespace kelo_test
