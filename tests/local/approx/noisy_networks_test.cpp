#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "local/bearing.h"
#include "noisy_grid.h"
#include "numerics/geodesy/angles.h"

using namespace kelo_test;

namespace {

constexpr double rad_per_gon = PI / 200;
// The documents carry 12 decimals of a gon and 9 of a metre: a difference
// of two readings is within 1e-12 gon of the truth, a bearing within
// 2 x 0.71e-9 m over the line's length of the bearing between the points
// read, a distance within 0.5e-9 + 1.42e-9 m of theirs (the arithmetic's
// own rounding is far below).
double reading_tolerance_gon(double length_1_m, double length_2_m) {
  return 1e-12 + 1.42e-9 * (1 / length_1_m + 1 / length_2_m) / rad_per_gon;
}
constexpr double length_tolerance_m = 2e-9;

// The angle at v between the rays to a and b in gon, by the law of cosines:
// another formula than the bearings the generator draws from.
double angle_gon(const LocalPoint& v, const LocalPoint& a, const LocalPoint& b) {
  const double va = distance(v, a), vb = distance(v, b), ab = distance(a, b);
  return std::acos((va * va + vb * vb - ab * ab) / (2 * va * vb)) / rad_per_gon;
}

double within_400(double gon) { return within_one_turn(gon, 400); }

// Everything of a read document that the generator must get right: its
// points as given (known ones always, the others in the full document
// only), the standard deviations it states, and, for exact observations,
// readings whose differences are the library's own bearings between the
// true points and distances that are their lengths. Gives the number of
// directions and of distances read.
struct Read {
  int directions = 0, distances = 0;
};
Read check_document(const NoisyNetwork& network, bool exact) {
  Read count;
  for (const auto given : {NoisyNetwork::Coordinates::bare, NoisyNetwork::Coordinates::full}) {
    LocalNetwork net;
    read_network(net, network, given);
    for (const NoisyNetwork::Point& p : network.points) {
      const LocalPoint& q = net.points[p.id];
      EXPECT_EQ(q.fixed_xy(), p.known && !network.known_as_datum) << p.id;
      EXPECT_EQ(q.constrained_xy(), p.known && network.known_as_datum) << p.id;
      EXPECT_EQ(q.test_xy(), p.known || given == NoisyNetwork::Coordinates::full) << p.id;
      if (q.test_xy()) {
        EXPECT_NEAR(std::hypot(q.x() - p.x_m, q.y() - p.y_m), 0, 1e-9) << p.id;
      }
    }
    if (given == NoisyNetwork::Coordinates::bare) continue;

    count = {};
    for (const auto& cluster : net.observations.clusters) {
      const auto& list = cluster->observation_list;
      const Observation* first_direction = nullptr;
      for (std::size_t i = 0; i < list.size(); ++i) {
        const Observation* o = list[i].get();
        const LocalPoint& from = net.points[o->from()];
        const LocalPoint& to = net.points[o->to()];
        const double variance = cluster->covariance_matrix(i + 1, i + 1);
        if (as_kind<Direction>(o) != nullptr) {
          ++count.directions;
          EXPECT_DOUBLE_EQ(variance, network.direction_sd_cc * network.direction_sd_cc);
          if (first_direction == nullptr) first_direction = o;
          const double read_gon = (o->value() - first_direction->value()) / rad_per_gon;
          const double true_gon =
              (bearing(from, to) - bearing(from, net.points[first_direction->to()])) / rad_per_gon;
          if (exact) {
            const double tolerance = reading_tolerance_gon(
                distance(from, to), distance(from, net.points[first_direction->to()]));
            EXPECT_NEAR(within_half_turn(read_gon - true_gon, 400), 0, tolerance)
                << o->from() << " -> " << o->to();
          }
        } else {
          EXPECT_NE(as_kind<Distance>(o), nullptr);
          ++count.distances;
          // a + b * L[km], stated in mm.
          const double sd_mm = network.distance_sd_mm + network.distance_sd_ppm * o->value() / 1000;
          EXPECT_NEAR(variance, sd_mm * sd_mm, 1e-9 * sd_mm * sd_mm);
          if (exact) {
            EXPECT_NEAR(o->value(), distance(from, to), length_tolerance_m)
                << o->from() << " -> " << o->to();
          }
        }
      }
    }
  }
  return count;
}

// Root mean square of the noisy readings' departures from the exact ones of
// the same seed (the same truth and instrument zeros), each in units of the
// standard deviation the document states: directions first, distances
// second.
std::pair<double, double> normalised_noise(const NoisyNetwork& noisy, const NoisyNetwork& exact) {
  double directions = 0, distances = 0;
  int nd = 0, ns = 0;
  for (std::size_t k = 0; k < noisy.stations.size(); ++k) {
    const NoisyNetwork::Station& a = noisy.stations[k];
    const NoisyNetwork::Station& b = exact.stations[k];
    for (std::size_t i = 0; i < a.directions.size(); ++i, ++nd) {
      const double cc = within_half_turn(a.directions[i].value - b.directions[i].value, 400) * 1e4;
      directions += std::pow(cc / noisy.direction_sd_cc, 2);
    }
    for (std::size_t i = 0; i < a.distances.size(); ++i, ++ns) {
      const double mm = (a.distances[i].value - b.distances[i].value) * 1000;
      distances += std::pow(mm / noisy.distance_sd_mm_of(b.distances[i].value), 2);
    }
  }
  return {nd > 0 ? std::sqrt(directions / nd) : 0, ns > 0 ? std::sqrt(distances / ns) : 0};
}

// The sample's root mean square of N standard normal deviates has a
// standard deviation of about 1 / sqrt(2 N): a few per cent for the
// thousands of readings below. The bound is several of those.
constexpr double noise_level_tolerance = 0.1;

TEST(NoisyNetworks, ForwardIntersectionCrossesAtTheAskedAngleWithTheTrueReadings) {
  set_kelo_language(en);
  struct Case {
    double crossing_gon, rotation_gon, scale;
  };
  const Case cases[] = {{8, 0, 1}, {5, 137.5, 1}, {9.4, 350, 7.5}, {30, 260, 0.2}, {100, 42, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.crossing_gon) + " gon, rotated " +
                 std::to_string(c.rotation_gon) + ", scale " + std::to_string(c.scale));
    IntersectionShape shape;
    shape.crossing_gon = c.crossing_gon;
    shape.rotation_gon = c.rotation_gon;
    shape.scale = c.scale;
    const NoisyNetwork figure = forward_intersection(shape);
    const Read read = check_document(figure, true);
    EXPECT_EQ(read.directions, 6);
    EXPECT_EQ(read.distances, 0);

    LocalNetwork net;
    read_network(net, figure, NoisyNetwork::Coordinates::full);
    const LocalPoint &a = net.points["A"], &b = net.points["B"], &r = net.points["R"],
                     &p = net.points["P"];
    EXPECT_NEAR(angle_gon(p, a, b), c.crossing_gon, 1e-9);
    EXPECT_NEAR(distance(a, b), 200 * c.scale, 1e-9 * c.scale);
    EXPECT_NEAR(distance(a, p), distance(b, p), 1e-9 * distance(a, p));
    // The base turned by the rotation; R and P on either side of it.
    EXPECT_NEAR(within_half_turn(bearing(a, b) / rad_per_gon - (100 + c.rotation_gon), 400), 0,
                1e-9);
    const auto side = [&](const LocalPoint& q) {
      return (b.x() - a.x()) * (q.y() - a.y()) - (b.y() - a.y()) * (q.x() - a.x());
    };
    EXPECT_LT(side(r) * side(p), 0);
    // The angles of triangle A B P: two from the readings, one asked.
    const auto reading_gon = [&](const char* from, const char* to) {
      for (const NoisyNetwork::Station& s : figure.stations)
        for (const NoisyNetwork::Reading& d : s.directions)
          if (figure.point(s.from).id == from && figure.point(d.to).id == to) return d.value;
      ADD_FAILURE() << from << " -> " << to;
      return 0.0;
    };
    // Clockwise from A, P comes before B; from B, A before P.
    const double at_a = within_400(reading_gon("A", "B") - reading_gon("A", "P"));
    const double at_b = within_400(reading_gon("B", "P") - reading_gon("B", "A"));
    EXPECT_NEAR(at_a + at_b + c.crossing_gon, 200, 1e-9);
  }
}

TEST(NoisyNetworks, ForwardIntersectionNoiseHasTheAskedSizeAndASeedGivesTheSameFigure) {
  double rms = 0;
  int count = 0;
  for (std::uint64_t seed = 1; seed <= 300; ++seed) {
    IntersectionShape shape;
    shape.seed = seed;
    const NoisyNetwork exact = forward_intersection(shape);
    shape.noise_cc = 3;
    const NoisyNetwork noisy = forward_intersection(shape);
    const double level = normalised_noise(noisy, exact).first;
    rms += level * level * 6;
    count += 6;
  }
  // 3 cc drawn, 10 cc stated.
  EXPECT_NEAR(std::sqrt(rms / count), 0.3, 0.3 * noise_level_tolerance);

  IntersectionShape shape;
  shape.noise_cc = 10;
  shape.seed = 7;
  const std::string once = forward_intersection(shape).document(NoisyNetwork::Coordinates::bare);
  EXPECT_EQ(forward_intersection(shape).document(NoisyNetwork::Coordinates::bare), once);
  shape.seed = 8;
  EXPECT_NE(forward_intersection(shape).document(NoisyNetwork::Coordinates::bare), once);
}

TEST(NoisyNetworks, GridsHaveTheAskedShapeObservationsAndNoise) {
  set_kelo_language(en);
  struct Case {
    const char* name;
    GridShape shape;
    int directions_per_pair, distances_per_pair;  // of the 8-neighbour pairs
    bool only_rows_and_columns;                   // distances of those pairs
    std::vector<std::string> known;
  };
  GridShape usual;
  usual.n = 20;
  GridShape fine = usual;
  fine.spacing_m = 30;
  fine.direction_sd_cc = 3;
  fine.distance_sd_mm = 1;
  fine.distance_sd_ppm = 1;
  fine.seed = 2;
  GridShape braced = usual;
  braced.observed = GridObservations::braced_trilateration;
  braced.seed = 3;
  GridShape corner = usual;
  corner.observed = GridObservations::directions;
  corner.known = GridKnown::one_corner;
  corner.seed = 4;
  const Case cases[] = {
      {"300 m, directions and distances", usual, 2, 1, true, {"1", "20", "400"}},
      {"30 m, 3 cc, 1 mm + 1 ppm", fine, 2, 1, true, {"1", "20", "400"}},
      {"braced trilateration", braced, 0, 1, false, {"1", "20", "400"}},
      {"directions only, known at a corner", corner, 2, 0, false, {"1", "2", "21"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int n = c.shape.n;
    // Of the 8-neighbour pairs of an n x n grid, n (n - 1) lie along rows,
    // as many along columns and (n - 1)^2 along each diagonal.
    const int sides = 2 * n * (n - 1), diagonals = 2 * (n - 1) * (n - 1);
    GridShape exact_shape = c.shape;
    exact_shape.exact = true;
    const NoisyNetwork exact = noisy_grid(exact_shape), noisy = noisy_grid(c.shape);

    const Read read = check_document(exact, true);
    EXPECT_EQ(read.directions, c.directions_per_pair * (sides + diagonals));
    EXPECT_EQ(read.distances,
              c.distances_per_pair * (c.only_rows_and_columns ? sides : sides + diagonals));
    check_document(noisy, false);

    std::vector<std::string> known;
    for (std::size_t k = 0; k < noisy.points.size(); ++k) {
      const NoisyNetwork::Point& p = noisy.points[k];
      if (p.known) known.push_back(p.id);
      // Within a tenth of the spacing of its node, the same in both.
      const double node_x = double(k % std::size_t(n)) * c.shape.spacing_m;
      const double node_y = double(k / std::size_t(n)) * c.shape.spacing_m;
      EXPECT_LE(std::abs(p.x_m - node_x), c.shape.spacing_m / 10) << p.id;
      EXPECT_LE(std::abs(p.y_m - node_y), c.shape.spacing_m / 10) << p.id;
      EXPECT_EQ(p.x_m, exact.points[k].x_m);
      EXPECT_EQ(p.y_m, exact.points[k].y_m);
    }
    EXPECT_EQ(known, c.known);

    const auto [directions, distances] = normalised_noise(noisy, exact);
    if (c.directions_per_pair > 0) {
      EXPECT_NEAR(directions, 1, noise_level_tolerance);
    }
    if (c.distances_per_pair > 0) {
      EXPECT_NEAR(distances, 1, noise_level_tolerance);
    }
    EXPECT_EQ(noisy_grid(c.shape).document(NoisyNetwork::Coordinates::full),
              noisy.document(NoisyNetwork::Coordinates::full));
  }
}

// A traverse whose readings carry it from the known points 1 and 2 to
// every point: the bearing of each leg from the one before and the angle
// read between them, the point at the leg's distance.
TEST(NoisyNetworks, TraversesHaveTheAskedShapeObservationsAndNoise) {
  set_kelo_language(en);
  struct Case {
    const char* name;
    TraverseShape shape;
  };
  TraverseShape hanging;
  hanging.legs = 300;
  TraverseShape free = hanging;
  free.free = true;
  free.seed = 2;
  TraverseShape precise = hanging;
  precise.deviation_share = 0.01;
  precise.seed = 3;
  const Case cases[] = {{"hanging from 1 and 2", hanging},
                        {"free", free},
                        {"a hundredth of the deviations", precise}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int legs = c.shape.legs;
    TraverseShape exact_shape = c.shape;
    exact_shape.exact = true;
    const NoisyNetwork exact = open_traverse(exact_shape), noisy = open_traverse(c.shape);
    EXPECT_DOUBLE_EQ(noisy.direction_sd_cc, 10 * c.shape.deviation_share);
    EXPECT_DOUBLE_EQ(noisy.distance_sd_mm, 2 * c.shape.deviation_share);
    EXPECT_DOUBLE_EQ(noisy.distance_sd_ppm, 2 * c.shape.deviation_share);

    const Read read = check_document(exact, true);
    EXPECT_EQ(read.directions, 2 * (legs - 1));
    EXPECT_EQ(read.distances, legs);
    check_document(noisy, false);

    ASSERT_EQ(noisy.points.size(), std::size_t(legs) + 1);
    for (std::size_t k = 0; k < noisy.points.size(); ++k) {
      const NoisyNetwork::Point& p = noisy.points[k];
      EXPECT_EQ(p.id, std::to_string(k + 1));
      EXPECT_EQ(p.known, c.shape.free || k < 2) << p.id;
      if (k > 0) {
        EXPECT_NEAR(noisy.length_m(int(k) - 1, int(k)), c.shape.leg_m, 1e-9 * c.shape.leg_m);
      }
      if (k > 1) {
        const double turn = within_half_turn(
            noisy.bearing_gon(int(k) - 1, int(k)) - noisy.bearing_gon(int(k) - 2, int(k) - 1), 400);
        EXPECT_LE(std::abs(turn), c.shape.turn_gon) << p.id;
      }
    }

    // The traverse computed from the noisy readings ends within the noise
    // carried along it: the bearing's error grows as the square root of the
    // stations, each moving the rest of the traverse.
    double x = noisy.points[1].x_m, y = noisy.points[1].y_m;
    double back_gon = noisy.bearing_gon(1, 0);
    for (int k = 1; k < legs; ++k) {
      const NoisyNetwork::Station& s = noisy.stations[std::size_t(k)];
      ASSERT_EQ(s.from, k);
      ASSERT_EQ(s.directions.size(), 2u);
      ASSERT_EQ(s.directions[0].to, k - 1);
      ASSERT_EQ(s.directions[1].to, k + 1);
      const double ahead_gon = back_gon + s.directions[1].value - s.directions[0].value;
      x += s.distances[0].value * std::cos(ahead_gon * rad_per_gon);
      y += s.distances[0].value * std::sin(ahead_gon * rad_per_gon);
      back_gon = ahead_gon + 200;
    }
    const NoisyNetwork::Point& end = noisy.points.back();
    const double angle_sd_rad = std::sqrt(2.0 * legs) * noisy.direction_sd_cc * 1e-4 * rad_per_gon;
    const double reach_m = legs * c.shape.leg_m;
    EXPECT_LT(std::hypot(x - end.x_m, y - end.y_m), 5 * angle_sd_rad * reach_m);

    const auto [directions, distances] = normalised_noise(noisy, exact);
    EXPECT_NEAR(directions, 1, noise_level_tolerance);
    EXPECT_NEAR(distances, 1, noise_level_tolerance);
    EXPECT_EQ(open_traverse(c.shape).document(NoisyNetwork::Coordinates::full),
              noisy.document(NoisyNetwork::Coordinates::full));
  }
}

}  // namespace
