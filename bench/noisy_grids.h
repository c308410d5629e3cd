#pragma once

// Bare grids with realistic noise, as a surveyor hands a network over: the
// coordinates of three corners only, every other point and every
// orientation left to the approximate step.

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "bench/generated_networks.h"

namespace kelo_bench {

struct NoisyGridPoint {
  std::string id;
  double x_m, y_m;
};

// A reproducible source of normal deviates: splitmix64 and Box-Muller, so
// that a seed gives the same grid with any standard library.
class NormalNoise {
 public:
  explicit NormalNoise(std::uint64_t seed) : state_(seed) {}
  double uniform() {
    std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    z ^= z >> 31;
    return (static_cast<double>(z >> 11) + 0.5) / 9007199254740992.0;
  }
  double normal() {
    constexpr double two_pi = 6.28318530717958647692;
    return std::sqrt(-2 * std::log(uniform())) * std::cos(two_pi * uniform());
  }

 private:
  std::uint64_t state_;
};

// An n x n grid of points 300 m apart, named 1 ... n*n row by row, with
// points 1, n and n*n fixed. Every point is a station with directions
// (10 cc, an instrument zero of its own) to its up to eight neighbours and,
// when `distances`, distances (2 mm + 2 ppm) to its neighbours of the next
// column and the next row, so that each side is measured once. With
// `coordinates_given` every point carries its true coordinates (the full
// document an independent adjustment starts from). `truth` receives the
// true positions. cov_band < -1 leaves the parameter out (its default).
inline std::string noisy_grid_document(int n, std::uint64_t seed, bool distances,
                                       bool coordinates_given, int cov_band = -2,
                                       std::vector<NoisyGridPoint>* truth = nullptr) {
  constexpr double spacing_m = 300;
  constexpr double pi = 3.14159265358979323846;
  constexpr double direction_sd_gon = 10e-4;
  NormalNoise noise(seed);
  const auto id = [n](int i, int j) { return std::to_string(i * n + j + 1); };
  const auto fixed = [n](int i, int j) {
    return (i == 0 && (j == 0 || j == n - 1)) || (i == n - 1 && j == n - 1);
  };

  std::string doc = "<?xml version=\"1.0\"?>\n<kelo-local>\n<network>\n<parameters";
  if (cov_band >= -1) doc += " cov-band=\"" + std::to_string(cov_band) + "\"";
  doc += "/>\n<points-observations distance-stdev=\"2 2 1\" direction-stdev=\"10\">\n";
  if (truth != nullptr) truth->clear();
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      const double x = spacing_m * i, y = spacing_m * j;
      if (truth != nullptr) truth->push_back({id(i, j), x, y});
      doc += "<point id=\"" + id(i, j);
      if (fixed(i, j) || coordinates_given)
        doc += "\" x=\"" + fixed_text(x, 4) + "\" y=\"" + fixed_text(y, 4);
      doc += fixed(i, j) ? "\" fix=\"xy\"/>\n" : "\" adj=\"xy\"/>\n";
    }
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      doc += "<obs from=\"" + id(i, j) + "\">\n";
      const double zero_gon = 400 * noise.uniform();
      for (int di = -1; di <= 1; ++di)
        for (int dj = -1; dj <= 1; ++dj) {
          const int a = i + di, b = j + dj;
          if ((di == 0 && dj == 0) || a < 0 || b < 0 || a >= n || b >= n) continue;
          double reading_gon =
              std::atan2(dj, di) * 200 / pi - zero_gon + direction_sd_gon * noise.normal();
          reading_gon = std::fmod(reading_gon + 800, 400);
          doc +=
              "  <direction to=\"" + id(a, b) + "\" val=\"" + fixed_text(reading_gon, 6) + "\"/>\n";
        }
      if (distances)
        for (const auto& [di, dj] : {std::pair<int, int>{0, 1}, {1, 0}}) {
          const int a = i + di, b = j + dj;
          if (a >= n || b >= n) continue;
          const double sd_mm = 2 + 2 * spacing_m / 1000;
          doc += "  <distance to=\"" + id(a, b) + "\" val=\"" +
                 fixed_text(spacing_m + sd_mm / 1000 * noise.normal(), 4) + "\"/>\n";
        }
      doc += "</obs>\n";
    }
  return doc + "</points-observations>\n</network>\n</kelo-local>\n";
}

}  // namespace kelo_bench
