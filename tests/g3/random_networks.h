#pragma once

// Random g3 networks of mixed weights drawn from a seed: three to six
// points anywhere on the ellipsoid, each placed 3 cm to 3 km from one
// before it, tied to it by a vector, a distance, an azimuth or a zenith
// angle, with a few more observations between points drawn. Variances
// span 1e-3 to 1e4 mm^2 (vectors correlated), and every observation
// carries noise of its own covariance. Free: every point constrained (the
// datum by the least norm over them); else the first fixed and the rest
// free. The figures come from the seeded xorshift64* source of the shared
// generator, never from the standard library's distributions.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/data/noisy_networks.h"

namespace g3_test {

struct RandomNetworkShape {
  int points = 4;
  bool free = true;
  std::uint64_t seed = 1;
};

namespace random_network {

using kelo_test::NoiseSource;

// WGS 84.
constexpr double a_m = 6378137, f = 1 / 298.257223563, e2 = f * (2 - f);

struct Geocentric {
  double x, y, z;
};

// The north, east and up unit vectors of the horizon at latitude b and
// longitude l (radians).
struct Horizon {
  Geocentric n, e, u;
};

inline Horizon horizon(double b, double l) {
  return {{-std::sin(b) * std::cos(l), -std::sin(b) * std::sin(l), std::cos(b)},
          {-std::sin(l), std::cos(l), 0},
          {std::cos(b) * std::cos(l), std::cos(b) * std::sin(l), std::sin(b)}};
}

inline Geocentric from_geodetic(double b, double l, double h) {
  const double N = a_m / std::sqrt(1 - e2 * std::sin(b) * std::sin(b));
  return {(N + h) * std::cos(b) * std::cos(l), (N + h) * std::cos(b) * std::sin(l),
          (N * (1 - e2) + h) * std::sin(b)};
}

// Latitude and longitude of a geocentric position, by fixed-point
// iteration on the latitude (converged to far below a nanoradian).
inline void to_geodetic(const Geocentric& p, double& b, double& l) {
  l = std::atan2(p.y, p.x);
  const double r = std::hypot(p.x, p.y);
  b = std::atan2(p.z, r * (1 - e2));
  for (int k = 0; k < 10; ++k) {
    const double N = a_m / std::sqrt(1 - e2 * std::sin(b) * std::sin(b));
    const double h = r / std::cos(b) - N;
    b = std::atan2(p.z, r * (1 - N * e2 / (N + h)));
  }
}

inline double dot(const Geocentric& a, const Geocentric& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}

inline std::string number(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

inline std::string point_id(int k) { return "P" + std::to_string(k); }

inline std::string from_to(int from, int to) {
  return "<from>" + point_id(from) + "</from><to>" + point_id(to) + "</to>";
}

// 10^(lo..hi).
inline double power_of_ten(NoiseSource& draw, double lo, double hi) {
  return std::pow(10.0, lo + (hi - lo) * draw.uniform());
}

// One observation from `from` to `to` of a kind drawn, with its noise.
inline std::string observation(const std::vector<Geocentric>& at, int from, int to,
                               NoiseSource& draw) {
  const Geocentric d{at[static_cast<std::size_t>(to)].x - at[static_cast<std::size_t>(from)].x,
                     at[static_cast<std::size_t>(to)].y - at[static_cast<std::size_t>(from)].y,
                     at[static_cast<std::size_t>(to)].z - at[static_cast<std::size_t>(from)].z};
  const double kind = draw.uniform();
  if (kind < 0.4) {
    // C = L L', L lower with standard deviations of 0.03 to 100 mm on its
    // diagonal; the noise L z.
    double L[3][3] = {};
    for (int i = 0; i < 3; ++i) {
      L[i][i] = power_of_ten(draw, -1.5, 2);
      for (int j = 0; j < i; ++j) L[i][j] = 0.5 * (2 * draw.uniform() - 1) * L[j][j];
    }
    const double z[3] = {draw.normal(), draw.normal(), draw.normal()};
    double noise_mm[3] = {};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j <= i; ++j) noise_mm[i] += L[i][j] * z[j];
    std::string obs = "<obs><vector>" + from_to(from, to);
    const double component[3] = {d.x, d.y, d.z};
    const char* tag[3] = {"dx", "dy", "dz"};
    for (int i = 0; i < 3; ++i)
      obs += std::string("<") + tag[i] + ">" + number("%.7f", component[i] + noise_mm[i] / 1000) +
             "</" + tag[i] + ">";
    obs += "</vector><cov-mat><dim>3</dim><band>2</band>";
    for (int i = 0; i < 3; ++i)
      for (int j = i; j < 3; ++j) {
        double c = 0;
        for (int k = 0; k < 3; ++k) c += L[i][k] * L[j][k];
        obs += "<flt>" + number("%.10e", c) + "</flt>";
      }
    return obs + "</cov-mat></obs>\n";
  }
  double b, l;
  to_geodetic(at[static_cast<std::size_t>(from)], b, l);
  const Horizon h = horizon(b, l);
  const double north = dot(d, h.n), east = dot(d, h.e), up = dot(d, h.u);
  const double length = std::sqrt(dot(d, d));
  constexpr double gon_per_rad = 200 / NoiseSource::pi;
  std::string name;
  double value, variance;
  if (kind < 0.65) {
    name = "distance";
    variance = power_of_ten(draw, -3, 4);  // mm^2
    value = length + std::sqrt(variance) * draw.normal() / 1000;
  } else {
    const bool azimuth = kind < 0.85;
    name = azimuth ? "azimuth" : "zenith";
    variance = power_of_ten(draw, -1, 4);  // cc^2
    const double angle_rad = azimuth ? std::atan2(east, north) : std::acos(up / length);
    value =
        std::fmod(angle_rad * gon_per_rad + 400, 400) + std::sqrt(variance) * draw.normal() / 1e4;
  }
  return "<obs><" + name + ">" + from_to(from, to) + "<val>" + number("%.10f", value) +
         "</val><variance>" + number("%.6e", variance) + "</variance></" + name + "></obs>\n";
}

}  // namespace random_network

inline std::string random_g3_network(const RandomNetworkShape& shape) {
  using namespace random_network;
  NoiseSource draw(shape.seed);
  const double b0 = std::asin(2 * draw.uniform() - 1),
               l0 = NoiseSource::pi * (2 * draw.uniform() - 1);
  std::vector<Geocentric> at{from_geodetic(b0, l0, 1000 * draw.uniform())};
  std::vector<int> base{0};
  for (int k = 1; k < shape.points; ++k) {
    const int near = static_cast<int>(draw.next() % static_cast<std::uint64_t>(k));
    const double length = power_of_ten(draw, -1.5, 3.5),
                 alpha = 2 * NoiseSource::pi * draw.uniform();
    const double rise = 0.2 * (2 * draw.uniform() - 1);
    double b, l;
    to_geodetic(at[static_cast<std::size_t>(near)], b, l);
    const Horizon h = horizon(b, l);
    const double n = length * std::cos(alpha), e = length * std::sin(alpha), u = length * rise;
    const Geocentric& p = at[static_cast<std::size_t>(near)];
    at.push_back({p.x + n * h.n.x + e * h.e.x + u * h.u.x, p.y + n * h.n.y + e * h.e.y + u * h.u.y,
                  p.z + n * h.n.z + e * h.e.z + u * h.u.z});
    base.push_back(near);
  }

  std::string doc = "<?xml version=\"1.0\" ?>\n<zef-kelo-data>\n<g3-model>\n";
  for (int k = 0; k < shape.points; ++k) {
    const Geocentric& p = at[static_cast<std::size_t>(k)];
    const char* state = shape.free ? "constr" : k == 0 ? "fixed" : "free";
    doc += "<point><id>" + point_id(k) + "</id><x>" + number("%.7f", p.x) + "</x><y>" +
           number("%.7f", p.y) + "</y><z>" + number("%.7f", p.z) + "</z><" + state +
           "><n/><e/><u/></" + state + "></point>\n";
  }
  for (int k = 1; k < shape.points; ++k)
    doc += observation(at, base[static_cast<std::size_t>(k)], k, draw);
  const int more = static_cast<int>(draw.next() % static_cast<std::uint64_t>(shape.points + 1));
  for (int extra = 0; extra < more; ++extra) {
    const int from = static_cast<int>(draw.next() % static_cast<std::uint64_t>(shape.points));
    int to = static_cast<int>(draw.next() % static_cast<std::uint64_t>(shape.points - 1));
    if (to >= from) ++to;
    doc += observation(at, from, to, draw);
  }
  return doc + "</g3-model>\n</zef-kelo-data>\n";
}

}  // namespace g3_test
