#pragma once

#include <cstddef>
#include <vector>

#include "numerics/core/huge_page_allocator.h"

namespace ZEF_kelo {

// Householder QR of a matrix with at least as many rows as columns, stored
// by rows: A = Q R. The reflectors are taken a block of columns at a time
// and kept as I - V T V' (V unit lower trapezoidal, T upper triangular), so
// that the rest of the matrix, and later the matrix that Q multiplies, is
// changed in cache-sized tiles instead of one reflector at a time.
class BlockedHouseholder {
 public:
  // Factorises the rows x cols matrix a (row k at a + cols * k) in place:
  // R on and above the diagonal, nothing of use below it; the reflectors
  // are kept here.
  void factorize(double* a, int rows, int cols);

  // x := Q x for x of the factorised rows and cols_x columns, row k at
  // x + ldx * k.
  void apply_q(double* x, std::ptrdiff_t ldx, int cols_x) const;

 private:
  struct Block {
    int first = 0;          // row and column of the block's first reflector
    int width = 0;          // number of reflectors
    std::size_t v = 0;      // where V starts in v_: (rows - first) x width, by rows,
                            // with its ones and zeros
    std::vector<double> t;  // width x width, upper triangular, by rows
  };

  int rows_ = 0;
  std::vector<Block> blocks_;
  // The V of every block, about as large as the matrix: fresh memory that is
  // only written once, hence from huge pages.
  std::vector<double, HugePageAllocator<double>> v_;
};

}  // namespace ZEF_kelo
