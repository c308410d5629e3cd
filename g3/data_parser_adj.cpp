// The adj-input-data element: the input of one least-squares adjustment, in
// the layout of AdjInputData::write_xml. Nothing is allocated from the counts
// that the document claims: the parts are collected as they come, every count
// and index is checked against them, and the objects are built when the
// element ends with rows, block dimensions and vector agreeing.

#include <algorithm>
#include <memory>
#include <utility>

#include "g3/data_items.h"
#include "g3/data_object_adj_input.h"
#include "g3/data_parser.h"
#include "g3/data_parser_adj.h"
#include "g3/data_parser_states.h"
#include "g3/data_texts.h"

namespace ZEF_kelo {

namespace {

namespace S {
using data_state::adj_first;
// adj-input-data, between its parts
constexpr int inside = adj_first, after_matrix = adj_first + 1, after_cov = adj_first + 2,
              after_vector = adj_first + 3, after_array = adj_first + 4;
// sparse-mat
constexpr int sm = adj_first + 5, sm_rows = adj_first + 6, sm_after_rows = adj_first + 7,
              sm_cols = adj_first + 8, sm_after_cols = adj_first + 9, sm_nonz = adj_first + 10,
              sm_body = adj_first + 11, row = adj_first + 12, row_nonz = adj_first + 13,
              row_body = adj_first + 14, row_int = adj_first + 15, row_after_int = adj_first + 16,
              row_flt = adj_first + 17;
// block-diagonal
constexpr int bd = adj_first + 18, bd_blocks = adj_first + 19, bd_after_blocks = adj_first + 20,
              bd_nonz = adj_first + 21, bd_body = adj_first + 22, block = adj_first + 23,
              block_dim = adj_first + 24, block_after_dim = adj_first + 25,
              block_width = adj_first + 26, block_body = adj_first + 27, block_flt = adj_first + 28;
// vector and array
constexpr int vec = adj_first + 29, vec_dim = adj_first + 30, vec_body = adj_first + 31,
              vec_flt = adj_first + 32, arr = adj_first + 33, arr_dim = adj_first + 34,
              arr_body = adj_first + 35, arr_int = adj_first + 36;
static_assert(arr_int < data_state::g3adj_first, "adj-input-data keeps to its states");
}  // namespace S

}  // namespace

void DataParser::Tables::init_adj() {
  const DataHandler text = &DataParser::add_text;
  init(data_state::root, tag_adj_input_data, S::inside, S::after_vector, 0,
       &DataParser::adj_input_data, nullptr, &DataParser::adj_input_data, S::after_array);

  init(S::inside, tag_sparse_mat, S::sm, S::sm_body, S::after_matrix, nullptr, nullptr,
       &DataParser::sparse_mat);
  init(S::sm, tag_rows, S::sm_rows, 0, S::sm_after_rows, nullptr, text, nullptr);
  init(S::sm_after_rows, tag_cols, S::sm_cols, 0, S::sm_after_cols, nullptr, text, nullptr);
  init(S::sm_after_cols, tag_nonz, S::sm_nonz, 0, S::sm_body, nullptr, text,
       &DataParser::sparse_mat_nonz);
  init(S::sm_body, tag_row, S::row, S::row_body, S::sm_body, &DataParser::sparse_mat_row, nullptr,
       nullptr);
  init(S::row, tag_nonz, S::row_nonz, 0, S::row_body, nullptr, text, &DataParser::sparse_mat_row_n);
  init(S::row_body, tag_int, S::row_int, 0, S::row_after_int, nullptr, text, nullptr);
  init(S::row_after_int, tag_flt, S::row_flt, 0, S::row_body, nullptr, text,
       &DataParser::sparse_mat_row_f);

  init(S::after_matrix, tag_block_diagonal, S::bd, S::bd_body, S::after_cov, nullptr, nullptr,
       &DataParser::block_diagonal);
  init(S::bd, tag_blocks, S::bd_blocks, 0, S::bd_after_blocks, nullptr, text, nullptr);
  init(S::bd_after_blocks, tag_nonz, S::bd_nonz, 0, S::bd_body, nullptr, text,
       &DataParser::block_diagonal_nonz);
  init(S::bd_body, tag_block, S::block, S::block_body, S::bd_body, nullptr, nullptr,
       &DataParser::block_diagonal_block);
  init(S::block, tag_dim, S::block_dim, 0, S::block_after_dim, nullptr, text, nullptr);
  init(S::block_after_dim, tag_width, S::block_width, 0, S::block_body, nullptr, text,
       &DataParser::block_diagonal_block_w);
  init(S::block_body, tag_flt, S::block_flt, 0, S::block_body, nullptr, text,
       &DataParser::block_diagonal_vec_flt);

  init(S::after_cov, tag_vector, S::vec, S::vec_body, S::after_vector, nullptr, nullptr,
       &DataParser::vector);
  init(S::vec, tag_dim, S::vec_dim, 0, S::vec_body, nullptr, text, &DataParser::vector_dim);
  init(S::vec_body, tag_flt, S::vec_flt, 0, S::vec_body, nullptr, text, &DataParser::vector_flt);

  init(S::after_vector, tag_array, S::arr, S::arr_body, S::after_array, nullptr, nullptr,
       &DataParser::array);
  init(S::arr, tag_dim, S::arr_dim, 0, S::arr_body, nullptr, text, &DataParser::array_dim);
  init(S::arr_body, tag_int, S::arr_int, 0, S::arr_body, nullptr, text, &DataParser::array_int);
}

int DataParser::adj_input_data(const char* name, const char** attributes) {
  if (no_attributes(name, attributes) != 0) return 1;
  *adj_ = DataParser_adj();
  return state = S::inside;
}

int DataParser::sparse_mat_nonz(const char* name) {
  DataParser_adj& a = *adj_;
  DataItems items(text_, *this);
  if (!items.count(a.rows) || !items.count(a.cols) || !items.count(a.elements_left) || !items.end())
    return error(data_text::bad_sparse_header);
  a.matrix = true;
  text_.clear();
  return end_tag(name);
}

int DataParser::sparse_mat_row(const char* name, const char** attributes) {
  if (no_attributes(name, attributes) != 0) return 1;
  DataParser_adj& a = *adj_;
  if (a.row_begin.size() >= static_cast<std::size_t>(a.rows))
    return error(data_text::bad_sparse_mat);
  a.row_begin.push_back(a.values.size());
  a.row_left = 0;
  return state = S::row;
}

int DataParser::sparse_mat_row_n(const char* name) {
  DataItems items(text_, *this);
  if (!items.count(adj_->row_left) || !items.end()) return error(data_text::bad_row_nonz);
  text_.clear();
  return end_tag(name);
}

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

int DataParser::sparse_mat(const char* name) {
  if (adj_->row_begin.size() != static_cast<std::size_t>(adj_->rows))
    return error(data_text::bad_sparse_mat);
  return end_tag(name);
}

int DataParser::block_diagonal_nonz(const char* name) {
  DataParser_adj& a = *adj_;
  DataItems items(text_, *this);
  if (!items.count(a.blocks_left) || !items.count(a.block_values_left) || !items.end())
    return error(data_text::bad_block_header);
  text_.clear();
  return end_tag(name);
}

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

int DataParser::block_diagonal(const char* name) {
  if (adj_->blocks_left != 0) return error(data_text::not_enough_blocks);
  return end_tag(name);
}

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

int DataParser::vector(const char* name) {
  if (adj_->vector_left != 0) return error(data_text::not_enough_vector_flt);
  return end_tag(name);
}

int DataParser::array_dim(const char* name) {
  DataItems items(text_, *this);
  if (!items.count(adj_->array_left) || !items.end()) return error(data_text::bad_array_dim);
  adj_->array = true;
  text_.clear();
  return end_tag(name);
}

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

int DataParser::array(const char* name) {
  if (adj_->array_left != 0) return error(data_text::not_enough_array_int);
  return end_tag(name);
}

int DataParser::adj_input_data(const char* name) {
  DataParser_adj& a = *adj_;
  if (a.dim_sum != a.rows || a.rhs.size() != static_cast<std::size_t>(a.rows))
    return error(data_text::dimensions_differ);

  auto matrix = std::make_unique<SparseMatrix<>>(static_cast<int>(a.values.size()), a.rows, a.cols);
  for (std::size_t r = 0; r < a.row_begin.size(); ++r) {
    matrix->new_row();
    const std::size_t end = r + 1 < a.row_begin.size() ? a.row_begin[r + 1] : a.values.size();
    for (std::size_t k = a.row_begin[r]; k < end; ++k)
      matrix->add_element(a.values[k], a.columns[k]);
  }
  auto cov = std::make_unique<BlockDiagonal<>>(static_cast<int>(a.dims.size()),
                                               static_cast<int>(a.band.size()));
  std::size_t offset = 0;
  for (std::size_t b = 0; b < a.dims.size(); ++b) {
    cov->add_block(a.dims[b], a.widths[b], a.band.data() + offset);
    offset += static_cast<std::size_t>(BlockDiagonal<>::band_size(a.dims[b], a.widths[b]));
  }

  auto data = std::make_unique<AdjInputData>();
  data->set_mat(matrix.release());
  data->set_cov(cov.release());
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
  append(std::make_unique<DataObject::AdjInput>(data.get()));
  data.release();  // the caller's, through the item
  *adj_ = DataParser_adj();
  return end_tag(name);
}

}  // namespace ZEF_kelo
