#pragma once

// Descriptions carried by Exception::matvec from the sparse structures, the
// homogenization and the envelope solver. Every thrower and every test uses
// these names, so a text is written once.
namespace ZEF_kelo {
namespace SparseText {

// Texts that callers recognise (they name the failing operation).
inline constexpr const char* no_input_data = "Homogenization : No input data";
inline constexpr const char* bad_regularization = "AdjEnvelope::solve_x() --- bad regularization";
inline constexpr const char* q_bx_not_implemented = "q_bx not implemented";
// The same text as a band covariance matrix that fails its decomposition, so
// that a caller handles a bad covariance block alike wherever it is found.
inline constexpr const char* not_positive_definite =
    "CovMat::cholDec(Float  tol) - Matrix is not positive definite";

// Guards of the building operations and of the solver's input.
inline constexpr const char* negative_size = "sparse structure : negative size";
inline constexpr const char* sparse_rows_full = "SparseMatrix::new_row() --- all rows begun";
inline constexpr const char* sparse_no_row = "SparseMatrix::add_element() --- no row begun";
inline constexpr const char* sparse_capacity = "SparseMatrix::add_element() --- capacity exceeded";
inline constexpr const char* sparse_replicate = "SparseMatrix::replicate() --- capacity too small";
inline constexpr const char* block_capacity = "BlockDiagonal::add_block() --- capacity exceeded";
inline constexpr const char* block_shape = "BlockDiagonal::add_block() --- bad dimension or width";
inline constexpr const char* block_replicate = "BlockDiagonal::replicate() --- capacity too small";
inline constexpr const char* graph_column = "SparseMatrixGraph --- column index out of range";
inline constexpr const char* bad_input_shape =
    "Homogenization : matrix, covariance and right-hand side differ in dimension";
inline constexpr const char* bad_input_rows =
    "Homogenization : design matrix with rows not begun or columns out of range";
inline constexpr const char* index_range =
    "AdjEnvelope --- unknown or observation index out of range";
inline constexpr const char* min_x_count = "AdjEnvelope::min_x() --- negative count";
inline constexpr const char* min_x_range =
    "AdjEnvelope::solve_x() --- min_x unknown outside 1..number of unknowns";

}  // namespace SparseText
}  // namespace ZEF_kelo
