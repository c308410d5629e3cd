#include "local/approx/geometry/orientation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "../../network_builder.h"
#include "numerics/geodesy/angles.h"

namespace {

using namespace kelo_test;

constexpr double two_pi = 2 * PI;

// A stand point at S(0, 0) with one direction per candidate c: the target
// lies 100 m away at the bearing b = 0.4 + 0.9 k and the direction reads
// b - c, so bearing minus direction is c again (up to whole turns).
StandPoint& station_with_candidates(LocalNetwork& net, const std::vector<double>& candidates) {
  point_xy(net, "S", 0, 0, State::fixed);
  auto sp = stand_point(net, "S");
  for (std::size_t k = 0; k < candidates.size(); ++k) {
    const std::string target = "T" + std::to_string(k);
    const double b = 0.4 + 0.9 * static_cast<double>(k);
    point_xy(net, target.c_str(), 100 * std::cos(b), 100 * std::sin(b), State::fixed);
    sp.add<Direction>(10, "S", target, within_one_turn(b - candidates[k], two_pi));
  }
  return sp.done();
}

TEST(Orientation, MedianOfTheCandidatesOnTheCircle) {
  struct Case {
    std::vector<double> candidates;
    double orientation;
  };
  const Case cases[] = {
      {{1.0}, 1.0},                  // one direction: bearing minus direction
      {{-0.5}, two_pi - 0.5},        // brought into [0, 2 pi)
      {{0.1, 0.3}, 0.2},             // two close candidates: their mean
      {{-3.1, 3.1}, -3.1 + two_pi},  // two across the fold: the smaller one
      {{6.2, 0.05, 0.1}, 0.05},      // 6.2 is -0.083: the middle one is 0.05
      {{0.05, 6.2, 0.1}, 0.05},      // the order of the targets does not matter
      // Four candidates around pi: on the circle they are pi -+ 0.0116 and
      // pi -+ 0.0016, so their median is pi (a mean of the sorted numbers
      // would give about 0).
      {{3.13, 3.14, -3.14, -3.13}, PI},
      {{-3.14, 3.13, -3.13, 3.14}, PI},
      // Five around 0: -0.02, -0.01, 0, 0.01, 0.03 -> 0.
      {{0.01, two_pi - 0.02, 0.0, 0.03, -0.01}, 0.0},
  };
  for (const Case& c : cases) {
    LocalNetwork net;
    const StandPoint& sp = station_with_candidates(net, c.candidates);
    const Orientation orientation(net.points, sp.observation_list);
    double orientation_rad = -1;
    int count = -1;
    orientation.orientation(sp, orientation_rad, count);
    EXPECT_EQ(count, static_cast<int>(c.candidates.size()));
    // Compared on the circle: 0 and 2 pi are the same orientation.
    EXPECT_NEAR(within_half_turn(orientation_rad - c.orientation, two_pi), 0, 1e-12)
        << c.candidates.size() << " candidates, first " << c.candidates.front();
    EXPECT_GE(orientation_rad, 0);
    EXPECT_LT(orientation_rad, two_pi);
  }
}

TEST(Orientation, StationOrTargetsWithoutCoordinatesGiveNothing) {
  // Station unknown to the table: nothing is entered into it.
  LocalNetwork net;
  point_xy(net, "A", 100, 0, State::fixed);
  const StandPoint& unknown = stand_point(net, "S").add<Direction>(10, "S", "A", 0.5).done();
  const Orientation orientation(net.points, unknown.observation_list);
  double orientation_rad = -1;
  int count = -1;
  orientation.orientation(unknown, orientation_rad, count);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(orientation_rad, 0);
  EXPECT_EQ(net.points.count("S"), 0u);

  // Station in the table without x and y.
  net.points["S"].set_z(10);
  orientation.orientation(unknown, orientation_rad, count);
  EXPECT_EQ(count, 0);

  // Known station; targets unknown or absent, and other kinds, give no
  // candidate; a passive direction counts like an active one.
  LocalNetwork net2;
  point_xy(net2, "S", 0, 0, State::fixed);
  point_xy(net2, "A", 0, 100, State::fixed);  // bearing pi/2
  net2.points["U"];                           // no coordinates
  StandPoint& sp = stand_point(net2, "S")
                       .add<Direction>(10, "S", "U", 0.1)
                       .add<Distance>(5, "S", "A", 100.0)
                       .add<Direction>(10, "S", "absent", 0.2)
                       .add<Direction>(10, "S", "A", 0.5)
                       .done();
  sp.observation_list[3]->set_passive();
  const std::size_t points_before = net2.points.size();
  Orientation(net2.points, sp.observation_list).orientation(sp, orientation_rad, count);
  EXPECT_EQ(count, 1);
  EXPECT_NEAR(orientation_rad, PI / 2 - 0.5, 1e-12);
  EXPECT_EQ(net2.points.size(), points_before);
}

TEST(Orientation, EmptyStandPointGivesZeroAndZero) {
  LocalNetwork net;
  point_xy(net, "S", 0, 0, State::fixed);
  const StandPoint& empty = stand_point(net, "S").done();
  double orientation_rad = 1.5;
  int count = 7;
  Orientation(net.points, empty.observation_list).orientation(empty, orientation_rad, count);
  EXPECT_EQ(orientation_rad, 0);
  EXPECT_EQ(count, 0);
}

TEST(Orientation, IteratorFormStopsAtTheNextCluster) {
  LocalNetwork net;
  point_xy(net, "S", 0, 0, State::fixed);
  point_xy(net, "A", 100, 0, State::fixed);
  StandPoint& first = stand_point(net, "S").add<Direction>(10, "S", "A", 0.25).done();
  stand_point(net, "S").add<Direction>(10, "S", "A", 0.75).done();
  ObservationList list;
  for (Observation* o : net.observations) list.push_back(o);

  const Orientation orientation(net.points, list);
  auto it = orientation.begin();
  double orientation_rad = 0;
  int count = 0;
  orientation.orientation(it, orientation_rad, count);
  EXPECT_EQ(count, 1);
  EXPECT_NEAR(orientation_rad, two_pi - 0.25, 1e-12);
  ASSERT_NE(it, orientation.end());
  EXPECT_NE((*it)->ptr_cluster(), &first);
  orientation.orientation(it, orientation_rad, count);
  EXPECT_NEAR(orientation_rad, two_pi - 0.75, 1e-12);
  EXPECT_EQ(it, orientation.end());
  orientation.orientation(it, orientation_rad, count);  // at the end: nothing
  EXPECT_EQ(count, 0);
}

TEST(Orientation, AddAllOrientsOnlyWhatHasNoOrientation) {
  LocalNetwork net;
  point_xy(net, "S", 0, 0, State::fixed);
  point_xy(net, "A", 100, 0, State::fixed);  // bearing 0
  point_xy(net, "B", 0, 100, State::fixed);  // bearing pi/2
  StandPoint& oriented = stand_point(net, "S")
                             .add<Direction>(10, "S", "A", 0.0)
                             .add<Direction>(10, "S", "B", PI / 2)
                             .done();
  oriented.set_orientation(1.234);
  StandPoint& open = stand_point(net, "S")
                         .add<Distance>(5, "S", "B", 100.0)
                         .add<Direction>(10, "S", "A", 0.5)
                         .add<Direction>(10, "S", "B", PI / 2 + 0.5)
                         .done();
  StandPoint& unreachable = stand_point(net, "X").add<Direction>(10, "X", "A", 0.5).done();

  ObservationList list;
  for (Observation* o : net.observations) list.push_back(o);
  Orientation(net.points, list).add_all();

  EXPECT_EQ(oriented.orientation(), 1.234);
  ASSERT_TRUE(open.test_orientation());
  EXPECT_NEAR(open.orientation(), two_pi - 0.5, 1e-12);
  EXPECT_FALSE(unreachable.test_orientation());
  EXPECT_EQ(net.points.count("X"), 0u);
}

}  // namespace
