/*
 * Construction, the structure checks and copying of the append-built compressed-row matrix.
 */
#include "numerics/sparse/sparse_matrix.h"

#include <algorithm>

namespace ZEF_kelo {

namespace {

// Refuses a negative count with the dimension exception before it becomes an array length.
template <typename Index>
std::size_t checked_size(Index n) {
  if (n < 0) throw Exception::matvec(Exception::matvec::BadDimension, MatvecText::negative_size);
  return static_cast<std::size_t>(n);
}

}  // namespace

// Sizes are checked before each allocation; starts_ gets rows + 2 zeroed entries so that
// start(rows + 1) exists.
template <typename Float, typename Index>
SparseMatrix<Float, Index>::SparseMatrix(Index nonz, Index rows, Index cols)
    : rows_(rows),
      cols_(cols),
      capacity_(nonz),
      values_(new Float[checked_size(nonz)]),
      columns_(new Index[checked_size(nonz)]),
      starts_(new Index[checked_size(rows) + 2]()) {
  // A negative cols is refused too; the arrays already allocated are freed by their owners.
  checked_size(cols);
}

template <typename Float, typename Index>
bool SparseMatrix<Float, Index>::check() const {
  // With 3 rows, 2 begun and 5 nonzeros, start(3) = 5 > start(4) = 0 fails.
  for (Index i = 1; i <= rows_; ++i)
    if (start(i) > start(i + 1)) return false;
  return true;
}

template <typename Float, typename Index>
bool SparseMatrix<Float, Index>::columns_within(Index n, Index last) const {
  for (Index i = 1; i <= last; ++i)
    for (const Index* c = ibegin(i); c != iend(i); ++c)
      if (*c < 1 || *c > n) return false;
  return true;
}

template <typename Float, typename Index>
std::unique_ptr<SparseMatrix<Float, Index>> SparseMatrix<Float, Index>::replicate(
    Index nonz, Index rows, Index cols) const {
  // Smaller targets could not hold what is already built.
  if (nonz < nonzero_counter_ || rows < row_counter_)
    throw Exception::matvec(Exception::matvec::BadDimension, MatvecText::sparse_replicate);
  auto copy = std::make_unique<SparseMatrix>(nonz, rows, cols);
  // The copied counters let building go on in the copy with new_row and add_element.
  copy->row_counter_ = row_counter_;
  copy->end_slot_ = end_slot_;
  copy->nonzero_counter_ = nonzero_counter_;
  // row_counter_ + 2 entries reach the end of the last row begun; later starts stay zero, as in
  // the original.
  std::copy(starts_.get(), starts_.get() + row_counter_ + 2, copy->starts_.get());
  std::copy(values_.get(), values_.get() + nonzero_counter_, copy->values_.get());
  std::copy(columns_.get(), columns_.get() + nonzero_counter_, copy->columns_.get());
  return copy;
}

template class SparseMatrix<double, int>;

}  // namespace ZEF_kelo
