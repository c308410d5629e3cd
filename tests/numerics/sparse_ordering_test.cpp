#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "numerics/sparse/envelope.h"
#include "numerics/sparse/pseudo_peripheral_node.h"
#include "numerics/sparse/reverse_cuthill_mckee.h"
#include "numerics/sparse/rooted_level_structure.h"
#include "numerics/sparse/sparse_matrix.h"
#include "numerics/sparse/sparse_matrix_graph.h"
#include "tests/numerics/dense_reference.h"
#include "tests/numerics/least_squares_problems.h"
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

  // The design matrix as the decomposition reads it (the unknowns in their
  // own order).
  class Design : public Envelope<>::Design {
   public:
    explicit Design(const SparseMatrix<>& A) : A_(A) {}
    int rows() const override { return A_.rows(); }
    void product(const double* v, int n, double* r) const override {
      for (int i = 1; i <= A_.rows(); ++i) {
        r[i - 1] = 0;
        for (const auto e : A_.row(i))
          if (e.column <= n) r[i - 1] += e.value * v[e.column - 1];
      }
    }
    void transposed_product(const double* r, int n, double* g) const override {
      std::fill(g, g + n, 0.0);
      for (int i = 1; i <= A_.rows(); ++i)
        for (const auto e : A_.row(i))
          if (e.column <= n) g[e.column - 1] += e.value * r[i - 1];
    }

   private:
    const SparseMatrix<>& A_;
  };
  Design design() const { return Design(*A); }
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

// A pivot is dropped when elimination leaves at most sqrt(eps) of its
// diagonal: a column dependent on the earlier ones up to rounding, whatever
// its scale, or a column of zeros. Rows (1, 1) and (1, 1 + e) give
// N = [[2, 2 + e], [2 + e, 1 + (1 + e)^2]] and a second pivot of e^2 / 2,
// about e^2 / 4 of its diagonal: 2.5e-11 for e = 1e-5, 2.5e-7 for e = 1e-3.
TEST(Envelope, SmallAndMissingPivotsFormTheDefect) {
  const double root_eps = std::sqrt(std::numeric_limits<double>::epsilon());
  ASSERT_EQ(root_eps, 1.4901161193847656e-08);
  struct Case {
    const char* name;
    int cols;
    std::vector<Row> rows;
    std::vector<bool> dropped;
  };
  const auto near_pair = [](double e, double scale) {
    return std::vector<Row>{{{1, 1}, {2, scale}}, {{1, 1}, {2, (1 + e) * scale}}};
  };
  const Case cases[] = {
      {"unused column in row 1", 3, {{{2, 1}, {3, 1}}, {{3, 2}}}, {true, false, false}},
      {"unused column last", 3, {{{1, 1}, {2, 1}}, {{2, 2}}}, {false, false, true}},
      // Small but independent: its pivot is its whole diagonal.
      {"column of 1e-10", 1, {{{1, 1e-10}}}, {false}},
      // Two rows (1, -1): rank 1, the second pivot vanishes and its column
      // below is 0; the same at a scale of 1e-10 or 1e10.
      {"height difference", 2, {{{1, -1}, {2, 1}}}, {false, true}},
      {"height difference of 1e-10", 2, {{{1, -1e-10}, {2, 1e-10}}}, {false, true}},
      {"height difference of 1e10", 2, {{{1, -1e10}, {2, 1e10}}}, {false, true}},
      {"columns 1e-5 apart", 2, near_pair(1e-5, 1), {false, true}},
      {"columns 1e-5 apart, the second in 1e6 larger units",
       2,
       near_pair(1e-5, 1e6),
       {false, true}},
      {"columns 1e-3 apart", 2, near_pair(1e-3, 1), {false, false}},
      {"columns 1e-3 apart, the second in 1e6 smaller units",
       2,
       near_pair(1e-3, 1e-6),
       {false, false}},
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

// N = A'A is semi-definite: a pivot below zero is the rounding of a zero
// one, however far below. Written into the envelope, N(2, 2) = 0.5 beside
// N(1, 1) = N(2, 1) = 1 leaves the pivot -0.5: dropped, not kept.
TEST(Envelope, APivotBelowZeroIsDropped) {
  Decomposed d(2, {{{1, 1}, {2, 1}}});
  d.N.diagonal(2) = 0.5;
  d.N.cholDec(0);
  EXPECT_EQ(d.N.defect(), 1);
  EXPECT_EQ(d.N.diagonal(1), 1.0);
  EXPECT_EQ(d.N.diagonal(2), 0.0);
}

// The normal equations only propose a dependent unknown; the design matrix
// decides. Two columns (1, 1) and (1, 1 + e) times s, each row times w: the
// second pivot is exactly (w s e)^2 / 2 (N22 - N12^2 / N11 = w^2 s^2 e^2 / 2),
// at most 5e-11 of its diagonal for e up to 1e-5, so every case is proposed.
// The null vector v = (-(2 + e) s / 2, 1) leaves ||A v|| = w s e / sqrt(2)
// against ||S v|| = 2 w s: a share of e / 2^1.5, the same whatever s and w.
// Up to 1e-9 apart (a share of 3.5e-10, below the root of epsilon) the
// columns are one; from 1e-7 apart (3.5e-8) two, and the pivot is the
// design's ||A v||^2, which holds its digits where the normal equations'
// difference loses them.
TEST(Envelope, TheDesignMatrixDecidesAProposedDependence) {
  struct Case {
    double e, s, w;
    bool dependent;
  };
  const Case cases[] = {
      {1e-5, 1, 1, false},     {1e-5, 1e6, 1, false},     {1e-5, 1e-6, 1e4, false},
      {1e-7, 1, 1, false},     {1e-7, 1e-3, 1e-4, false}, {1e-9, 1, 1, true},
      {1e-9, 1e6, 1e-4, true}, {1e-12, 1, 1, true},       {0, 1, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("e " + std::to_string(c.e) + ", s " + std::to_string(c.s) + ", w " +
                 std::to_string(c.w));
    Decomposed d(2, {{{1, c.w}, {2, c.w * c.s}}, {{1, c.w}, {2, c.w * c.s * (1 + c.e)}}});
    const double pivot = c.w * c.w * c.s * c.s * c.e * c.e / 2;
    EXPECT_LE(pivot, 1e-10 * d.N.diagonal(2));
    const Decomposed::Design design = d.design();
    d.N.cholDec(0, &design);
    EXPECT_EQ(d.N.defect(), c.dependent ? 1 : 0);
    EXPECT_EQ(d.N.diagonal(1), 2 * c.w * c.w);
    if (c.dependent) {
      EXPECT_EQ(d.N.diagonal(2), 0.0);
    } else {
      // 1 + e rounds by up to 1.1e-16, which moves e by that much.
      EXPECT_NEAR(d.N.diagonal(2), pivot, pivot * (1e-8 + 4.5e-16 / c.e));
    }
  }
}

// A pivot that came out below zero is the rounding of a small one when the
// design says its unknown is determined: the unknown stays, with the
// design's ||A v||^2 as its pivot. (The rounding is made here by hand: the
// second diagonal lowered to 0.5 where A'A holds 1 + 1e-6.)
TEST(Envelope, APivotBelowZeroOfADeterminedUnknownIsTheDesigns) {
  Decomposed d(2, {{{1, 1}, {2, 1}}, {{2, 1e-3}}});
  d.N.diagonal(2) = 0.5;
  const Decomposed::Design design = d.design();
  d.N.cholDec(0, &design);
  EXPECT_EQ(d.N.defect(), 0);
  EXPECT_EQ(d.N.diagonal(1), 1.0);
  // v = (-1, 1): A v = (0, 1e-3).
  EXPECT_NEAR(d.N.diagonal(2), 1e-6, 1e-20);
}

// The decomposition takes the rows a panel at a time and solves several rows
// of L at once, the inverse a panel of rows at a time. A plain dense
// N = L D L' (one sum per element, pivots below the root of epsilon 0) and
// the dense inverse over the unknowns whose pivots are kept must agree with
// them to rounding, pivot for pivot, on envelopes many panels long: networks
// in reverse Cuthill-McKee order with and without a datum defect, and the
// unknowns in their own order, where the rows of the envelope start in no
// particular order.
TEST(Envelope, DecompositionAndInverseAgreeWithPlainDenseOnes) {
  using dense_reference::Matrix;
  struct Case {
    const char* name;
    test_problems::Problem problem;
    bool reordered;
    int defect;
  };
  std::mt19937 rng(1515);
  const Case cases[] = {
      {"plane, two points fixed", test_problems::plane(6, true, false, 0, rng), true, 0},
      {"plane, free", test_problems::plane(6, false, false, 0, rng), true, 3},
      {"levelling, free", test_problems::levelling(100, 50, false, 0, rng), true, 1},
      {"plane in the unknowns' order", test_problems::plane(5, true, false, 0, rng), false, 0},
      {"free plane in the unknowns' order", test_problems::plane(5, false, false, 0, rng), false,
       3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto A = make_matrix(c.problem.cols, c.problem.rows);
    const SparseMatrixGraph<> graph(A.get());
    ReverseCuthillMcKee<> rcm;
    IdentityOrdering identity;
    SparseMatrixOrdering<int>& ordering =
        c.reordered ? static_cast<SparseMatrixOrdering<int>&>(rcm) : identity;
    ordering.reset(&graph.adjacency());
    Envelope<> N;
    N.set(A.get(), &graph, &ordering);
    const int n = N.dim();
    ASSERT_GT(n, 64);  // many panels of rows
    const auto size = static_cast<std::size_t>(n);
    const auto at = [](int i) { return static_cast<std::size_t>(i - 1); };
    Matrix dense = dense_reference::zeros(size, size);
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j <= n; ++j)
        if (const double* e = N.element(i, j)) dense[at(i)][at(j)] = *e;
    const double largest = dense_reference::largest_magnitude(dense);

    // Plain L D L' by rows: L(i, j) d(j) = N(i, j) - sum over k < j of L(i, k) d(k) L(j, k).
    const double tol = std::sqrt(std::numeric_limits<double>::epsilon());
    Matrix L = dense_reference::zeros(size, size);
    std::vector<double> d(size, 0.0);
    std::vector<bool> dropped(size, false);
    for (std::size_t i = 0; i < size; ++i) {
      for (std::size_t j = 0; j < i; ++j) {
        double v = dense[i][j];
        for (std::size_t k = 0; k < j; ++k) v -= L[i][k] * d[k] * L[j][k];
        L[i][j] = d[j] == 0 ? 0.0 : v / d[j];
      }
      double di = dense[i][i];
      for (std::size_t k = 0; k < i; ++k) di -= L[i][k] * L[i][k] * d[k];
      dropped[i] = std::abs(di) < tol;
      d[i] = dropped[i] ? 0.0 : di;
    }
    ASSERT_EQ(std::count(dropped.begin(), dropped.end(), true), c.defect);

    Envelope<> factor(N);
    factor.cholDec(0);
    EXPECT_EQ(factor.defect(), c.defect);
    for (int i = 1; i <= n; ++i) {
      EXPECT_EQ(factor.diagonal(i) == 0, dropped[at(i)]) << i;
      EXPECT_NEAR(factor.diagonal(i), d[at(i)], 1e-10 * largest) << i;
      for (int j = 1; j < i; ++j) {
        const double* e = factor.element(i, j);
        EXPECT_NEAR(e ? *e : 0.0, L[at(i)][at(j)], 1e-9) << i << "," << j;  // L is unit lower
      }
    }

    const Matrix Q = dense_reference::inverse_of_kept(dense, dropped);
    const double largest_q = dense_reference::largest_magnitude(Q);
    Envelope<> Z(N);  // storage holding other values first: none of them may remain
    Z.inverse(factor);
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j <= i; ++j)
        if (const double* e = Z.element(i, j)) {
          EXPECT_NEAR(*e, Q[at(i)][at(j)], 1e-9 * largest_q) << i << "," << j;
        }
  }
}

}  // namespace
}  // namespace ZEF_kelo
