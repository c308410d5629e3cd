#pragma once
// A free grid with a short line: the grid of the shared generator with a
// point E a short distance from its first point, tied to it by a distance
// of 0.05 mm and directions of 1 cc.
#include <cmath>
#include <string>

#include "tests/data/noisy_networks.h"

namespace kelo_test {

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
  NoisyNetwork net = noisy_grid(shape);
  const double bearing = 70 * NoiseSource::pi / 200;
  const NoisyNetwork::Point& g1 = net.point(0);
  net.points.push_back(
      {"E", g1.x_m + offset_m * std::cos(bearing), g1.y_m + offset_m * std::sin(bearing), true});
  const int e = static_cast<int>(net.points.size()) - 1;
  NoiseSource noise(11);
  NoisyNetwork::Station& first = net.stations[0];
  const double first_zero = net.bearing_gon(0, first.directions[0].to) - first.directions[0].value;
  net.add_direction(first, e, first_zero, 1 * noise.normal());
  net.add_distance(first, e, 0.05 * noise.normal());
  NoisyNetwork::Station from_e{e, {}, {}, {}};
  for (const int to : {0, 1, n}) net.add_direction(from_e, to, 123.4, 1 * noise.normal());
  net.stations.push_back(from_e);

  // E's lines state 1 cc and 0.05 mm: the lines to E, and every line of
  // E's own station (the last).
  std::string document = net.document(NoisyNetwork::Coordinates::full);
  const std::size_t own = document.find("<obs from=\"E\">");
  std::string stated;
  std::size_t begin = 0;
  for (std::size_t end; (end = document.find('\n', begin)) != std::string::npos; begin = end + 1) {
    std::string line = document.substr(begin, end - begin + 1);
    const std::size_t close = line.find("/>");
    if (close != std::string::npos && (line.find("to=\"E\"") != std::string::npos || begin > own))
      line.insert(close,
                  line.find("<distance") != std::string::npos ? " stdev=\"0.05\"" : " stdev=\"1\"");
    stated += line;
  }
  document = stated;
  const std::size_t parameters = document.find("<parameters") + 11;
  return document.insert(parameters, " sigma-act=\"apriori\"");
}

}  // namespace kelo_test
