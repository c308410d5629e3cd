#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "numerics/lsq/homogenization.h"
#include "numerics/lsq/inverse_columns.h"
#include "numerics/sparse/envelope.h"
#include "numerics/sparse/reverse_cuthill_mckee.h"
#include "numerics/sparse/sparse_matrix_graph.h"
#include "tests/numerics/least_squares_problems.h"

namespace ZEF_kelo {
namespace {

using namespace test_problems;

// Columns solved side by side in panels must be the very bits of the same
// columns solved one at a time by Envelope::solve: any order of positions,
// panels partly filled, repeated positions, positions next to dropped
// pivots (the free networks), and more positions than the store holds.
TEST(InverseColumns, PanelsGiveTheBitsOfOneColumnSolvedAlone) {
  std::mt19937 rng(31);
  struct Case {
    const char* name;
    Problem problem;
  };
  const Case cases[] = {
      {"plane grid", plane(7, true, false, 2, rng)},
      {"free plane grid", plane(6, false, false, 1, rng)},
      {"free levelling", levelling(50, 30, false, 2, rng)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto input = c.problem.input();
    Homogenization<> homogenization;
    homogenization.reset(input.get());
    const SparseMatrix<>& A = *homogenization.mat();
    const SparseMatrixGraph<> graph(&A);
    ReverseCuthillMcKee<> ordering;
    ordering.reset(&graph.adjacency());
    Envelope<> factor;
    factor.set(&A, &graph, &ordering);
    factor.cholDec(0);
    const int n = factor.dim();

    std::vector<int> positions;
    for (int k = n; k >= 1; k -= 3) positions.push_back(k);  // descending, every third
    positions.push_back(n);                                  // held already
    for (int k = 1; k <= n; k += 7) positions.push_back(k);  // a panel partly filled
    for (int repeat = 0; repeat < 2; ++repeat) {
      InverseColumns columns;
      columns.solve(factor, positions);
      int held = 0;
      for (const int k : positions) {
        const double* column = columns.find(k);
        if (column == nullptr) continue;  // pushed out by later ones
        ++held;
        // The rows above k of e(k) are zero and stay zero through the
        // lower and the diagonal solve, which start at row k.
        std::vector<double> alone(static_cast<std::size_t>(n), 0.0);
        double* from_k = alone.data() + (k - 1);
        *from_k = 1;
        factor.lowerSolve(k, n, from_k);
        factor.diagonalSolve(k, n, from_k);
        factor.upperSolve(1, n, alone.data());
        for (int r = 1; r <= n; ++r)
          ASSERT_EQ(column[r - 1], alone[static_cast<std::size_t>(r - 1)])
              << "column " << k << " row " << r;
      }
      EXPECT_GT(held, 0);
      EXPECT_EQ(columns.find(0), nullptr);
      EXPECT_EQ(columns.find(n + 1), nullptr);
      columns.clear();
      EXPECT_EQ(columns.find(positions.front()), nullptr);
    }
  }
}

}  // namespace
}  // namespace ZEF_kelo
