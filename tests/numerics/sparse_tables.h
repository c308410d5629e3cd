#pragma once

// Sparse least-squares problems written as tables in the tests: the rows of
// a design matrix as (column, value) pairs, covariance blocks in band storage.

#include <memory>
#include <utility>
#include <vector>

#include "numerics/lsq/adj_input_data.h"
#include "tests/numerics/dense_tables.h"

namespace ZEF_kelo {
namespace sparse_tables {

using Row = std::vector<std::pair<int, double>>;  // (column, value)

// One covariance block in band storage: row by row the diagonal and the
// min(width, dim - j) elements right of it.
struct Block {
  int dim, width;
  std::vector<double> band;
};

inline std::unique_ptr<SparseMatrix<>> make_matrix(int cols, const std::vector<Row>& rows) {
  int nonz = 0;
  for (const Row& r : rows) nonz += static_cast<int>(r.size());
  auto A = std::make_unique<SparseMatrix<>>(nonz, static_cast<int>(rows.size()), cols);
  for (const Row& r : rows) {
    A->new_row();
    for (const auto& e : r) A->add_element(e.second, e.first);
  }
  return A;
}

inline Row row_of(const SparseMatrix<>& A, int i) {
  Row r;
  for (const auto e : A.row(i)) r.emplace_back(e.column, e.value);
  return r;
}

// Input data holding the rows, the covariance blocks and the right-hand side.
inline std::unique_ptr<AdjInputData> make_input(int cols, const std::vector<Row>& rows,
                                                const std::vector<Block>& blocks,
                                                const std::vector<double>& rhs) {
  int values = 0;
  for (const Block& b : blocks) values += static_cast<int>(b.band.size());
  auto C = std::make_unique<BlockDiagonal<>>(static_cast<int>(blocks.size()), values);
  for (const Block& b : blocks) C->add_block(b.dim, b.width, b.band.data());
  auto input = std::make_unique<AdjInputData>();
  input->set_mat(make_matrix(cols, rows).release());
  input->set_cov(C.release());
  input->set_rhs(dense_tables::vec(rhs));
  return input;
}

}  // namespace sparse_tables
}  // namespace ZEF_kelo
