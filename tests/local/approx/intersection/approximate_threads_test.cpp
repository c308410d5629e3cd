#include <gtest/gtest.h>

#include <map>
#include <string>
#include <thread>
#include <utility>

#include "../approx_network.h"
#include "../noisy_grid.h"
#include "local/approx/acord2.h"
#include "local/approx/intersection/approximate_coordinates.h"

using namespace kelo_test;

namespace {

// What a bare job gave: each point's x and y, or nothing for a point left
// without coordinates.
using Placed = std::map<std::string, std::pair<double, double>>;

Placed placed(const LocalNetwork& net) {
  Placed result;
  for (const auto& [id, point] : net.points)
    if (point.test_xy()) result[id.str()] = {point.x(), point.y()};
  return result;
}

// A noisy grid known at three corners: placed by an insertion, point by
// point, with many crossings tested against the small-angle limit.
Placed grid_job() {
  ApproxNetwork a;
  GridShape shape;
  shape.n = 8;
  shape.seed = 3;
  shape.known = GridKnown::three_corners;
  read_network(a, noisy_grid(shape));
  Acord2(a.net.points, a.net.observations).execute();
  return placed(a.net);
}

// Placed by the driver's second pass, whose search takes flatter crossings
// than the first.
Placed slope_job() {
  ApproxNetwork a;
  slope_observations_only(a);
  Acord2(a.net.points, a.net.observations).execute();
  return placed(a.net);
}

}  // namespace

// Each search holds its own small-angle limit and flag: two different jobs
// run at once on two threads give what each gives alone, every time. (Run
// it under a thread sanitizer too: no search writes state another reads.)
TEST(ApproximateCoordinates, TwoJobsOnTwoThreadsGiveTheirSerialResults) {
  set_kelo_language(en);
  ApproximateCoordinates::set_small_angle_limit(0.15);
  const Placed grid = grid_job();
  const Placed slope = slope_job();
  ASSERT_EQ(slope.count("P"), 1u);
  ASSERT_EQ(grid.size(), 64u);
  for (int run = 0; run < 50; ++run) {
    Placed grid_now, slope_now;
    std::thread first([&] { grid_now = grid_job(); });
    std::thread second([&] {
      for (int k = 0; k < 4; ++k) slope_now = slope_job();
    });
    first.join();
    second.join();
    ASSERT_EQ(grid_now, grid) << "run " << run;
    ASSERT_EQ(slope_now, slope) << "run " << run;
  }
  EXPECT_DOUBLE_EQ(ApproximateCoordinates::small_angle_limit(), 0.15);
}
