/*
 * Tests that a PointBase owns the points put into it and deletes them, which the test sees through
 * a counter that each TestPoint's destructor raises. On a duplicate name, put copies the new
 * object into the point already held, deletes the new one and points the caller's pointer at the
 * held point. The table walks its points in name order, find gives null for an unknown name, and a
 * null put throws. set_common_data reaches points already held and points put later, and erase and
 * the destructor each delete whatever is left.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "numerics/core/exception.h"
#include "numerics/model/point_base.h"

namespace ZEF_kelo {
namespace {

struct Net {};

// A point that reports its destruction to a counter of the test.
struct TestPoint {
  TestPoint(std::string point_name, double h, int* deaths)
      : name(std::move(point_name)), height(h), deaths(deaths) {}
  // Copies every field but deaths, so the held point keeps its own counter when a duplicate's data
  // is copied into it.
  TestPoint& operator=(const TestPoint& other) {
    name = other.name;
    common = other.common;
    height = other.height;
    return *this;
  }
  ~TestPoint() { ++*deaths; }

  std::string name;
  Net* common = nullptr;
  double height;
  int* deaths;
};

std::vector<std::string> names(const PointBase<TestPoint>& table) {
  std::vector<std::string> out;
  for (const TestPoint* p : table) out.push_back(p->name);
  return out;
}

TEST(PointBase, PutOfADuplicateKeepsTheFirstObject) {
  int deaths = 0;
  Net net;
  PointBase<TestPoint> table;
  table.set_common_data(&net);

  auto* first = new TestPoint("P1", 1.0, &deaths);
  TestPoint* p = first;
  table.put(p);
  EXPECT_EQ(p, first);
  EXPECT_EQ(first->common, &net);

  p = new TestPoint("P1", 2.0, &deaths);
  table.put(p);
  EXPECT_EQ(p, first);  // the reference now designates the kept point
  EXPECT_EQ(first->height, 2.0);
  EXPECT_EQ(deaths, 1);  // the second object is gone

  table.put(p);  // the held point itself: nothing changes
  EXPECT_EQ(p, first);
  EXPECT_EQ(deaths, 1);
  EXPECT_EQ(names(table), std::vector<std::string>{"P1"});
}

TEST(PointBase, FindOrderCommonDataAndErase) {
  int deaths = 0;
  Net net;
  {
    PointBase<TestPoint> table;
    for (const char* name : {"B", "C", "A"}) {
      auto* p = new TestPoint(name, 0, &deaths);
      table.put(p);
      EXPECT_EQ(p->common, nullptr);
    }
    // Name order, not insertion order: B, C, A are walked as A, B, C.
    EXPECT_EQ(names(table), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(table.find("B")->name, "B");
    EXPECT_EQ(table.find("D"), nullptr);

    table.set_common_data(&net);
    for (TestPoint* p : table) EXPECT_EQ(p->common, &net);

    TestPoint* none = nullptr;
    EXPECT_THROW(table.put(none), Exception::string);

    table.erase();
    EXPECT_EQ(deaths, 3);
    EXPECT_TRUE(table.begin() == table.end());
    auto* p = new TestPoint("E", 0, &deaths);
    table.put(p);
  }
  EXPECT_EQ(deaths, 4);  // the destructor deletes what is left
}

}  // namespace
}  // namespace ZEF_kelo
