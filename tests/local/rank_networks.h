#pragma once

// Generated local networks whose rank the tests hold: grids of the shared
// generator with a short line beside them, turned, and with points beside
// them that the observations leave undetermined. Every figure is drawn from
// seeded xorshift64* sources, never from the standard library's
// distributions.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <utility>

#include "tests/data/noisy_networks.h"

namespace kelo_test {

// The network turned by `angle_rad` about its first point: every bearing
// turns by the same angle, and each station's zero with it, so the
// readings stay as they are.
inline NoisyNetwork turned(NoisyNetwork net, double angle_rad) {
  const double x0 = net.points.front().x_m, y0 = net.points.front().y_m;
  const double c = std::cos(angle_rad), s = std::sin(angle_rad);
  for (auto& p : net.points) {
    const double dx = p.x_m - x0, dy = p.y_m - y0;
    p.x_m = x0 + c * dx - s * dy;
    p.y_m = y0 + s * dx + c * dy;
  }
  return net;
}

// The station of `point` that reads directions.
inline NoisyNetwork::Station& direction_station(NoisyNetwork& net, int point) {
  for (auto& s : net.stations)
    if (s.from == point && !s.directions.empty()) return s;
  throw std::runtime_error("no direction set at that point");
}

// A direction to `target` read on the zero of the station's set, with
// `noise_cc` added.
inline void add_set_direction(NoisyNetwork& net, NoisyNetwork::Station& s, int target,
                              double noise_cc) {
  const NoisyNetwork::Reading& first = s.directions.front();
  const double zero_gon = net.bearing_gon(s.from, first.to) - first.value;
  net.add_direction(s, target, zero_gon, noise_cc);
}

// A point E `offset_m` from grid point `near` at a bearing of `bearing_gon`,
// observed from `near` by a direction of 1 cc and a distance (of 0.05 mm,
// on a line below 0.1 mm of a tenth of it, so that no reading falls below
// zero) and from E by directions
// of 1 cc to `near`, its next point in the row and in the column. E belongs to the datum when the
// grid's points do (adj="XY") and is free beside fixed points.
struct ShortLine {
  int near = 0;
  double offset_m = 0.01;
  double bearing_gon = 70;
  std::uint64_t seed = 11;
  double distance_sd_mm() const { return offset_m >= 1e-4 ? 0.05 : offset_m * 100; }
};

inline NoisyNetwork with_short_line(NoisyNetwork net, int n, const ShortLine& line) {
  const double bearing = line.bearing_gon * NoiseSource::pi / 200;
  const NoisyNetwork::Point g = net.point(line.near);
  net.points.push_back({"E", g.x_m + line.offset_m * std::cos(bearing),
                        g.y_m + line.offset_m * std::sin(bearing), net.known_as_datum});
  const int e = static_cast<int>(net.points.size()) - 1;
  NoiseSource noise(line.seed);
  NoisyNetwork::Station& from_near = direction_station(net, line.near);
  add_set_direction(net, from_near, e, 1 * noise.normal());
  net.add_distance(from_near, e, line.distance_sd_mm() * noise.normal());
  NoisyNetwork::Station from_e{e, {}, {}, {}};
  for (const int to : {line.near, line.near + 1, line.near + n})
    net.add_direction(from_e, to, 123.4, 1 * noise.normal());
  net.stations.push_back(from_e);
  return net;
}

// The document with the lines to E and every line of E's own station (the
// last) stating the deviations of the line: 1 cc and its distance's.
inline std::string with_short_line_deviations(std::string document, const ShortLine& line) {
  char distance[64];
  std::snprintf(distance, sizeof distance, " stdev=\"%g\"", line.distance_sd_mm());
  const std::size_t own = document.find("<obs from=\"E\">");
  std::string stated;
  std::size_t begin = 0;
  for (std::size_t end; (end = document.find('\n', begin)) != std::string::npos; begin = end + 1) {
    std::string line = document.substr(begin, end - begin + 1);
    const std::size_t close = line.find("/>");
    if (close != std::string::npos && (line.find("to=\"E\"") != std::string::npos || begin > own))
      line.insert(close, line.find("<distance") != std::string::npos ? distance : " stdev=\"1\"");
    stated += line;
  }
  return stated;
}

// The free grid of the shared generator (directions of 10 cc, distances
// along rows and columns) with E at `offset_m` from point 1 at a bearing of
// 70 gon, observed from point 1 by a direction and a distance and from E by
// directions to points 1, 2 and n + 1. E's observations state their own
// deviations.
inline std::string grid_with_short_line(int n, double offset_m) {
  GridShape shape;
  shape.n = n;
  shape.seed = 7;
  shape.known = GridKnown::free;
  ShortLine line;
  line.offset_m = offset_m;
  const NoisyNetwork net = with_short_line(noisy_grid(shape), n, line);
  std::string document =
      with_short_line_deviations(net.document(NoisyNetwork::Coordinates::full), line);
  const std::size_t parameters = document.find("<parameters") + 11;
  return document.insert(parameters, " sigma-act=\"apriori\"");
}

// The document with every point given and the a priori m0 in use;
// sigma-apr scales every weight by (sigma-apr / 10)^2 and leaves the
// standard deviations as they are.
inline std::string apriori_document(const std::string& document, const std::string& sigma_apr) {
  std::string d = document;
  return d.insert(d.find("<parameters") + 11,
                  " sigma-act=\"apriori\" sigma-apr=\"" + sigma_apr + "\"");
}

// Points beside a network that its observations leave undetermined, named
// `id` (and `id` + "b" for a pair), each tied to grid point `at` some
// 150-400 m away:
//   direction  one direction from the station of `at`: free along it;
//   distance   one distance from `at`: free to turn about it;
//   pair       a direction from `at` to the first, one from `at2` to the
//              second and their mutual distance: the two turn together;
//   own_set    a pair read from `at` in a direction set of its own, and
//              their mutual distance: the set's orientation turns with
//              them, while `at` stays determined.
enum class Undetermined { direction, distance, pair, own_set };

inline void add_undetermined(NoisyNetwork& net, Undetermined kind, const std::string& id, int at,
                             int at2, NoiseSource& noise) {
  const auto place = [&](const std::string& name, int near) {
    const double r = 150 + 250 * noise.uniform(), w = 2 * NoiseSource::pi * noise.uniform();
    const NoisyNetwork::Point p = net.point(near);  // a copy: the table grows
    net.points.push_back({name, p.x_m + r * std::cos(w), p.y_m + r * std::sin(w), false});
    return static_cast<int>(net.points.size()) - 1;
  };
  const int u = place(id, at);
  switch (kind) {
    case Undetermined::direction:
      add_set_direction(net, direction_station(net, at), u, 10 * noise.normal());
      break;
    case Undetermined::distance: {
      NoisyNetwork::Station s{at, {}, {}, {}};
      net.add_distance(s, u, 2 * noise.normal());
      net.stations.push_back(s);
      break;
    }
    case Undetermined::pair: {
      const int u2 = place(id + "b", at2);
      add_set_direction(net, direction_station(net, at), u, 10 * noise.normal());
      add_set_direction(net, direction_station(net, at2), u2, 10 * noise.normal());
      NoisyNetwork::Station s{u, {}, {}, {}};
      net.add_distance(s, u2, 2 * noise.normal());
      net.stations.push_back(s);
      break;
    }
    case Undetermined::own_set: {
      const int u2 = place(id + "b", at);
      NoisyNetwork::Station set{at, {}, {}, {}};
      const double zero_gon = 400 * noise.uniform();
      for (const int target : {u, u2})
        net.add_direction(set, target, zero_gon, 10 * noise.normal());
      net.stations.push_back(set);
      NoisyNetwork::Station s{u, {}, {}, {}};
      net.add_distance(s, u2, 2 * noise.normal());
      net.stations.push_back(s);
      break;
    }
  }
}

}  // namespace kelo_test
