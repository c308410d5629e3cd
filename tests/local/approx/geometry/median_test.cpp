/*
 * Checks the plain median and the median on the circle over small sets of values, with NaN for
 * empty input, then checks that a geometry error takes its "internal error" prefix from the
 * language set when it is built and that a clone keeps that text.
 */
#include "local/approx/geometry/median.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "local/approx/geometry/g2d_exc.h"
#include "local/kelo_language.h"

namespace {

using namespace ZEF_kelo;
using namespace ZEF_kelo::local;

constexpr double two_pi = 2 * 3.141592653589793;

TEST(Median, PlainAndOnTheCircle) {
  struct Case {
    std::vector<double> values;
    double plain;
    double on_circle;
  };
  // Even counts take the mean of the two middle values, so {10, 1, 3, 2} gives (2 + 3) / 2 = 2.5.
  const Case cases[] = {
      {{5}, 5, 5},
      {{1, 2, 10}, 2, 2},
      {{10, 1, 3, 2}, 2.5, 2.5},
      // Across 0: -0.013 and 0.01 on the circle, mean -0.0016 -> 2 pi - 0.0016.
      {{6.27, 0.01}, 3.14, two_pi - (two_pi - 6.27 - 0.01) / 2},
      {{0.02, 6.28, 0.01}, 0.02, 0.01},
      {{-0.5}, -0.5, two_pi - 0.5},  // brought into [0, 2 pi)
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(median(c.values), c.plain, 1e-12);
    EXPECT_NEAR(median_on_circle(c.values), c.on_circle, 1e-12);
  }
  // An empty set yields NaN rather than zero.
  EXPECT_TRUE(std::isnan(median({})));
  EXPECT_TRUE(std::isnan(median_on_circle({})));
}

TEST(G2dExc, CarriesTheInternalErrorTextOfTheChosenLanguage) {
  set_kelo_language(cs);
  const g2d_exc e("Circle: two solutions");
  EXPECT_EQ(std::string(e.what()), "vnitřní chyba Circle: two solutions");
  set_kelo_language(en);
  const std::unique_ptr<g2d_exc> copy(e.clone());
  EXPECT_EQ(std::string(copy->what()), e.what());  // the text of its throw stays
  // The clone's raise() throws the g2d_exc type itself.
  EXPECT_THROW(copy->raise(), g2d_exc);
  EXPECT_EQ(std::string(g2d_exc("x").what()), "internal error x");
}

}  // namespace
