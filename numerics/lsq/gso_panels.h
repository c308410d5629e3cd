#pragma once

#include <cstddef>
#include <vector>

#include "numerics/core/exception.h"
#include "numerics/matrix/mat_base.h"
#include "numerics/matrix/mem_rep.h"

namespace ZEF_kelo {

// The working copy of the first Gram-Schmidt pass: the N unknown columns and
// the right-hand side of a work matrix of M observation rows over N unit
// rows, in panels of the Gram-Schmidt kernels' lanes columns side by side. The columns
// still to be treated fill the first slots: a column taken as pivot changes
// slots with the last one held, so that every panel but the last is full of
// held columns and the work shrinks with the columns left.
// Each slot keeps the range of observation rows and the range of unit rows
// outside which it holds +0; products with those zeros add nothing to a sum
// and the work follows the filled parts.
class GSOPanels {
 public:
  using Matrix = MatBase<double, int, Exception::matvec>;

  // Copies columns 1..N + 1 over rows 1..M + N of the matrix.
  void load(const Matrix& matrix, int M, int N);

  // The sum of squares over the observation rows of a column still held, as
  // it stands after the last scaling or elimination.
  double squared_norm(int column) const { return squares_[static_cast<std::size_t>(column)]; }

  // Divides each of the columns 1..N by the root of its sum of squares, where
  // that is not 0, and forms the sums again.
  void scale_columns(int N);

  // Divides the column by h over all rows, retires it and takes it out of
  // every column still held: with t the inner product over the observation
  // rows, column -= t * pivot over all rows; then forms their sums of
  // squares again.
  void eliminate(int column, double h);

  // Writes all columns back to the matrix.
  void store(Matrix& matrix);

 private:
  struct Rows {
    int lo, hi;  // from 1; lo > hi: none
    bool empty() const { return lo > hi; }
    void add(int row) {
      if (empty()) lo = row;
      hi = row;
    }
    void add(const Rows& other);
  };

  // Row `row` (from 1) of slot `slot` (from 0).
  std::size_t offset(int row, int slot) const;
  double& at(int row, int slot) { return storage_.begin()[offset(row, slot)]; }
  double* panel_row(int panel, int row);
  int panels() const;
  int held_panels() const;
  Rows none() const { return {rows_ + 1, 0}; }
  void retire(int slot);
  void keep_retired(int panel, const Rows& pivot_obs, const Rows& pivot_unit, bool put_back);
  Rows filled_rows(int panel) const;
  void sum_squares(int panel);
  void eliminate_in_panel(int panel, const Rows& pivot_obs, const Rows& pivot_unit);

  int rows_ = 0;
  int columns_ = 0;
  int held_ = 0;  // slots 0..held_ - 1 hold the columns still to be treated
  // The panels, one after the other, each row by row; kept for the next
  // load while large enough.
  MemRep<double, std::ptrdiff_t, Exception::matvec> storage_;
  std::vector<int> slot_of_;      // by column (from 1)
  std::vector<int> column_of_;    // by slot
  std::vector<Rows> obs_, unit_;  // by slot
  std::vector<double> squares_;   // by column
  std::vector<double> pivot_;     // the pivot column, row r at r - 1
  std::vector<double> retired_;   // retired slots saved over an update
  std::vector<double> line_;      // one row of the matrix, by slot
};

}  // namespace ZEF_kelo
