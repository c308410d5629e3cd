#pragma once

// Networks of a surveyor's size drawn from a seed, shared by the tests and
// the benchmarks: grids with directions and distances, braced trilateration
// grids, and forward intersections. Each gives its true coordinates and its
// input document, full (every point at its true place, as an independent
// adjustment starts) or bare (only the known points' coordinates, as a
// surveyor hands a network over).
//
// The frame is that of the library: x north, y east, bearings clockwise from
// x (axes-xy="ne", angles="left-handed"), angles in gon. The noise comes
// from a seeded xorshift64* generator and Box-Muller, not from the standard
// library's engines and distributions, whose numbers differ between
// implementations: a seed gives the same network on every platform.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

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
    return std::sqrt(-2 * std::log(u)) * std::cos(2 * pi * v);
  }

  static constexpr double pi = 3.14159265358979323846;

 private:
  std::uint64_t state_;
};

// True points and the observations drawn from them. Each station's
// directions count from an instrument zero of its own.
struct NoisyNetwork {
  struct Point {
    std::string id;
    double x_m, y_m;
    bool known;
  };
  struct Reading {
    int to;
    double value;  // gon for a direction, metres for a distance
  };
  struct AngleReading {
    int bs, fs;
    double value;  // gon
  };
  struct Station {
    int from;
    std::vector<Reading> directions, distances;
    std::vector<AngleReading> angles;
  };

  std::vector<Point> points;
  std::vector<Station> stations;
  // The standard deviations the document states (its weights).
  double direction_sd_cc = 10;
  double distance_sd_mm = 2, distance_sd_ppm = 2;
  double angle_sd_cc = 15;  // stated only where a station measures angles
  // The known points as the datum of a free network: adjusted and
  // constrained (adj="XY"), the minimum norm over them, instead of fixed.
  bool known_as_datum = false;

  const Point& point(int k) const { return points[static_cast<std::size_t>(k)]; }
  // The number of the point of that name; -1 when there is none.
  int index(const std::string& id) const {
    for (std::size_t k = 0; k < points.size(); ++k)
      if (points[k].id == id) return static_cast<int>(k);
    return -1;
  }
  double length_m(int from, int to) const {
    return std::hypot(point(to).x_m - point(from).x_m, point(to).y_m - point(from).y_m);
  }
  // In [0, 400).
  double bearing_gon(int from, int to) const {
    const double b = std::atan2(point(to).y_m - point(from).y_m, point(to).x_m - point(from).x_m);
    return std::fmod(b * 200 / NoiseSource::pi + 400, 400);
  }
  double distance_sd_mm_of(double length_m) const {
    return distance_sd_mm + distance_sd_ppm * length_m / 1000;
  }

  // A reading on an instrument whose zero lies at bearing `zero_gon`, with
  // `noise_cc` added.
  void add_direction(Station& s, int to, double zero_gon, double noise_cc) const {
    const double reading = bearing_gon(s.from, to) - zero_gon + noise_cc / 10000;
    s.directions.push_back({to, std::fmod(reading + 800, 400)});
  }
  void add_distance(Station& s, int to, double noise_mm) const {
    s.distances.push_back({to, length_m(s.from, to) + noise_mm / 1000});
  }
  // The angle at the station from bs turned towards fs, with `noise_cc`.
  void add_angle(Station& s, int bs, int fs, double noise_cc) const {
    const double angle = bearing_gon(s.from, fs) - bearing_gon(s.from, bs) + noise_cc / 10000;
    s.angles.push_back({bs, fs, std::fmod(angle + 800, 400)});
  }

  enum class Coordinates { bare, full };
  // The input document; cov_band < -1 leaves that parameter out.
  std::string document(Coordinates given, int cov_band = -2) const {
    std::string doc =
        "<?xml version=\"1.0\"?>\n<kelo-local>\n<network axes-xy=\"ne\" angles=\"left-handed\">\n"
        "<parameters angular=\"400\"";
    if (cov_band >= -1) doc += " cov-band=\"" + std::to_string(cov_band) + "\"";
    doc += "/>\n<points-observations distance-stdev=\"" + text("%g", distance_sd_mm) + " " +
           text("%g", distance_sd_ppm) + " 1\" direction-stdev=\"" + text("%g", direction_sd_cc) +
           "\"";
    for (const Station& s : stations)
      if (!s.angles.empty()) {
        doc += " angle-stdev=\"" + text("%g", angle_sd_cc) + "\"";
        break;
      }
    doc += ">\n";
    for (const Point& p : points) {
      doc += "<point id=\"" + p.id + "\"";
      if (p.known || given == Coordinates::full)
        doc += " x=\"" + text("%.9f", p.x_m) + "\" y=\"" + text("%.9f", p.y_m) + "\"";
      doc += !p.known ? " adj=\"xy\"/>\n" : known_as_datum ? " adj=\"XY\"/>\n" : " fix=\"xy\"/>\n";
    }
    for (const Station& s : stations) {
      if (s.directions.empty() && s.distances.empty() && s.angles.empty()) continue;
      doc += "<obs from=\"" + point(s.from).id + "\">\n";
      for (const Reading& r : s.directions)
        doc +=
            "  <direction to=\"" + point(r.to).id + "\" val=\"" + text("%.12f", r.value) + "\"/>\n";
      for (const Reading& r : s.distances)
        doc +=
            "  <distance to=\"" + point(r.to).id + "\" val=\"" + text("%.9f", r.value) + "\"/>\n";
      for (const AngleReading& a : s.angles)
        doc += "  <angle bs=\"" + point(a.bs).id + "\" fs=\"" + point(a.fs).id + "\" val=\"" +
               text("%.12f", a.value) + "\"/>\n";
      doc += "</obs>\n";
    }
    return doc + "</points-observations>\n</network>\n</kelo-local>\n";
  }

 private:
  static std::string text(const char* format, double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
  }
};

// An n x n grid of points "1".."n*n" row by row (row along y, column along
// x), spacing_m apart, each true position moved by up to a tenth of that so
// that no two meshes are alike. Known: corners 1, n and n*n, or three points
// at one corner (1, 2, n+1); or, free, every point as the datum
// (known_as_datum). Observed, each side once where distances are
// measured: directions to the eight neighbours, with distances along rows
// and columns or not at all; or distances to all eight neighbours and no
// directions (a braced trilateration grid). `exact` draws the same truth and
// instrument zeros but adds no noise to the observations.
enum class GridObservations { directions, directions_and_distances, braced_trilateration };
enum class GridKnown { three_corners, one_corner, free };

struct GridShape {
  int n = 10;
  std::uint64_t seed = 1;
  GridObservations observed = GridObservations::directions_and_distances;
  double spacing_m = 300;
  double direction_sd_cc = 10;
  double distance_sd_mm = 2;
  double distance_sd_ppm = 2;
  GridKnown known = GridKnown::three_corners;
  bool exact = false;
};

inline NoisyNetwork noisy_grid(const GridShape& shape) {
  NoiseSource noise(shape.seed);
  const double noise_scale = shape.exact ? 0 : 1;
  const int n = shape.n;
  const auto neighbour = [n](int k, int dr, int dc) {
    const int row = k / n + dr, col = k % n + dc;
    return row < 0 || row >= n || col < 0 || col >= n ? -1 : row * n + col;
  };
  const auto known = [&](int k) {
    if (shape.known == GridKnown::free) return true;
    return shape.known == GridKnown::three_corners ? k == 0 || k == n - 1 || k == n * n - 1
                                                   : k == 0 || k == 1 || k == n;
  };

  NoisyNetwork net;
  net.known_as_datum = shape.known == GridKnown::free;
  net.direction_sd_cc = shape.direction_sd_cc;
  net.distance_sd_mm = shape.distance_sd_mm;
  net.distance_sd_ppm = shape.distance_sd_ppm;
  const double shift_m = shape.spacing_m / 10;
  for (int k = 0; k < n * n; ++k) {
    const double x = (k % n) * shape.spacing_m + shift_m * (2 * noise.uniform() - 1);
    const double y = (k / n) * shape.spacing_m + shift_m * (2 * noise.uniform() - 1);
    net.points.push_back({std::to_string(k + 1), x, y, known(k)});
  }
  for (int k = 0; k < n * n; ++k) {
    NoisyNetwork::Station s{k, {}, {}, {}};
    if (shape.observed != GridObservations::braced_trilateration) {
      const double zero_gon = 400 * noise.uniform();
      for (int dr = -1; dr <= 1; ++dr)
        for (int dc = -1; dc <= 1; ++dc) {
          const int to = neighbour(k, dr, dc);
          if (to < 0 || to == k) continue;
          net.add_direction(s, to, zero_gon, noise_scale * noise.normal() * shape.direction_sd_cc);
        }
    }
    std::vector<int> sides;
    if (shape.observed == GridObservations::directions_and_distances)
      sides = {neighbour(k, 0, 1), neighbour(k, 1, 0)};
    else if (shape.observed == GridObservations::braced_trilateration)
      sides = {neighbour(k, 0, 1), neighbour(k, 1, 0), neighbour(k, 1, 1), neighbour(k, 1, -1)};
    for (const int to : sides)
      if (to >= 0)
        net.add_distance(s, to,
                         noise_scale * noise.normal() * net.distance_sd_mm_of(net.length_m(k, to)));
    net.stations.push_back(s);
  }
  return net;
}

// An open traverse of `legs` legs of leg_m, points "1".."legs + 1", its
// bearing turning by up to turn_gon either way at each point. Every point
// between the ends is a station with directions to both neighbours and the
// distance to the next point; the first leg's distance is measured from
// point 1. Known: points 1 and 2, from which the traverse hangs; or, free,
// every point as the datum (known_as_datum), which leaves the defect of
// the two shifts and the rotation. `deviation_share` scales every standard
// deviation the document states and the noise drawn with it; `exact` adds
// no noise.
struct TraverseShape {
  int legs = 100;
  std::uint64_t seed = 1;
  double leg_m = 200;
  double turn_gon = 30;
  double direction_sd_cc = 10;
  double distance_sd_mm = 2;
  double distance_sd_ppm = 2;
  double deviation_share = 1;
  bool free = false;
  bool exact = false;
};

inline NoisyNetwork open_traverse(const TraverseShape& shape) {
  constexpr double rad_per_gon = NoiseSource::pi / 200;
  NoiseSource noise(shape.seed);
  const double noise_scale = shape.exact ? 0 : 1;
  NoisyNetwork net;
  net.direction_sd_cc = shape.direction_sd_cc * shape.deviation_share;
  net.distance_sd_mm = shape.distance_sd_mm * shape.deviation_share;
  net.distance_sd_ppm = shape.distance_sd_ppm * shape.deviation_share;
  net.known_as_datum = shape.free;
  double x = 0, y = 0, bearing_gon = 50;
  for (int k = 0; k <= shape.legs; ++k) {
    net.points.push_back({std::to_string(k + 1), x, y, shape.free || k < 2});
    bearing_gon += shape.turn_gon * (2 * noise.uniform() - 1);
    x += shape.leg_m * std::cos(bearing_gon * rad_per_gon);
    y += shape.leg_m * std::sin(bearing_gon * rad_per_gon);
  }
  const auto distance_noise = [&](int from, int to) {
    return noise_scale * noise.normal() * net.distance_sd_mm_of(net.length_m(from, to));
  };
  NoisyNetwork::Station first{0, {}, {}, {}};
  net.add_distance(first, 1, distance_noise(0, 1));
  net.stations.push_back(first);
  for (int k = 1; k < shape.legs; ++k) {
    NoisyNetwork::Station s{k, {}, {}, {}};
    const double zero_gon = 400 * noise.uniform();
    for (const int to : {k - 1, k + 1})
      net.add_direction(s, to, zero_gon, noise_scale * noise.normal() * net.direction_sd_cc);
    net.add_distance(s, k + 1, distance_noise(k, k + 1));
    net.stations.push_back(s);
  }
  return net;
}

// A forward intersection: known A (0, 0), B (0, 200) and R (-500, 100) on
// the far side of the base, P on the base's bisector where the rays from A
// and B cross at `crossing_gon`. A and B are stations, each with directions
// to the other base point, to R and to P. The figure is scaled by `scale`
// about A and turned about A by `rotation_gon` (every bearing grows by it).
// The document states 10 cc; `noise_cc` is the noise drawn (0: exact).
struct IntersectionShape {
  double crossing_gon = 8;
  double rotation_gon = 0;
  double scale = 1;
  double noise_cc = 0;
  std::uint64_t seed = 1;
};

inline NoisyNetwork forward_intersection(const IntersectionShape& shape) {
  constexpr double rad_per_gon = NoiseSource::pi / 200;
  NoiseSource noise(shape.seed);
  const double half_base = 100 * shape.scale;
  const double c = std::cos(shape.rotation_gon * rad_per_gon);
  const double s = std::sin(shape.rotation_gon * rad_per_gon);
  NoisyNetwork net;
  const auto add = [&](const char* id, double x, double y, bool known) {
    net.points.push_back({id, c * x - s * y, s * x + c * y, known});
  };
  enum { A, B, R, P };
  add("A", 0, 0, true);
  add("B", 0, 2 * half_base, true);
  add("R", -5 * half_base, half_base, true);
  add("P", half_base / std::tan(shape.crossing_gon / 2 * rad_per_gon), half_base, false);
  for (const auto& [from, targets] : {std::pair<int, std::vector<int>>{A, {R, B, P}},
                                      std::pair<int, std::vector<int>>{B, {A, R, P}}}) {
    NoisyNetwork::Station station{from, {}, {}, {}};
    const double zero_gon = 400 * noise.uniform();
    for (const int to : targets)
      net.add_direction(station, to, zero_gon, noise.normal() * shape.noise_cc);
    net.stations.push_back(station);
  }
  return net;
}

// Three known points almost on one line and a group of unknown points that
// distances alone tie to them and to one another: K1 at (5000, 5000), K3
// `span_m` away in a direction drawn from the seed, K2 between them and off
// their line by a share of the span drawn within `offset_share`; U0 near K1,
// U1 near K2, U2 and U3 near K3 (2 to 12 % of the span away), each measured
// to the three known points, and U0-U2, U1-U2, U2-U3. The group's mirror
// image across the line of the known points fits them almost as well: only
// K2's offset and the distances among the unknown points tell the two
// apart. The noise drawn is `noise_times` the deviations the document
// states (0: exact).
struct CollinearShape {
  double span_m = 2000;
  double offset_share = 1e-4;
  double noise_times = 1;
  std::uint64_t seed = 1;
};

inline NoisyNetwork near_collinear_groups(const CollinearShape& shape) {
  NoiseSource noise(shape.seed);
  const double turn = 2 * NoiseSource::pi * noise.uniform();
  const double ux = std::cos(turn), uy = std::sin(turn);  // along the line
  const double L = shape.span_m;
  NoisyNetwork net;
  const auto add = [&](const std::string& id, double along, double across, bool known) {
    net.points.push_back(
        {id, 5000 + along * ux - across * uy, 5000 + along * uy + across * ux, known});
  };
  const double k2_along = L * (0.2 + 0.6 * noise.uniform());
  add("K1", 0, 0, true);
  add("K2", k2_along, L * shape.offset_share * (2 * noise.uniform() - 1), true);
  add("K3", L, 0, true);
  const double near_along[] = {0, k2_along, L, L};
  for (int u = 0; u < 4; ++u) {
    const double r = L * (0.02 + 0.1 * noise.uniform());
    const double w = 2 * NoiseSource::pi * noise.uniform();
    add("U" + std::to_string(u), near_along[u] + r * std::cos(w), r * std::sin(w), false);
  }
  const auto distance = [&](NoisyNetwork::Station& s, int to) {
    net.add_distance(
        s, to,
        shape.noise_times * noise.normal() * net.distance_sd_mm_of(net.length_m(s.from, to)));
  };
  const std::vector<int> among[] = {{5}, {5}, {6}, {}};  // U0-U2, U1-U2, U2-U3
  for (int u = 0; u < 4; ++u) {
    NoisyNetwork::Station s{3 + u, {}, {}, {}};
    for (int k = 0; k < 3; ++k) distance(s, k);
    for (const int to : among[u]) distance(s, to);
    net.stations.push_back(s);
  }
  return net;
}

// Every side and both diagonals of each quadrilateral measured, in a strip
// whose points stand two to a column, the known pairs first and last.
inline void brace_columns(NoisyNetwork& net, int columns, bool exact, NoiseSource& noise) {
  const auto distance = [&](int from, int to) {
    NoisyNetwork::Station s{from, {}, {}, {}};
    const double sd_mm = exact ? 0 : net.distance_sd_mm_of(net.length_m(from, to));
    net.add_distance(s, to, sd_mm * noise.normal());
    net.stations.push_back(s);
  };
  for (int i = 1; i <= columns + 1; ++i) {
    const int a0 = 2 * (i - 1), b0 = a0 + 1, a1 = 2 * i, b1 = a1 + 1;
    distance(a0, a1);
    distance(b0, b1);
    distance(a0, b1);
    distance(b0, a1);
    if (i <= columns) distance(a1, b1);
  }
}

// A braced strip of quadrilaterals 100-150 m long and 30-100 m wide,
// turned and bent at random: K0, K1 known at one end, K2, K3 at the other,
// between them `columns` pairs of points, and every side and both
// diagonals of each quadrilateral measured (distances only). Each pair has
// two positions from the pair before (mirror images across its line), and
// only the far end tells them apart.
inline NoisyNetwork braced_strip(int columns, std::uint64_t seed, bool exact) {
  NoiseSource noise(seed);
  const double turn = 2 * NoiseSource::pi * noise.uniform();
  const double ux = std::cos(turn), uy = std::sin(turn);
  const double length_m = 100 + 50 * noise.uniform(), width_m = 30 + 70 * noise.uniform();
  NoisyNetwork net;
  for (int i = 0; i <= columns + 1; ++i) {
    const bool end = i == 0 || i == columns + 1;
    for (int side = 0; side < 2; ++side) {
      const double along = i * length_m + 5 * noise.normal();
      const double across = side * width_m + 5 * noise.normal();
      const std::string id =
          end ? "K" + std::to_string(side + (i == 0 ? 0 : 2)) : "U" + std::to_string(2 * i + side);
      net.points.push_back(
          {id, 1000 + along * ux - across * uy, 2000 + along * uy + across * ux, end});
    }
  }
  brace_columns(net, columns, exact, noise);
  return net;
}

// A random small network: two or three known points and two to five new
// ones within a square of `scale_m`, tied by twice as many observations as
// new points and up to three more (distances, pairs of directions from a
// zero of their own, angles, each from a point at random), exact or with
// the stated noise. Many have two arrangements that fit, or points the
// observations leave free. Drawn from `noise`, so that a sequence of them
// comes from one seed.
inline NoisyNetwork random_small_network(double scale_m, bool noisy, NoiseSource& noise) {
  const auto below = [&](int n) { return std::min(n - 1, static_cast<int>(n * noise.uniform())); };
  NoisyNetwork net;
  const int known = 2 + below(2), fresh = 2 + below(4);
  for (int k = 0; k < known + fresh; ++k)
    net.points.push_back({(k < known ? "K" : "U") + std::to_string(k < known ? k : k - known),
                          scale_m * noise.uniform(), scale_m * noise.uniform(), k < known});
  const int points = known + fresh;
  // Another point than `from` (and than `besides`, where given).
  const auto other = [&](int from, int besides) {
    for (;;) {
      const int k = below(points);
      if (k != from && k != besides) return k;
    }
  };
  const double scale = noisy ? 1 : 0;
  const int observations = 2 * fresh + below(4);
  for (int o = 0; o < observations; ++o) {
    NoisyNetwork::Station s{below(points), {}, {}, {}};
    const int to = other(s.from, -1), fs = other(s.from, to);
    const double kind = noise.uniform();
    if (kind < 0.5) {
      net.add_distance(s, to,
                       scale * net.distance_sd_mm_of(net.length_m(s.from, to)) * noise.normal());
    } else if (kind < 0.75) {
      const double zero_gon = 400 * noise.uniform();
      net.add_direction(s, to, zero_gon, scale * net.direction_sd_cc * noise.normal());
      net.add_direction(s, fs, zero_gon, scale * net.direction_sd_cc * noise.normal());
    } else {
      net.add_angle(s, to, fs, scale * net.angle_sd_cc * noise.normal());
    }
    net.stations.push_back(s);
  }
  return net;
}

}  // namespace kelo_test
