#include <gtest/gtest.h>

#include <memory>

#include "g3/model.h"
#include "g3_fixtures.h"

namespace ZEF_kelo {
namespace {

using g3_test::add_cluster;
using g3_test::vector;
using g3_test::xyz;

void expect_xyz(const g3::Point* p, double x, double y, double z) {
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(p->has_xyz());
  EXPECT_NEAR(p->X(), x, 1e-9);
  EXPECT_NEAR(p->Y(), y, 1e-9);
  EXPECT_NEAR(p->Z(), z, 1e-9);
}

TEST(G3Init, VectorChainsWaitForTheirFirstKnownEnd) {
  g3::Model m;
  // Listed before the coordinates of A: B->A needs A (from = to - d), A->C
  // too, and C->D needs C, which only the retry gives; E->F never gets an end.
  add_cluster(m, 1.0, vector("B", "A", -100, -50, 20), vector("C", "D", 1, 2, 3),
              vector("A", "C", 130, -10, -10), vector("E", "F", 5, 5, 5));
  // Two observed positions of A: the first in order wins.
  add_cluster(m, 1.0, xyz("A", 4000000, 1000000, 4850000), xyz("A", 1, 2, 3));
  m.obs.clusters[0]->observation_list[2]->set_active(false);  // used all the same
  m.update_init();

  expect_xyz(m.points->find("A"), 4000000, 1000000, 4850000);
  expect_xyz(m.points->find("B"), 4000100, 1000050, 4849980);
  expect_xyz(m.points->find("C"), 4000130, 999990, 4849990);
  expect_xyz(m.points->find("D"), 4000131, 999992, 4849993);
  for (const char* name : {"E", "F"}) {
    const g3::Point* p = m.points->find(name);
    ASSERT_NE(p, nullptr);  // named by an observation: made, unused
    EXPECT_FALSE(p->has_position());
    EXPECT_TRUE(p->unused());
  }

  // Observations whose points have no position leave the adjustment.
  for (const char* name : {"A", "B", "C", "D", "E", "F"}) m.get_point(name)->set_free_position();
  m.update_observations();
  EXPECT_FALSE(m.obs.clusters[0]->observation_list[3]->active());
  EXPECT_EQ(m.dm_rows, 6 + 6);  // two vectors, two coordinates
}

TEST(G3Init, GivenPositionsAndHeightsWin) {
  g3::Model m;
  g3::Point* a = m.get_point("A");
  a->set_blh(0.8, 0.2, 300);
  const double ax = a->X();
  a->set_height(250);
  add_cluster(m, 1.0, xyz("A", 1, 2, 3), g3_test::height("A", 999), g3_test::height("N", 12.5),
              vector("A", "B", 10, 0, 0));
  m.update_init();
  EXPECT_EQ(a->X(), ax);
  EXPECT_FALSE(a->has_xyz());  // still given by latitude, longitude, height
  EXPECT_EQ(a->height(), 250);
  const g3::Point* n = m.points->find("N");
  EXPECT_TRUE(n->has_height());
  EXPECT_EQ(n->height(), 12.5);
  EXPECT_FALSE(n->has_position());
  expect_xyz(m.points->find("B"), ax + 10, a->Y(), a->Z());
  EXPECT_TRUE(m.check_init());
}

}  // namespace
}  // namespace ZEF_kelo
