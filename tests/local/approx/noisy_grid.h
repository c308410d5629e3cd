#pragma once

// The shared noisy networks (tests/data/noisy_networks.h) read into the
// library as the host reads their documents.

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "approx_network.h"
#include "local/approx/acord2.h"
#include "local/test_linearization.h"
#include "local/qdf_parser.h"
#include "tests/data/noisy_networks.h"

namespace kelo_test {

inline void read_network(LocalNetwork& net, const NoisyNetwork& network,
                         NoisyNetwork::Coordinates given) {
  const std::string document = network.document(given);
  QDFparser parser(net);
  parser.xml_parse(document.data(), static_cast<int>(document.size()), 1);
  if (!net.has_algorithm()) net.set_algorithm("envelope");
}

// The bare network with its truth, for ApproxNetwork::worst_xy.
inline void read_network(ApproxNetwork& a, const NoisyNetwork& network) {
  read_network(a.net, network, NoisyNetwork::Coordinates::bare);
  for (const NoisyNetwork::Point& p : network.points) a.truth[p.id] = {p.x_m, p.y_m, 0};
}

// As the host adjusts a document: the approximate step gives what the
// document lacks (for a full document the orientations), then the
// adjustment, linearised again until it converges. The adjusted coordinates
// are left in the points: the last corrections moved into them. The points
// that the approximate step left without coordinates.
inline std::set<PointID> adjust_as_host(LocalNetwork& net) {
  Acord2 acord(net.points, net.observations);
  acord.execute();
  if (!acord.missing_xy().empty()) return acord.missing_xy();
  const Linearization done = adjust_linearized(net);
  EXPECT_EQ(done.error_mm, 0) << "the linearisation did not converge";
  net.refine_approx();
  return {};
}

// The largest distance between the points of two networks (metres).
inline double largest_difference_m(const LocalNetwork& a, const LocalNetwork& b,
                                   const NoisyNetwork& network) {
  double worst_m = 0;
  for (const NoisyNetwork::Point& p : network.points) {
    const LocalPoint& pa = a.points.at(p.id);
    const LocalPoint& pb = b.points.at(p.id);
    worst_m = std::max(worst_m, std::hypot(pa.x() - pb.x(), pa.y() - pb.y()));
  }
  return worst_m;
}

// Distances in the plane of the network's points from their truth, in
// ascending order; a point without coordinates counts as infinitely far.
inline std::vector<double> errors_m(const LocalNetwork& net, const NoisyNetwork& network) {
  std::vector<double> result;
  for (const NoisyNetwork::Point& p : network.points) {
    const auto it = net.points.find(p.id);
    if (it == net.points.end() || !it->second.test_xy())
      result.push_back(INFINITY);
    else
      result.push_back(std::hypot(it->second.x() - p.x_m, it->second.y() - p.y_m));
  }
  std::sort(result.begin(), result.end());
  return result;
}

}  // namespace kelo_test
