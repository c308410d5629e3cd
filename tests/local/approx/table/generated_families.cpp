#include "generated_families.h"

#include <cmath>
#include <cstdio>

namespace kelo_test {

namespace {

// Each family draws its own extras from a stream apart from the shared
// generator's, so that the networks of the shared generator stay as they are.
constexpr std::uint64_t extra_stream = 0x5851f42d4c957f2dULL;

// One distance of the grid off by 0.05 to 5 m (evenly on a logarithmic
// scale), either way.
void add_blunder(NoisyNetwork& net, std::uint64_t seed) {
  NoiseSource noise(seed ^ extra_stream);
  std::vector<NoisyNetwork::Reading*> distances;
  for (NoisyNetwork::Station& s : net.stations)
    for (NoisyNetwork::Reading& d : s.distances) distances.push_back(&d);
  const auto k = static_cast<std::size_t>(static_cast<double>(distances.size()) * noise.uniform());
  const double size_m = 0.05 * std::pow(100.0, noise.uniform());
  distances[std::min(k, distances.size() - 1)]->value += noise.uniform() < 0.5 ? -size_m : size_m;
}

// A sight of centimetres read with noise several times its stated
// millimetres can come out below zero, which no instrument reads and a
// document may not hold: such a reading's noise is drawn again, from a
// stream apart, until the reading is positive. Every reading drawn positive
// stays as it was drawn, and with it every case that was valid.
void keep_distances_positive(NoisyNetwork& net, const TableCase& c) {
  NoiseSource noise(c.seed ^ extra_stream);
  for (NoisyNetwork::Station& s : net.stations)
    for (NoisyNetwork::Reading& d : s.distances) {
      const double length_m = net.length_m(s.from, d.to);
      while (!(d.value > 0))
        d.value =
            length_m + c.noise_times * noise.normal() * net.distance_sd_mm_of(length_m) / 1000;
    }
}

GeneratedCase braced_grid(const TableCase& c) {
  GridShape shape;
  shape.n = c.size;
  shape.seed = c.seed;
  shape.observed = GridObservations::braced_trilateration;
  GeneratedCase g{noisy_grid(shape), {}};
  add_blunder(g.net, c.seed);
  return g;
}

// Folds of a strip: every pair from column i on, across the line of the
// pair before.
GeneratedCase strip(const TableCase& c) {
  GeneratedCase g{braced_strip(c.size, c.seed, c.noise_times == 0), {}};
  for (int i = 1; i <= c.size; ++i) g.folds.push_back({2 * i - 2, 2 * i - 1, 2 * i});
  return g;
}

// K0 and K1 known at one end, then `size` points U2.. along a zig-zag, each
// at two distances from the two points before it (its two positions mirror
// images across their line), some braced by a third distance to the point
// three back; K at the far end at distances from the last two. Only the
// braces and the far end tell the folds apart.
GeneratedCase chain(const TableCase& c) {
  NoiseSource noise(c.seed);
  const double turn = 2 * NoiseSource::pi * noise.uniform();
  const double ux = std::cos(turn), uy = std::sin(turn);
  const double step_m = 60 + 60 * noise.uniform(), width_m = 40 + 60 * noise.uniform();
  GeneratedCase g;
  NoisyNetwork& net = g.net;
  const int count = c.size + 3;
  for (int i = 0; i < count; ++i) {
    const bool known = i < 2 || i == count - 1;
    const double along = i * step_m + 10 * noise.normal();
    const double across = (i % 2) * width_m + 10 * noise.normal();
    const std::string id = (known ? "K" : "U") + std::to_string(i);
    net.points.push_back(
        {id, 500 + along * ux - across * uy, 800 + along * uy + across * ux, known});
  }
  const auto distance = [&](int from, int to) {
    NoisyNetwork::Station s{from, {}, {}, {}};
    net.add_distance(
        s, to, c.noise_times * net.distance_sd_mm_of(net.length_m(from, to)) * noise.normal());
    net.stations.push_back(s);
  };
  for (int i = 2; i < count; ++i) {
    distance(i, i - 1);
    distance(i, i - 2);
    if (i >= 3 && i < count - 1 && noise.uniform() < 0.5) distance(i, i - 3);
    if (i < count - 1) g.folds.push_back({i - 2, i - 1, i});
  }
  return g;
}

}  // namespace

GeneratedCase generate(const TableCase& c) {
  switch (c.family) {
    case Family::random_exact: {
      NoiseSource noise(c.seed);
      return {random_small_network(c.scale_m, false, noise), {}};
    }
    case Family::near_collinear: {
      CollinearShape shape;
      shape.span_m = c.scale_m;
      shape.offset_share = c.size == 0 ? 1e-4 : 1e-3;
      shape.noise_times = c.noise_times;
      shape.seed = c.seed;
      GeneratedCase g{near_collinear_groups(shape), {}};
      keep_distances_positive(g.net, c);
      return g;
    }
    case Family::braced_grid:
      return braced_grid(c);
    case Family::braced_strip:
      return strip(c);
    case Family::chain:
      return chain(c);
  }
  return {};
}

std::string case_name(const TableCase& c) {
  char text[128];
  switch (c.family) {
    case Family::random_exact:
      std::snprintf(text, sizeof text, "RandomExact%gm_Seed%llu", c.scale_m,
                    static_cast<unsigned long long>(c.seed));
      break;
    case Family::near_collinear:
      std::snprintf(text, sizeof text, "NearCollinear%gm_Offset%d_Noise%g_Seed%llu", c.scale_m,
                    c.size, c.noise_times, static_cast<unsigned long long>(c.seed));
      break;
    case Family::braced_grid:
      std::snprintf(text, sizeof text, "BracedGrid%dx%d_Seed%llu", c.size, c.size,
                    static_cast<unsigned long long>(c.seed));
      break;
    case Family::braced_strip:
      std::snprintf(text, sizeof text, "BracedStrip%d%s_Seed%llu", c.size,
                    c.noise_times == 0 ? "Exact" : "Noisy",
                    static_cast<unsigned long long>(c.seed));
      break;
    case Family::chain:
      std::snprintf(text, sizeof text, "Chain%d%s_Seed%llu", c.size,
                    c.noise_times == 0 ? "Exact" : "Noisy",
                    static_cast<unsigned long long>(c.seed));
      break;
  }
  return text;
}

std::vector<TableCase> table_cases() {
  std::vector<TableCase> cases;
  for (const double scale_m : {1.0, 100.0, 1000.0, 10000.0})
    for (std::uint64_t seed = 1; seed <= 30; ++seed)
      cases.push_back({Family::random_exact, seed, scale_m, 0, 0});
  // Drawn from fresh seeds: a point that angles at one station reach only
  // through a point not yet placed.
  for (const double scale_m : {1.0, 100.0, 1000.0, 10000.0})
    cases.push_back({Family::random_exact, 7002, scale_m, 0, 0});
  // Direction sets at one station that share only a target nothing places.
  for (const std::uint64_t seed : {7051u, 7324u, 7553u})
    for (const double scale_m : {1.0, 100.0, 1000.0, 10000.0})
      cases.push_back({Family::random_exact, seed, scale_m, 0, 0});
  // A fit of the region meets a motion that the normal equations cannot
  // place: a region not determined where the fit stands, never an error.
  cases.push_back({Family::random_exact, 7343, 1.0, 0, 0});
  for (const double scale_m : {1000.0, 10000.0})
    cases.push_back({Family::random_exact, 7271, scale_m, 0, 0});
  // Refused truly, their second positions the other crossing of a ray and
  // a circle.
  for (const double scale_m : {100.0, 1000.0, 10000.0})
    cases.push_back({Family::random_exact, 7192, scale_m, 0, 0});
  cases.push_back({Family::random_exact, 7071, 1.0, 0, 0});
  cases.push_back({Family::random_exact, 7240, 10000.0, 0, 0});
  // Placed truly: a descent of the whole from U0 in line with U1 ends on a
  // saddle, not a second minimum; U1 at the other crossing of its two
  // circles fits at 9.6 against 0.
  cases.push_back({Family::random_exact, 7089, 1.0, 0, 0});
  // Refused truly: a second exact arrangement of U0-U3 lies up to 0.49 m
  // from the truth, which only a start from what the step weighed finds.
  cases.push_back({Family::random_exact, 7208, 1.0, 0, 0});
  // Placed: the local system shares K0 alone with the network, and the
  // angle measured at K1 turns the region about it.
  for (const double scale_m : {1.0, 100.0})
    cases.push_back({Family::random_exact, 7008, scale_m, 0, 0});
  // Placed truly: two points of a region of four a short sight apart, where
  // every spread start of a first round collapses or runs off.
  for (const double scale_m : {1.0, 100.0, 1000.0, 10000.0})
    cases.push_back({Family::random_exact, 7244, scale_m, 0, 0});
  // Placed truly: fits from many starts settle at one place where the
  // observations' gradients line up (a point, not a valley), its sum
  // beyond the ratio test's bound of the exact arrangement.
  for (const double scale_m : {1000.0, 10000.0})
    cases.push_back({Family::random_exact, 7298, scale_m, 0, 0});
  // Placed truly: the folds of minima near the best outrun a smaller bound
  // on the fits, and a fit crawls far beyond the ratio test's bound.
  for (const std::uint64_t seed : {7448u, 7452u})
    cases.push_back({Family::random_exact, seed, 1.0, 0, 0});
  // Placed: an angle at K0 whose back sight U1 nothing places, read with a
  // direction set there that sights U1 and a known point, turns U0's two
  // crossings of circles into one.
  for (const double scale_m : {1.0, 100.0, 1000.0, 10000.0})
    cases.push_back({Family::random_exact, 7341, scale_m, 0, 0});
  // Placed truly: U1 hangs on points left open along a ray, or a little off
  // where a descent stopped short; a rival that needs one of them on a
  // branch its own observations refuse is no second position of U1.
  for (const double scale_m : {1.0, 100.0, 1000.0, 10000.0})
    cases.push_back({Family::random_exact, 7747, scale_m, 0, 0});
  cases.push_back({Family::random_exact, 7583, 100.0, 0, 0});
  cases.push_back({Family::random_exact, 7400, 1.0, 0, 0});
  // Refused truly: a second arrangement that the insertion's own choices
  // found (a joint search of the region, a transfer), which no start of the
  // reference but theirs reaches.
  for (const std::uint64_t seed : {7255u, 7391u, 7524u, 7694u, 7789u, 7958u, 7966u, 8149u})
    cases.push_back({Family::random_exact, seed, 1.0, 0, 0});
  for (const double scale_m : {1.0, 100.0, 10000.0})
    cases.push_back({Family::random_exact, 7832, scale_m, 0, 0});
  cases.push_back({Family::random_exact, 7440, 100.0, 0, 0});
  // Refused truly: a ray from K1 crosses the circle about K2 twice, and the
  // angle at U1 that also sights U0 is U1's only reading, which U1 fits
  // wherever U0 lies.
  for (const double scale_m : {1.0, 100.0, 1000.0, 10000.0})
    cases.push_back({Family::random_exact, 8076, scale_m, 0, 0});
  // Placed truly (U0 of 7988 refused truly: it has two exact positions): a
  // point observed once, which fits its reading wherever the rest lie,
  // lends no other arrangement a fit.
  for (const std::uint64_t seed : {7988u, 8045u})
    cases.push_back({Family::random_exact, seed, 1.0, 0, 0});
  // Refused truly: a point at the other crossing of its two circles fits
  // as exactly, the points left free following it (up to metres out on a
  // network of one).
  for (const std::uint64_t seed : {7390u, 7743u})
    cases.push_back({Family::random_exact, seed, 1.0, 0, 0});
  // Refused truly at 1 m, placed at 100 m: U2 at the other crossing of its
  // circles fits at 2.6 against 0 and moves U0, U3 and U4 by 0.4 to 1.4 mm,
  // on a network of one with millimetre distances another place.
  for (const double scale_m : {1.0, 100.0})
    cases.push_back({Family::random_exact, 8200, scale_m, 0, 0});
  // Refused truly: U1 has a second exact position 5.7 mm off (7683), and
  // every point of 7273 slides millimetres along a valley of exact fits.
  for (const std::uint64_t seed : {7273u, 7683u})
    cases.push_back({Family::random_exact, seed, 1.0, 0, 0});
  // Placed truly: a point's two crossings of circles fit its own
  // observations alike, and what follows decides: held at the other, the
  // points beyond it, which angles and a direction set reach through a
  // point nothing places, fit nowhere.
  for (const double scale_m : {1.0, 100.0, 1000.0, 10000.0})
    cases.push_back({Family::random_exact, 7769, scale_m, 0, 0});
  for (const double scale_m : {1.0, 100.0})
    cases.push_back({Family::random_exact, 7873, scale_m, 0, 0});
  // Placed truly: held at the other crossing, the points beyond fit along
  // a valley that runs out far, at one level: no lower fit missed there.
  for (const double scale_m : {1000.0, 10000.0})
    cases.push_back({Family::random_exact, 7873, scale_m, 0, 0});
  // U0 has two exact positions: a point the others' comparison agrees on,
  // placed beside it, must not carry U0 to one of them.
  for (const double scale_m : {1.0, 100.0, 1000.0, 10000.0})
    cases.push_back({Family::random_exact, 7356, scale_m, 0, 0});
  // Placed truly at 1 m (U3 of 7974; U0, U2 and U3 of 7950): rivals at
  // 7.755 and 6.584 against 0, beyond the ratio test where the readings of
  // the points they leave open count no redundancy (2 and 1 are left).
  for (const std::uint64_t seed : {7950u, 7974u})
    cases.push_back({Family::random_exact, seed, 1.0, 0, 0});
  // Placed truly: U0, U1 and U4, which their own observations fix, beside
  // U3, whose two distances cross twice; U0 then orients the set at K1 that
  // places U2.
  for (const double scale_m : {1.0, 100.0})
    cases.push_back({Family::random_exact, 20017, scale_m, 0, 0});
  // U0 has two exact positions on the ray from U3 where the set at U0 sees
  // U1 and K2 at its angle: U1, U3 and U4, placed beside it, must leave U0
  // to no later way of placing it alone.
  for (const double scale_m : {1.0, 100.0, 1000.0, 10000.0})
    cases.push_back({Family::random_exact, 20854, scale_m, 0, 0});
  // Refused truly at 1 m: a second arrangement of U0-U3 fits at 1.522
  // (20305) and 0.325 (30039) against 0 once the points placed first, held
  // by the choice of the others, move by their millimetres of play.
  for (const std::uint64_t seed : {20305u, 30039u})
    cases.push_back({Family::random_exact, seed, 1.0, 0, 0});
  // Refused truly: the ray from K2 crosses the arc of U1's angle (read
  // twice) at two places 1.1 km apart at 1 km, and U1 fits at both.
  for (const double scale_m : {1.0, 100.0, 1000.0})
    cases.push_back({Family::random_exact, 9046, scale_m, 0, 0});
  // Placed truly: U1's crossings of a circle and an arc fit alike, and the
  // points beyond decide (held at the other, they fit at 3.8e7 against 0);
  // its mirror across the line of the two known points settles back on the
  // best, which is no second position.
  for (const double scale_m : {1.0, 100.0, 1000.0, 10000.0})
    cases.push_back({Family::random_exact, 20560, scale_m, 0, 0});
  // Placed truly at 1 m: U3, on one distance read twice, is free on a
  // circle, and a descent that swings it there stops millimetres short of
  // the exact fit of U2 (20456) and U4 (20488): no second minimum.
  for (const std::uint64_t seed : {20456u, 20488u})
    cases.push_back({Family::random_exact, seed, 1.0, 0, 0});
  // Placed truly at 1 m: a rival of the refused points moves U4 (8233, 20366,
  // 20844) or U1 and U2 (20912) by 0.4 to 0.9 mm and fits as well with them
  // held where the step put them.
  for (const std::uint64_t seed : {8233u, 20366u, 20844u, 20912u})
    cases.push_back({Family::random_exact, seed, 1.0, 0, 0});
  // Placed truly at 1 m: the direction the normal equations leave free for
  // U0-U2 moves U3 3 % as far as U1, and held, U3 leaves them that direction.
  cases.push_back({Family::random_exact, 20066, 1.0, 0, 0});
  // Placed in part: the points every arrangement of the group puts in one
  // place, beside those that two exact arrangements leave open.
  for (const std::uint64_t seed : {7047u, 7285u, 20273u})
    for (const double scale_m : {1.0, 100.0, 1000.0, 10000.0})
      cases.push_back({Family::random_exact, seed, scale_m, 0, 0});
  for (const double scale_m : {100.0, 1000.0, 10000.0})
    cases.push_back({Family::random_exact, 8047, scale_m, 0, 0});
  // Noise 1 to 7 times the stated deviations, spans 0.5 to 20 km.
  const double spans_m[] = {500, 2000, 20000};
  for (std::uint64_t seed = 1; seed <= 40; ++seed)
    cases.push_back({Family::near_collinear, seed, spans_m[seed % 3], static_cast<int>(seed % 2),
                     static_cast<double>(1 + seed % 7)});
  // Refused truly at 1 m, where a second arrangement of the group fits
  // almost as well: the sums of both minima quoted, told apart.
  for (const std::uint64_t seed : {1005u, 1029u, 1864u})
    cases.push_back({Family::near_collinear, seed, 1.0, static_cast<int>(seed % 2),
                     static_cast<double>(1 + seed % 7)});
  // Grids of 3 x 3 to 6 x 6, the larger fewer: the step's search grows
  // with the grid.
  for (const auto& [n, count] :
       {std::make_pair(3, 12), std::make_pair(4, 10), std::make_pair(5, 6), std::make_pair(6, 4)})
    for (int k = 1; k <= count; ++k)
      cases.push_back({Family::braced_grid, static_cast<std::uint64_t>(100 * n + k), 300, n, 1});
  for (std::uint64_t seed = 1; seed <= 30; ++seed)
    cases.push_back(
        {Family::braced_strip, seed, 0, 2 + static_cast<int>(seed % 7), seed % 2 == 0 ? 0.0 : 1.0});
  for (std::uint64_t seed = 1; seed <= 30; ++seed)
    cases.push_back(
        {Family::chain, seed, 0, 3 + static_cast<int>(seed % 6), seed % 2 == 0 ? 0.0 : 1.0});
  return cases;
}

}  // namespace kelo_test
