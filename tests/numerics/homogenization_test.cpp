/*
 * Checks that Homogenization turns the rows of an adjustment input into rows of unit weight, and
 * that it refuses input that is missing or whose parts disagree. A row with its own variance is
 * scaled, and the rows of a correlated block are combined through that block's factor. reset()
 * hands over the input, and either rhs() or mat() runs the work when it is needed, leaving the
 * input's covariance unchanged. The last two tests check how AdjInputData writes its parts as XML
 * and hands them over by swap.
 */
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "numerics/lsq/adj_input_data.h"
#include "numerics/lsq/homogenization.h"
#include "numerics/core/matvec_texts.h"
#include "tests/numerics/expect_matvec.h"
#include "tests/numerics/sparse_tables.h"

namespace ZEF_kelo {
namespace {

using namespace sparse_tables;

TEST(Homogenization, ScalesUncorrelatedAndCombinesCorrelatedRows) {
  // Block 1: variance 4, row (3: 6), b = 8 -> (3: 3), 4.
  // Block 2: [[4, 2], [2, 5]] = R'R, R = [[2, 1], [0, 2]]; rows (3: 1) and
  // (5: 2, 3: 1), b = (2, 3). R' b' = b gives b' = (1, (3 - 1) / 2) = (1, 1);
  // the rows, as columns 3 and 5 of M = [[1, 0], [1, 2]], give (0.5, 0) and
  // ((1 - 0.5) / 2, 2 / 2) = (0.25, 1). The zero is not stored.
  const auto input = make_input(5, {{{3, 6}}, {{3, 1}}, {{5, 2}, {3, 1}}},
                                {{1, 0, {4}}, {2, 1, {4, 2, 5}}}, {8, 2, 3});
  Homogenization<> h;
  h.reset(input.get());
  const Vec<>& b = h.rhs();  // rhs first: the matrix comes from the same run
  ASSERT_EQ(b.dim(), 3);
  // Block 1 divides by the standard deviation sqrt(4) = 2: b = 8 / 2 = 4, and the row entry 6 / 2
  // = 3.
  EXPECT_DOUBLE_EQ(b(1), 4.0);
  EXPECT_DOUBLE_EQ(b(2), 1.0);
  EXPECT_DOUBLE_EQ(b(3), 1.0);
  const SparseMatrix<>* A = h.mat();
  // A second call hands back the same matrix pointer, not the result of a new run.
  EXPECT_EQ(A, h.mat());
  EXPECT_EQ(row_of(*A, 1), (Row{{3, 3.0}}));
  EXPECT_EQ(row_of(*A, 2), (Row{{3, 0.5}}));
  EXPECT_EQ(row_of(*A, 3), (Row{{3, 0.25}, {5, 1.0}}));
  // The column count is the input's 5, although column 4 holds nothing.
  EXPECT_EQ(A->columns(), 5);

  // The input's own covariance is left as it was.
  EXPECT_EQ(std::vector<double>(input->cov()->begin(2), input->cov()->end(2)),
            (std::vector<double>{4, 2, 5}));

  // Since the input is left untouched, a second reset and run give the same combined rows.
  h.reset(input.get());
  EXPECT_EQ(row_of(*h.mat(), 3), (Row{{3, 0.25}, {5, 1.0}}));
}

TEST(Homogenization, RefusesMissingOrInconsistentInput) {
  Homogenization<> h;
  expect_matvec([&] { h.run(); }, Exception::matvec::BadDimension, MatvecText::no_input_data);
  AdjInputData empty;
  // An AdjInputData with no parts counts as no input, and mat() on it throws the same way run()
  // does.
  h.reset(&empty);
  expect_matvec([&] { h.mat(); }, Exception::matvec::BadDimension, MatvecText::no_input_data);

  struct Case {
    const char* name;
    std::unique_ptr<AdjInputData> input;
    int code;
    const char* text;
  };
  // Each input has one column. The first two give two rows, but either a right-hand side of one
  // entry or a covariance block of dimension one. The third names column 2. The last fails only at
  // its second block, so a good first block does not end the checks.
  Case cases[] = {
      {"right-hand side too short", make_input(1, {{{1, 1}}, {{1, 1}}}, {{2, 0, {1, 1}}}, {1}),
       Exception::matvec::BadDimension, MatvecText::bad_input_shape},
      {"covariance too small", make_input(1, {{{1, 1}}, {{1, 1}}}, {{1, 0, {1}}}, {1, 1}),
       Exception::matvec::BadDimension, MatvecText::bad_input_shape},
      {"column outside", make_input(1, {{{2, 1}}}, {{1, 0, {1}}}, {1}),
       Exception::matvec::BadDimension, MatvecText::bad_input_rows},
      // [[1, 2], [2, 1]] is indefinite; a zero variance is not positive either.
      {"indefinite block", make_input(1, {{{1, 1}}, {{1, 1}}}, {{2, 1, {1, 2, 1}}}, {1, 1}),
       Exception::matvec::NotPositiveDefinite, MatvecText::not_positive_definite},
      {"zero variance after a good block",
       make_input(1, {{{1, 1}}, {{1, 1}}}, {{1, 0, {1}}, {1, 0, {0}}}, {1, 1}),
       Exception::matvec::NotPositiveDefinite, MatvecText::not_positive_definite},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The same object is reset after each failed run, so every case starts from the failure left
    // by the one before.
    h.reset(c.input.get());
    expect_matvec([&] { h.run(); }, c.code, c.text);
  }
}

TEST(AdjInputData, WritesOnlyThePartsItHolds) {
  AdjInputData fresh;
  std::ostringstream out;
  fresh.write_xml(out);
  EXPECT_EQ(out.str(), "\n<adj-input-data>\n\n</adj-input-data>\n");

  // An empty list is still written out, as an array of dimension 0.
  fresh.set_minx(new IntegerList<>(0));
  out.str("");
  fresh.write_xml(out);
  EXPECT_EQ(out.str(),
            "\n<adj-input-data>\n"
            "\n  <array>\n    <dim>0</dim>\n  </array>\n"
            "\n</adj-input-data>\n");

  // A matrix with a row not begun fails its check and is left out.
  auto unfinished = std::make_unique<SparseMatrix<>>(1, 2, 1);
  unfinished->new_row();
  unfinished->add_element(1, 1);
  AdjInputData partial;
  // release() passes ownership of the matrix to the input.
  partial.set_mat(unfinished.release());
  out.str("");
  partial.write_xml(out);
  EXPECT_EQ(out.str(), "\n<adj-input-data>\n\n</adj-input-data>\n");
}

TEST(AdjInputData, WritesEveryPartInOrder) {
  auto input = make_input(12, {{{3, 1.5}, {12, -2}}, {}}, {{2, 1, {4, 0.25, 5}}}, {0.125, 3});
  auto list = std::make_unique<IntegerList<>>(2);
  (*list)(0) = 3;
  (*list)(1) = 12;
  input->set_minx(list.release());

  std::ostringstream out;
  out << std::hex;  // integers stay decimal; the writer changes no setting
  input->write_xml(out);
  EXPECT_TRUE(out.flags() & std::ios::hex);
  EXPECT_EQ(out.str(),
            "\n<adj-input-data>\n"
            "\n  <sparse-mat>\n"
            "    <rows>2</rows> <cols>12</cols> <nonz>2</nonz>\n"
            "      <row> <nonz>2</nonz>\n"
            "        <int>3</int><flt>1.5</flt>\n"
            "        <int>12</int><flt>-2</flt>\n"
            "        </row>\n"
            "      <row> <nonz>0</nonz>\n"
            "        </row>\n"
            "  </sparse-mat>\n"
            "\n  <block-diagonal>\n"
            "    <blocks>1</blocks> <nonz>3</nonz>\n"
            "      <block> <dim>2</dim> <width>1</width>\n"
            "      <flt>4</flt>\n"
            "      <flt>0.25</flt>\n"
            "      <flt>5</flt>\n"
            "      </block>\n"
            "  </block-diagonal>\n"
            "\n  <vector>\n"
            "    <dim>2</dim>\n"
            "      <flt>0.125</flt>\n"
            "      <flt>3</flt>\n"
            "  </vector>\n"
            "\n  <array>\n"
            "    <dim>2</dim>\n"
            "      <int>3</int>\n"
            "      <int>12</int>\n"
            "  </array>\n"
            "\n</adj-input-data>\n");

  AdjInputData other;
  // swap() moves every part across: afterwards the input holds no matrix and an empty right-hand
  // side, while other holds the matrix of 12 columns, the two entries and the list.
  other.swap(input.get());
  EXPECT_EQ(input->mat(), nullptr);
  EXPECT_EQ(input->rhs().dim(), 0);
  ASSERT_NE(other.minx(), nullptr);
  EXPECT_EQ(other.mat()->columns(), 12);
  EXPECT_EQ(other.rhs().dim(), 2);
}

}  // namespace
}  // namespace ZEF_kelo
