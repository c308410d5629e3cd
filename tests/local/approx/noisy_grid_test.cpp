#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>

#include "local/approx/acord2.h"
#include "local/approx/geometry/coordinate_geometry_2d.h"
#include "local/test_linearization.h"
#include "noisy_grid.h"

using namespace kelo_test;

namespace kelo_test {

void PrintTo(const GridShape& shape, std::ostream* out) {
  *out << shape.n << " x " << shape.n
       << (shape.observed == GridObservations::directions ? " directions only" : " with distances")
       << ", seed " << shape.seed;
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

// As the host adjusts a document: the approximate step gives what the
// document lacks (for a full document the orientations), then the
// adjustment, linearised again until it converges. The adjusted coordinates
// are left in the points: the last corrections moved into them.
void adjust(LocalNetwork& net) {
  Acord2(net.points, net.observations).execute();
  const Linearization done = adjust_linearized(net);
  EXPECT_EQ(done.error_mm, 0) << "the linearisation did not converge";
  net.refine_approx();
}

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

  adjust(bare);
  LocalNetwork full;
  read_network(full, grid, NoisyNetwork::Coordinates::full);
  adjust(full);
  double worst_m = 0;
  for (const NoisyNetwork::Point& p : grid.points) {
    const LocalPoint& a = bare.points[p.id];
    const LocalPoint& b = full.points[p.id];
    worst_m = std::max(worst_m, std::hypot(a.x() - b.x(), a.y() - b.y()));
  }
  EXPECT_LT(worst_m, agreement_m);
}

std::string grid_name(const ::testing::TestParamInfo<GridShape>& info) {
  const GridShape& shape = info.param;
  return std::to_string(shape.n) + "x" + std::to_string(shape.n) +
         (shape.observed == GridObservations::directions ? "DirectionsOnly" : "WithDistances") +
         "Seed" + std::to_string(shape.seed);
}

constexpr GridObservations with_distances = GridObservations::directions_and_distances;
constexpr GridObservations directions_only = GridObservations::directions;

INSTANTIATE_TEST_SUITE_P(
    Sizes, NoisyGrids,
    ::testing::Values(GridShape{10, 1, with_distances}, GridShape{15, 2, with_distances},
                      GridShape{20, 3, with_distances}, GridShape{20, 4, directions_only},
                      GridShape{30, 5, with_distances}, GridShape{30, 6, directions_only},
                      GridShape{45, 7, with_distances}, GridShape{45, 12, directions_only}),
    grid_name);

}  // namespace
