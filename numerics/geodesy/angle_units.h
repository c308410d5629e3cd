#pragma once

// The constants between the angle units of the library: radians inside the
// models, gons (400 to the circle) and cc (1/10000 gon) in documents and
// project equations, degrees in some reports.
namespace ZEF_kelo {
namespace units {

inline constexpr double pi = 3.14159265358979323846;
inline constexpr double two_pi = 2 * pi;
inline constexpr double gon_per_rad = 200 / pi;
inline constexpr double rad_per_gon = pi / 200;
inline constexpr double cc_per_rad = 2000000 / pi;
inline constexpr double deg_per_rad = 180 / pi;

}  // namespace units
}  // namespace ZEF_kelo
