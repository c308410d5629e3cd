#include <gtest/gtest.h>

#include <memory>

#include "g3/model.h"
#include "g3/parameter.h"
#include "g3/point.h"

namespace ZEF_kelo {
namespace {

TEST(G3Parameter, CorrectionsComeInTheUnitsOfTheEquations) {
  g3::Parameter plain;
  g3::Linear linear;
  g3::Angular angular;
  struct Case {
    g3::Parameter* p;
    double correction;
  };
  // 5 mm is 0.005 m; 5 cc is 5 / (2e6 / pi) rad.
  const Case cases[] = {{&plain, 5}, {&linear, 0.005}, {&angular, 5 / 636619.7723675814}};
  for (const Case& c : cases) {
    c.p->set_init_value(10);
    c.p->add_correction(5);
    EXPECT_DOUBLE_EQ(c.p->correction(), c.correction);
    EXPECT_DOUBLE_EQ((*c.p)(), 10 + c.correction);
    c.p->set_init_value(20);
    EXPECT_EQ(c.p->correction(), 0.0);
  }
}

TEST(G3Parameter, StatesAndIndices) {
  struct Case {
    void (g3::Parameter::*set)();
    bool unused, fixed, free, constr;
    unsigned long index;  // index() after set_index(7)
  };
  const Case cases[] = {
      {&g3::Parameter::set_unused, true, false, false, false, 0},
      {&g3::Parameter::set_fixed, false, true, false, false, 0},
      {&g3::Parameter::set_free, false, false, true, false, 7},
      {&g3::Parameter::set_constr, false, false, true, true, 7},  // constrained counts as free
  };
  for (const Case& c : cases) {
    g3::Parameter p;
    (p.*c.set)();
    p.set_index(7);
    EXPECT_EQ(p.unused(), c.unused);
    EXPECT_EQ(p.fixed(), c.fixed);
    EXPECT_EQ(p.free(), c.free);
    EXPECT_EQ(p.constr(), c.constr);
    EXPECT_EQ(p.index(), c.index);
    EXPECT_TRUE(p.has_index());
  }
}

TEST(G3Point, AssignmentCopiesTheDataAndKeepsItsOwnParameters) {
  g3::Model model;
  g3::Point other("A");
  other.common = &model;
  other.set_height(12.5);
  other.set_geoid(40.0);
  other.N.set_free();
  other.N.set_index(3);
  other.N.set_correction(0.25);
  other.X.set_init_value(4e6);
  other.r13 = 0.5;

  g3::Point copy("B");
  copy = other;
  const g3::Point constructed(other);
  for (const g3::Point* p : {static_cast<const g3::Point*>(&copy), &constructed}) {
    EXPECT_EQ(p->name, "A");
    EXPECT_EQ(p->common, &model);
    EXPECT_TRUE(p->has_height());
    EXPECT_TRUE(p->has_geoid());
    EXPECT_FALSE(p->has_position());
    EXPECT_EQ(p->height(), 12.5);
    EXPECT_TRUE(p->geoid.fixed());
    EXPECT_EQ(p->N.index(), 3u);
    EXPECT_EQ(p->N.correction(), 0.25);
    EXPECT_EQ(p->X(), 4e6);
    EXPECT_EQ(p->r13, 0.5);
    // The copied parameters belong to the copy, not to the point copied.
    EXPECT_EQ(p->N.get_owner(), p);
    EXPECT_EQ(p->geoid.get_owner(), p);
    EXPECT_EQ(p->X.get_owner(), nullptr);
  }
  EXPECT_EQ(other.N.get_owner(), &other);

  const g3::Point& same = copy;
  copy = same;  // assigning a point to itself changes nothing
  EXPECT_EQ(copy.name, "A");
  EXPECT_EQ(copy.N.get_owner(), &copy);
}

TEST(G3Model, PointsCarryTheModelAndDuplicatesUpdateTheFirst) {
  g3::Model model;
  g3::Point* a = model.get_point("A");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->common, &model);
  EXPECT_TRUE(a->N.unused() && a->U.unused() && a->X.unused());
  EXPECT_FALSE(a->has_position());
  EXPECT_EQ(model.get_point("A"), a);

  auto* again = new g3::Point("A");
  again->set_height(7.0);
  model.points->put(again);  // the model deletes the new object
  EXPECT_EQ(again, a);
  EXPECT_EQ(a->height(), 7.0);
  EXPECT_EQ(a->common, &model);
}

}  // namespace
}  // namespace ZEF_kelo
