// The adj-input-data element: read back from AdjInputData::write_xml to the
// last bit, and refused with a message and a line wherever counts, indexes
// or dimensions disagree.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "g3/data_object_adj_input.h"
#include "g3/data_texts.h"
#include "numerics/lsq/adj.h"
#include "data_test_support.h"

namespace {

using namespace data_test;
using namespace ZEF_kelo;
namespace text = ZEF_kelo::data_text;

// A free levelling line of three heights: rows h2 - h1, h3 - h2, h3 - h1 and
// a direct observation of h1, correlated in the first block; values with
// many digits so that six significant ones would not do.
std::unique_ptr<AdjInputData> levelling(bool with_minx) {
  // The 7, 4 and 3 agree with what is filled in below: seven nonzero elements (2 + 2 + 2 + 1),
  // four rows and three columns.
  auto A = std::make_unique<SparseMatrix<>>(7, 4, 3);
  // Zero coefficients are skipped by the test below, so the last row stores one element and the
  // others two.
  const double rows[4][3] = {{-1, 1, 0}, {0, -1, 1}, {-1, 0, 1}, {1, 0, 0}};
  for (const auto& row : rows) {
    // new_row opens the row that the following add_element calls fill.
    A->new_row();
    // Each coefficient is scaled by 1.0000000000000002, the double just above 1, so that the
    // element is not exactly ±1. A writer with too few digits would write 1 and read back a
    // different bit pattern.
    for (int j = 0; j < 3; ++j)
      if (row[j] != 0) A->add_element(row[j] * 1.0000000000000002, j + 1);
  }
  // Two blocks and six stored values, three for each block of dimension 2 and width 1. The two
  // blocks of dimension 2 together cover the four rows of A.
  auto C = std::make_unique<BlockDiagonal<>>(2, 6);
  const double band1[] = {4.123456789012345, 0.3333333333333333, 2.718281828459045};
  const double band2[] = {1.0 / 3.0, 0.1, 5.0};
  // Arguments are dimension 2 and width 1, the same shape as blocks2 below, whose three values are
  // read back in that order.
  C->add_block(2, 1, band1);
  C->add_block(2, 1, band2);
  // release makes the unique_ptrs give up the matrices, so they are not deleted when this function
  // returns; the AdjInputData is what holds them afterwards.
  auto data = std::make_unique<AdjInputData>();
  data->set_mat(A.release());
  data->set_cov(C.release());
  // Vec is indexed from 1 to 4, one value per row of A. -0.98765432109876543 has more digits than
  // a double keeps, and 1e-17 needs an exponent to be written exactly.
  Vec<> b(4);
  b(1) = 1.2345678901234567;
  b(2) = -0.98765432109876543;
  b(3) = 0.2469135780246913;
  b(4) = 1e-17;
  data->set_rhs(b);
  if (with_minx) {
    // IntegerList is indexed from 0, unlike Vec. Its values 1 and 3 are column numbers inside
    // 1..3; MalformedElements shows that a value above the column count is refused.
    auto minx = std::make_unique<IntegerList<>>(2);
    (*minx)(0) = 1;
    (*minx)(1) = 3;
    data->set_minx(minx.release());
  }
  return data;
}

// Compares the stored bits rather than using ==, so 0.0 and -0.0 count as different, and a round
// trip must give back the exact double.
bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// An ASSERT failing in this void helper returns from the helper only; the calling test goes on to
// its solver comparison.
void expect_same(const AdjInputData& read, const AdjInputData& given) {
  const SparseMatrix<>& A = *read.mat();
  const SparseMatrix<>& G = *given.mat();
  ASSERT_EQ(A.rows(), G.rows());
  ASSERT_EQ(A.columns(), G.columns());
  // Matrix rows count from 1, positions within a row from 0; ibegin gives the column indexes and
  // begin gives the values.
  for (int i = 1; i <= A.rows(); ++i) {
    ASSERT_EQ(A.size(i), G.size(i));
    for (int k = 0; k < A.size(i); ++k) {
      EXPECT_EQ(A.ibegin(i)[k], G.ibegin(i)[k]);
      EXPECT_TRUE(same_bits(A.begin(i)[k], G.begin(i)[k]));
    }
  }
  const BlockDiagonal<>& C = *read.cov();
  ASSERT_EQ(C.blocks(), given.cov()->blocks());
  // Blocks count from 1. The loop steps w alongside v over the stored band values of block b.
  for (int b = 1; b <= C.blocks(); ++b) {
    EXPECT_EQ(C.dim(b), given.cov()->dim(b));
    EXPECT_EQ(C.width(b), given.cov()->width(b));
    for (const double *v = C.begin(b), *w = given.cov()->begin(b); v != C.end(b); ++v, ++w)
      EXPECT_TRUE(same_bits(*v, *w));
  }
  // The right-hand side is indexed from 1, the minx list from 0, as in levelling.
  ASSERT_EQ(read.rhs().dim(), given.rhs().dim());
  for (int i = 1; i <= read.rhs().dim(); ++i) EXPECT_TRUE(same_bits(read.rhs()(i), given.rhs()(i)));
  // Either both have a minx list or neither does.
  ASSERT_EQ(read.minx() != nullptr, given.minx() != nullptr);
  if (read.minx() != nullptr) {
    ASSERT_EQ(read.minx()->dim(), given.minx()->dim());
    for (int i = 0; i < read.minx()->dim(); ++i) EXPECT_EQ((*read.minx())(i), (*given.minx())(i));
  }
}

// Each variant is written, read back through every Feed, compared bit by bit, and then solved from
// both copies, so any lost digit would show in x or rtr.
TEST(DataParserAdj, WrittenDataReadsBackAndSolvesToTheLastBit) {
  for (bool with_minx : {false, true}) {
    const auto given = levelling(with_minx);
    // xml_begin and xml_end wrap the element into a whole document for read.
    const std::string document = DataObject::Base::xml_begin() +
                                 DataObject::AdjInput(given.get()).xml() +
                                 DataObject::Base::xml_end();
    // all_feeds hands the same document to the reader cut into chunks in different ways, so a
    // value split at a chunk end is covered too.
    for (Feed how : all_feeds) {
      Items items;
      ASSERT_EQ(read(items, document, how).message, "") << document;
      ASSERT_EQ(items.list.size(), 1u);
      const AdjInputData& back = *items.at<DataObject::AdjInput>(0)->data;
      expect_same(back, *given);

      // Each Adj works from its own input: the given data and the data read back. x() has one
      // entry per column of A, which is 3 here.
      Adj solve_given, solve_back;
      solve_given.set(given.get());
      solve_back.set(&back);
      const Vec<>& x1 = solve_given.x();
      const Vec<>& x2 = solve_back.x();
      ASSERT_EQ(x1.dim(), 3);
      for (int i = 1; i <= 3; ++i) EXPECT_TRUE(same_bits(x1(i), x2(i)));
      // The residual sum is compared bitwise as well, not only the unknowns.
      EXPECT_TRUE(same_bits(solve_given.rtr(), solve_back.rtr()));
    }
  }
}

TEST(DataParserAdj, DataObjectWritesEmptyData) {
  // A null pointer writes nothing at all, while empty data still writes the element with blank
  // lines inside it.
  EXPECT_EQ(DataObject::AdjInput(nullptr).xml(), "");
  AdjInputData empty;
  EXPECT_EQ(DataObject::AdjInput(&empty).xml(), "\n<adj-input-data>\n\n</adj-input-data>\n");
}

// A 2 x 2 matrix of three elements, one block of dimension 2 and width 1, a
// vector of two values, and `array` (or nothing).
std::string element(const std::string& matrix, const std::string& blocks, const std::string& vector,
                    const std::string& array = "") {
  return data_document("<adj-input-data>\n<sparse-mat>" + matrix + "</sparse-mat>\n" +
                       "<block-diagonal>" + blocks + "</block-diagonal>\n<vector>" + vector +
                       "</vector>\n" + array + "</adj-input-data>");
}
// Row 1 holds columns 1 and 2 (values 1 and -1), row 2 holds column 2 (value 1). The nonz of 3 is
// 2 + 1.
const std::string matrix2 =
    "<rows>2</rows><cols>2</cols><nonz>3</nonz>"
    "<row><nonz>2</nonz><int>1</int><flt>1</flt><int>2</int><flt>-1</flt></row>"
    "<row><nonz>1</nonz><int>2</int><flt>1</flt></row>";
// The block's nonz of 3 counts its stored values 4, 1 and 9 for dimension 2 and width 1.
const std::string blocks2 =
    "<blocks>1</blocks><nonz>3</nonz><block><dim>2</dim><width>1</width>"
    "<flt>4</flt><flt>1</flt><flt>9</flt></block>";
// Two values, one per matrix row and per block dimension.
const std::string vector2 = "<dim>2</dim><flt>0.5</flt><flt>-0.25</flt>";

TEST(DataParserAdj, SmallElementWithAndWithoutArray) {
  // The first case has no array element at all; the second gives a list of one column number, 2.
  for (const std::string array : {"", "<array><dim>1</dim><int>2</int></array>"}) {
    Items items;
    ASSERT_EQ(read(items, element(matrix2, blocks2, vector2, array)).message, "");
    const AdjInputData& data = *items.at<DataObject::AdjInput>(0)->data;
    EXPECT_EQ(data.mat()->nonzeroes(), 3);
    EXPECT_EQ(data.cov()->dim(1), 2);
    // Index 2 is the third stored value of the block, 9.
    EXPECT_EQ(data.cov()->begin(1)[2], 9);
    EXPECT_EQ(data.rhs()(2), -0.25);
    if (array.empty()) {
      EXPECT_EQ(data.minx(), nullptr);
    } else {
      ASSERT_NE(data.minx(), nullptr);
      EXPECT_EQ(data.minx()->dim(), 1);
      EXPECT_EQ((*data.minx())(0), 2);
    }
  }
  Items empty;
  // A document whose counts are all zero is accepted and gives a vector of dimension 0.
  const std::string none = element("<rows>0</rows><cols>0</cols><nonz>0</nonz>",
                                   "<blocks>0</blocks><nonz>0</nonz>", "<dim>0</dim>");
  ASSERT_EQ(read(empty, none).message, "");
  EXPECT_EQ(empty.at<DataObject::AdjInput>(0)->data->rhs().dim(), 0);
}

TEST(DataParserAdj, MalformedElements) {
  const std::string rows_hdr = "<rows>2</rows><cols>2</cols><nonz>3</nonz>";
  const std::string row1 =
      "<row><nonz>2</nonz><int>1</int><flt>1</flt><int>2</int><flt>-1</flt></row>";
  const std::string row2 = "<row><nonz>1</nonz><int>2</int><flt>1</flt></row>";
  const std::string bd_hdr = "<blocks>1</blocks><nonz>3</nonz>";
  struct Case {
    std::string matrix, blocks, vector, array;
    std::string message;
    int line;
  };
  // The first four cases refuse a sparse-mat header with a negative count, a plus sign, a count
  // too large to fit (99999999999) or two numbers in one field.
  const Case cases[] = {
      {"<rows>2</rows><cols>-2</cols><nonz>3</nonz>", blocks2, vector2, "", text::bad_sparse_header,
       2},
      {"<rows>+2</rows><cols>2</cols><nonz>3</nonz>", blocks2, vector2, "", text::bad_sparse_header,
       2},
      {"<rows>2</rows><cols>2</cols><nonz>99999999999</nonz>", blocks2, vector2, "",
       text::bad_sparse_header, 2},
      {"<rows>2</rows><cols>2</cols><nonz>3 4</nonz>", blocks2, vector2, "",
       text::bad_sparse_header, 2},
      {rows_hdr + "<row><nonz>x</nonz></row>", blocks2, vector2, "", text::bad_row_nonz, 2},
      // Beyond the row's nonz, beyond the matrix's nonz, a column out of 1..cols.
      {rows_hdr + "<row><nonz>1</nonz><int>1</int><flt>1</flt><int>2</int><flt>1</flt></row>",
       blocks2, vector2, "", text::bad_row_element, 2},
      {rows_hdr + row1 +
           "<row><nonz>2</nonz><int>1</int><flt>1</flt><int>2</int><flt>1</flt></row>",
       blocks2, vector2, "", text::bad_row_element, 2},
      {rows_hdr + "<row><nonz>1</nonz><int>3</int><flt>1</flt></row>", blocks2, vector2, "",
       text::bad_row_element, 2},
      {rows_hdr + "<row><nonz>1</nonz><int>0</int><flt>1</flt></row>", blocks2, vector2, "",
       text::bad_row_element, 2},
      {rows_hdr + "<row><nonz>1</nonz><int>1</int><flt>1,5</flt></row>", blocks2, vector2, "",
       text::bad_row_element, 2},
      // Fewer and more rows than the matrix has.
      {rows_hdr + row1, blocks2, vector2, "", text::bad_sparse_mat, 2},
      {rows_hdr + row1 + row2 + row2, blocks2, vector2, "", text::bad_sparse_mat, 2},
      {matrix2, "<blocks>-1</blocks><nonz>3</nonz>", vector2, "", text::bad_block_header, 3},
      {matrix2, bd_hdr + "<block><dim>2</dim><width>2</width></block>", vector2, "",
       text::bad_block_dim, 3},
      {matrix2, bd_hdr + "<block><dim>0</dim><width>0</width></block>", vector2, "",
       text::bad_block_dim, 3},
      {matrix2, bd_hdr + "<block><dim>1</dim><width>0</width><flt>1</flt><flt>2</flt></block>",
       vector2, "", text::too_many_block_flt, 3},
      {matrix2,
       "<blocks>1</blocks><nonz>2</nonz><block><dim>2</dim><width>1</width>"
       "<flt>4</flt><flt>1</flt><flt>9</flt></block>",
       vector2, "", text::too_many_block_flt, 3},
      {matrix2, bd_hdr + "<block><dim>2</dim><width>1</width><flt>4</flt><flt>x</flt></block>",
       vector2, "", text::bad_block_flt, 3},
      {matrix2, bd_hdr + "<block><dim>2</dim><width>1</width><flt>4</flt><flt>1</flt></block>",
       vector2, "", text::not_enough_block_flt, 3},
      {matrix2,
       "<blocks>1</blocks><nonz>4</nonz><block><dim>1</dim><width>0</width><flt>4</flt>"
       "</block><block><dim>1</dim><width>0</width><flt>4</flt></block>",
       vector2, "", text::too_many_blocks, 3},
      {matrix2,
       "<blocks>2</blocks><nonz>3</nonz><block><dim>2</dim><width>1</width>"
       "<flt>4</flt><flt>1</flt><flt>9</flt></block>",
       vector2, "", text::not_enough_blocks, 3},
      {matrix2, blocks2, "<dim>two</dim>", "", text::bad_vector_dim, 4},
      {matrix2, blocks2, vector2 + "<flt>1</flt>", "", text::too_many_vector_flt, 4},
      {matrix2, blocks2, "<dim>2</dim><flt>1</flt><flt>1e</flt>", "", text::bad_vector_flt, 4},
      {matrix2, blocks2, "<dim>2</dim><flt>1</flt>", "", text::not_enough_vector_flt, 4},
      {matrix2, blocks2, vector2, "<array><dim>-1</dim></array>", text::bad_array_dim, 5},
      {matrix2, blocks2, vector2, "<array><dim>1</dim><int>1</int><int>2</int></array>",
       text::too_many_array_int, 5},
      {matrix2, blocks2, vector2, "<array><dim>1</dim><int>3</int></array>", text::bad_array_int,
       5},
      {matrix2, blocks2, vector2, "<array><dim>2</dim><int>1</int></array>",
       text::not_enough_array_int, 5},
      // Rows, block dimensions and the vector must agree.
      {matrix2,
       "<blocks>1</blocks><nonz>1</nonz><block><dim>1</dim><width>0</width><flt>4</flt>"
       "</block>",
       vector2, "", text::dimensions_differ, 5},
      {matrix2, blocks2, "<dim>0</dim>", "", text::dimensions_differ, 5},
  };
  // Every case is read through every Feed; both the message and the line must match, whatever the
  // chunking.
  for (const Case& c : cases) {
    for (Feed how : all_feeds) {
      const ParseError e = read_error(element(c.matrix, c.blocks, c.vector, c.array), how);
      EXPECT_EQ(e.message, c.message) << c.matrix << c.blocks << c.vector << c.array;
      EXPECT_EQ(e.line, c.line) << c.matrix << c.blocks << c.vector << c.array;
    }
  }
}

TEST(DataParserAdj, PartsOutOfOrderOrMissing) {
  // A block-diagonal where the sparse-mat must come first is refused, and the message names
  // sparse-mat as the expected element.
  EXPECT_EQ(read_error(data_document("<adj-input-data><block-diagonal/></adj-input-data>")).message,
            text::bad_context("block-diagonal", {"sparse-mat"}));
  // Ends before its vector: the element is named.
  const ParseError early = read_error(data_document("<adj-input-data><sparse-mat>" + matrix2 +
                                                    "</sparse-mat><block-diagonal>" + blocks2 +
                                                    "</block-diagonal></adj-input-data>"));
  EXPECT_EQ(early.message, text::ends_early("adj-input-data", {"vector"}));
  // An element that ends early is reported on the line where it ends, which is 1 for this one-line
  // document, with code -1.
  EXPECT_EQ(early.line, 1);
  EXPECT_EQ(early.code, -1);
}

}  // namespace
