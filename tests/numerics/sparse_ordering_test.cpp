#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "numerics/sparse/envelope.h"
#include "numerics/sparse/pseudo_peripheral_node.h"
#include "numerics/sparse/reverse_cuthill_mckee.h"
#include "numerics/sparse/rooted_level_structure.h"
#include "numerics/sparse/sparse_matrix.h"
#include "numerics/sparse/sparse_matrix_graph.h"
#include "tests/numerics/sparse_tables.h"

namespace ZEF_kelo {
namespace {

using namespace sparse_tables;

// Keeps the unknowns where they are, so a test decides the envelope rows.
class IdentityOrdering : public SparseMatrixOrdering<int> {
 public:
  void algorithm(const Adjacency<int>* graph) override {
    for (int k = 1; k <= graph->nodes(); ++k) permutation_(k) = k;
  }
};

struct Graph {
  const char* name;
  int nodes;
  std::vector<Row> rows;
  int peripheral;                // found from node 1
  int levels;                    // of the last structure built
  std::vector<int> permutation;  // reverse Cuthill-McKee, positions 1..n
};

const Graph graphs[] = {
    // The search moves from 1 to 5, whose structure is no deeper.
    {"path",
     5,
     {{{1, 1}, {2, 1}}, {{2, 1}, {3, 1}}, {{3, 1}, {4, 1}}, {{4, 1}, {5, 1}}},
     5,
     5,
     {1, 2, 3, 4, 5}},
    // From the centre to leaf 2 (three levels), then to leaf 3, the first of
    // the last level {3, 4}, no deeper: numbering 3, 1, 2, 4, reversed.
    {"star", 4, {{{1, 1}, {2, 1}}, {{1, 1}, {3, 1}}, {{1, 1}, {4, 1}}}, 3, 3, {4, 2, 1, 3}},
    // {1, 2} first (2, then 1), node 3 last; reversed 3, 1, 2.
    {"two components", 3, {{{1, 1}, {2, 1}}, {{3, 1}}}, 2, 2, {3, 1, 2}},
};

TEST(SparseOrdering, PseudoPeripheralNodeAndReverseCuthillMcKee) {
  for (const Graph& g : graphs) {
    const auto A = make_matrix(g.nodes, g.rows);
    const SparseMatrixGraph<> graph(A.get());
    PseudoPeripheralNode<> search;
    EXPECT_EQ(search(&graph.adjacency()), g.peripheral) << g.name;
    EXPECT_EQ(search.levels(), g.levels) << g.name;

    ReverseCuthillMcKee<> rcm;
    rcm.reset(&graph.adjacency());
    ASSERT_EQ(rcm.nodes(), g.nodes);
    for (int k = 1; k <= g.nodes; ++k) {
      EXPECT_EQ(rcm.permutation(k), g.permutation[static_cast<std::size_t>(k - 1)])
          << g.name << " " << k;
      EXPECT_EQ(rcm.position(rcm.permutation(k)), k);
    }
  }
}

TEST(SparseOrdering, RootedLevelStructureAndEmptyGraph) {
  const auto star = make_matrix(4, graphs[1].rows);
  const SparseMatrixGraph<> graph(star.get());
  RootedLevelStructure<> levels;
  levels.root(2, &graph.adjacency());
  ASSERT_EQ(levels.nodes(), 3);
  const std::vector<std::vector<int>> expected = {{2}, {1}, {3, 4}};
  for (int k = 1; k <= 3; ++k)
    EXPECT_EQ(std::vector<int>(levels.begin(k), levels.end(k)),
              expected[static_cast<std::size_t>(k - 1)]);
  // Rooted again elsewhere in the same graph: marks of the first call do not leak.
  levels.root(4, &graph.adjacency());
  EXPECT_EQ(levels.nodes(), 3);
  EXPECT_EQ(std::vector<int>(levels.begin(3), levels.end(3)), (std::vector<int>{2, 3}));

  const Adjacency<> empty(0);
  PseudoPeripheralNode<> search;
  EXPECT_EQ(search(&empty), 0);
  ReverseCuthillMcKee<> rcm;
  rcm.reset(&empty);
  EXPECT_EQ(rcm.nodes(), 0);
}

struct Decomposed {
  std::unique_ptr<SparseMatrix<>> A;
  std::unique_ptr<SparseMatrixGraph<>> graph;
  IdentityOrdering ordering;
  Envelope<> N;

  Decomposed(int cols, const std::vector<Row>& rows)
      : A(make_matrix(cols, rows)), graph(std::make_unique<SparseMatrixGraph<>>(A.get())) {
    ordering.reset(&graph->adjacency());
    N.set(A.get(), graph.get(), &ordering);
  }
};

TEST(Envelope, NormalEquationsInTheEnvelope) {
  // Rows (1: 1, 3: 2) and (2: 3, 3: 1): N = [[1, 0, 2], [0, 9, 3], [2, 3, 5]].
  Decomposed d(3, {{{1, 1}, {3, 2}}, {{2, 3}, {3, 1}}});
  const Envelope<>& N = d.N;
  EXPECT_EQ(N.dim(), 3);
  EXPECT_EQ(N.first(1), 1);
  EXPECT_EQ(N.first(2), 2);
  EXPECT_EQ(N.first(3), 1);
  EXPECT_EQ(N.size(), 2u);
  EXPECT_EQ(N.diagonal(1), 1.0);
  EXPECT_EQ(N.diagonal(2), 9.0);
  EXPECT_EQ(N.diagonal(3), 5.0);
  EXPECT_EQ(*N.element(3, 1), 2.0);
  EXPECT_EQ(*N.element(3, 2), 3.0);
  EXPECT_EQ(N.element(2, 1), nullptr);  // outside: row 2 starts at its diagonal
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) EXPECT_EQ(N.element(i, j), N.element(j, i)) << i << "," << j;
}

TEST(Envelope, DecompositionInverseAndSolve) {
  // Rows (1, 1), (1, 0), (0, 1): N = [[2, 1], [1, 2]], d(1) = 2, L(2, 1) = 1/2,
  // d(2) = 3/2; N^-1 = [[2, -1], [-1, 2]] / 3.
  Decomposed d(2, {{{1, 1}, {2, 1}}, {{1, 1}}, {{2, 1}}});
  d.N.cholDec(0);
  EXPECT_EQ(d.N.defect(), 0);
  EXPECT_DOUBLE_EQ(d.N.diagonal(1), 2.0);
  EXPECT_DOUBLE_EQ(*d.N.element(2, 1), 0.5);
  EXPECT_DOUBLE_EQ(d.N.diagonal(2), 1.5);

  Envelope<> Z;
  Z.inverse(d.N);
  EXPECT_DOUBLE_EQ(Z.diagonal(1), 2.0 / 3);
  EXPECT_DOUBLE_EQ(Z.diagonal(2), 2.0 / 3);
  EXPECT_DOUBLE_EQ(*Z.element(1, 2), -1.0 / 3);

  Envelope<> same(d.N);
  same.inverse(same);  // from itself: decomposed copy first
  EXPECT_DOUBLE_EQ(*same.element(2, 1), -1.0 / 3);

  double b[] = {3, 0};  // N^-1 (3, 0) = (2, -1)
  d.N.solve(b, 2);
  EXPECT_DOUBLE_EQ(b[0], 2.0);
  EXPECT_DOUBLE_EQ(b[1], -1.0);
}

TEST(Envelope, SmallAndMissingPivotsFormTheDefect) {
  const double root_eps = std::sqrt(std::numeric_limits<double>::epsilon());
  ASSERT_EQ(root_eps, 1.4901161193847656e-08);
  struct Case {
    const char* name;
    int cols;
    std::vector<Row> rows;
    std::vector<bool> dropped;
  };
  const Case cases[] = {
      {"unused column in row 1", 3, {{{2, 1}, {3, 1}}, {{3, 2}}}, {true, false, false}},
      {"unused column last", 3, {{{1, 1}, {2, 1}}, {{2, 2}}}, {false, false, true}},
      {"pivot 1e-20", 1, {{{1, 1e-10}}}, {true}},
      {"pivot exactly the root of epsilon", 1, {{{1, std::ldexp(1.0, -13)}}}, {false}},
      // Two rows (1, -1): rank 1, the second pivot vanishes and its column
      // below is 0.
      {"height difference", 2, {{{1, -1}, {2, 1}}}, {false, true}},
  };
  for (const Case& c : cases) {
    Decomposed d(c.cols, c.rows);
    d.N.cholDec(0);
    int defect = 0;
    for (int i = 1; i <= c.cols; ++i) {
      EXPECT_EQ(d.N.diagonal(i) == 0, c.dropped[static_cast<std::size_t>(i - 1)])
          << c.name << " " << i;
      defect += c.dropped[static_cast<std::size_t>(i - 1)];
    }
    EXPECT_EQ(d.N.defect(), defect) << c.name;

    // Rows and columns of dropped pivots are 0 in the inverse.
    Envelope<> Z;
    Z.inverse(d.N);
    for (int i = 1; i <= c.cols; ++i) {
      if (!c.dropped[static_cast<std::size_t>(i - 1)]) continue;
      for (int j = 1; j <= c.cols; ++j) {
        if (const double* e = Z.element(i, j)) {
          EXPECT_EQ(*e, 0.0) << c.name;
        }
      }
    }
  }
}

}  // namespace
}  // namespace ZEF_kelo
