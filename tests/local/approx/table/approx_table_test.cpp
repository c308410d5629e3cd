// A seeded table of generated networks for the approximate step. Each bare
// document (the new points without coordinates) goes through the step; the
// same network is adjusted by a least-squares reference written here
// (reference_fit.h) from the truth, from every arrangement the step itself
// weighed, from mirror images and folds, and from random starts. The step
// must place the points at the best of those minima with no other within
// its ratio test on what differs between them, or refuse them with a
// reason that is true; never place them elsewhere.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <ostream>
#include <stdexcept>
#include <set>
#include <string>
#include <vector>

#include "generated_families.h"
#include "local/approx/acord2.h"
#include "local/approx/geometry/approx_texts.h"
#include "local/approx/geometry/coordinate_geometry_2d.h"
#include "local/approx/intersection/position_choice.h"
#include "local/kelo_language.h"
#include "local/local_network.h"
#include "local/qdf_parser.h"
#include "reference_fit.h"

using namespace kelo_test;
using namespace ZEF_kelo;
using namespace ZEF_kelo::local;

namespace {

std::set<int> unknown_points(const NoisyNetwork& net) {
  std::set<int> unknown;
  for (std::size_t k = 0; k < net.points.size(); ++k)
    if (!net.points[k].known) unknown.insert(static_cast<int>(k));
  return unknown;
}

// The largest distance between two points of the network.
double extent_m(const NoisyNetwork& net) {
  double extent = 0;
  for (const NoisyNetwork::Point& a : net.points)
    for (const NoisyNetwork::Point& b : net.points)
      extent = std::max(extent, std::hypot(a.x_m - b.x_m, a.y_m - b.y_m));
  return extent;
}

// The points that share an observation with point k.
std::vector<int> neighbours(const NoisyNetwork& net, int k) {
  std::set<int> near;
  for (const NoisyNetwork::Station& s : net.stations) {
    std::vector<int> ends{s.from};
    for (const NoisyNetwork::Reading& r : s.directions) ends.push_back(r.to);
    for (const NoisyNetwork::Reading& r : s.distances) ends.push_back(r.to);
    for (const NoisyNetwork::AngleReading& a : s.angles) ends.insert(ends.end(), {a.bs, a.fs});
    if (std::find(ends.begin(), ends.end(), k) != ends.end()) near.insert(ends.begin(), ends.end());
  }
  near.erase(k);
  return {near.begin(), near.end()};
}

// Whether a direction or an angle sights a point from where it stands (as
// near as `same_m`): its bearing means nothing there, and a descent that
// ran a station onto its target has found no arrangement.
bool sight_collapsed(const NoisyNetwork& net, const Positions& at, double same_m) {
  const auto apart_m = [&](int a, int b) {
    const auto& p = at[static_cast<std::size_t>(a)];
    const auto& q = at[static_cast<std::size_t>(b)];
    return std::hypot(p.first - q.first, p.second - q.second);
  };
  for (const NoisyNetwork::Station& s : net.stations) {
    for (const NoisyNetwork::Reading& r : s.directions)
      if (apart_m(s.from, r.to) <= same_m) return true;
    for (const NoisyNetwork::AngleReading& a : s.angles)
      if (apart_m(s.from, a.bs) <= same_m || apart_m(s.from, a.fs) <= same_m) return true;
  }
  return false;
}

Positions reflected(Positions at, const NoisyNetwork& net, const Fold& fold) {
  const auto& a = at[static_cast<std::size_t>(fold.a)];
  const auto& b = at[static_cast<std::size_t>(fold.b)];
  const double ux = b.first - a.first, uy = b.second - a.second, l2 = ux * ux + uy * uy;
  for (std::size_t k = static_cast<std::size_t>(fold.first); k < at.size(); ++k) {
    if (net.points[k].known) continue;
    const double dx = at[k].first - a.first, dy = at[k].second - a.second;
    const double t = (dx * ux + dy * uy) / l2;
    at[k] = {a.first + 2 * t * ux - dx, a.second + 2 * t * uy - dy};
  }
  return at;
}

// Where the observations leave points free, a start with point k moved
// alone is followed by descents in a common measure (ReferenceFit given an
// extent): of every point, and of the others with k held and then of
// every point from there. A free point may have to travel far (metres on
// a network of one) to let k fit where it was moved; weighted, the descent
// pulls k back first, the weights of millimetres and seconds apart by
// orders of magnitude.
void add_followed(std::vector<Positions>& result, const NoisyNetwork& net, const Positions& at,
                  int k) {
  const std::set<int> unknown = unknown_points(net);
  const std::set<int> once = observed_once(net);
  const double extent = extent_m(net);
  const ReferenceFit common(net, unknown, once, extent);
  result.push_back(common.settle(at).at);
  std::set<int> others = unknown;
  others.erase(k);
  if (others.empty()) return;
  const Positions followed = ReferenceFit(net, others, once, extent).settle(at).at;
  result.push_back(followed);
  result.push_back(common.settle(followed).at);
}

// The points of `apart` (those a rival moves beyond `same_m` from the best)
// whose choice the rival disputes. A point that the rival, fitted on them,
// moves by less than a distance's standard deviation across the network
// may only follow the others within what its observations tell: it is not
// disputed where the rival, with the point held at the best and the rest
// fitted again, still fits (`fits`), differs and stays where it was, while
// the point let go alone beside the best settles back there. On a network
// of a metre that deviation is twenty times `same_m`, and a rival of the
// others can move a point that fits either way by tenths of a millimetre.
template <class Fits>
std::set<int> disputed_points(const NoisyNetwork& net, const std::set<int>& once,
                              const std::set<int>& apart, const Positions& best,
                              const Positions& rival, double same_m, const Fits& fits) {
  const auto moved_m = [](const Positions& a, const Positions& b, int k) {
    const auto& p = a[static_cast<std::size_t>(k)];
    const auto& q = b[static_cast<std::size_t>(k)];
    return std::hypot(p.first - q.first, p.second - q.second);
  };
  const double tellable_m = net.distance_sd_mm_of(extent_m(net)) / 1000;
  std::vector<int> small;
  for (const int k : apart)
    if (moved_m(rival, best, k) < tellable_m) small.push_back(k);
  std::sort(small.begin(), small.end(),
            [&](int a, int b) { return moved_m(rival, best, a) < moved_m(rival, best, b); });
  std::set<int> disputed = apart;
  Positions held = rival;
  for (const int k : small) {
    std::set<int> rest = disputed;
    rest.erase(k);
    Positions start = held;
    start[static_cast<std::size_t>(k)] = best[static_cast<std::size_t>(k)];
    const Settled refitted = ReferenceFit(net, rest, once).settle(start);
    const bool differs = std::any_of(rest.begin(), rest.end(),
                                     [&](int j) { return moved_m(refitted.at, best, j) > same_m; });
    // Still the rival, not another place along a valley of fits where the
    // held point would only pin the others.
    const bool same_rival = std::all_of(rest.begin(), rest.end(), [&](int j) {
      return moved_m(refitted.at, rival, j) <= std::max(same_m, tellable_m);
    });
    if (!differs || !same_rival || !fits(refitted.at)) continue;
    Positions alone = best;
    alone[static_cast<std::size_t>(k)] = rival[static_cast<std::size_t>(k)];
    const Settled let_go = ReferenceFit(net, {k}, once).settle(alone);
    if (moved_m(let_go.at, best, k) > same_m && fits(let_go.at)) continue;
    disputed = rest;
    held = refitted.at;
  }
  return disputed;
}

// The starts of the reference: the truth; each arrangement that the step
// weighed (its other unknown points at the truth: a rival that fits as
// well may lie where no mirror or random start leads); the unknown points
// mirrored across the line of the two known points farthest apart, all of
// them and, in small networks, each combination of them; the case's own
// folds; random places within the network's bounds.
std::vector<Positions> starts(const GeneratedCase& g, std::uint64_t seed,
                              const std::vector<PointData>& weighed) {
  const NoisyNetwork& net = g.net;
  const Positions truth = true_positions(net);
  std::vector<Positions> result{truth};
  for (const PointData& arrangement : weighed) {
    Positions at = truth;
    for (const auto& [id, p] : arrangement) {
      const int k = net.index(id.str());
      if (k >= 0 && !net.points[static_cast<std::size_t>(k)].known && p.test_xy())
        at[static_cast<std::size_t>(k)] = {p.x(), p.y()};
    }
    result.push_back(at);
  }
  int ka = -1, kb = -1;
  double widest = -1;
  for (std::size_t i = 0; i < net.points.size(); ++i)
    for (std::size_t j = i + 1; j < net.points.size(); ++j)
      if (net.points[i].known && net.points[j].known &&
          net.length_m(static_cast<int>(i), static_cast<int>(j)) > widest) {
        widest = net.length_m(static_cast<int>(i), static_cast<int>(j));
        ka = static_cast<int>(i);
        kb = static_cast<int>(j);
      }
  const std::set<int> unknown = unknown_points(net);
  const std::vector<int> listed(unknown.begin(), unknown.end());
  const unsigned masks = listed.size() <= 5 ? (1u << listed.size()) : 2;
  for (unsigned mask = 1; mask < masks; ++mask) {
    Positions at = truth;
    const Positions mirror = reflected(truth, net, {ka, kb, 0});
    for (std::size_t u = 0; u < listed.size(); ++u)
      if (masks == 2 || (mask >> u & 1) != 0)
        at[static_cast<std::size_t>(listed[u])] = mirror[static_cast<std::size_t>(listed[u])];
    result.push_back(at);
  }
  for (const Fold& fold : g.folds) result.push_back(reflected(truth, net, fold));
  // A point of a small network reflected alone across the line of two of
  // the points it is observed with: the other solution of a pair of
  // circles, or of a circle and a line; where points are free, followed
  // (add_followed).
  const bool any_free = !ReferenceFit(net, unknown).undetermined(truth).empty();
  if (listed.size() <= 5)
    for (const int k : listed) {
      const std::vector<int> near = neighbours(net, k);
      for (std::size_t i = 0; i < near.size(); ++i)
        for (std::size_t j = i + 1; j < near.size(); ++j) {
          Positions at = truth;
          at[static_cast<std::size_t>(k)] =
              reflected(truth, net, {near[i], near[j], 0})[static_cast<std::size_t>(k)];
          result.push_back(at);
          if (any_free) add_followed(result, net, at, k);
        }
      // The other crossing of a ray from one of them with a circle about
      // another: the point reflected across the line through the circle's
      // centre square to the ray.
      const auto& p = truth[static_cast<std::size_t>(k)];
      for (const int from : near)
        for (const int centre : near) {
          const auto& s = truth[static_cast<std::size_t>(from)];
          const auto& c = truth[static_cast<std::size_t>(centre)];
          const double ux = p.first - s.first, uy = p.second - s.second, l2 = ux * ux + uy * uy;
          if (from == centre || !(l2 > 0)) continue;
          const double t = ((p.first - c.first) * ux + (p.second - c.second) * uy) / l2;
          Positions at = truth;
          at[static_cast<std::size_t>(k)] = {p.first - 2 * t * ux, p.second - 2 * t * uy};
          result.push_back(at);
        }
    }
  // Random places within the network's bounds widened by their size each
  // way (a second intersection of two circles may lie far out): each point
  // of a small network alone (its other positions, the rest at the truth),
  // and every point at once.
  double x0 = INFINITY, x1 = -INFINITY, y0 = INFINITY, y1 = -INFINITY;
  for (const auto& [x, y] : truth) {
    x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
  }
  const double wx = x1 - x0, wy = y1 - y0;
  NoiseSource noise(seed * 7919 + 13);
  const auto anywhere = [&]() {
    return std::make_pair(x0 - wx + 3 * wx * noise.uniform(), y0 - wy + 3 * wy * noise.uniform());
  };
  const bool small = listed.size() <= 5;
  if (small)
    for (const int k : listed)
      for (int r = 0; r < 12; ++r) {
        Positions at = truth;
        at[static_cast<std::size_t>(k)] = anywhere();
        result.push_back(at);
      }
  for (int r = 0; r < (small ? 10 : 2); ++r) {
    Positions at = truth;
    for (const int k : listed) at[static_cast<std::size_t>(k)] = anywhere();
    result.push_back(at);
  }
  return result;
}

// What the reference finds: the best minimum, and the points whose choice
// the observations leave open (another minimum within the ratio test on
// the observations touching the points that differ, which it disputes, or
// a direction the observations do not fix).
struct Reference {
  Settled best;
  std::set<int> open;
  std::string rivals;  // what the ratio tests found, for the messages
};

Reference reference(const GeneratedCase& g, const TableCase& c, double same_m,
                    const std::vector<PointData>& weighed) {
  const NoisyNetwork& net = g.net;
  // A point observed once fits its reading wherever the rest lie: the
  // reading is left out, and the point is open.
  const std::set<int> once = observed_once(net);
  const ReferenceFit whole(net, unknown_points(net), once);
  std::vector<Settled> minima;
  for (const Positions& start : starts(g, c.seed, weighed)) {
    Settled m = whole.settle(start);
    if (!m.converged) continue;
    // A start with a point exactly in line with another (reflected across
    // a line through it) can descend to a saddle, where no step lowers the
    // sum: each unknown point is nudged off it by a tenth of `same_m`, and
    // the descent runs on. A minimum holds it; a saddle lets it go, the sum
    // falling. A sum of rounding size is the best there is.
    if (m.sum > 1e-12) {
      Positions nudged = m.at;
      double turn = 0;
      for (const int k : unknown_points(net)) {
        turn += 2.4;  // radians: the nudges point every way
        nudged[static_cast<std::size_t>(k)].first += 0.1 * same_m * std::cos(turn);
        nudged[static_cast<std::size_t>(k)].second += 0.1 * same_m * std::sin(turn);
      }
      Settled on = whole.settle(nudged);
      if (on.converged)
        m = std::move(on);
      else if (on.sum < (1 - 1e-6) * m.sum)
        continue;  // a saddle, its valley too long to follow to its end
    }
    if (!sight_collapsed(net, m.at, same_m)) minima.push_back(m);
  }
  // Each start may stop unsettled on a noisy valley: the case cannot be
  // judged then, which the test reports rather than reading past the end.
  if (minima.empty()) throw std::runtime_error("no start of the reference fit settles");
  Reference ref;
  ref.best = *std::min_element(minima.begin(), minima.end(),
                               [](const Settled& a, const Settled& b) { return a.sum < b.sum; });
  ref.open = whole.undetermined(ref.best.at);
  // A free direction of the others can lean on a determined point a little
  // (a share of a thousandth or more in its own weight): held at the best,
  // it leaves the others every free direction they had, and it is not open.
  const std::size_t free = whole.free_directions(ref.best.at);
  for (const int k : std::set<int>(ref.open)) {
    std::set<int> others = unknown_points(net);
    others.erase(k);
    if (free > 0 && ReferenceFit(net, others, once).free_directions(ref.best.at) == free)
      ref.open.erase(k);
  }
  ref.open.insert(once.begin(), once.end());
  // Each other minimum, on the points it moves that the observations fix.
  std::vector<Positions> seen;
  for (const Settled& m : minima) {
    std::set<int> apart;
    for (const int k : unknown_points(net)) {
      const auto& p = m.at[static_cast<std::size_t>(k)];
      const auto& q = ref.best.at[static_cast<std::size_t>(k)];
      if (ref.open.count(k) == 0 && std::hypot(p.first - q.first, p.second - q.second) > same_m)
        apart.insert(k);
    }
    const auto same = [&](const Positions& o) {
      for (const int k : apart) {
        const auto& p = m.at[static_cast<std::size_t>(k)];
        const auto& q = o[static_cast<std::size_t>(k)];
        if (std::hypot(p.first - q.first, p.second - q.second) > same_m) return false;
      }
      return true;
    };
    if (apart.empty() || std::any_of(seen.begin(), seen.end(), same)) continue;
    seen.push_back(m.at);
    // The rival's arrangement of the points that differ, the determined
    // rest held where the best has them: a descent that stopped short
    // leaves them a little off too, which would let the points that differ
    // fit where they cannot. Open points stay where the rival has them, and
    // where they differ, their observations count too: a branch that fits
    // nothing of theirs lends the points hanging on them no fit.
    std::set<int> counted = apart;
    Positions rival_start = m.at;
    for (const int k : unknown_points(net)) {
      const std::size_t u = static_cast<std::size_t>(k);
      if (apart.count(k) != 0) continue;
      if (ref.open.count(k) == 0)
        rival_start[u] = ref.best.at[u];
      else if (std::hypot(m.at[u].first - ref.best.at[u].first,
                          m.at[u].second - ref.best.at[u].second) > same_m)
        counted.insert(k);
    }
    const ReferenceFit part(net, apart, once);
    const Settled best_part = part.settle(ref.best.at), rival_part = part.settle(rival_start);
    // A descent of the whole document can stop short of a minimum (sums of
    // 1e9 and more, still falling): where the points it moves, fitted on
    // their own, settle back where the best put them, it is no rival.
    const bool settles_at_best = std::all_of(apart.begin(), apart.end(), [&](int k) {
      const auto& p = rival_part.at[static_cast<std::size_t>(k)];
      const auto& q = best_part.at[static_cast<std::size_t>(k)];
      return std::hypot(p.first - q.first, p.second - q.second) <= same_m;
    });
    if (settles_at_best) continue;
    // The redundancy is that of the fit whose sums are compared. The open
    // points counted there lie where each arrangement fits them: their
    // readings check nothing, and held, they would count as redundancy and
    // widen the test's bound beyond what the whole network has.
    const ReferenceFit wider(net, counted, once);
    const bool widened = counted.size() > apart.size();
    const double best_sum = widened ? wider.sum_at(best_part.at) : best_part.sum;
    const double rival_sum = widened ? wider.sum_at(rival_part.at) : rival_part.sum;
    const int redundancy = widened ? wider.redundancy() : part.redundancy();
    const auto within = [&](double a, double b) {
      return std::max(a, b) <
             PositionChoice::ratio * std::max({std::min(a, b), 1.0, double(redundancy)});
    };
    const bool open = within(best_sum, rival_sum);
    if (open) {
      const std::set<int> disputed = disputed_points(
          net, once, apart, best_part.at, rival_part.at, same_m, [&](const Positions& at) {
            return within(best_sum, widened ? wider.sum_at(at) : part.sum_at(at));
          });
      ref.open.insert(disputed.begin(), disputed.end());
    }
    char text[160];
    std::snprintf(text, sizeof text, " [%zu points: %.4g against %.4g, redundancy %d%s]",
                  apart.size(), best_sum, rival_sum, redundancy, open ? ", open" : "");
    ref.rivals += text;
  }
  return ref;
}

// A refusal as the step words it, split: its reason and the points it
// names as left without coordinates.
struct Refusal {
  std::string reason;
  std::vector<std::string> left;
};

Refusal split(const std::string& text) {
  Refusal r;
  const std::size_t from = text.find("refused: "), to = text.find("; left without coordinates: ");
  if (from == std::string::npos || to == std::string::npos) return {text, {}};
  r.reason = text.substr(from + 9, to - from - 9);
  std::string rest = text.substr(to + 28) + ", ";
  for (std::size_t at = 0, comma; (comma = rest.find(", ", at)) != std::string::npos;
       at = comma + 2)
    r.left.push_back(rest.substr(at, comma - at));
  return r;
}

// "two positions fit" says that both sums fit: the smaller lies within
// reach of the best the whole network allows (its sum bounds that of any
// part of it, up to the approximate positions the part is held at) and
// the larger within the ratio test of it.
void expect_both_fit(const std::string& reason, const Reference& ref) {
  double a = 0, b = 0;
  if (std::sscanf(reason.c_str(), "two positions fit: sums of squares %lf and %lf", &a, &b) != 2)
    return;
  const double floor = std::max({ref.best.sum, 1.0, double(ref.best.redundancy)});
  EXPECT_LE(a, 100 * floor) << "neither position fits: " << reason;
  EXPECT_LT(b, PositionChoice::ratio * std::max({a, 1.0, double(ref.best.redundancy)})) << reason;
}

// Two sums a refusal quotes read apart, unless both fits are exact: the
// second is another arrangement, not the first again.
void expect_read_apart(const std::string& reason) {
  const std::size_t quoted = reason.find("sums of squares ");
  char first[32] = "", second[32] = "";
  if (quoted == std::string::npos ||
      std::sscanf(reason.c_str() + quoted, "sums of squares %31[0-9.] and %31[0-9.]", first,
                  second) != 2)
    return;
  if (std::string(first) == second) {
    EXPECT_STREQ(first, "0.000") << reason;
  }
}

class ApproximateTable : public ::testing::TestWithParam<TableCase> {};

}  // namespace

namespace kelo_test {
void PrintTo(const TableCase& c, std::ostream* out) { *out << case_name(c); }
}  // namespace kelo_test

namespace {

TEST_P(ApproximateTable, PlacedAtTheBestMinimumOrRefusedWithATrueReason) {
  const TableCase& c = GetParam();
  set_kelo_language(en);
  CoordinateGeometry2D::set_small_angle_limit(0.15);
  const GeneratedCase g = generate(c);
  const NoisyNetwork& net = g.net;
  const double same_m = 1e-4 * extent_m(net);

  LocalNetwork bare;
  const std::string document = net.document(NoisyNetwork::Coordinates::bare);
  QDFparser(bare).xml_parse(document.data(), static_cast<int>(document.size()), 1);
  Acord2 acord(bare.points, bare.observations);
  try {
    acord.execute();
  } catch (const std::exception& e) {
    FAIL() << "the step threw: " << e.what();
  }
  const Reference ref = reference(g, c, same_m, acord.weighed_arrangements());
  SCOPED_TRACE("best sum " + std::to_string(ref.best.sum) + ", other minima:" + ref.rivals);

  // Placed points: where the reference settles from them (the missing ones
  // held at the best) is the best, and no open choice among them.
  std::set<int> placed;
  Positions from_step = ref.best.at;
  for (const int k : unknown_points(net)) {
    const LocalPoint& p = bare.points[net.points[static_cast<std::size_t>(k)].id];
    if (!p.test_xy()) continue;
    placed.insert(k);
    from_step[static_cast<std::size_t>(k)] = {p.x(), p.y()};
  }
  if (!placed.empty()) {
    const Settled settled = ReferenceFit(net, placed, observed_once(net)).settle(from_step);
    for (const int k : placed) {
      const std::string& id = net.points[static_cast<std::size_t>(k)].id;
      const auto& p = settled.at[static_cast<std::size_t>(k)];
      const auto& q = ref.best.at[static_cast<std::size_t>(k)];
      EXPECT_LT(std::hypot(p.first - q.first, p.second - q.second), same_m)
          << id << " placed where another minimum lies";
      EXPECT_EQ(ref.open.count(k), 0u) << id << " placed though its choice is open";
    }
  }

  // Refused points: each named by a refusal whose reason is true.
  std::set<std::string> named;
  for (const std::string& text : acord.refused_regions()) {
    const Refusal r = split(text);
    named.insert(r.left.begin(), r.left.end());
    expect_both_fit(r.reason, ref);
    expect_read_apart(r.reason);
    // True of the region: the choice of one of its points at least is open
    // (the others may follow from that choice).
    bool open = false;
    for (const std::string& id : r.left) {
      const int k = net.index(id);
      ASSERT_GE(k, 0) << text;
      open |= ref.open.count(k) != 0;
    }
    EXPECT_TRUE(open) << "the network determines every point of: " << text;
    // Said only where the region's observations reach fewer than two known
    // points: where they reach more, the network could turn it into place.
    if (r.reason == approx_text::region_too_few_known) {
      std::set<int> known_near;
      for (const std::string& id : r.left)
        for (const int n : neighbours(net, net.index(id)))
          if (net.points[static_cast<std::size_t>(n)].known) known_near.insert(n);
      EXPECT_LT(known_near.size(), 2u) << text;
    }
  }
  for (const PointID& id : acord.missing_xy())
    EXPECT_EQ(named.count(id.str()), 1u) << id.str() << " left without coordinates and a reason";
}

// Points that every arrangement of their group puts in one place are
// placed there, beside points whose choice stays open (the judge above
// passes a refused region with one open point, however many it holds):
// each row names those points, placed at the positions the data were made
// from.
TEST(ApproximateTableAgreed, PlacedBesideOpenPoints) {
  set_kelo_language(en);
  CoordinateGeometry2D::set_small_angle_limit(0.15);
  struct Row {
    std::uint64_t seed;
    double scale_m;
    std::vector<std::string> placed;
  };
  const Row rows[] = {
      // U1 and U3 have two exact arrangements; U0 and U2 one.
      {7285, 1.0, {"U0", "U2"}},
      {7285, 10000.0, {"U0", "U2"}},
      // U0 and U4 each have two exact positions; U1, U2 and U3 one.
      {7047, 1.0, {"U1", "U2", "U3"}},
      {7047, 10000.0, {"U1", "U2", "U3"}},
      // U0 and U3 each have two exact positions; U1 and U2 one.
      {20273, 100.0, {"U1", "U2"}},
      // U3 and U4 have two exact arrangements; U0, U1 and U2 one.
      {8047, 1000.0, {"U0", "U1", "U2"}},
      // U0 has two exact positions; U1 and U4 one.
      {20523, 1.0, {"U1", "U4"}},
      {20523, 100.0, {"U1", "U4"}},
      {20523, 1000.0, {"U1", "U4"}},
      {20523, 10000.0, {"U1", "U4"}},
      // U3 has two exact positions; U0, U1, U2 and U4 one.
      {7276, 1000.0, {"U0", "U1", "U2", "U4"}},
  };
  for (const Row& row : rows) {
    const GeneratedCase g = generate({Family::random_exact, row.seed, row.scale_m, 0, 0});
    SCOPED_TRACE(case_name({Family::random_exact, row.seed, row.scale_m, 0, 0}));
    LocalNetwork bare;
    const std::string document = g.net.document(NoisyNetwork::Coordinates::bare);
    QDFparser(bare).xml_parse(document.data(), static_cast<int>(document.size()), 1);
    Acord2 acord(bare.points, bare.observations);
    acord.execute();
    const double same_m = 1e-4 * extent_m(g.net);
    for (const std::string& id : row.placed) {
      const int k = g.net.index(id);
      ASSERT_GE(k, 0) << id;
      const NoisyNetwork::Point& truth = g.net.points[static_cast<std::size_t>(k)];
      const LocalPoint& p = bare.points[truth.id];
      EXPECT_TRUE(p.test_xy()) << id << " left without coordinates";
      if (!p.test_xy()) continue;
      EXPECT_LT(std::hypot(p.x() - truth.x_m, p.y() - truth.y_m), same_m) << id;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Generated, ApproximateTable, ::testing::ValuesIn(table_cases()),
                         [](const ::testing::TestParamInfo<TableCase>& info) {
                           return case_name(info.param);
                         });

}  // namespace
