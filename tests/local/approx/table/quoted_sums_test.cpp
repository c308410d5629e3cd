// What a refusal quotes of two arrangements that fit almost alike: near-
// collinear known points on a 1 m survey (distances of millimetres' noise
// tie the group to them), where a second arrangement of the group (its
// mirror image across their line, or part of it) is a minimum of the
// whole fit a few hundredths or less worse than the best. The refusal
// quotes the sums of the best and of such a second minimum, as an
// independent least-squares fit of the network settles them, and quotes
// them so that they read apart: the second is no fit of the best stopped
// short of its floor.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "generated_families.h"
#include "local/approx/acord2.h"
#include "local/approx/geometry/coordinate_geometry_2d.h"
#include "local/kelo_language.h"
#include "local/local_network.h"
#include "local/qdf_parser.h"
#include "reference_fit.h"

using namespace kelo_test;
using namespace ZEF_kelo;
using namespace ZEF_kelo::local;

namespace {

// The unknown points reflected across the line of K1 and K3 (the known
// points farthest apart).
Positions mirrored(const NoisyNetwork& net, Positions at) {
  const int k1 = net.index("K1"), k3 = net.index("K3");
  const auto& a = at[static_cast<std::size_t>(k1)];
  const auto& b = at[static_cast<std::size_t>(k3)];
  const double ux = b.first - a.first, uy = b.second - a.second, l2 = ux * ux + uy * uy;
  for (std::size_t k = 0; k < at.size(); ++k) {
    if (net.points[k].known) continue;
    const double dx = at[k].first - a.first, dy = at[k].second - a.second;
    const double t = (dx * ux + dy * uy) / l2;
    at[k] = {a.first + 2 * t * ux - dx, a.second + 2 * t * uy - dy};
  }
  return at;
}

TEST(QuotedSums, AreThoseOfTheTwoMinimaAndReadApart) {
  set_kelo_language(en);
  CoordinateGeometry2D::set_small_angle_limit(0.15);
  // Noise 1, 5 and 3 times the stated deviations; the second minimum
  // fits about 0.07, 0.8 and 0.0007 worse than the best.
  for (const std::uint64_t seed : {1029u, 1005u, 1864u}) {
    const TableCase c{Family::near_collinear, seed, 1.0, static_cast<int>(seed % 2),
                      static_cast<double>(1 + seed % 7)};
    SCOPED_TRACE(case_name(c));
    const NoisyNetwork net = generate(c).net;

    LocalNetwork bare;
    const std::string document = net.document(NoisyNetwork::Coordinates::bare);
    QDFparser(bare).xml_parse(document.data(), static_cast<int>(document.size()), 1);
    Acord2 acord(bare.points, bare.observations);
    acord.execute();
    // The reference's minima: from the truth, from its mirror image and
    // from every arrangement the step weighed (the other points at the
    // truth).
    std::set<int> unknown;
    for (std::size_t k = 0; k < net.points.size(); ++k)
      if (!net.points[k].known) unknown.insert(static_cast<int>(k));
    const ReferenceFit whole(net, unknown);
    std::vector<Positions> starts{true_positions(net), mirrored(net, true_positions(net))};
    for (const PointData& arrangement : acord.weighed_arrangements()) {
      Positions at = true_positions(net);
      for (const auto& [id, p] : arrangement) {
        const int k = net.index(id.str());
        if (k >= 0 && unknown.count(k) != 0 && p.test_xy())
          at[static_cast<std::size_t>(k)] = {p.x(), p.y()};
      }
      starts.push_back(at);
    }
    std::vector<Settled> minima;
    for (const Positions& start : starts) {
      Settled m = whole.settle(start);
      if (m.converged) minima.push_back(std::move(m));
    }
    ASSERT_FALSE(minima.empty());
    const Settled best =
        *std::min_element(minima.begin(), minima.end(),
                          [](const Settled& a, const Settled& b) { return a.sum < b.sum; });
    // Another minimum: some point a millimetre or more from the best.
    const auto elsewhere = [&](const Settled& m) {
      return std::any_of(unknown.begin(), unknown.end(), [&](int k) {
        const auto& p = m.at[static_cast<std::size_t>(k)];
        const auto& q = best.at[static_cast<std::size_t>(k)];
        return std::hypot(p.first - q.first, p.second - q.second) > 1e-3;
      });
    };

    const std::vector<std::string> refused = acord.refused_regions();
    ASSERT_EQ(refused.size(), 1u);
    const std::string& text = refused.front();
    EXPECT_NE(text.find("left without coordinates: U0, U1, U2, U3"), std::string::npos) << text;
    const std::size_t quoted = text.find("sums of squares ");
    ASSERT_NE(quoted, std::string::npos) << text;
    char first[32] = "", second[32] = "";
    ASSERT_EQ(std::sscanf(text.c_str() + quoted, "sums of squares %31[0-9.] and %31[0-9.]", first,
                          second),
              2)
        << text;
    EXPECT_STRNE(first, second) << text;
    EXPECT_NEAR(std::stod(first), best.sum, 1e-4 * best.sum) << text;
    // The second is the sum of another minimum of the reference.
    const double quoted_second = std::stod(second);
    EXPECT_TRUE(std::any_of(minima.begin(), minima.end(), [&](const Settled& m) {
      return elsewhere(m) && std::abs(m.sum - quoted_second) <= 1e-4 * m.sum;
    })) << text;
  }
}

}  // namespace
