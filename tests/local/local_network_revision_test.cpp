#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

#include "local/approx/driver/reduced_observations.h"
#include "local/kelo_language.h"
#include "local/passive_cause.h"
#include "network_builder.h"

using namespace kelo_test;

namespace {

using Reasons = std::vector<LocalNetwork::rm_points>;

bool listed(const std::vector<Observation*>& list, const Observation* obs) {
  return std::count(list.begin(), list.end(), obs) == 1;
}

}  // namespace

TEST(LocalNetworkRevision, PointsMissingCoordinates) {
  LocalNetwork net;
  // P: free xy and z, only z given. Q: free in both, nothing given.
  // R: unused in both. F: fixed xy, given.
  LocalPoint& p = net.points["P"];
  p.set_z(5);
  p.set_free_xy();
  p.set_free_z();
  net.points["Q"].set_free_xy();
  net.points["Q"].set_free_z();
  net.points["R"].set_xy(1, 2);
  point_xy(net, "F", 0, 0, State::fixed);

  EXPECT_EQ(net.sum_points(), 2);  // P by its z, F
  EXPECT_FALSE(p.active_xy());
  EXPECT_TRUE(p.free_z()) << "the given z stays";
  const std::vector<PointID> ids = {"P", "Q", "Q"};
  EXPECT_EQ(net.removed_points, ids);
  EXPECT_EQ(net.removed_reasons, (Reasons{LocalNetwork::rm_missing_xy, LocalNetwork::rm_missing_xy,
                                          LocalNetwork::rm_missing_z}));

  // A later revision finds nothing more to remove.
  net.update(LocalNetwork::update_points);
  EXPECT_EQ(net.sum_points(), 2);
  EXPECT_EQ(net.removed_points.size(), 3u);
  EXPECT_EQ(net.removed_reasons.size(), 3u);
}

TEST(LocalNetworkRevision, ObservationTests) {
  LocalNetwork net;
  net.set_algorithm("envelope");
  point_xy(net, "A", 0, 0, State::fixed);
  point_xy(net, "B", 100, 0, State::free);
  point_xy(net, "C", 0, 100, State::free);
  // U and V: xy given but unused, z free.
  point_z(net, "U", 10, State::free).set_xy(50, 50);
  point_z(net, "V", 12, State::free).set_xy(60, 50);

  // Directions all at one target (twice): the set is retired, its distance
  // stays.
  auto& one_target = stand_point(net, "A")
                         .add<Direction>(10, "A", "B", 0.0)
                         .add<Direction>(10, "A", "B", 0.0)
                         .add<Distance>(2, "A", "C", 100.0)
                         .done();
  one_target.set_orientation(0);
  auto& two_targets = stand_point(net, "B")
                          .add<Direction>(10, "B", "A", 0.0)
                          .add<Direction>(10, "B", "C", 1.0)
                          .done();
  two_targets.set_orientation(0);
  auto& heights = ClusterOf<HeightDifferences>(net)
                      .add<Z_Angle>(10, "U", "V", 1.5)     // xy given suffices
                      .add<S_Distance>(2, "U", "V", 10.0)  // needs active xy
                      .add<Distance>(2, "A", "missing", 5.0)
                      .add<H_Diff>(1, "U", "V", 2.0, 0.0)
                      .done();
  heights.observation_list[3]->set_passive();  // passive in the input

  const std::size_t table_size = net.points.size();
  net.revision_observations();
  EXPECT_EQ(net.points.size(), table_size) << "a missing identifier is not added";

  struct Case {
    const Observation* obs;
    bool active;
  };
  const Case cases[] = {
      {one_target.observation_list[0].get(), false}, {one_target.observation_list[1].get(), false},
      {one_target.observation_list[2].get(), true},  {two_targets.observation_list[0].get(), true},
      {two_targets.observation_list[1].get(), true}, {heights.observation_list[0].get(), true},
      {heights.observation_list[1].get(), false},    {heights.observation_list[2].get(), false},
      {heights.observation_list[3].get(), false},
  };
  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 1) {
      net.update(LocalNetwork::update_points);
      net.revision_observations();
    }
    int active = 0;
    for (const Case& c : cases) {
      EXPECT_EQ(c.obs->active(), c.active);
      if (!c.active) {
        EXPECT_TRUE(listed(net.sum_rejected_observations(), c.obs)) << "listed once";
      }
      active += c.active;
    }
    EXPECT_EQ(net.sum_rejected_observations().size(), 5u);
    EXPECT_EQ(net.sum_observations(), active);
  }
  EXPECT_EQ(one_target.activeObs(), 1) << "counts brought up to date";
  EXPECT_EQ(net.ptr_obs(1), one_target.observation_list[2].get()) << "rows in data order";
}

// What a host prints for each point and observation that was set aside: the
// catalogue's text for a point; for an observation the cause recorded by the
// step that set it passive, with the point it names where one is at fault.
TEST(LocalNetworkRevision, SetAsideReasons) {
  local::set_kelo_language(local::en);
  LocalNetwork net;
  net.set_algorithm("envelope");
  point_xy(net, "A", 0, 0, State::fixed);
  point_xy(net, "B", 100, 0, State::fixed);
  point_xy(net, "P", 50, 50, State::free);
  net.points["Q"].set_free_xy();  // no coordinates: set aside
  // U: xy given but unused, z free. H: xy and z given, neither fix nor adj.
  // N: a free height without plane coordinates. W: xy given but unused, z
  // free without a height, so only its z is set aside.
  point_z(net, "U", 10, State::free).set_xy(50, 50);
  point_z(net, "H", 11, State::unused).set_xy(0, 50);
  point_z(net, "N", 12, State::free);
  net.points["W"].set_xy(60, 50);
  net.points["W"].set_free_z();

  auto& one_target = stand_point(net, "A").add<Direction>(10, "A", "B", 0.0).done();
  one_target.set_orientation(0);
  auto& others = ClusterOf<HeightDifferences>(net)
                     .add<Distance>(2, "A", "Q", 5.0)
                     .add<Angle>(10, "A", "B", "lost", 1.0)
                     .add<S_Distance>(2, "U", "A", 10.0)
                     .add<Distance>(2, "A", "H", 50.0)
                     .add<H_Diff>(1, "U", "H", 1.0, 0.0)
                     .add<Z_Angle>(10, "U", "N", 1.5)
                     .add<Distance>(2, "A", "W", 78.1)
                     .add<H_Diff>(1, "U", "W", 1.0, 0.0)
                     .add<Distance>(2, "A", "B", 100.0)
                     .add<S_Distance>(2, "A", "P", 70.7)
                     .add<Z_Angle>(10, "N", "U", 1.5)
                     .done();
  others.observation_list[8]->set_passive();
  others.observation_list[9]->set_to_dh(1.5);   // no zenith angle to reduce it with
  others.observation_list[10]->set_to_dh(1.5);  // no distance, and N has no x, y
  // |AP| = |BP| = 70.71 m; 80 m is 9.3 m off, beyond tol_abs 1 m.
  auto& distances = ClusterOf<HeightDifferences>(net)
                        .add<Distance>(2, "A", "P", 70.7107)
                        .add<Distance>(2, "B", "P", 70.7107)
                        .add<Distance>(2, "A", "P", 80.0)
                        .done();

  // The steps of a host: the reductions, then the adjustment's removal of
  // huge absolute terms.
  ReducedObservations(net.points, net.observations).execute();
  net.remove_huge_abs_terms();
  net.revision_observations();

  using Why = PassiveReason;
  struct Case {
    const Observation* obs;
    PassiveReason reason;
    NamedPoint point;
    const char* text;
  };
  const auto other = [&](std::size_t i) { return others.observation_list[i].get(); };
  const Case cases[] = {
      {one_target.observation_list[0].get(), Why::one_target, NamedPoint::none,
       "its direction set has fewer than two targets"},
      {other(0), Why::point_set_aside, NamedPoint::to, R"(point "Q" was set aside)"},
      {other(1), Why::point_not_in_table, NamedPoint::fs,
       R"(point "lost" is not in the point table)"},
      {other(2), Why::point_not_in_xy, NamedPoint::from,
       R"(point "U" is neither fixed nor adjusted in xy)"},
      {other(3), Why::point_not_in_xy, NamedPoint::to,
       R"(point "H" is neither fixed nor adjusted in xy)"},
      {other(4), Why::point_not_in_z, NamedPoint::to,
       R"(point "H" is neither fixed nor adjusted in z)"},
      {other(5), Why::point_without_xy, NamedPoint::to, R"(point "N" lacks the coordinates xy)"},
      {other(6), Why::point_not_in_xy, NamedPoint::to,
       R"(point "W" is neither fixed nor adjusted in xy)"},
      {other(7), Why::point_set_aside, NamedPoint::to, R"(point "W" was set aside)"},
      {other(8), Why::host, NamedPoint::none, "the program that uses the library set it passive"},
      {other(9), Why::no_zenith_angle, NamedPoint::none,
       "it cannot be reduced for its instrument and target heights: no zenith angle on its line "
       "has the same heights"},
      {other(10), Why::no_slope_distance, NamedPoint::from,
       "it cannot be reduced for its instrument and target heights: no slope distance on its "
       R"(line has the same heights and point "N" lacks the coordinates xy)"},
      {distances.observation_list[2].get(), Why::huge_absolute_term, NamedPoint::none,
       "its absolute term exceeds tol-abs"},
  };
  ASSERT_EQ(net.sum_rejected_observations().size(), std::size(cases));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_TRUE(listed(net.sum_rejected_observations(), c.obs));
    EXPECT_EQ(c.obs->passive_cause().reason, c.reason);
    EXPECT_EQ(c.obs->passive_cause().point, c.point);
    EXPECT_EQ(net.rejection_reason(*c.obs), c.text);
  }
  EXPECT_EQ(distances.observation_list[0]->passive_cause().reason, Why::none);
  EXPECT_EQ(passive_cause_text(*distances.observation_list[0]), "");

  // Each reason of a point is the catalogue's, in the language chosen last.
  using R = LocalNetwork;
  const std::pair<R::rm_points, const char* const*> reasons[] = {
      {R::rm_missing_xyz, &T_LN_rm_missing_xyz}, {R::rm_missing_xy, &T_LN_rm_missing_xy},
      {R::rm_missing_z, &T_LN_rm_missing_z},     {R::rm_singular_xy, &T_LN_rm_singular_xy},
      {R::rm_singular_z, &T_LN_rm_singular_z},   {R::rm_huge_cov_xyz, &T_LN_rm_huge_cov_xyz},
      {R::rm_huge_cov_xy, &T_LN_rm_huge_cov_xy}, {R::rm_huge_cov_z, &T_LN_rm_huge_cov_z},
  };
  EXPECT_STREQ(R::removal_reason(R::rm_singular_xy), "singular coordiantes xy");
  for (const local::kelo_language language : {local::en, local::cs}) {
    local::set_kelo_language(language);
    for (const auto& [reason, text] : reasons) EXPECT_STREQ(R::removal_reason(reason), *text);
  }
  local::set_kelo_language(local::cs);
  EXPECT_STREQ(R::removal_reason(R::rm_missing_xy), "chybějící souřadnice xy");
  local::set_kelo_language(local::en);
}
