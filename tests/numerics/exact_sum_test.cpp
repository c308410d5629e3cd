// Sums of products whose exact value a plain double sum loses, worked by
// hand in powers of two: each stands exactly in a double, or in a double
// and what it leaves out (rest), while the roundings of a plain sum throw
// it away.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "numerics/core/exact_sum.h"

namespace ZEF_kelo {
namespace {

TEST(ExactSum, KeepsWhatThePlainSumRoundsAway) {
  const double u = std::ldexp(1.0, -30);
  const double big = std::ldexp(1.0, 60);
  struct Case {
    const char* name;
    double start;
    std::vector<std::pair<double, double>> products;
    double value;
    double rest;
  };
  const Case cases[] = {
      // 2^60 + 3 - 2^60: the 3 is below half a unit of 2^60.
      {"cancelling terms", 0.0, {{big, 1.0}, {3.0, 1.0}, {-big, 1.0}}, 3.0, 0.0},
      // (1 + 2^-30)^2 - 1 - 2^-29 = 2^-60, lost by the rounded product.
      {"product error", -1.0, {{1.0 + u, 1.0 + u}, {-2.0, u}}, u * u, 0.0},
      // The start counts like a term: b - a x with a x = b + 2^-60 b.
      {"residual", 1.0 + 2.0 * u, {{-(1.0 + u), 1.0 + u}}, -u * u, 0.0},
      // 1 + 2^-60 needs two doubles: 1, and 2^-60 left out.
      {"beyond one double", 1.0, {{u, u}}, 1.0, u * u},
      // Nothing to lose: a plain sum, to the bit.
      {"exact already", 0.5, {{3.0, 0.25}, {-1.0, 0.125}}, 1.125, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExactSum sum(c.start);
    for (const auto& [a, b] : c.products) sum.add_product(a, b);
    EXPECT_EQ(sum.value(), c.value);
    EXPECT_EQ(sum.rest(), c.rest);
  }
}

}  // namespace
}  // namespace ZEF_kelo
