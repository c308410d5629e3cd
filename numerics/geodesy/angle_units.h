#pragma once

// The constants between the angle units of the library: radians inside the
// models, gons (400 to the circle) and cc (1/10000 gon) in documents and
// project equations, degrees in some reports. Every conversion of the
// library takes its factor from here.
namespace ZEF_kelo {
namespace units {

inline constexpr double pi = 3.14159265358979323846;
inline constexpr double two_pi = 2 * pi;
inline constexpr double gon_per_rad = 200 / pi;
inline constexpr double rad_per_gon = pi / 200;
inline constexpr double cc_per_rad = 2000000 / pi;
inline constexpr double deg_per_rad = 180 / pi;
inline constexpr double deg_per_gon = 0.9;
inline constexpr double arc_seconds_per_rad = 648000 / pi;
inline constexpr double rad_per_arc_second = pi / 648000;

// One cc is 0.9 x 3600 / 10000 arc seconds. Standard deviations of angles
// are cc inside the library and arc seconds where a document gives its
// angles in degrees.
inline constexpr double arc_seconds_per_cc = 0.324;
inline constexpr double cc_per_arc_second = 1 / arc_seconds_per_cc;

// The data document reader turns arc seconds into cc by this factor, 1/0.324
// rounded to five digits: the documents adjusted so far were read with it.
inline constexpr double cc_per_arc_second_rounded = 3.0864;

// Seconds of the unit in which the documents of a network give the standard
// deviations (and residuals) of angles, per cc: centesimal seconds (cc) for
// a network in gons, arc seconds for one in degrees.
inline constexpr double seconds_per_cc(bool gons) { return gons ? 1.0 : arc_seconds_per_cc; }

}  // namespace units
}  // namespace ZEF_kelo
