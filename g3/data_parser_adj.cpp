// The adj-input-data element: the input of one least-squares adjustment, in
// the layout of AdjInputData::write_xml. Nothing is allocated from the counts
// that the document claims: the parts are collected as they come, every count
// and index is checked against them, and the objects are built when the
// element ends with rows, block dimensions and vector agreeing.

#include <algorithm>
#include <iterator>
#include <memory>
#include <utility>

#include "g3/data_items.h"
#include "g3/data_object_adj_input.h"
#include "g3/data_parser.h"
#include "g3/data_parser_adj.h"
#include "g3/data_parser_states.h"
#include "g3/data_texts.h"

namespace ZEF_kelo {

// Sets the grammar: a sparse-mat, block-diagonal and vector are required in that order, followed
// by an optional array. Header values such as rows, cols and nonz are leaves whose texts pile up
// in the buffer and are read together by the end handler of the last one.
void DataParser::Tables::init_adj() {
  namespace S = data_state;
  // own gives a leaf a fresh state of its own.
  const int own = S::own;
  const DataHandler text = &DataParser::add_text;
  // Each part in its order; the matrix rows, blocks and values repeat.
  const Transition grammar[] = {
      // from, tag, inside, complete, after, start, data, end, complete2
      {S::root, tag_adj_input_data, S::adj_inside, S::adj_after_vector, 0,
       &DataParser::adj_input_data, nullptr, &DataParser::adj_input_data, S::adj_after_array},

      {S::adj_inside, tag_sparse_mat, S::adj_sparse_mat, S::adj_sparse_mat_body,
       S::adj_after_matrix, nullptr, nullptr, &DataParser::sparse_mat, 0},
      {S::adj_sparse_mat, tag_rows, own, 0, S::adj_sparse_mat_rows, nullptr, text, nullptr, 0},
      {S::adj_sparse_mat_rows, tag_cols, own, 0, S::adj_sparse_mat_cols, nullptr, text, nullptr, 0},
      {S::adj_sparse_mat_cols, tag_nonz, own, 0, S::adj_sparse_mat_body, nullptr, text,
       &DataParser::sparse_mat_nonz, 0},
      {S::adj_sparse_mat_body, tag_row, S::adj_row, S::adj_row_body, S::adj_sparse_mat_body,
       &DataParser::sparse_mat_row, nullptr, nullptr, 0},
      {S::adj_row, tag_nonz, own, 0, S::adj_row_body, nullptr, text, &DataParser::sparse_mat_row_n,
       0},
      {S::adj_row_body, tag_int, own, 0, S::adj_row_int, nullptr, text, nullptr, 0},
      {S::adj_row_int, tag_flt, own, 0, S::adj_row_body, nullptr, text,
       &DataParser::sparse_mat_row_f, 0},

      {S::adj_after_matrix, tag_block_diagonal, S::adj_block_diagonal, S::adj_block_diagonal_body,
       S::adj_after_cov, nullptr, nullptr, &DataParser::block_diagonal, 0},
      {S::adj_block_diagonal, tag_blocks, own, 0, S::adj_block_diagonal_blocks, nullptr, text,
       nullptr, 0},
      {S::adj_block_diagonal_blocks, tag_nonz, own, 0, S::adj_block_diagonal_body, nullptr, text,
       &DataParser::block_diagonal_nonz, 0},
      {S::adj_block_diagonal_body, tag_block, S::adj_block, S::adj_block_body,
       S::adj_block_diagonal_body, nullptr, nullptr, &DataParser::block_diagonal_block, 0},
      {S::adj_block, tag_dim, own, 0, S::adj_block_dim, nullptr, text, nullptr, 0},
      {S::adj_block_dim, tag_width, own, 0, S::adj_block_body, nullptr, text,
       &DataParser::block_diagonal_block_w, 0},
      {S::adj_block_body, tag_flt, own, 0, S::adj_block_body, nullptr, text,
       &DataParser::block_diagonal_vec_flt, 0},

      {S::adj_after_cov, tag_vector, S::adj_vector, S::adj_vector_body, S::adj_after_vector,
       nullptr, nullptr, &DataParser::vector, 0},
      {S::adj_vector, tag_dim, own, 0, S::adj_vector_body, nullptr, text, &DataParser::vector_dim,
       0},
      {S::adj_vector_body, tag_flt, own, 0, S::adj_vector_body, nullptr, text,
       &DataParser::vector_flt, 0},

      {S::adj_after_vector, tag_array, S::adj_array, S::adj_array_body, S::adj_after_array, nullptr,
       nullptr, &DataParser::array, 0},
      {S::adj_array, tag_dim, own, 0, S::adj_array_body, nullptr, text, &DataParser::array_dim, 0},
      {S::adj_array_body, tag_int, own, 0, S::adj_array_body, nullptr, text, &DataParser::array_int,
       0},
  };
  init(std::begin(grammar), std::end(grammar));
}

// Starting discards whatever an earlier, possibly failed, element collected.
int DataParser::adj_input_data(const char* name, const char** attributes) {
  if (no_attributes(name, attributes) != 0) return 1;
  *adj_ = DataParser_adj();
  return state = data_state::adj_inside;
}

// Reads rows, cols and nonz together: <rows>3</rows><cols>4</cols><nonz>5</nonz> leaves " 3 4 5",
// giving 3 rows, 4 columns and 5 elements in all.
int DataParser::sparse_mat_nonz(const char* name) {
  DataParser_adj& a = *adj_;
  DataItems items(text_, *this);
  if (!items.count(a.rows) || !items.count(a.cols) || !items.count(a.elements_left) || !items.end())
    return error(data_text::bad_sparse_header);
  a.matrix = true;
  // Clearing the consumed numbers keeps them out of the next element's text, because end_tag does
  // not clear the buffer.
  text_.clear();
  return end_tag(name);
}

// Each row records where its elements begin in values; a row beyond the declared count is an
// error, so a count of 0 allows no rows.
int DataParser::sparse_mat_row(const char* name, const char** attributes) {
  if (no_attributes(name, attributes) != 0) return 1;
  DataParser_adj& a = *adj_;
  if (a.row_begin.size() >= static_cast<std::size_t>(a.rows))
    return error(data_text::bad_sparse_mat);
  a.row_begin.push_back(a.values.size());
  // The row's own nonz sets its count.
  a.row_left = 0;
  return state = data_state::adj_row;
}

int DataParser::sparse_mat_row_n(const char* name) {
  DataItems items(text_, *this);
  if (!items.count(adj_->row_left) || !items.end()) return error(data_text::bad_row_nonz);
  text_.clear();
  return end_tag(name);
}

// Reads the int and flt of one element together: " 2 0.5" gives column 2, counted from 1 and at
// most cols, with value 0.5. Both the total count and the row's count must have room before they
// shrink.
int DataParser::sparse_mat_row_f(const char* name) {
  DataParser_adj& a = *adj_;
  DataItems items(text_, *this);
  int column = 0;
  double value = 0;
  if (a.elements_left == 0 || a.row_left == 0 || !items.count(column) || !items.number(value) ||
      !items.end() || column < 1 || column > a.cols)
    return error(data_text::bad_row_element);
  --a.elements_left;
  --a.row_left;
  a.columns.push_back(column);
  a.values.push_back(value);
  text_.clear();
  return end_tag(name);
}

// Exactly the declared number of rows must have been read.
int DataParser::sparse_mat(const char* name) {
  if (adj_->row_begin.size() != static_cast<std::size_t>(adj_->rows))
    return error(data_text::bad_sparse_mat);
  return end_tag(name);
}

// Reads blocks and nonz together: the number of blocks, and of band values over all blocks.
int DataParser::block_diagonal_nonz(const char* name) {
  DataParser_adj& a = *adj_;
  DataItems items(text_, *this);
  if (!items.count(a.blocks_left) || !items.count(a.block_values_left) || !items.end())
    return error(data_text::bad_block_header);
  text_.clear();
  return end_tag(name);
}

// Reads dim and width together; width must be below dim. A block keeps its diagonal and the w
// diagonals next to it, n + (n-1) + ... + (n-w) = n(w+1) - w(w+1)/2 values, so dim 3 with width 1
// gives 6 - 1 = 5. The 64-bit arithmetic keeps the product from overflowing.
int DataParser::block_diagonal_block_w(const char* name) {
  DataParser_adj& a = *adj_;
  DataItems items(text_, *this);
  if (!items.count(a.block_dim) || !items.count(a.block_width) || !items.end() || a.block_dim < 1 ||
      a.block_width >= a.block_dim)
    return error(data_text::bad_block_dim);
  const auto n = static_cast<std::uint64_t>(a.block_dim);
  const auto w = static_cast<std::uint64_t>(a.block_width);
  a.block_expected = n * (w + 1) - w * (w + 1) / 2;
  a.block_begin = a.band.size();
  text_.clear();
  return end_tag(name);
}

// A value is refused when the current block already has all its values, or when the declared total
// is used up.
int DataParser::block_diagonal_vec_flt(const char* name) {
  DataParser_adj& a = *adj_;
  if (a.block_expected == 0 || a.block_values_left == 0)
    return error(data_text::too_many_block_flt);
  DataItems items(text_, *this);
  double value = 0;
  if (!items.number(value) || !items.end()) return error(data_text::bad_block_flt);
  --a.block_expected;
  --a.block_values_left;
  a.band.push_back(value);
  text_.clear();
  return end_tag(name);
}

// A block ends only with exactly its expected values; its dimension is added to dim_sum, which
// must end equal to the matrix rows.
int DataParser::block_diagonal_block(const char* name) {
  DataParser_adj& a = *adj_;
  if (a.block_expected != 0) return error(data_text::not_enough_block_flt);
  if (a.blocks_left == 0) return error(data_text::too_many_blocks);
  --a.blocks_left;
  a.dims.push_back(a.block_dim);
  a.widths.push_back(a.block_width);
  a.dim_sum += a.block_dim;
  return end_tag(name);
}

// All declared blocks must have been read.
int DataParser::block_diagonal(const char* name) {
  if (adj_->blocks_left != 0) return error(data_text::not_enough_blocks);
  return end_tag(name);
}

// dim is the number of right-hand-side values to come.
int DataParser::vector_dim(const char* name) {
  DataItems items(text_, *this);
  if (!items.count(adj_->vector_left) || !items.end()) return error(data_text::bad_vector_dim);
  text_.clear();
  return end_tag(name);
}

int DataParser::vector_flt(const char* name) {
  DataParser_adj& a = *adj_;
  if (a.vector_left == 0) return error(data_text::too_many_vector_flt);
  DataItems items(text_, *this);
  double value = 0;
  if (!items.number(value) || !items.end()) return error(data_text::bad_vector_flt);
  --a.vector_left;
  a.rhs.push_back(value);
  text_.clear();
  return end_tag(name);
}

// The vector must hold exactly dim values.
int DataParser::vector(const char* name) {
  if (adj_->vector_left != 0) return error(data_text::not_enough_vector_flt);
  return end_tag(name);
}

// array marks that a minx list is set even when dim is 0, in which case it is an empty list.
int DataParser::array_dim(const char* name) {
  DataItems items(text_, *this);
  if (!items.count(adj_->array_left) || !items.end()) return error(data_text::bad_array_dim);
  adj_->array = true;
  text_.clear();
  return end_tag(name);
}

// array_left counts the declared ints that are still allowed.
int DataParser::array_int(const char* name) {
  DataParser_adj& a = *adj_;
  if (a.array_left == 0) return error(data_text::too_many_array_int);
  DataItems items(text_, *this);
  int unknown = 0;
  // An unknown of the minimum-norm condition is a column of the matrix.
  if (!items.integer(unknown) || !items.end() || unknown < 1 || unknown > a.cols)
    return error(data_text::bad_array_int);
  --a.array_left;
  a.minx.push_back(unknown);
  text_.clear();
  return end_tag(name);
}

// Exactly dim ints must have been read.
int DataParser::array(const char* name) {
  if (adj_->array_left != 0) return error(data_text::not_enough_array_int);
  return end_tag(name);
}

// The objects are built only now, once the block dimensions sum to the rows and the vector has one
// value per row.
int DataParser::adj_input_data(const char* name) {
  DataParser_adj& a = *adj_;
  if (a.dim_sum != a.rows || a.rhs.size() != static_cast<std::size_t>(a.rows))
    return error(data_text::dimensions_differ);

  auto matrix = std::make_unique<SparseMatrix<>>(static_cast<int>(a.values.size()), a.rows, a.cols);
  // Row r holds elements from row_begin[r] up to the next row's begin, and the last row runs up to
  // the end: row_begin {0, 2, 2} with 3 values gives rows of 2, 0 and 1 elements.
  for (std::size_t r = 0; r < a.row_begin.size(); ++r) {
    matrix->new_row();
    const std::size_t end = r + 1 < a.row_begin.size() ? a.row_begin[r + 1] : a.values.size();
    for (std::size_t k = a.row_begin[r]; k < end; ++k)
      matrix->add_element(a.values[k], a.columns[k]);
  }
  auto cov = std::make_unique<BlockDiagonal<>>(static_cast<int>(a.dims.size()),
                                               static_cast<int>(a.band.size()));
  std::size_t offset = 0;
  // The blocks' bands lie one after another in band; offset steps past each one.
  for (std::size_t b = 0; b < a.dims.size(); ++b) {
    cov->add_block(a.dims[b], a.widths[b], a.band.data() + offset);
    offset += static_cast<std::size_t>(BlockDiagonal<>::band_size(a.dims[b], a.widths[b]));
  }

  auto data = std::make_unique<AdjInputData>();
  data->set_mat(matrix.release());
  data->set_cov(cov.release());
  // rhs is empty only when rows is 0, because its size was checked against rows.
  if (!a.rhs.empty()) {
    Vec<> rhs(static_cast<int>(a.rhs.size()));
    std::copy(a.rhs.begin(), a.rhs.end(), rhs.begin());
    data->set_rhs(std::move(rhs));
  }
  if (a.array) {
    auto minx = std::make_unique<IntegerList<>>(static_cast<int>(a.minx.size()));
    std::copy(a.minx.begin(), a.minx.end(), minx->begin());
    data->set_minx(minx.release());
  }
  // The item is appended before the data is released, so a failing append still deletes the data;
  // later the caller's List deletes it through the item.
  append(std::make_unique<DataObject::AdjInput>(data.get()));
  data.release();  // the caller's, through the item
  *adj_ = DataParser_adj();
  return end_tag(name);
}

}  // namespace ZEF_kelo
