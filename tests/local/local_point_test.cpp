/*
 * Tests LocalPoint on its own: the state setters for the xy and z halves and the queries that read
 * them, whether coordinates count as given, and the approximate-value and index fields. Each case
 * of the first test builds a new point, applies its setters in order and compares all nine flags,
 * so a row shows what the last setter of each half leaves behind.
 */
#include "local/local_point.h"

#include <gtest/gtest.h>

#include <initializer_list>

using ZEF_kelo::local::LocalPoint;

namespace {

TEST(LocalPoint, StateSettersAndTests) {
  using Setter = void (LocalPoint::*)();
  struct Case {
    std::initializer_list<Setter> setters;  // applied in order to a new point
    // fixed, free, constrained, active: first xy, then z; then active()
    bool xy[4];
    bool z[4];
    bool active;
  };
  // A constrained half also reads as free, and a fixed, free or constrained half makes that half
  // and the whole point active.
  const Case cases[] = {
      {{}, {0, 0, 0, 0}, {0, 0, 0, 0}, false},
      {{&LocalPoint::set_fixed_xy}, {1, 0, 0, 1}, {0, 0, 0, 0}, true},
      {{&LocalPoint::set_free_xy}, {0, 1, 0, 1}, {0, 0, 0, 0}, true},
      {{&LocalPoint::set_constrained_xy}, {0, 1, 1, 1}, {0, 0, 0, 0}, true},
      {{&LocalPoint::set_fixed_z}, {0, 0, 0, 0}, {1, 0, 0, 1}, true},
      {{&LocalPoint::set_free_z}, {0, 0, 0, 0}, {0, 1, 0, 1}, true},
      {{&LocalPoint::set_constrained_z}, {0, 0, 0, 0}, {0, 1, 1, 1}, true},
      // Each setter replaces its own half and leaves the other alone.
      {{&LocalPoint::set_constrained_xy, &LocalPoint::set_fixed_z, &LocalPoint::set_unused_xy},
       {0, 0, 0, 0},
       {1, 0, 0, 1},
       true},
      {{&LocalPoint::set_constrained_xy, &LocalPoint::set_free_xy},
       {0, 1, 0, 1},
       {0, 0, 0, 0},
       true},
      {{&LocalPoint::set_constrained_xy, &LocalPoint::set_fixed_xy},
       {1, 0, 0, 1},
       {0, 0, 0, 0},
       true},
      {{&LocalPoint::set_constrained_z, &LocalPoint::set_free_xy, &LocalPoint::set_unused_z},
       {0, 1, 0, 1},
       {0, 0, 0, 0},
       true},
      {{&LocalPoint::set_fixed_z, &LocalPoint::set_constrained_z, &LocalPoint::set_constrained_xy},
       {0, 1, 1, 1},
       {0, 1, 1, 1},
       true},
      {{&LocalPoint::set_free_xy, &LocalPoint::set_free_z, &LocalPoint::set_unused_xy,
        &LocalPoint::set_unused_z},
       {0, 0, 0, 0},
       {0, 0, 0, 0},
       false},
  };
  int number = 0;
  for (const Case& c : cases) {
    LocalPoint p;
    // The setters run through member pointers in list order, and a later setter of the same half
    // replaces the earlier one.
    for (Setter set : c.setters) (p.*set)();
    SCOPED_TRACE(number++);
    EXPECT_EQ(p.fixed_xy(), c.xy[0]);
    EXPECT_EQ(p.free_xy(), c.xy[1]);
    EXPECT_EQ(p.constrained_xy(), c.xy[2]);
    EXPECT_EQ(p.active_xy(), c.xy[3]);
    EXPECT_EQ(p.fixed_z(), c.z[0]);
    EXPECT_EQ(p.free_z(), c.z[1]);
    EXPECT_EQ(p.constrained_z(), c.z[2]);
    EXPECT_EQ(p.active_z(), c.z[3]);
    EXPECT_EQ(p.active(), c.active);
  }
}

TEST(LocalPoint, ValuesGivenFlagsAndIndices) {
  const LocalPoint none;
  const LocalPoint plane(1.5, -2.5);
  const LocalPoint full(1.5, -2.5, 300.25);
  // A default point has no coordinates given and is not active.
  EXPECT_FALSE(none.test_xy() || none.test_z() || none.test_xyz() || none.active());
  EXPECT_TRUE(plane.test_xy());
  EXPECT_FALSE(plane.test_z() || plane.test_xyz());
  // Reading z on a point without a height gives 0; only test_z tells whether a height was given.
  EXPECT_EQ(plane.z(), 0.0);
  EXPECT_TRUE(full.test_xyz());
  EXPECT_EQ(full.x(), 1.5);
  EXPECT_EQ(full.y(), -2.5);
  EXPECT_EQ(full.z(), 300.25);
  // The three indices of a new point add up to zero.
  EXPECT_EQ(full.index_x() + full.index_y() + full.index_z(), 0);
  EXPECT_EQ(full.x_0(), 0.0);

  LocalPoint p;
  p.set_z(10.0);
  EXPECT_TRUE(p.test_z());
  EXPECT_FALSE(p.test_xy());
  p.set_xy(3.0, 4.0);
  EXPECT_TRUE(p.test_xyz());
  // set_xyz_0 copies the current coordinates into the approximate ones, and the later set_xy and
  // set_z change only the current values, so x_0, y_0 and z_0 stay 3, 4 and 10 while x becomes 5.
  p.set_xyz_0();
  p.set_xy(5.0, 6.0);
  p.set_z(11.0);
  EXPECT_EQ(p.x_0(), 3.0);
  EXPECT_EQ(p.y_0(), 4.0);
  EXPECT_EQ(p.z_0(), 10.0);
  EXPECT_EQ(p.x(), 5.0);

  // The non-const index accessors return writable references, and the const ones read the same
  // fields back.
  p.index_x() = 7;
  p.index_y() = 8;
  p.index_z() = 9;
  const LocalPoint& read_only = p;
  EXPECT_EQ(read_only.index_x(), 7);
  EXPECT_EQ(read_only.index_y(), 8);
  EXPECT_EQ(read_only.index_z(), 9);
}

}  // namespace
