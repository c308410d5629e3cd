#include "tests/numerics/dense_reference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "tests/numerics/least_squares_problems.h"

namespace ZEF_kelo {
namespace {

using namespace dense_reference;
using test_problems::Problem;

const MinimumNorm routes[] = {MinimumNorm::bordered, MinimumNorm::projected};

// One height difference h = 2 between two free heights: least norm over both
// gives x = (-1, 1) and q_xx = [[1, -1], [-1, 1]] / 4; over height 1 alone,
// x = (0, 2) and q_xx = [[0, 0], [0, 1]]. Either way r = 0.
TEST(DenseReference, HeightDifferenceWorkedByHand) {
  struct Case {
    std::vector<int> subset;
    std::vector<double> x;
    Matrix q_xx;
  };
  const Case cases[] = {
      {{}, {-1, 1}, {{0.25, -0.25}, {-0.25, 0.25}}},
      {{1}, {0, 2}, {{0, 0}, {0, 1}}},
  };
  for (const MinimumNorm route : routes)
    for (const Case& c : cases) {
      const Reference ref = reference(test_problems::height_difference(), c.subset, route);
      EXPECT_EQ(ref.defect, 1);
      for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_NEAR(ref.x[i], c.x[i], 1e-15);
        for (std::size_t j = 0; j < 2; ++j) EXPECT_NEAR(ref.Qxx[i][j], c.q_xx[i][j], 1e-15);
      }
      EXPECT_NEAR(ref.r[0], 0.0, 1e-15);
      EXPECT_NEAR(ref.rtr, 0.0, 1e-30);
    }
}

// The two routes to the least norm share no step after the normal equations:
// where they agree, either can be a solver's reference. Subsets with an
// unknown listed twice weigh it twice in both.
TEST(DenseReference, BorderedAndProjectedRoutesAgree) {
  std::mt19937 rng(7);
  std::vector<Problem> problems = test_problems::comparison_problems();
  problems.push_back(test_problems::levelling(12, 4, false, 1, rng));
  problems.back().subset = {2, 2, 5};
  problems.push_back(test_problems::plane(3, false, true, 2, rng));
  problems.back().subset = {1, 2, 3, 4, 9, 10};
  problems.push_back(test_problems::plane(3, true, false, 1, rng));
  for (const Problem& p : problems) {
    SCOPED_TRACE(std::string(p.name) + " " + std::to_string(p.cols));
    const Reference bordered = reference(p, MinimumNorm::bordered);
    const Reference projected = reference(p, MinimumNorm::projected);
    // Relative to the largest value of the quantity; residuals, which vanish
    // without redundancy, relative to the observations.
    const auto expect_same = [](const Matrix& a, const Matrix& b, double scale) {
      for (std::size_t i = 0; i < b.size(); ++i)
        for (std::size_t j = 0; j < b[i].size(); ++j) ASSERT_NEAR(a[i][j], b[i][j], 1e-12 * scale);
    };
    expect_same({bordered.x}, {projected.x}, largest_magnitude(projected.x));
    expect_same({bordered.r}, {projected.r}, largest_magnitude(p.rhs));
    expect_same(bordered.Qxx, projected.Qxx, largest_magnitude(projected.Qxx));
    expect_same(bordered.Qbbd, projected.Qbbd, largest_magnitude(projected.Qbbd));
    EXPECT_NEAR(bordered.rtr, projected.rtr, 1e-12 * std::max(1.0, projected.rtr));
  }
}

}  // namespace
}  // namespace ZEF_kelo
