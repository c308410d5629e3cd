#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ZEF_kelo {

// What an open adj-input-data element has read so far.
struct DataParser_adj {
  // sparse-mat
  bool matrix = false;  // rows, cols and nonz read
  int rows = 0, cols = 0;
  int elements_left = 0;               // in all
  int row_left = 0;                    // in the current row
  std::vector<std::size_t> row_begin;  // into columns and values, one per row read
  std::vector<int> columns;
  std::vector<double> values;
  // block-diagonal
  int blocks_left = 0;
  int block_values_left = 0;  // in all
  int block_dim = 0, block_width = 0;
  std::uint64_t block_expected = 0;  // values of the current block still to come
  std::vector<int> dims, widths;
  std::vector<double> band;  // of all blocks read, the current one last
  std::size_t block_begin = 0;
  std::int64_t dim_sum = 0;
  // vector
  int vector_left = 0;
  std::vector<double> rhs;
  // array
  bool array = false;
  int array_left = 0;
  std::vector<int> minx;
};

}  // namespace ZEF_kelo
