#pragma once

// The 16 frames of a local network (eight orientations of the axes, angles
// counted either way) and observations worked on the ground, not in a
// document's frame: a point is given by its east and north, placed into a
// frame through the frame's axes, and each observation is read as an
// instrument reads it. What the library makes of the frame is then checked
// against the ground.

#include <cmath>
#include <string>
#include <vector>

#include "local/local_coordinate_system.h"

namespace ground_frames {

constexpr double pi = 3.141592653589793;

struct Ground {
  double east, north;  // metres
};

struct Plane {
  double x, y;  // metres, along a frame's axes
};

struct Frame {
  ZEF_kelo::local::LocalCoordinateSystem::CS axes;
  bool left_handed;  // angles counted clockwise

  const char* axes_tag() const { return ZEF_kelo::local::LocalCoordinateSystem::locos_tags[axes]; }
  const char* angles_tag() const { return left_handed ? "left-handed" : "right-handed"; }
  std::string name() const { return std::string(axes_tag()) + " " + angles_tag(); }
};

// Every orientation of the axes with angles either way: half of them
// consistent, half mirror images.
inline std::vector<Frame> all_frames() {
  std::vector<Frame> frames;
  for (int axes = 0; axes < 8; ++axes)
    for (const bool left_handed : {true, false})
      frames.push_back(
          {static_cast<ZEF_kelo::local::LocalCoordinateSystem::CS>(axes), left_handed});
  return frames;
}

// Where an axis, named by its letter, points on the ground.
inline Ground axis_on_ground(char axis) {
  switch (axis) {
    case 'n':
      return {0, 1};
    case 's':
      return {0, -1};
    case 'e':
      return {1, 0};
    default:
      return {-1, 0};  // 'w'
  }
}

inline Plane to_plane(const Frame& frame, Ground g) {
  const Ground x_axis = axis_on_ground(frame.axes_tag()[0]);
  const Ground y_axis = axis_on_ground(frame.axes_tag()[1]);
  return {g.east * x_axis.east + g.north * x_axis.north,
          g.east * y_axis.east + g.north * y_axis.north};
}

// The axes are orthonormal: the way back is the transpose.
inline Ground to_ground(const Frame& frame, Plane p) {
  const Ground x_axis = axis_on_ground(frame.axes_tag()[0]);
  const Ground y_axis = axis_on_ground(frame.axes_tag()[1]);
  return {p.x * x_axis.east + p.y * y_axis.east, p.x * x_axis.north + p.y * y_axis.north};
}

// The azimuth of the line from one point to another: from north, clockwise
// for left-handed angles and anticlockwise for right-handed ones, in
// [0, 2 pi).
inline double azimuth_rad(const Frame& frame, Ground from, Ground to) {
  const double east = to.east - from.east;
  const double north = to.north - from.north;
  const double a = frame.left_handed ? std::atan2(east, north) : std::atan2(-east, north);
  return a < 0 ? a + 2 * pi : a;
}

// A direction as the instrument reads it: the azimuth less the reading of
// the instrument's zero, in [0, 2 pi).
inline double direction_rad(const Frame& frame, Ground from, Ground to, double zero_rad) {
  return std::fmod(azimuth_rad(frame, from, to) - zero_rad + 4 * pi, 2 * pi);
}

inline double distance_m(Ground from, Ground to) {
  return std::hypot(to.east - from.east, to.north - from.north);
}

}  // namespace ground_frames
