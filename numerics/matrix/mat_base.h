#pragma once

#include <istream>
#include <limits>
#include <ostream>

#include "numerics/matrix/mat_vec_base.h"
#include "numerics/core/matvec_texts.h"

// Sign test for dimensions and band widths read from documents.
template <typename T>
bool isNegative(T value) {
  return value < T(0);
}

namespace ZEF_kelo {

// Base of every matrix kind: shape and the element array, reached through
// virtual element access where code works on any kind of matrix.
template <typename Float = double, typename Index = int, typename Exc = Exception::matvec>
class MatBase : public MatVecBase<Float, Index, Exc> {
  using Base = MatVecBase<Float, Index, Exc>;

 public:
  MatBase() = default;
  MatBase(Index rows, Index cols, Index size) : Base(size), rows_(rows), cols_(cols) {}
  MatBase(Index rows, Index cols, const MatBase& elements)
      : Base(elements), rows_(rows), cols_(cols) {}
  MatBase(const MatBase&) = default;
  MatBase(MatBase&&) noexcept = default;
  MatBase& operator=(const MatBase&) = default;
  MatBase& operator=(MatBase&&) noexcept = default;
  virtual ~MatBase() = default;

  Index rows() const { return rows_; }
  Index cols() const { return cols_; }

  virtual Float& operator()(Index i, Index j) = 0;
  virtual Float operator()(Index i, Index j) const = 0;

  // The same shape keeps the elements; another shape leaves them unset
  // unless the number of elements stays the same.
  virtual void reset(Index rows, Index cols) {
    if (rows == rows_ && cols == cols_) return;
    const Index size = element_count(rows, cols, MatvecText::mat_reset);
    this->resize(size);
    rows_ = rows;
    cols_ = cols;
  }

  virtual void transpose() { throw Exc(Exception::matvec::NotSupported, MatvecText::no_transpose); }
  virtual void invert() { throw Exc(Exception::matvec::NotSupported, MatvecText::no_invert); }

  // Text form: rows, blank, cols, an empty line, then the rows of elements,
  // each element followed by a blank. The stream's width at entry applies to
  // every number.
  virtual std::istream& read(std::istream& in);
  virtual std::ostream& write(std::ostream& out) const;

  // rows * cols, refused when negative or beyond the index range.
  static Index element_count(Index rows, Index cols, const char* operation) {
    if (rows < 0 || cols < 0 || (rows > 0 && cols > std::numeric_limits<Index>::max() / rows))
      throw Exc(Exception::matvec::BadDimension, operation);
    return rows * cols;
  }

 protected:
  void set_shape(Index rows, Index cols) {
    rows_ = rows;
    cols_ = cols;
  }

 private:
  Index rows_ = 0;
  Index cols_ = 0;
};

template <typename Float, typename Index, typename Exc>
std::istream& MatBase<Float, Index, Exc>::read(std::istream& in) {
  Index rows = 0, cols = 0;
  in >> rows >> cols;
  if (!in) return in;
  reset(rows, cols);
  for (Index i = 1; i <= rows; ++i)
    for (Index j = 1; j <= cols; ++j) {
      Float x;
      in >> x;
      (*this)(i, j) = x;
    }
  return in;
}

template <typename Float, typename Index, typename Exc>
std::ostream& MatBase<Float, Index, Exc>::write(std::ostream& out) const {
  const std::streamsize width = out.width();
  out.width(width);
  out << rows_ << ' ';
  out.width(width);
  out << cols_ << "\n\n";
  for (Index i = 1; i <= rows_; ++i) {
    for (Index j = 1; j <= cols_; ++j) {
      out.width(width);
      out << (*this)(i, j) << ' ';
    }
    out << '\n';
  }
  return out;
}

template <typename Float, typename Index, typename Exc>
std::ostream& operator<<(std::ostream& out, const MatBase<Float, Index, Exc>& m) {
  return m.write(out);
}

template <typename Float, typename Index, typename Exc>
std::istream& operator>>(std::istream& in, MatBase<Float, Index, Exc>& m) {
  return m.read(in);
}

}  // namespace ZEF_kelo
