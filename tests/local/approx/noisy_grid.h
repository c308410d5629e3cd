#pragma once

// Grids of a surveyor's size with realistic noise, for the approximate
// coordinates: n x n points "1".."n*n" row by row, about 300 m apart (each
// true position moved by up to 30 m so that no two meshes are alike), known
// coordinates at three corners only (1, n and n*n, fixed), every point a
// stand point with directions to its eight neighbours (10 cc) and,
// optionally, distances to the next point of its row and of its column
// (2 mm + 2 ppm), no orientations. Each direction set has its own zero.
//
// The noise comes from a seeded xorshift generator and Box-Muller, not from
// the standard library's engines and distributions, so a seed gives the
// same grid on every platform.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "../network_builder.h"
#include "local/bearing.h"

namespace kelo_test {

// xorshift64* (Vigna): a small generator whose sequence is fixed by its
// definition.
class NoiseSource {
 public:
  explicit NoiseSource(std::uint64_t seed) : state_(seed != 0 ? seed : 0x9e3779b97f4a7c15ULL) {}

  std::uint64_t next() {
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    return state_ * 0x2545f4914f6cdd1dULL;
  }
  // In (0, 1): never 0, so that the logarithm of Box-Muller stays finite.
  double uniform() { return (static_cast<double>(next() >> 11) + 0.5) / 9007199254740992.0; }
  // Standard normal by Box-Muller (the second value of the pair is dropped).
  double normal() {
    const double u = uniform();
    const double v = uniform();
    return std::sqrt(-2 * std::log(u)) * std::cos(2 * PI * v);
  }

 private:
  std::uint64_t state_;
};

struct NoisyGridShape {
  int n = 10;
  bool distances = true;
  std::uint64_t seed = 1;
};

class NoisyGrid {
 public:
  static constexpr double spacing_m = 300;
  static constexpr double shift_m = 30;
  static constexpr double direction_sd_cc = 10;
  static constexpr double distance_sd_mm = 2;
  static constexpr double distance_sd_ppm = 2;

  explicit NoisyGrid(const NoisyGridShape& shape) : shape_(shape) {
    NoiseSource noise(shape.seed);
    const int n = shape.n;
    for (int row = 0; row < n; ++row)
      for (int col = 0; col < n; ++col)
        truth_.push_back(LocalPoint(col * spacing_m + shift_m * (2 * noise.uniform() - 1),
                                    row * spacing_m + shift_m * (2 * noise.uniform() - 1)));
    for (int k = 0; k < n * n; ++k) {
      Station station;
      station.zero_rad = 2 * PI * noise.uniform();
      for (int dr = -1; dr <= 1; ++dr)
        for (int dc = -1; dc <= 1; ++dc) {
          const int to = neighbour(k, dr, dc);
          if (to < 0 || to == k) continue;
          double reading = bearing(truth(k), truth(to)) - station.zero_rad +
                           noise.normal() * direction_sd_cc * cc_rad;
          reading = std::fmod(reading + 4 * PI, 2 * PI);
          station.directions.push_back({to, reading});
        }
      if (shape.distances)
        for (const int to : {neighbour(k, 0, 1), neighbour(k, 1, 0)}) {
          if (to < 0) continue;
          const double length = distance(truth(k), truth(to));
          station.distances.push_back(
              {to, length + noise.normal() * distance_sd_mm_of(length) / 1000});
        }
      stations_.push_back(station);
    }
  }

  int size() const { return shape_.n * shape_.n; }
  static std::string id(int k) { return std::to_string(k + 1); }
  const LocalPoint& truth(int k) const { return truth_[static_cast<std::size_t>(k)]; }
  bool known(int k) const {
    const int n = shape_.n;
    return k == 0 || k == n - 1 || k == n * n - 1;
  }

  // The grid in the network: bare, with coordinates of the three known
  // corners only (the points a surveyor hands over), or full, with every
  // other point free at its true position.
  enum class Coordinates { bare, full };
  void build(LocalNetwork& net, Coordinates given) const {
    for (int k = 0; k < size(); ++k) {
      const std::string name = id(k);
      if (known(k))
        point_xy(net, name.c_str(), truth(k).x(), truth(k).y(), State::fixed);
      else if (given == Coordinates::full)
        point_xy(net, name.c_str(), truth(k).x(), truth(k).y(), State::free);
      else
        net.points[name].set_free_xy();
    }
    for (int k = 0; k < size(); ++k) {
      const std::string from = id(k);
      auto sp = stand_point(net, from.c_str());
      for (const Reading& d : stations_[static_cast<std::size_t>(k)].directions)
        sp.add<Direction>(direction_sd_cc, from, id(d.to), d.value);
      for (const Reading& d : stations_[static_cast<std::size_t>(k)].distances)
        sp.add<Distance>(distance_sd_mm_of(d.value), from, id(d.to), d.value);
      sp.done();
    }
    net.set_algorithm("envelope");
  }

  // Distances in the plane of the network's points from their truth; a
  // point without coordinates counts as infinitely far.
  std::vector<double> errors_m(const LocalNetwork& net) const {
    std::vector<double> result;
    for (int k = 0; k < size(); ++k) {
      const auto it = net.points.find(id(k));
      if (it == net.points.end() || !it->second.test_xy())
        result.push_back(INFINITY);
      else
        result.push_back(distance(it->second, truth(k)));
    }
    std::sort(result.begin(), result.end());
    return result;
  }

 private:
  static constexpr double cc_rad = PI / 2000000;
  static double distance_sd_mm_of(double length_m) {
    return distance_sd_mm + distance_sd_ppm * length_m / 1000;
  }
  static double distance(const LocalPoint& a, const LocalPoint& b) {
    return std::hypot(a.x() - b.x(), a.y() - b.y());
  }
  // The point dr rows and dc columns away, or -1 beyond the grid's edge.
  int neighbour(int k, int dr, int dc) const {
    const int n = shape_.n;
    const int row = k / n + dr;
    const int col = k % n + dc;
    return row < 0 || row >= n || col < 0 || col >= n ? -1 : row * n + col;
  }

  struct Reading {
    int to;
    double value;
  };
  struct Station {
    double zero_rad = 0;
    std::vector<Reading> directions;
    std::vector<Reading> distances;
  };

  NoisyGridShape shape_;
  std::vector<LocalPoint> truth_;
  std::vector<Station> stations_;
};

}  // namespace kelo_test
