// The table's generator draws documents that a surveyor could hand over:
// near-collinear groups a metre across, read with noise up to seven times
// the stated deviations, keep every distance positive, and every reading
// that the shared generator draws positive is the one the table uses.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "generated_families.h"
#include "local/local_network.h"
#include "local/qdf_parser.h"

using namespace kelo_test;
using namespace ZEF_kelo::local;

namespace {

TEST(GeneratedFamilies, DrawsOnlyPositiveDistancesAndKeepsThoseDrawnPositive) {
  // Span 1 m: the shared generator reads a distance of these below zero
  // (seed 6 by 8 mm, 173 by 2.6 mm, 405 by 7.1 mm, 460 by 9.4 mm); seed 1005
  // reads every distance positive.
  for (const std::uint64_t seed : {6u, 173u, 405u, 460u, 1005u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const TableCase c{Family::near_collinear, seed, 1.0, static_cast<int>(seed % 2),
                      static_cast<double>(1 + seed % 7)};
    CollinearShape shape;
    shape.span_m = c.scale_m;
    shape.offset_share = c.size == 0 ? 1e-4 : 1e-3;
    shape.noise_times = c.noise_times;
    shape.seed = c.seed;
    const NoisyNetwork drawn = near_collinear_groups(shape);
    const NoisyNetwork net = generate(c).net;
    ASSERT_EQ(net.stations.size(), drawn.stations.size());
    for (std::size_t s = 0; s < net.stations.size(); ++s) {
      ASSERT_EQ(net.stations[s].distances.size(), drawn.stations[s].distances.size());
      for (std::size_t k = 0; k < net.stations[s].distances.size(); ++k) {
        const NoisyNetwork::Reading& r = net.stations[s].distances[k];
        const double was = drawn.stations[s].distances[k].value;
        const double length_m = net.length_m(net.stations[s].from, r.to);
        EXPECT_GT(r.value, 0);
        if (was > 0) {
          EXPECT_EQ(r.value, was);
        }
        // Drawn again, still within what the noise reaches: 2 mm + 2 ppm,
        // seven times, five deviations of it.
        EXPECT_LT(std::abs(r.value - length_m), 5 * 7 * 0.002);
      }
    }
    LocalNetwork bare;
    const std::string document = net.document(NoisyNetwork::Coordinates::bare);
    EXPECT_NO_THROW(
        QDFparser(bare).xml_parse(document.data(), static_cast<int>(document.size()), 1));
  }
}

}  // namespace
