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

  // One element of a row: its value and its column number.
  struct Entry {
    Float value;
    Index column;
  };
  // Row i as a range of entries: for (const auto e : A.row(i)) ...
  class RowView {
   public:
    class iterator {
     public:
      iterator(const Float* value, const Index* column) : value_(value), column_(column) {}
      Entry operator*() const { return {*value_, *column_}; }
      iterator& operator++() {
        ++value_;
        ++column_;
        return *this;
      }
      bool operator!=(const iterator& other) const { return value_ != other.value_; }

     private:
      const Float* value_;
      const Index* column_;
    };
    RowView(const Float* values, const Index* columns, Index size)
        : values_(values), columns_(columns), size_(size) {}
    iterator begin() const { return {values_, columns_}; }
    iterator end() const { return {values_ + size_, columns_ + size_}; }
    Index size() const { return size_; }

   private:
    const Float* values_;
    const Index* columns_;
    Index size_;
  };
  RowView row(Index i) const { return {begin(i), ibegin(i), size(i)}; }

  // Row i times x, summed in the row's order; x is indexed by column number.
  template <typename Vector>
  Float row_dot(Index i, const Vector& x) const {
    Float sum = 0;
    for (const Entry e : row(i)) sum += e.value * x(e.column);
    return sum;
  }
  // r = A x - b, row by row (r is indexed from 1 and holds rows() values).
  template <typename Vector, typename Result>
  void residual(const Vector& x, const Vector& b, Result& r) const {
    for (Index i = 1; i <= rows_; ++i) r(i) = row_dot(i, x) - b(i);
  }
  // True when every column of rows 1..last is within 1..n.
  bool columns_within(Index n, Index last) const;
  bool columns_within(Index n) const { return columns_within(n, row_counter_); }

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
