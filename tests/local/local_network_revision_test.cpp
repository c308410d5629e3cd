#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

#include "local/kelo_language.h"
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
// catalogue's text for a point, the cause found in the network for an
// observation.
TEST(LocalNetworkRevision, SetAsideReasons) {
  local::set_kelo_language(local::en);
  LocalNetwork net;
  net.set_algorithm("envelope");
  point_xy(net, "A", 0, 0, State::fixed);
  point_xy(net, "B", 100, 0, State::fixed);
  net.points["Q"].set_free_xy();  // no coordinates: set aside
  // U: xy given but unused, z free.
  point_z(net, "U", 10, State::free).set_xy(50, 50);
  auto& one_target = stand_point(net, "A").add<Direction>(10, "A", "B", 0.0).done();
  one_target.set_orientation(0);
  auto& others = ClusterOf<HeightDifferences>(net)
                     .add<Distance>(2, "A", "Q", 5.0)
                     .add<Angle>(10, "A", "B", "lost", 1.0)
                     .add<S_Distance>(2, "U", "A", 10.0)
                     .done();
  net.revision_observations();

  struct Case {
    const Observation* obs;
    const char* reason;
  };
  const Case cases[] = {
      {one_target.observation_list[0].get(), "its direction set has fewer than two targets"},
      {others.observation_list[0].get(), R"(point "Q" was set aside)"},
      {others.observation_list[1].get(), R"(point "lost" is not in the point table)"},
      {others.observation_list[2].get(), "its points lack the coordinates it needs"},
  };
  ASSERT_EQ(net.sum_rejected_observations().size(), std::size(cases));
  for (const Case& c : cases) {
    EXPECT_TRUE(listed(net.sum_rejected_observations(), c.obs));
    EXPECT_EQ(net.rejection_reason(*c.obs), c.reason);
  }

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
