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

void PrintTo(const NoisyGridShape& shape, std::ostream* out) {
  *out << shape.n << " x " << shape.n << (shape.distances ? " with distances" : " directions only")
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

class NoisyGrids : public ::testing::TestWithParam<NoisyGridShape> {};

TEST_P(NoisyGrids, ApproximateCoordinatesNearTheTruthAndTheAdjustmentAsWithAllCoordinatesGiven) {
  set_kelo_language(en);
  CoordinateGeometry2D::set_small_angle_limit(0.15);
  const NoisyGrid grid(GetParam());
  LocalNetwork bare;
  grid.build(bare, NoisyGrid::Coordinates::bare);
  Acord2(bare.points, bare.observations).execute();
  const std::vector<double> errors = grid.errors_m(bare);
  ASSERT_LE(errors.back(), approximate_tolerance_m) << "median " << errors[errors.size() / 2];

  adjust(bare);
  LocalNetwork full;
  grid.build(full, NoisyGrid::Coordinates::full);
  adjust(full);
  double worst_m = 0;
  for (int k = 0; k < grid.size(); ++k) {
    const LocalPoint& a = bare.points[NoisyGrid::id(k)];
    const LocalPoint& b = full.points[NoisyGrid::id(k)];
    worst_m = std::max(worst_m, std::hypot(a.x() - b.x(), a.y() - b.y()));
  }
  EXPECT_LT(worst_m, agreement_m);
}

std::string grid_name(const ::testing::TestParamInfo<NoisyGridShape>& info) {
  const NoisyGridShape& shape = info.param;
  return std::to_string(shape.n) + "x" + std::to_string(shape.n) +
         (shape.distances ? "WithDistances" : "DirectionsOnly") + "Seed" +
         std::to_string(shape.seed);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, NoisyGrids,
    ::testing::Values(NoisyGridShape{10, true, 1}, NoisyGridShape{15, true, 2},
                      NoisyGridShape{20, true, 3}, NoisyGridShape{20, false, 4},
                      NoisyGridShape{30, true, 5}, NoisyGridShape{30, false, 6},
                      NoisyGridShape{45, true, 7}, NoisyGridShape{45, false, 12}),
    grid_name);

}  // namespace
