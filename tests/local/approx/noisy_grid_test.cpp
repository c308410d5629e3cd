#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "local/approx/acord2.h"
#include "local/approx/geometry/coordinate_geometry_2d.h"
#include "local/test_linearization.h"
#include "noisy_grid.h"

using namespace kelo_test;

namespace kelo_test {

const char* observed_name(GridObservations observed) {
  switch (observed) {
    case GridObservations::directions:
      return "DirectionsOnly";
    case GridObservations::directions_and_distances:
      return "WithDistances";
    case GridObservations::braced_trilateration:
      return "BracedTrilateration";
  }
  return "";
}

void PrintTo(const GridShape& shape, std::ostream* out) {
  *out << shape.n << " x " << shape.n << " " << observed_name(shape.observed) << ", seed "
       << shape.seed;
}

}  // namespace kelo_test

namespace {

// The observations' noise, carried along the grid by a sound method, keeps
// every point within centimetres of its truth; a chain of links that
// amplifies the noise puts points metres to kilometres off.
constexpr double approximate_tolerance_m = 0.3;
// Both adjustments solve the same least-squares problem, each linearised
// until its error is below half a micrometre; their coordinates agree far
// better than this.
constexpr double agreement_m = 1e-4;

class NoisyGrids : public ::testing::TestWithParam<GridShape> {};

TEST_P(NoisyGrids, ApproximateCoordinatesNearTheTruthAndTheAdjustmentAsWithAllCoordinatesGiven) {
  set_kelo_language(en);
  CoordinateGeometry2D::set_small_angle_limit(0.15);
  const NoisyNetwork grid = noisy_grid(GetParam());
  LocalNetwork bare;
  read_network(bare, grid, NoisyNetwork::Coordinates::bare);
  Acord2(bare.points, bare.observations).execute();
  const std::vector<double> errors = errors_m(bare, grid);
  ASSERT_LE(errors.back(), approximate_tolerance_m) << "median " << errors[errors.size() / 2];

  EXPECT_TRUE(adjust_as_host(bare).empty());
  LocalNetwork full;
  read_network(full, grid, NoisyNetwork::Coordinates::full);
  EXPECT_TRUE(adjust_as_host(full).empty());
  EXPECT_LT(largest_difference_m(bare, full, grid), agreement_m);
}

std::string grid_name(const ::testing::TestParamInfo<GridShape>& info) {
  const GridShape& shape = info.param;
  return std::to_string(shape.n) + "x" + std::to_string(shape.n) + observed_name(shape.observed) +
         "Seed" + std::to_string(shape.seed);
}

constexpr GridObservations with_distances = GridObservations::directions_and_distances;
constexpr GridObservations directions_only = GridObservations::directions;
// Distances alone: a pair of them places a point at one of two mirror
// positions, and only the net as a whole decides.
constexpr GridObservations trilateration = GridObservations::braced_trilateration;

INSTANTIATE_TEST_SUITE_P(
    Sizes, NoisyGrids,
    ::testing::Values(GridShape{10, 1, with_distances}, GridShape{15, 2, with_distances},
                      GridShape{20, 3, with_distances}, GridShape{20, 4, directions_only},
                      GridShape{30, 5, with_distances}, GridShape{30, 6, directions_only},
                      GridShape{45, 7, with_distances}, GridShape{45, 12, directions_only},
                      GridShape{10, 8, trilateration}, GridShape{20, 9, trilateration}),
    grid_name);

}  // namespace

namespace {

// A fine grid: 30 m spacing, directions 3 cc, distances 1 mm + 1 ppm. A
// direction of 3 cc is off by 0.14 mm at 30 m and a distance by 1 mm; along
// the 20 meshes of a chain that places a point they add up, as a random
// walk, to about sqrt(20) x 1 mm = 4.5 mm at worst, so 1 cm is what the
// noise allows. A tolerance of fixed metres let a distorted region through
// here (seed 1) and left its worst point 0.12 m off.
constexpr double fine_grid_tolerance_m = 0.01;

TEST(FineGrid, PointsWithinWhatTheNoiseAllows) {
  set_kelo_language(en);
  CoordinateGeometry2D::set_small_angle_limit(0.15);
  for (std::uint64_t seed = 1; seed <= 4; ++seed) {
    SCOPED_TRACE(seed);
    GridShape shape;
    shape.n = 20;
    shape.seed = seed;
    shape.spacing_m = 30;
    shape.direction_sd_cc = 3;
    shape.distance_sd_mm = 1;
    shape.distance_sd_ppm = 1;
    const NoisyNetwork grid = noisy_grid(shape);
    LocalNetwork bare;
    read_network(bare, grid, NoisyNetwork::Coordinates::bare);
    Acord2(bare.points, bare.observations).execute();
    const std::vector<double> errors = errors_m(bare, grid);
    EXPECT_LT(errors.back(), fine_grid_tolerance_m) << "median " << errors[errors.size() / 2];
  }
}

}  // namespace
