// The one decision between two positions: a choice that the observations
// cannot make is refused with the sums of squares of both fits, and one
// that they make is taken whichever path led to it, judged against the
// adjustment of the whole document from either position.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "local/approx/acord2.h"
#include "local/approx/geometry/coordinate_geometry_2d.h"
#include "local/approx/geometry/distance_distance.h"
#include "local/approx/intersection/position_choice.h"
#include "local/qdf_parser.h"
#include "document_network.h"
#include "noisy_grid.h"
#include "tests/numerics/dense_reference.h"

using namespace kelo_test;

namespace {

using Verdict = PositionChoice::Verdict;

// The whole document adjusted from the given start: the adjusted points
// and the sum of the squared residuals, each in its standard deviations.
struct Adjusted {
  std::map<std::string, std::pair<double, double>> points;
  double sum = 0;
};
Adjusted adjust_from(const std::string& document) {
  LocalNetwork net;
  read_document(net, document);
  EXPECT_TRUE(adjust_as_host(net).empty());
  Adjusted result;
  for (const auto& [id, p] : net.points)
    if (p.free_xy()) result.points[id.str()] = {p.x(), p.y()};
  result.sum = net.trans_VWV() / (net.apriori_m_0() * net.apriori_m_0());
  return result;
}

using Positions = std::map<std::string, std::pair<double, double>>;

// The minimum of a network of distances that a damped Gauss-Newton descent
// (Levenberg-Marquardt on dense normal equations) reaches from `start`,
// moving only the unknown points named in `moving`, the others held where
// `start` puts them: a second method beside the library's adjustment,
// which need not converge from a start far off. The sum counts the
// distances that touch a moving point.
Adjusted descend_distances(const NoisyNetwork& net, const Positions& start,
                           const std::set<std::string>& moving) {
  std::vector<std::size_t> slot(net.points.size(), 0);
  std::vector<bool> moves(net.points.size(), false);
  std::vector<std::pair<double, double>> at_rest(net.points.size());
  std::vector<double> xy;
  for (std::size_t k = 0; k < net.points.size(); ++k) {
    const NoisyNetwork::Point& p = net.points[k];
    at_rest[k] = p.known ? std::make_pair(p.x_m, p.y_m) : start.at(p.id);
    if (p.known || moving.count(p.id) == 0) continue;
    moves[k] = true;
    slot[k] = xy.size();
    xy.push_back(at_rest[k].first);
    xy.push_back(at_rest[k].second);
  }
  const std::size_t n = xy.size();
  // The sum of the squared misfits at `at` (each in its standard
  // deviations), and where asked the normal equations N d = g.
  const auto sum_at = [&](const std::vector<double>& at, std::vector<double>* N,
                          std::vector<double>* g) {
    double sum = 0;
    for (const NoisyNetwork::Station& s : net.stations)
      for (const NoisyNetwork::Reading& d : s.distances) {
        const std::size_t ends[] = {static_cast<std::size_t>(s.from),
                                    static_cast<std::size_t>(d.to)};
        if (!moves[ends[0]] && !moves[ends[1]]) continue;
        double px[2], py[2];
        for (int e = 0; e < 2; ++e) {
          px[e] = moves[ends[e]] ? at[slot[ends[e]]] : at_rest[ends[e]].first;
          py[e] = moves[ends[e]] ? at[slot[ends[e]] + 1] : at_rest[ends[e]].second;
        }
        const double length = std::hypot(px[1] - px[0], py[1] - py[0]);
        const double sd = net.distance_sd_mm_of(d.value) / 1000, v = (d.value - length) / sd;
        sum += v * v;
        if (N == nullptr) continue;
        std::vector<double> row(n, 0.0);
        for (int e = 0; e < 2; ++e)
          if (moves[ends[e]]) {
            const double sign = e == 0 ? -1 : 1;
            row[slot[ends[e]]] += sign * (px[1] - px[0]) / length / sd;
            row[slot[ends[e]] + 1] += sign * (py[1] - py[0]) / length / sd;
          }
        for (std::size_t a = 0; a < n; ++a) {
          (*g)[a] += row[a] * v;
          for (std::size_t b = 0; b < n; ++b) (*N)[a * n + b] += row[a] * row[b];
        }
      }
    return sum;
  };
  double sum = sum_at(xy, nullptr, nullptr), lambda = 1e-3;
  for (int step = 0; step < 2000; ++step) {
    std::vector<double> N(n * n, 0.0), g(n, 0.0);
    sum_at(xy, &N, &g);
    bool moved = false, took = false;
    for (; lambda < 1e12 && !took; lambda *= 10) {
      ZEF_kelo::dense_reference::Matrix A(n, std::vector<double>(n));
      for (std::size_t a = 0; a < n; ++a)
        for (std::size_t b = 0; b < n; ++b) A[a][b] = N[a * n + b];
      for (std::size_t a = 0; a < n; ++a) A[a][a] *= 1 + lambda;
      const std::vector<double> d = ZEF_kelo::dense_reference::solve(std::move(A), g);
      std::vector<double> tried = xy;
      double largest = 0;
      for (std::size_t c = 0; c < n; ++c) {
        tried[c] += d[c];
        largest = std::max(largest, std::abs(d[c]));
      }
      const double tried_sum = sum_at(tried, nullptr, nullptr);
      if (!(tried_sum <= sum)) continue;
      took = true;
      moved = largest > 1e-9 && sum - tried_sum > 1e-13 * sum;
      xy = tried;
      sum = tried_sum;
      lambda /= 100;
    }
    lambda = std::max(lambda, 1e-9);
    if (!moved) break;
  }
  Adjusted result;
  for (std::size_t k = 0; k < net.points.size(); ++k)
    if (!net.points[k].known)
      result.points[net.points[k].id] =
          moves[k] ? std::make_pair(xy[slot[k]], xy[slot[k] + 1]) : at_rest[k];
  result.sum = sum;
  return result;
}

// The whole network of distances descended from the truth with the unknown
// points that `mirror` picks (bit u, the u-th) mirrored across the line of
// the first and third points.
Adjusted settled_distances(const NoisyNetwork& net, unsigned mirror) {
  const NoisyNetwork::Point &k1 = net.point(0), &k3 = net.point(2);
  const double ux = k3.x_m - k1.x_m, uy = k3.y_m - k1.y_m, l2 = ux * ux + uy * uy;
  Positions start;
  std::set<std::string> unknown;
  for (const NoisyNetwork::Point& p : net.points) {
    if (p.known) continue;
    double x = p.x_m, y = p.y_m;
    if ((mirror >> unknown.size() & 1) != 0) {
      const double dx = x - k1.x_m, dy = y - k1.y_m, t = (dx * ux + dy * uy) / l2;
      x = k1.x_m + 2 * t * ux - dx;
      y = k1.y_m + 2 * t * uy - dy;
    }
    start[p.id] = {x, y};
    unknown.insert(p.id);
  }
  return descend_distances(net, start, unknown);
}

// The distances of the network that touch one of `points`.
int distances_touching(const NoisyNetwork& net, const std::set<std::string>& points) {
  int count = 0;
  for (const NoisyNetwork::Station& s : net.stations)
    for (const NoisyNetwork::Reading& d : s.distances)
      if (points.count(net.points[static_cast<std::size_t>(s.from)].id) != 0 ||
          points.count(net.points[static_cast<std::size_t>(d.to)].id) != 0)
        ++count;
  return count;
}

double largest_distance_m(const Adjusted& a, const Adjusted& b) {
  double largest = 0;
  for (const auto& [id, p] : a.points) {
    const auto& q = b.points.at(id);
    largest = std::max(largest, std::hypot(p.first - q.first, p.second - q.second));
  }
  return largest;
}

// The bare document and the full one (every point given at its true place)
// adjusted as a host does: the largest distance between their points.
double bare_against_full_m(const NoisyNetwork& network) {
  LocalNetwork bare, full;
  read_network(bare, network, NoisyNetwork::Coordinates::bare);
  read_network(full, network, NoisyNetwork::Coordinates::full);
  if (!adjust_as_host(bare).empty() || !adjust_as_host(full).empty()) {
    ADD_FAILURE() << "points left without coordinates";
    return INFINITY;
  }
  return largest_difference_m(bare, full, network);
}

std::string two_positions(double a, double b) {
  char text[120];
  std::snprintf(text, sizeof text, "two positions fit: sums of squares %.3f and %.3f",
                std::min(a, b), std::max(a, b));
  return text;
}

// The ratio test: the worse sum at least three times the better one, the
// better counted as at least the redundancy and at least 1.
TEST(PositionChoice, JudgesByTheRatioOfTheSums) {
  const struct {
    double first, second;
    int redundancy;
    Verdict verdict;
  } cases[] = {
      {0, 0, 0, Verdict::undecided},     // two exact fits: no evidence
      {0, 2.9, 0, Verdict::undecided},   // within 3 times the floor of 1
      {0, 3.1, 1, Verdict::first},       // beyond it
      {3.1, 0, 1, Verdict::second},      // either way round
      {2, 20.9, 7, Verdict::undecided},  // the better counts as 7: 21 needed
      {2, 21.1, 7, Verdict::first},
      {10, 29, 7, Verdict::undecided},  // beyond the redundancy, its own sum
      {10, 31, 7, Verdict::first},
      {4.196, 5.763, 7, Verdict::undecided},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.first << " against " << c.second);
    EXPECT_EQ(PositionChoice::judge(c.first, c.second, c.redundancy), c.verdict);
  }
}

// Four points tied by distances alone to three known points almost on one
// line: the group and its mirror image across K1 K3 are both least-squares
// minima, and neither fits clearly better. The sums the step gives are
// those of the whole document adjusted from either (the first started near
// where the data were made, the second its mirror image). In the second
// network U2 and U3 alone fit far better one way (their own distances and
// U2-U3); U0 and U1, which each sight U2, follow either way and bring the
// whole document within the ratio test.
TEST(TwoPositions, AGroupAndItsMirrorImageAreRefusedWithBothSums) {
  set_kelo_language(en);
  CoordinateGeometry2D::set_small_angle_limit(0.15);
  struct Case {
    const char* name;
    std::string bare;
    std::pair<double, double> k1, k3;
    std::map<std::string, std::pair<double, double>> one;
  };
  const Case cases[] = {
      {"2 cm off the line",
       R"(<?xml version="1.0" ?>
<kelo-local>
<network axes-xy="ne" angles="left-handed">
<parameters sigma-apr="10.0" conf-pr="0.95" tol-abs="1000" sigma-act="aposteriori" angular="400"/>
<points-observations distance-stdev="2 2 1">
<point id="K1" x="5000.000000000" y="5000.000000000" fix="xy"/>
<point id="K2" x="5033.017055030" y="5533.655670420" fix="xy"/>
<point id="K3" x="5106.707172331" y="6726.977925673" fix="xy"/>
<point id="U0" adj="xy"/>
<point id="U1" adj="xy"/>
<point id="U2" adj="xy"/>
<point id="U3" adj="xy"/>
<obs from="U0"><distance to="K3" val="1649.910686168"/><distance to="K1" val="81.023732582"/><distance to="K2" val="454.405024304"/><distance to="U2" val="1701.572605158"/></obs>
<obs from="U1"><distance to="K1" val="570.902234691"/><distance to="K2" val="44.410256636"/><distance to="U2" val="1211.152129106"/></obs>
<obs from="U2"><distance to="K2" val="1247.167943569"/><distance to="K3" val="60.370804826"/><distance to="K1" val="1781.717450973"/><distance to="U3" val="134.966657720"/></obs>
<obs from="U3"><distance to="K3" val="187.132750845"/><distance to="K1" val="1916.178276916"/><distance to="K2" val="1381.559451791"/></obs>
</points-observations>
</network>
</kelo-local>
)",
       {5000, 5000},
       {5106.707172331, 6726.977925673},
       {{"U0", {5015.1, 5079.6}},
        {"U1", {5008.7, 5570.8}},
        {"U2", {5077.9, 6780.0}},
        {"U3", {5095.8, 6913.8}}}},
      {"a pair decided on its own observations",
       R"(<?xml version="1.0"?>
<kelo-local>
<network axes-xy="ne" angles="left-handed">
<parameters angular="400"/>
<points-observations distance-stdev="2 2 1" direction-stdev="10">
<point id="K1" x="5000.000000000" y="5000.000000000" fix="xy"/>
<point id="K2" x="5272.706119980" y="6080.436090833" fix="xy"/>
<point id="K3" x="5489.208461614" y="6939.246008397" fix="xy"/>
<point id="U0" adj="xy"/>
<point id="U1" adj="xy"/>
<point id="U2" adj="xy"/>
<point id="U3" adj="xy"/>
<obs from="U0"><distance to="K1" val="94.439394466"/><distance to="K2" val="1020.750830529"/><distance to="K3" val="1906.403652262"/><distance to="U2" val="1976.277278130"/></obs>
<obs from="U1"><distance to="K1" val="1189.463696530"/><distance to="K2" val="75.561998592"/><distance to="K3" val="810.598220815"/><distance to="U2" val="880.546543548"/></obs>
<obs from="U2"><distance to="K1" val="2069.995397905"/><distance to="K2" val="955.705199090"/><distance to="K3" val="71.235410955"/><distance to="U3" val="119.652475734"/></obs>
<obs from="U3"><distance to="K1" val="2032.319904980"/><distance to="K2" val="920.954462751"/><distance to="K3" val="103.638164595"/></obs>
</points-observations>
</network>
</kelo-local>
)",
       {5000, 5000},
       {5489.208461614, 6939.246008397},
       {{"U0", {5034.8, 5087.8}},
        {"U1", {5299.1, 6151.2}},
        {"U2", {5519.4, 7003.8}},
        {"U3", {5400.3, 6992.5}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Reflected across the line K1 K3.
    const double ux = c.k3.first - c.k1.first, uy = c.k3.second - c.k1.second;
    const double length = std::hypot(ux, uy);
    std::map<std::string, std::pair<double, double>> other;
    for (const auto& [id, p] : c.one) {
      const double dx = p.first - c.k1.first, dy = p.second - c.k1.second;
      const double along = (dx * ux + dy * uy) / length;
      other[id] = {c.k1.first + 2 * along * ux / length - dx,
                   c.k1.second + 2 * along * uy / length - dy};
    }
    const Adjusted a = adjust_from(with_starts(c.bare, c.one));
    const Adjusted b = adjust_from(with_starts(c.bare, other));
    ASSERT_GT(largest_distance_m(a, b), 10);  // two minima
    // 15 distances, 8 coordinates: redundancy 7.
    ASSERT_LT(std::max(a.sum, b.sum), 3 * std::max(std::min(a.sum, b.sum), 7.0));

    LocalNetwork net;
    read_document(net, c.bare);
    Acord2 acord(net.points, net.observations);
    acord.execute();
    EXPECT_EQ(acord.missing_xy(), (std::set<PointID>{"U0", "U1", "U2", "U3"}));
    ASSERT_EQ(acord.refused_regions().size(), 1u);
    EXPECT_EQ(acord.refused_regions()[0],
              "region of 4 points refused: " + two_positions(a.sum, b.sum) +
                  "; left without coordinates: U0, U1, U2, U3");
  }
}

// Near-collinear known points with groups of distances, with the stated
// noise and seven times it, spans of 2 and 20 km: the step places the group
// where the best minimum of the whole document lies, or refuses it where
// the ratio test cannot tell that one from another; it never places a worse
// one. Two minima are compared on what differs between them, the points a
// fold moves with every distance that touches one: where only some points
// fold, the misfits of the rest, which both share, would otherwise widen
// the test's bound. With seven times the noise an observation often misses
// by more than its tolerance, though no more than the rest scatter: the
// heavy cases below are networks where one such observation, left out as
// a blunder, would decide what the whole document leaves open, and
// networks where a group of points whose joint choice is open could have a
// member solved alone, the others held or left out, by the same search or
// by a later pass that takes flatter crossings; in two of these (seeds 183
// at three times the noise and 30) only one or two points fold between the
// best and its nearest rival, and on those the choice is clear. In the last
// three a point's own distances leave a second basin that misfits one of
// them somewhat beyond its tolerance: with the points placed from it, the
// whole document fits there within the ratio test (1,374.5 against 493.7:
// refused), far worse (placed), or the point's fit of all its distances
// settles there from its own position, a blunder left out (one basin:
// placed).
TEST(TwoPositions, NearCollinearKnownPointsPlaceTheBetterFitOrNone) {
  set_kelo_language(en);
  std::vector<CollinearShape> shapes;
  for (const double noise_times : {1.0, 7.0})
    for (const double span_m : {2000.0, 20000.0})
      for (std::uint64_t seed = 1; seed <= 40; ++seed) {
        CollinearShape shape;
        shape.span_m = span_m;
        shape.noise_times = noise_times;
        shape.seed = seed;
        shapes.push_back(shape);
      }
  // Heavy noise: each point on either side of the line may make a minimum
  // of its own, so the whole document's minima are also sought from every
  // other combination of mirrored points (by the descent above), and each
  // is judged against the best.
  const struct {
    double span_m, offset_share, noise_times;
    std::uint64_t seed;
  } heavy[] = {
      {2000, 1e-4, 7, 160}, {500, 1e-3, 7, 38},  {500, 1e-3, 7, 179}, {500, 1e-3, 7, 209},
      {500, 1e-3, 7, 248},  {500, 1e-3, 7, 298}, {500, 3e-3, 7, 52},  {500, 1e-3, 3, 183},
      {500, 1e-3, 7, 129},  {500, 1e-3, 7, 183}, {500, 1e-3, 7, 30},  {500, 1e-3, 7, 125},
      {500, 1e-3, 7, 8},    {500, 1e-3, 7, 36},
  };
  const std::size_t heavy_from = shapes.size();
  for (const auto& h : heavy) {
    CollinearShape shape;
    shape.span_m = h.span_m;
    shape.offset_share = h.offset_share;
    shape.noise_times = h.noise_times;
    shape.seed = h.seed;
    shapes.push_back(shape);
  }
  int placed = 0, refused = 0;
  for (std::size_t n = 0; n < shapes.size(); ++n) {
    const CollinearShape& shape = shapes[n];
    SCOPED_TRACE(testing::Message()
                 << "noise x" << shape.noise_times << ", " << shape.span_m << " m, offset "
                 << shape.offset_share << ", seed " << shape.seed);
    CoordinateGeometry2D::set_small_angle_limit(0.15);
    const NoisyNetwork figure = near_collinear_groups(shape);
    const NoisyNetwork::Point &k1 = figure.point(0), &k3 = figure.point(2);
    const double ux = k3.x_m - k1.x_m, uy = k3.y_m - k1.y_m, l2 = ux * ux + uy * uy;
    NoisyNetwork mirrored = figure;
    for (NoisyNetwork::Point& p : mirrored.points) {
      if (p.known) continue;
      const double dx = p.x_m - k1.x_m, dy = p.y_m - k1.y_m, t = (dx * ux + dy * uy) / l2;
      p.x_m = k1.x_m + 2 * t * ux - dx;
      p.y_m = k1.y_m + 2 * t * uy - dy;
    }
    std::vector<Adjusted> minima{adjust_from(figure.document(NoisyNetwork::Coordinates::full)),
                                 adjust_from(mirrored.document(NoisyNetwork::Coordinates::full))};
    // Bit u of a mask mirrors the u-th unknown point.
    if (n >= heavy_from)
      for (unsigned mask = 1; mask < 15; ++mask) minima.push_back(settled_distances(figure, mask));
    const Adjusted& better =
        *std::min_element(minima.begin(), minima.end(),
                          [](const Adjusted& a, const Adjusted& b) { return a.sum < b.sum; });
    // Each other minimum is judged against the better on what differs
    // between them: the points that lie apart by more than the scatter
    // shifts them (a fold moves a point by tens of metres or more), each
    // arrangement's other points held where it put them, with the
    // distances that touch a moving point. A choice is open where one of
    // them comes within the ratio test.
    bool one_minimum = true, open = false;
    std::string rivals;
    for (const Adjusted& m : minima) {
      if (largest_distance_m(m, better) < 1e-3) continue;
      one_minimum = false;
      std::set<std::string> apart;
      for (const auto& [id, p] : m.points) {
        const auto& q = better.points.at(id);
        if (std::hypot(p.first - q.first, p.second - q.second) > 1e-4 * shape.span_m)
          apart.insert(id);
      }
      if (apart.empty()) apart = {"U0", "U1", "U2", "U3"};
      const double best_sum = descend_distances(figure, better.points, apart).sum;
      const double rival_sum = descend_distances(figure, m.points, apart).sum;
      const int redundancy = distances_touching(figure, apart) - 2 * static_cast<int>(apart.size());
      const double bound = 3 * std::max({best_sum, 1.0, static_cast<double>(redundancy)});
      if (rival_sum < bound) open = true;
      rivals += " " + std::to_string(apart.size()) + " points: " + std::to_string(best_sum) +
                " against " + std::to_string(rival_sum) + ", bound " + std::to_string(bound) + ";";
    }

    LocalNetwork bare;
    read_network(bare, figure, NoisyNetwork::Coordinates::bare);
    if (!adjust_as_host(bare).empty()) {
      ++refused;
      EXPECT_FALSE(one_minimum);
      EXPECT_TRUE(open) << "a clear choice refused:" << rivals;
      continue;
    }
    ++placed;
    Adjusted got;
    for (const NoisyNetwork::Point& p : figure.points)
      if (!p.known) got.points[p.id] = {bare.points.at(p.id).x(), bare.points.at(p.id).y()};
    EXPECT_LT(largest_distance_m(got, better), 1e-3) << "not at the better fit";
    EXPECT_FALSE(open) << "an open choice taken:" << rivals;
  }
  // Both outcomes occur in the table.
  EXPECT_GT(placed, 0);
  EXPECT_GT(refused, 0);
}

// Small networks observed with seven times the noise they state. The
// observation that misfits the better arrangement most lies just beyond
// its tolerance, no further than the rest scatter: it is no blunder, and
// the choice is judged with it, as the whole document judges it (its
// adjustment from the truth and from the other arrangement). In the first
// it tells the two apart (left out, the rest fit both alike; with it the
// whole document gives some 41 against 3,200): placed. In the second,
// left out, the rest seemed to decide, and the whole document leaves the
// choice open (some 77 against 121, redundancy 3): refused.
TEST(TwoPositions, AnObservationWithinTheScatterIsNoBlunder) {
  set_kelo_language(en);
  struct Case {
    const char* name;
    std::string bare;
    std::map<std::string, std::pair<double, double>> truth, other;
    int redundancy;
    bool placed;
  };
  const Case cases[] = {
      {"a distance told apart by an angle",
       R"(<?xml version="1.0"?>
<kelo-local>
<network axes-xy="ne" angles="left-handed">
<points-observations distance-stdev="2 2 1" direction-stdev="10" angle-stdev="15">
<point id="K0" x="0.834180983" y="0.727724298" fix="xy"/>
<point id="K1" x="0.383689456" y="0.199692177" fix="xy"/>
<point id="U0" adj="xy"/>
<point id="U1" adj="xy"/>
<obs from="U1"><distance to="K1" val="0.745939981"/></obs>
<obs from="K1"><angle bs="U0" fs="U1" val="375.326888724124"/></obs>
<obs from="K1"><angle bs="U0" fs="K0" val="358.516887380924"/></obs>
<obs from="U0"><distance to="U1" val="0.416009277"/></obs>
<obs from="U0"><distance to="U1" val="0.409477024"/></obs>
<obs from="U0"><distance to="K0" val="0.465252183"/></obs>
</points-observations>
</network>
</kelo-local>
)",
       {{"U0", {0.4045, 0.5806}}, {"U1", {0.7088, 0.8864}}},
       {{"U0", {0.4337, 1.1126}}, {"U1", {0.6898, 0.8462}}},
       2,
       true},
      {"two points that follow a third",
       R"(<?xml version="1.0"?>
<kelo-local>
<network axes-xy="ne" angles="left-handed">
<points-observations distance-stdev="2 2 1" direction-stdev="10" angle-stdev="15">
<point id="K0" x="0.044833844" y="0.786034251" fix="xy"/>
<point id="K1" x="0.709174507" y="0.765495191" fix="xy"/>
<point id="U0" adj="xy"/>
<point id="U1" adj="xy"/>
<point id="U2" adj="xy"/>
<obs from="U0"><distance to="U1" val="0.434972552"/></obs>
<obs from="K0"><distance to="U2" val="0.505092587"/></obs>
<obs from="K1"><direction to="U0" val="207.224067170894"/><direction to="K0" val="98.234496291253"/></obs>
<obs from="K0"><distance to="U0" val="0.911680285"/></obs>
<obs from="K1"><angle bs="U1" fs="U0" val="46.964465575015"/></obs>
<obs from="U0"><distance to="U1" val="0.455197650"/></obs>
<obs from="K0"><angle bs="U2" fs="U1" val="359.242158217128"/></obs>
<obs from="K1"><distance to="K0" val="0.654523966"/></obs>
<obs from="U2"><angle bs="U1" fs="K0" val="301.346858020774"/></obs>
</points-observations>
</network>
</kelo-local>
)",
       {{"U0", {0.7667, 0.2446}}, {"U1", {0.3339, 0.2484}}, {"U2", {0.4953, 0.5756}}},
       {{"U0", {0.7683, 0.2314}}, {"U1", {0.6324, 0.6596}}, {"U2", {0.4902, 0.9894}}},
       3,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Adjusted truth = adjust_from(with_starts(c.bare, c.truth));
    const Adjusted other = adjust_from(with_starts(c.bare, c.other));
    ASSERT_GT(largest_distance_m(truth, other), 0.01);  // two minima
    const double bound = 3 * std::max({truth.sum, 1.0, static_cast<double>(c.redundancy)});
    if (c.placed)
      ASSERT_GE(other.sum, bound);
    else
      ASSERT_LT(other.sum, bound);

    CoordinateGeometry2D::set_small_angle_limit(0.15);
    LocalNetwork net;
    read_document(net, c.bare);
    const std::set<PointID> missing = adjust_as_host(net);
    EXPECT_EQ(missing.empty(), c.placed);
    if (!missing.empty()) continue;
    for (const auto& [id, xy] : truth.points) {
      EXPECT_NEAR(net.points[PointID(id)].x(), xy.first, 1e-5) << id;
      EXPECT_NEAR(net.points[PointID(id)].y(), xy.second, 1e-5) << id;
    }
  }
}

// A braced trilateration grid of 5 x 5 with one distance 0.89 m off: the
// rest outvotes the blunder, and every other arrangement of the net fits far
// worse, so the step places it where the whole document adjusts.
TEST(TwoPositions, ABracedGridWithOneBlunderIsPlaced) {
  set_kelo_language(en);
  const struct { int station, distance; } blunders[] = {{0, 0}, {0, 1}, {0, 2}, {6, 0}, {12, 1}};
  for (const auto& b : blunders)
    for (const bool exact : {true, false}) {
      SCOPED_TRACE(testing::Message() << "station " << b.station << ", distance " << b.distance
                                      << (exact ? ", exact" : ", noisy"));
      CoordinateGeometry2D::set_small_angle_limit(0.15);
      GridShape shape;
      shape.n = 5;
      shape.observed = GridObservations::braced_trilateration;
      shape.exact = exact;
      NoisyNetwork grid = noisy_grid(shape);
      grid.stations[static_cast<std::size_t>(b.station)]
          .distances[static_cast<std::size_t>(b.distance)]
          .value += 0.89;
      EXPECT_LT(bare_against_full_m(grid), 1e-4);
    }
}

// The strip is determined by the whole network (every other arrangement
// misfits the far end by metres): placed where the full document adjusts,
// exact and noisy.
TEST(TwoPositions, ABracedStripIsPlaced) {
  set_kelo_language(en);
  for (const int columns : {2, 3, 5})
    for (std::uint64_t seed = 1; seed <= 4; ++seed)
      for (const bool exact : {true, false}) {
        SCOPED_TRACE(testing::Message()
                     << columns << " columns, seed " << seed << (exact ? ", exact" : ", noisy"));
        CoordinateGeometry2D::set_small_angle_limit(0.15);
        EXPECT_LT(bare_against_full_m(braced_strip(columns, seed, exact)), 1e-4);
      }
}

// Strips of six to ten columns: from either end each column may fold onto
// the other side of the one before, keeping every distance up to it, so
// 64 to 1,024 arrangements agree with everything but the far end. Placed
// where the full document adjusts, exact and noisy.
TEST(TwoPositions, ALongBracedStripIsPlaced) {
  set_kelo_language(en);
  for (const int columns : {6, 8, 10})
    for (std::uint64_t seed = 1; seed <= 2; ++seed)
      for (const bool exact : {true, false}) {
        SCOPED_TRACE(testing::Message()
                     << columns << " columns, seed " << seed << (exact ? ", exact" : ", noisy"));
        CoordinateGeometry2D::set_small_angle_limit(0.15);
        EXPECT_LT(bare_against_full_m(braced_strip(columns, seed, exact)), 1e-4);
      }
}

// A noisy strip of six columns, 28-51 m wide with 130-160 m between
// columns: of its 64 arrangements every other adjusts with a sum of
// squares above 1e7 (the best 6.2, redundancy 10; a search of every fold
// worked out apart). Placed where the full document adjusts from the
// truth.
TEST(TwoPositions, ASixColumnStripIsPlacedWhereTheFullDocumentAdjusts) {
  set_kelo_language(en);
  CoordinateGeometry2D::set_small_angle_limit(0.15);
  const std::string document = R"(<?xml version="1.0"?>
<kelo-local>
<network axes-xy="ne" angles="left-handed">
<points-observations distance-stdev="2 2 1">
<point id="K0" x="681.518482427" y="385.015239816" fix="xy"/>
<point id="K1" x="644.031251171" y="380.983421286" fix="xy"/>
<point id="U2" adj="xy"/>
<point id="U3" adj="xy"/>
<point id="U4" adj="xy"/>
<point id="U5" adj="xy"/>
<point id="U6" adj="xy"/>
<point id="U7" adj="xy"/>
<point id="U8" adj="xy"/>
<point id="U9" adj="xy"/>
<point id="U10" adj="xy"/>
<point id="U11" adj="xy"/>
<point id="U12" adj="xy"/>
<point id="U13" adj="xy"/>
<point id="K2" x="336.159905400" y="1306.888757609" fix="xy"/>
<point id="K3" x="308.887157175" y="1309.357597020" fix="xy"/>
<obs from="U10"><distance to="U11" val="48.353551921"/></obs>
<obs from="U4"><distance to="U5" val="51.300237845"/></obs>
<obs from="U12"><distance to="U13" val="37.379467401"/></obs>
<obs from="U13"><distance to="K2" val="133.767156482"/></obs>
<obs from="U9"><distance to="U10" val="130.624012922"/></obs>
<obs from="U8"><distance to="U10" val="128.873115838"/></obs>
<obs from="U6"><distance to="U8" val="147.784330985"/></obs>
<obs from="U11"><distance to="U13" val="143.001393486"/></obs>
<obs from="U12"><distance to="K2" val="139.159705445"/></obs>
<obs from="U2"><distance to="U3" val="40.761614006"/></obs>
<obs from="U7"><distance to="U8" val="139.543198270"/></obs>
<obs from="K0"><distance to="U2" val="140.900797172"/></obs>
<obs from="K1"><distance to="U3" val="128.099968195"/></obs>
<obs from="K0"><distance to="U3" val="140.076418838"/></obs>
<obs from="U4"><distance to="U6" val="134.964958932"/></obs>
<obs from="U7"><distance to="U9" val="143.607832319"/></obs>
<obs from="U10"><distance to="U12" val="151.621253009"/></obs>
<obs from="U3"><distance to="U5" val="145.269370656"/></obs>
<obs from="U2"><distance to="U4" val="142.414886042"/></obs>
<obs from="U4"><distance to="U7" val="148.651427032"/></obs>
<obs from="U5"><distance to="U6" val="142.040196689"/></obs>
<obs from="U3"><distance to="U4" val="151.858580765"/></obs>
<obs from="U10"><distance to="U13" val="163.499824260"/></obs>
<obs from="U6"><distance to="U9" val="158.143716053"/></obs>
<obs from="U8"><distance to="U11" val="150.893868357"/></obs>
<obs from="U12"><distance to="K3" val="154.536620539"/></obs>
<obs from="U2"><distance to="U5" val="149.985196767"/></obs>
<obs from="U9"><distance to="U11" val="140.414082983"/></obs>
<obs from="U13"><distance to="K3" val="142.899693221"/></obs>
<obs from="U11"><distance to="U12" val="142.430359354"/></obs>
<obs from="U5"><distance to="U7" val="146.260837960"/></obs>
<obs from="U8"><distance to="U9" val="37.124974484"/></obs>
<obs from="K1"><distance to="U2" val="139.823827802"/></obs>
<obs from="U6"><distance to="U7" val="27.910238883"/></obs>
</points-observations>
</network>
</kelo-local>
)";
  const std::map<std::string, std::pair<double, double>> truth = {
      {"U2", {643.9140, 520.8069}},   {"U3", {606.9650, 503.6039}},
      {"U4", {596.5080, 655.1005}},   {"U5", {548.6427, 636.6502}},
      {"U6", {541.9081, 778.5315}},   {"U7", {514.0005, 778.7492}},
      {"U8", {486.6161, 915.5832}},   {"U9", {450.3841, 907.4971}},
      {"U10", {446.5273, 1038.0636}}, {"U11", {398.1714, 1037.8413}},
      {"U12", {393.7344, 1180.1996}}, {"U13", {356.7620, 1174.7172}}};
  const Adjusted full = adjust_from(with_starts(document, truth));
  const Adjusted bare = adjust_from(document);
  ASSERT_EQ(bare.points.size(), truth.size());
  EXPECT_LT(largest_distance_m(bare, full), 1e-4);
}

// A braced strip bent into a half ring, seven columns between known pairs
// that lie on one line (radii 100 and 140 m): the whole ring mirrored across
// that line keeps every distance, so two arrangements fit alike, exact and
// noisy. Refused, however many folds the looks from its two ends meet.
TEST(TwoPositions, AHalfRingWithItsMirrorImageIsRefused) {
  set_kelo_language(en);
  for (const bool exact : {true, false}) {
    SCOPED_TRACE(exact ? "exact" : "noisy");
    CoordinateGeometry2D::set_small_angle_limit(0.15);
    const int columns = 7;
    NoiseSource noise(3);
    NoisyNetwork net;
    for (int i = 0; i <= columns + 1; ++i) {
      const bool end = i == 0 || i == columns + 1;
      for (int side = 0; side < 2; ++side) {
        const double radius = 100 + 40 * side + (end ? 0 : 2 * noise.normal());
        const double angle =
            NoiseSource::pi * i / (columns + 1) + (end ? 0 : 0.01 * noise.normal());
        const std::string id = end ? "K" + std::to_string(side + (i == 0 ? 0 : 2))
                                   : "U" + std::to_string(2 * i + side);
        net.points.push_back(
            {id, 1000 + radius * std::cos(angle), 2000 + radius * std::sin(angle), end});
      }
    }
    brace_columns(net, columns, exact, noise);
    LocalNetwork bare;
    read_network(bare, net, NoisyNetwork::Coordinates::bare);
    Acord2 acord(bare.points, bare.observations);
    acord.execute();
    std::set<PointID> unknown;
    for (const NoisyNetwork::Point& p : net.points)
      if (!p.known) unknown.insert(PointID(p.id));
    EXPECT_EQ(acord.missing_xy(), unknown);
    const std::vector<std::string> refused = acord.refused_regions();
    ASSERT_FALSE(refused.empty());
    for (const std::string& text : refused)
      EXPECT_NE(text.find("two positions fit"), std::string::npos) << text;
  }
}

// The bare document is placed where the full one, started at `truth`,
// adjusts.
void expect_placed_as_full_document(const std::string& document,
                                    const std::map<std::string, std::pair<double, double>>& truth) {
  const Adjusted full = adjust_from(with_starts(document, truth));
  CoordinateGeometry2D::set_small_angle_limit(0.15);
  LocalNetwork net;
  read_document(net, document);
  ASSERT_TRUE(adjust_as_host(net).empty());
  for (const auto& [id, xy] : full.points) {
    EXPECT_NEAR(net.points[PointID(id)].x(), xy.first, 1e-4) << id;
    EXPECT_NEAR(net.points[PointID(id)].y(), xy.second, 1e-4) << id;
  }
}

// A braced strip of distances between two pairs of known points, with one
// distance a blunder. Placed where the full document, started at the truth,
// adjusts.
//
// Four columns with U6-U7 measured 0.355 m long: every arrangement fitted
// with that distance misfits by so much that the sum of a wrong one comes
// within the ratio test of the best; fitted without it, the rest contradict
// the wrong one beyond any bound, whatever the distance says. The blunder is
// left out.
//
// A blunder is no licence for a second basin: beside a position that misfits
// the blunder, a point's other basin counts as a second position only where
// it misfits no worse. Three columns with U6-K2 measured 0.284 m short:
// taking the other basins of the points its fits contradict as second
// positions made every arrangement misfit, and the strip was refused with
// "two positions fit". The full document decides it beyond any bound.
TEST(TwoPositions, ABlunderInABracedStrip) {
  set_kelo_language(en);
  struct Case {
    const char* what;
    const char* points_and_observations;
    std::map<std::string, std::pair<double, double>> truth;
  };
  const Case cases[] = {
      {"left out when it swamps every fit",
       R"(<point id="K0" x="782.998311941" y="827.386095295" fix="xy"/>
<point id="K1" x="834.883479341" y="879.722107418" fix="xy"/>
<point id="U2" adj="xy"/>
<point id="U3" adj="xy"/>
<point id="U4" adj="xy"/>
<point id="U5" adj="xy"/>
<point id="U6" adj="xy"/>
<point id="U7" adj="xy"/>
<point id="U8" adj="xy"/>
<point id="U9" adj="xy"/>
<point id="K2" x="1481.477871251" y="550.426259566" fix="xy"/>
<point id="K3" x="1532.514198773" y="615.049909507" fix="xy"/>
<obs from="U4"><distance to="U6" val="146.429336749"/></obs>
<obs from="K0"><distance to="U2" val="157.704366989"/></obs>
<obs from="U9"><distance to="K3" val="177.528951075"/></obs>
<obs from="U8"><distance to="U9" val="71.877161161"/></obs>
<obs from="U6"><distance to="U8" val="142.857709558"/></obs>
<obs from="K1"><distance to="U2" val="143.227775447"/></obs>
<obs from="U2"><distance to="U5" val="166.792720568"/></obs>
<obs from="U4"><distance to="U5" val="76.518617028"/></obs>
<obs from="K1"><distance to="U3" val="136.131687549"/></obs>
<obs from="K0"><distance to="U3" val="182.092985283"/></obs>
<obs from="U6"><distance to="U7" val="84.153832247"/></obs>
<obs from="U5"><distance to="U6" val="170.619449878"/></obs>
<obs from="U9"><distance to="K2" val="169.926922431"/></obs>
<obs from="U4"><distance to="U7" val="175.323606937"/></obs>
<obs from="U7"><distance to="U9" val="127.405054107"/></obs>
<obs from="U5"><distance to="U7" val="160.547296075"/></obs>
<obs from="U8"><distance to="K3" val="182.997352666"/></obs>
<obs from="U8"><distance to="K2" val="142.153287749"/></obs>
<obs from="U6"><distance to="U9" val="149.413706119"/></obs>
<obs from="U2"><distance to="U3" val="73.091068837"/></obs>
<obs from="U3"><distance to="U4" val="176.014917781"/></obs>
<obs from="U3"><distance to="U5" val="146.256203448"/></obs>
<obs from="U7"><distance to="U8" val="161.506785021"/></obs>
<obs from="U2"><distance to="U4" val="162.756349888"/></obs>
)",
       {{"U2", {931.3331, 773.8389}},
        {"U3", {964.7353, 838.8501}},
        {"U4", {1078.6653, 704.6806}},
        {"U5", {1098.0557, 778.7056}},
        {"U6", {1216.8513, 656.2386}},
        {"U7", {1251.7818, 732.4105}},
        {"U8", {1349.8463, 604.0860}},
        {"U9", {1365.1679, 674.3078}}}},
      {"no second basin farther off",
       R"(<point id="K0" x="281.882677922" y="542.091516368" fix="xy"/>
<point id="K1" x="297.455857786" y="580.866222773" fix="xy"/>
<point id="U2" adj="xy"/>
<point id="U3" adj="xy"/>
<point id="U4" adj="xy"/>
<point id="U5" adj="xy"/>
<point id="U6" adj="xy"/>
<point id="U7" adj="xy"/>
<point id="K2" x="753.815028985" y="469.753169560" fix="xy"/>
<point id="K3" x="759.641233942" y="505.265190652" fix="xy"/>
<obs from="U6"><distance to="U7" val="26.194421494"/></obs>
<obs from="U5"><distance to="U6" val="116.915006965"/></obs>
<obs from="K0"><distance to="U3" val="124.149660785"/></obs>
<obs from="K1"><distance to="U3" val="112.151678484"/></obs>
<obs from="K1"><distance to="U2" val="118.181474583"/></obs>
<obs from="U6"><distance to="K2" val="126.754052564"/></obs>
<obs from="U3"><distance to="U4" val="123.368637205"/></obs>
<obs from="U2"><distance to="U3" val="22.670316541"/></obs>
<obs from="U4"><distance to="U6" val="107.246026899"/></obs>
<obs from="U5"><distance to="U7" val="135.242908812"/></obs>
<obs from="U2"><distance to="U5" val="114.356880604"/></obs>
<obs from="K0"><distance to="U2" val="122.422654851"/></obs>
<obs from="U2"><distance to="U4" val="121.734665683"/></obs>
<obs from="U7"><distance to="K3" val="108.099759271"/></obs>
<obs from="U3"><distance to="U5" val="114.049088980"/></obs>
<obs from="U6"><distance to="K3" val="130.112184213"/></obs>
<obs from="U4"><distance to="U5" val="13.161969650"/></obs>
<obs from="U4"><distance to="U7" val="127.003284391"/></obs>
<obs from="U7"><distance to="K2" val="110.305093976"/></obs>
)",
       {{"U2", {403.5856, 528.8720}},
        {"U3", {405.6793, 551.4440}},
        {"U4", {525.0077, 520.1246}},
        {"U5", {517.9205, 531.2140}},
        {"U6", {629.7788, 497.2079}},
        {"U7", {651.7217, 511.5124}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string document = std::string(R"(<?xml version="1.0"?>
<kelo-local>
<network axes-xy="ne" angles="left-handed">
<points-observations distance-stdev="2 2 1" direction-stdev="10" angle-stdev="15">
)") + c.points_and_observations + R"(</points-observations>
</network>
</kelo-local>
)";
    expect_placed_as_full_document(document, c.truth);
  }
}

// A braced distance grid known at three corners with one direction set
// among its points (at the second point of the last row, to its two row
// neighbours and the point inside): no point has two known neighbours, so
// an insertion builds the grid in a system of its own. There the first
// point placed by distances has two positions that are mirror images, and
// the direction set, which tells them apart, comes in only once the figure
// is built: the system takes one freely, and the transformation judges the
// grid against its mirror image by both fits. Placed as the full document
// adjusts, exact and noisy.
TEST(TwoPositions, ADistanceGridWithADirectionSetIsPlaced) {
  set_kelo_language(en);
  for (const int n : {4, 5})
    for (const bool exact : {true, false}) {
      SCOPED_TRACE(testing::Message() << n << " x " << n << (exact ? ", exact" : ", noisy"));
      CoordinateGeometry2D::set_small_angle_limit(0.15);
      GridShape shape;
      shape.n = n;
      shape.observed = GridObservations::braced_trilateration;
      shape.exact = exact;
      NoisyNetwork grid = noisy_grid(shape);
      const int station = n * (n - 1) + 1;
      NoiseSource noise(7);
      for (const int to : {station - 1, station + 1, station - n})
        grid.add_direction(grid.stations[static_cast<std::size_t>(station)], to, 37.5,
                           exact ? 0 : 10 * noise.normal());
      EXPECT_LT(bare_against_full_m(grid), 1e-4);
    }
}

// U0 lies at two distances from K0 and K1, and the station U1 sights U0, K1
// and K0. At U0's first position U1's resection gives the truth; at its
// other position the two angles' arcs do not meet: the best U1 (a search of
// the plane worked out apart) misses by some 2.6 gon and runs onto K1.
// The look from the other position cannot place U1 and fits only where U1
// is borrowed, far worse: the network is determined, and placed.
TEST(TwoPositions, ALookThatCannotPlaceItsNeighbourLoses) {
  set_kelo_language(en);
  CoordinateGeometry2D::set_small_angle_limit(0.15);
  const std::string document = R"(<?xml version="1.0"?>
<kelo-local>
<network axes-xy="ne" angles="left-handed">
<parameters angular="400"/>
<points-observations distance-stdev="2 2 1" direction-stdev="10">
<point id="K0" x="1.822130012" y="3.224873061" fix="xy"/>
<point id="K1" x="2.885859097" y="3.153791227" fix="xy"/>
<point id="U0" adj="xy"/>
<point id="U1" adj="xy"/>
<obs from="U1"><direction to="U0" val="371.608888105633"/><direction to="K1" val="3.436441585161"/><direction to="K0" val="12.273656302014"/></obs>
<obs from="U0"><distance to="K0" val="0.747148894"/><distance to="K1" val="1.397377731"/></obs>
</points-observations>
</network>
</kelo-local>
)";
  LocalNetwork net;
  read_document(net, document);
  ASSERT_TRUE(adjust_as_host(net).empty());
  const std::map<std::string, std::pair<double, double>> truth = {
      {"U0", {1.652303852, 2.497280768}}, {"U1", {0.621737609, 2.940128291}}};
  for (const auto& [id, xy] : truth) {
    const LocalPoint& p = net.points[PointID(id)];
    EXPECT_NEAR(p.x(), xy.first, 1e-6) << id;
    EXPECT_NEAR(p.y(), xy.second, 1e-6) << id;
  }
}

// An intersection told to take any crossing gives the solutions of a flat
// pair without touching the process-wide limit or its flag, which another
// search (on another thread) may be reading.
// Two circles about K0 (0, 0) and K1 (s, 0) of radius s (0.25 + 9e-6)^0.5
// cross at (s/2, +-0.003 s): twins 0.006 s apart, on a network of 1 m six
// millimetres, three times a distance's deviation of 2 mm. Both fit
// exactly: a choice at every scale that nothing decides. A third distance
// from K2 (s/2, s), 0.997 s long, fits the upper twin and misses the lower
// by 0.006 s (a sum of 9 at 1 m against a bound of 3): decided at every
// scale, wherever the fits start.
TEST(PositionChoice, TwinsMillimetresApartOnAMetreNetworkAreTwoPlaces) {
  set_kelo_language(en);
  CoordinateGeometry2D::set_small_angle_limit(0.15);
  const struct Case {
    double scale_m;
    bool third;
    Verdict verdict;
  } cases[] = {
      {1, false, Verdict::undecided},
      {1000, false, Verdict::undecided},
      {1, true, Verdict::first},
      {1000, true, Verdict::first},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.scale_m << " m, third distance " << c.third);
    const double s = c.scale_m, radius = s * std::sqrt(0.25 + 9e-6);
    char third[96] = "";
    if (c.third)
      std::snprintf(third, sizeof third, R"(<obs from="K2"><distance to="U" val="%.9f"/></obs>)",
                    0.997 * s);
    char document[1024];
    std::snprintf(document, sizeof document, R"(<?xml version="1.0"?>
<kelo-local><network axes-xy="ne" angles="left-handed">
<points-observations distance-stdev="2 2 1">
<point id="K0" x="0" y="0" fix="xy"/>
<point id="K1" x="%.9f" y="0" fix="xy"/>
<point id="K2" x="%.9f" y="%.9f" fix="xy"/>
<point id="U" adj="xy"/>
<obs from="K0"><distance to="U" val="%.9f"/></obs>
<obs from="K1"><distance to="U" val="%.9f"/></obs>
%s
</points-observations></network></kelo-local>)",
                  s, s / 2, s, radius, radius, third);
    LocalNetwork net;
    read_document(net, document);
    const ObservationList observations(net.observations.begin(), net.observations.end());
    PointData upper, lower;
    upper.emplace("U", LocalPoint(s / 2, 0.003 * s));
    lower.emplace("U", LocalPoint(s / 2, -0.003 * s));
    PositionChoice choice(net.points, observations);
    EXPECT_EQ(choice.decide(upper, lower), c.verdict);
  }
}

TEST(TwoPositions, AnyCrossingIsTheIntersectionsOwnSetting) {
  PointData points;
  points.emplace("A", LocalPoint(0, 0));
  points.emplace("B", LocalPoint(0, 200));
  // Circles of 1000 m about A and B: they cross at about 11.5 degrees
  // (sine 0.2 at each centre's angle), flat against a limit of 0.3.
  const double radius = 1000;
  for (const bool any : {false, true}) {
    CoordinateGeometry2D::set_small_angle_limit(0.3);
    Distance_distance circles(radius, radius, points.at("A"), points.at("B"), &points);
    circles.set_any_crossing(any);
    circles.calculation();
    EXPECT_EQ(circles.number_of_solutions(), any ? 2 : 0);
    EXPECT_EQ(CoordinateGeometry2D::small_angle_detected(), !any);
    EXPECT_EQ(CoordinateGeometry2D::small_angle_limit(), 0.3);
  }
}

}  // namespace
