// The cofactors of the Cholesky solver's minimum-norm solution, T Q T' and
// A Q T' with T = I - G G' S, worked out from the factor once for all
// elements (H = Q S G and G' S H) and read element by element, against the
// dense reference's projection of the pseudo-inverse: free networks of a
// few unknowns, a free plane grid with directions and distances, and a
// free levelling line.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "numerics/lsq/adj_chol_dec.h"
#include "tests/numerics/dense_reference.h"
#include "tests/numerics/dense_tables.h"
#include "tests/numerics/least_squares_problems.h"

namespace ZEF_kelo {
namespace {

using dense_reference::largest_magnitude;
using dense_reference::Matrix;
using test_problems::Problem;

TEST(CholDecCofactors, EveryElementOfTheMinimumNormCofactors) {
  std::mt19937 rng(59);
  std::vector<Problem> problems;
  for (const Problem& p : test_problems::comparison_problems())
    if (!p.null_space.empty()) problems.push_back(p);
  problems.push_back(test_problems::plane(5, false, false, 1, rng));
  problems.push_back(test_problems::levelling(40, 12, false, 0, rng));
  for (const Problem& p : problems) {
    SCOPED_TRACE(p.name);
    const dense_reference::Reference ref =
        dense_reference::reference(p, dense_reference::MinimumNorm::projected);
    ASSERT_GT(ref.defect, 0);
    const Mat<> A = dense_tables::mat(ref.Ad);
    const Vec<> b = dense_tables::vec(ref.bd);
    AdjCholDec<> solver;
    if (!p.subset.empty()) solver.min_x(static_cast<int>(p.subset.size()), p.subset.data());
    solver.reset(A, b);
    EXPECT_EQ(solver.defect(), ref.defect);
    const Matrix AQ = dense_reference::multiply(ref.Ad, ref.Qxx);
    const double q_scale = largest_magnitude(ref.Qxx), aq_scale = largest_magnitude(AQ);
    const int n = static_cast<int>(ref.x.size()), m = static_cast<int>(ref.Ad.size());
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j <= n; ++j)
        EXPECT_NEAR(solver.q_xx(i, j),
                    ref.Qxx[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(j - 1)],
                    1e-9 * q_scale)
            << "q_xx " << i << ", " << j;
    // A T = A: the null vectors leave the observations as they are.
    for (int i = 1; i <= m; ++i)
      for (int j = 1; j <= n; ++j)
        EXPECT_NEAR(solver.q_bx(i, j),
                    AQ[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(j - 1)],
                    1e-9 * aq_scale)
            << "q_bx " << i << ", " << j;
  }
}

}  // namespace
}  // namespace ZEF_kelo
