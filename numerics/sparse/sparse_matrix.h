#pragma once

#include <cstddef>
#include <memory>

#include "numerics/core/exception.h"
#include "numerics/core/matvec_texts.h"

namespace ZEF_kelo {

// The design matrix of the project equations in compressed rows, built by
// appending: new_row() once per row, then add_element() for each nonzero.
// Rows and columns are numbered from 1. A row keeps its elements in the
// order given; a column named twice in one row counts as the sum of both.
// Capacity is fixed at construction; building past it is refused. Column
// numbers are not checked here (the local network learns its number of
// unknowns only after building), but by every user of the matrix.
template <typename Float = double, typename Index = int>
class SparseMatrix {
 public:
  SparseMatrix(Index nonz, Index rows, Index cols);
  SparseMatrix(const SparseMatrix&) = delete;
  SparseMatrix& operator=(const SparseMatrix&) = delete;
  ~SparseMatrix() = default;

  void new_row() {
    if (row_counter_ >= rows_)
      throw Exception::matvec(Exception::matvec::BadDimension, MatvecText::sparse_rows_full);
    starts_[static_cast<std::size_t>(row_counter_ + 1)] = nonzero_counter_;
    starts_[static_cast<std::size_t>(end_slot_ + 1)] = nonzero_counter_;
    ++row_counter_;
    ++end_slot_;
  }

  void add_element(Float value, Index column) {
    if (row_counter_ == 0)
      throw Exception::matvec(Exception::matvec::BadDimension, MatvecText::sparse_no_row);
    if (nonzero_counter_ >= capacity_)
      throw Exception::matvec(Exception::matvec::BadDimension, MatvecText::sparse_capacity);
    values_[static_cast<std::size_t>(nonzero_counter_)] = value;
    columns_[static_cast<std::size_t>(nonzero_counter_)] = column;
    ++nonzero_counter_;
    ++starts_[static_cast<std::size_t>(end_slot_)];
  }

  Index rows() const { return rows_; }
  Index columns() const { return cols_; }
  Index nonzeroes() const { return nonzero_counter_; }
  Index capacity() const { return capacity_; }
  Index rows_begun() const { return row_counter_; }

  // Row i = 1..rows: its values and, parallel to them, its column numbers.
  const Float* begin(Index i) const { return values_.get() + start(i); }
  const Float* end(Index i) const { return values_.get() + start(i + 1); }
  Float* begin(Index i) { return values_.get() + start(i); }
  Float* end(Index i) { return values_.get() + start(i + 1); }
  const Index* ibegin(Index i) const { return columns_.get() + start(i); }
  const Index* iend(Index i) const { return columns_.get() + start(i + 1); }
  Index size(Index i) const { return start(i + 1) - start(i); }

  // True when no row 1..rows begins after its end (a row never begun does).
  bool check() const;

  // A copy with the given capacity and shape (nonz >= nonzeroes(), rows >=
  // rows_begun()), holding every row built so far.
  std::unique_ptr<SparseMatrix> replicate(Index nonz, Index rows, Index cols) const;

 private:
  Index start(Index i) const { return starts_[static_cast<std::size_t>(i)]; }

  Index rows_;
  Index cols_;
  Index capacity_;
  std::unique_ptr<Float[]> values_;
  std::unique_ptr<Index[]> columns_;
  // Entry i (1 <= i <= rows) starts row i; entry i + 1 ends it. Entries are
  // zero until set, so a row never begun fails check() instead of reading
  // unset memory.
  std::unique_ptr<Index[]> starts_;
  Index row_counter_ = 0;
  Index end_slot_ = 1;
  Index nonzero_counter_ = 0;
};

extern template class SparseMatrix<double, int>;

}  // namespace ZEF_kelo
