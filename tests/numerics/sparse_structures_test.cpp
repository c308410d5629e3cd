/*
 * Tests the sparse structures of the least-squares code, most with small tables whose expected
 * values can be checked by hand. A SparseMatrix is filled row by row, checked for completeness and
 * replicated; a BlockDiagonal holds covariance blocks in band storage and is Cholesky-factored in
 * place; an IntegerList is indexed from zero; a SparseMatrixGraph links columns that share a row.
 * Matrices come from make_matrix, which passes the total of nonzeroes, the row count and the
 * column count, then adds each row's (column, value) pairs.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "numerics/sparse/block_diagonal.h"
#include "numerics/sparse/integer_list.h"
#include "numerics/sparse/sparse_matrix.h"
#include "numerics/sparse/sparse_matrix_graph.h"
#include "numerics/core/matvec_texts.h"
#include "numerics/sparse/upper_block_diagonal.h"
#include "tests/numerics/expect_matvec.h"
#include "tests/numerics/sparse_tables.h"

namespace ZEF_kelo {
namespace {

using namespace sparse_tables;

TEST(SparseMatrix, BuildsRowsInOrderAndReplicates) {
  // new_row, (a, 2), (b, 5), new_row, (c, 1): row starts 0, 2, 3.
  SparseMatrix<> A(10, 2, 5);
  EXPECT_EQ(A.nonzeroes(), 0);
  A.new_row();
  A.add_element(1.5, 2);
  A.add_element(-2.5, 5);
  A.new_row();
  A.add_element(4.0, 1);
  EXPECT_EQ(A.nonzeroes(), 3);
  EXPECT_EQ(A.size(1), 2);
  EXPECT_EQ(A.size(2), 1);
  // Row 1's two values lie directly before row 2's first value.
  EXPECT_EQ(A.begin(2) - A.begin(1), 2);
  EXPECT_TRUE(A.check());
  EXPECT_EQ(row_of(A, 1), (Row{{2, 1.5}, {5, -2.5}}));
  EXPECT_EQ(row_of(A, 2), (Row{{1, 4.0}}));

  // The copy keeps the 2 rows but takes 7 columns, and its room shrinks to the 3 values in use.
  const auto copy = A.replicate(A.nonzeroes(), A.rows(), 7);
  EXPECT_EQ(copy->rows(), 2);
  EXPECT_EQ(copy->columns(), 7);
  EXPECT_EQ(copy->capacity(), 3);
  EXPECT_EQ(copy->nonzeroes(), 3);
  for (int i = 1; i <= 2; ++i) EXPECT_EQ(row_of(*copy, i), row_of(A, i));
}

TEST(SparseMatrix, EmptyRowsAndRowsNotBegun) {
  SparseMatrix<> A(4, 3, 2);
  A.new_row();
  A.new_row();  // row 2 stays empty
  A.add_element(1.0, 1);
  EXPECT_EQ(A.size(1), 0);
  EXPECT_EQ(A.size(2), 1);
  // Only two of the three rows have been begun.
  EXPECT_FALSE(A.check());  // row 3 never begun
  A.new_row();
  EXPECT_TRUE(A.check());
  EXPECT_EQ(A.size(3), 0);
}

// Room for one value, one row and one column, so each further step overruns one of them.
TEST(SparseMatrix, BuildingBeyondItsRoomIsRefused) {
  SparseMatrix<> A(1, 1, 1);
  expect_matvec([&] { A.add_element(1, 1); }, Exception::matvec::BadDimension,
                MatvecText::sparse_no_row);
  A.new_row();
  A.add_element(1, 1);
  expect_matvec([&] { A.add_element(1, 1); }, Exception::matvec::BadDimension,
                MatvecText::sparse_capacity);
  expect_matvec([&] { A.new_row(); }, Exception::matvec::BadDimension,
                MatvecText::sparse_rows_full);
  // A room of 0 cannot hold the one stored value.
  expect_matvec([&] { A.replicate(0, 1, 1); }, Exception::matvec::BadDimension,
                MatvecText::sparse_replicate);
  expect_matvec([] { SparseMatrix<> B(-1, 1, 1); }, Exception::matvec::BadDimension,
                MatvecText::negative_size);
}

TEST(BlockDiagonal, StoredCountsAndRowRanges) {
  struct Case {
    int dim, width, stored;
  };
  // Each row j of a block stores the diagonal and min(width, dim - j) more, so dim 3, width 1
  // gives 2 + 2 + 1 = 5 and dim 4, width 1 gives 2 + 2 + 2 + 1 = 7.
  const Case cases[] = {{3, 1, 5}, {3, 2, 6}, {3, 0, 3}, {1, 0, 1}, {4, 1, 7}};
  for (const Case& c : cases) {
    const std::vector<double> band(static_cast<std::size_t>(c.stored), 1.0);
    BlockDiagonal<> C(1, c.stored);
    C.add_block(c.dim, c.width, band.data());
    EXPECT_EQ(C.nonzeroes(), c.stored) << c.dim << "," << c.width;
    EXPECT_EQ(C.end(1) - C.begin(1), c.stored);
  }

  // Blocks of dimension 2 (width 1) and 1 (width 0): rows hold 2, 1 and 1 values.
  const double values[] = {4, 2, 5, 9};
  BlockDiagonal<> C(2, 4);
  C.add_block(2, 1, values);
  C.add_block(1, 0, values + 3);
  EXPECT_EQ(C.blocks(), 2);
  EXPECT_EQ(C.dim(), 3);
  EXPECT_EQ(C.dim(1), 2);
  EXPECT_EQ(C.width(1), 1);
  // begin counts blocks, so block 2 starts at values[3].
  EXPECT_EQ(*C.begin(2), 9.0);
  // The upper view counts matrix rows: row 1 holds 4 and 2, row 2 holds 5, and row 3 holds block
  // 2's 9.
  const UpperBlockDiagonal<> U(&C);
  const int lengths[] = {2, 1, 1};
  for (int r = 1; r <= 3; ++r) EXPECT_EQ(U.end(r) - U.begin(r), lengths[r - 1]) << r;
  EXPECT_EQ(*U.begin(2), 5.0);

  const auto copy = C.replicate();
  EXPECT_EQ(copy->blocks(), 2);
  EXPECT_EQ(std::vector<double>(copy->begin(1), copy->end(2)),
            std::vector<double>(values, values + 4));

  // Room for one block of two values: width 2 is not below dimension 2, and dimension 2 with width
  // 1 needs 3 values.
  BlockDiagonal<> full(1, 2);
  expect_matvec([&] { full.add_block(2, 2, values); }, Exception::matvec::BadDimension,
                MatvecText::block_shape);
  expect_matvec([&] { full.add_block(2, 1, values); }, Exception::matvec::BadDimension,
                MatvecText::block_capacity);
}

TEST(BlockDiagonal, CholeskyFactorInPlace) {
  // [[4, 2], [2, 5]] = R'R with R = [[2, 1], [0, 2]].
  const double values[] = {9, 4, 2, 5};
  BlockDiagonal<> C(2, 4);
  C.add_block(1, 0, values);
  C.add_block(2, 1, values + 1);
  // A return of 0 means every block factored; each pivot becomes its root, so 9 gives 3 and 4
  // gives 2, and 2 / 2 gives 1.
  EXPECT_EQ(C.cholDec(1e-14), 0);
  EXPECT_EQ(std::vector<double>(C.begin(1), C.end(2)), (std::vector<double>{3, 2, 1, 2}));

  // Each pivot against tol times its own variance: block 2's second pivot
  // is 5 - 2 * 2 / 4 = 4, 0.8 of its variance. A share equal to tol passes;
  // above it the block's number comes back.
  for (const double tol : {0.8, 0.81}) {
    BlockDiagonal<> D(2, 4);
    D.add_block(1, 0, values);
    D.add_block(2, 1, values + 1);
    EXPECT_EQ(D.cholDec(tol), tol == 0.8 ? 0 : 2) << tol;
  }
  // Positive variances pass in any unit; a zero, negative or NaN one fails
  // even though its limit is then 0 or below.
  struct Case {
    double variance;
    int failed;
  };
  const Case cases[] = {{1e-20, 0}, {1e20, 0}, {0, 1}, {-1e-20, 1}, {std::nan(""), 1}};
  for (const Case& c : cases) {
    BlockDiagonal<> E(1, 1);
    E.add_block(1, 0, &c.variance);
    EXPECT_EQ(E.cholDec(1e-14), c.failed) << c.variance;
  }

  // Band 1 of dimension 3: [[4, 2, 0], [2, 5, 2], [0, 2, 5]], R rows (2, 1), (2, 1), (2).
  const double tri[] = {4, 2, 5, 2, 5};
  BlockDiagonal<> T(1, 5);
  T.add_block(3, 1, tri);
  // 4 gives 2, 2 / 2 gives 1, 5 - 1 = 4 gives 2, and again 2 / 2 = 1, 5 - 1 = 4 gives 2.
  EXPECT_EQ(T.cholDec(1e-14), 0);
  EXPECT_EQ(std::vector<double>(T.begin(1), T.end(1)), (std::vector<double>{2, 1, 2, 1, 2}));
}

TEST(IntegerList, EntriesFromZero) {
  IntegerList<> list(3);
  list.set_all(7);
  // Entries count from 0 here, unlike the matrices.
  list(0) = 1;
  EXPECT_EQ(list.dim(), 3);
  EXPECT_EQ(std::vector<int>(list.begin(), list.end()), (std::vector<int>{1, 7, 7}));
  // reset() with no size leaves the list empty; reset(2) gives it two entries again.
  list.reset();
  EXPECT_EQ(list.dim(), 0);
  list.reset(2);
  list.set_zero();
  EXPECT_EQ(list(1), 0);
}

TEST(SparseMatrixGraph, NeighboursAndConnectivity) {
  struct Case {
    const char* name;
    int cols;
    std::vector<Row> rows;
    std::vector<std::vector<int>> neighbours;  // of nodes 1..cols
    bool connected;
  };
  // A repeated column in one row links no node to itself; a pair of columns shared by two rows is
  // listed once, in ascending order; a matrix with no columns counts as not connected.
  const Case cases[] = {
      {"one column", 1, {{{1, 1}}, {{1, 2}}}, {{}}, true},
      {"repeated column", 2, {{{1, 1}, {1, 2}}, {{2, 1}}}, {{}, {}}, false},
      {"pairs once, ascending",
       4,
       {{{3, 1}, {1, 1}}, {{1, 1}, {3, 1}, {2, 1}}, {{4, 1}, {2, 1}}},
       {{2, 3}, {1, 3, 4}, {1, 2}, {2}},
       true},
      {"two components", 3, {{{1, 1}, {2, 1}}, {{3, 1}}}, {{2}, {1}, {}}, false},
      {"no columns", 0, {}, {}, false},
  };
  for (const Case& c : cases) {
    const auto A = make_matrix(c.cols, c.rows);
    const SparseMatrixGraph<> graph(A.get());
    const Adjacency<>& g = graph.adjacency();
    ASSERT_EQ(g.nodes(), c.cols) << c.name;
    for (int i = 1; i <= c.cols; ++i) {
      EXPECT_EQ(std::vector<int>(g.begin(i), g.end(i)),
                c.neighbours[static_cast<std::size_t>(i - 1)])
          << c.name << " node " << i;
      EXPECT_EQ(g.degree(i),
                static_cast<int>(c.neighbours[static_cast<std::size_t>(i - 1)].size()));
    }
    EXPECT_EQ(graph.connected(), c.connected) << c.name;
  }

  // make_matrix accepts column 3 of 2; only the graph rejects it.
  const auto bad = make_matrix(2, {{{3, 1.0}}});
  expect_matvec([&] { SparseMatrixGraph<> g(bad.get()); }, Exception::matvec::BadDimension,
                MatvecText::graph_column);
}

}  // namespace
}  // namespace ZEF_kelo
