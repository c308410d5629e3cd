#include "numerics/lsq/homogenization.h"

#include <vector>

#include "numerics/sparse/block_diagonal.h"
#include "numerics/core/matvec_texts.h"
#include "numerics/matrix/band_factor.h"
#include "numerics/sparse/upper_block_diagonal.h"

namespace ZEF_kelo {

namespace {

// The shapes that every later step relies on, checked once.
template <typename Float, typename Index>
void check_input(const SparseMatrix<Float, Index>& A, const BlockDiagonal<Float, Index>& C,
                 const Vec<Float, Index>& b) {
  if (C.dim() != A.rows() || b.dim() != A.rows())
    throw Exception::matvec(Exception::matvec::BadDimension, MatvecText::bad_input_shape);
  if (A.rows_begun() != A.rows() || !A.check() || !A.columns_within(A.columns()))
    throw Exception::matvec(Exception::matvec::BadDimension, MatvecText::bad_input_rows);
}

}  // namespace

template <typename Float, typename Index>
void Homogenization<Float, Index>::run() {
  if (done_) return;
  if (!input_ || !input_->mat() || !input_->cov())
    throw Exception::matvec(Exception::matvec::BadDimension, MatvecText::no_input_data);
  const SparseMatrix<Float, Index>& A = *input_->mat();
  const BlockDiagonal<Float, Index>& C = *input_->cov();
  check_input(A, C, input_->rhs());

  // A block that is not positive definite would leave its rows and all later
  // ones unscaled: the weights would be silently wrong.
  const std::unique_ptr<BlockDiagonal<Float, Index>> factor = C.replicate();
  if (factor->cholDec(Float(1e-14)) != 0)
    throw Exception::matvec(Exception::matvec::NotPositiveDefinite, MatvecText::not_positive_definite);
  const UpperBlockDiagonal<Float, Index> R(factor.get());

  // R^T b' = b, column by column.
  Vec<Float, Index> b = input_->rhs();
  band_forward_substitution(R, Index(1), b.dim(), b.begin());

  // Column map: local number (from 1) of each column within a correlated
  // block, 0 when unmapped; cleared for the block's columns after use.
  std::vector<Index> local(static_cast<std::size_t>(A.columns()) + 1, 0);
  std::vector<Index> block_columns;

  Index capacity = 0;
  for (Index blk = 1, row = 1; blk <= C.blocks(); row += C.dim(blk), ++blk) {
    const Index n = C.dim(blk);
    if (C.width(blk) == 0) {
      for (Index i = row; i < row + n; ++i) capacity += A.size(i);
      continue;
    }
    Index t = 0;
    for (Index i = row; i < row + n; ++i)
      for (const auto e : A.row(i))
        if (local[static_cast<std::size_t>(e.column)] == 0) {
          local[static_cast<std::size_t>(e.column)] = ++t;
          block_columns.push_back(e.column);
        }
    capacity += t * n;
    for (const Index c : block_columns) local[static_cast<std::size_t>(c)] = 0;
    block_columns.clear();
  }

  auto H = std::make_unique<SparseMatrix<Float, Index>>(capacity, A.rows(), A.columns());
  std::vector<Float> M;  // dense n x t rows of a correlated block, row by row
  for (Index blk = 1, row = 1; blk <= C.blocks(); row += C.dim(blk), ++blk) {
    const Index n = C.dim(blk);
    if (C.width(blk) == 0) {
      for (Index i = row; i < row + n; ++i) {
        const Float s = *R.begin(i);  // the standard deviation of observation i
        H->new_row();
        for (const auto e : A.row(i)) H->add_element(e.value / s, e.column);
      }
      continue;
    }
    for (Index i = row; i < row + n; ++i)
      for (const auto e : A.row(i))
        if (local[static_cast<std::size_t>(e.column)] == 0) {
          block_columns.push_back(e.column);
          local[static_cast<std::size_t>(e.column)] = static_cast<Index>(block_columns.size());
        }
    const std::size_t t = block_columns.size();
    M.assign(static_cast<std::size_t>(n) * t, Float(0));
    for (Index p = 0; p < n; ++p)
      for (const auto e : A.row(row + p))
        M[static_cast<std::size_t>(p) * t +
          static_cast<std::size_t>(local[static_cast<std::size_t>(e.column)] - 1)] += e.value;
    // All columns of M at once.
    band_forward_substitution(R, row, row + n - 1, M.data(), t);
    for (Index p = 0; p < n; ++p) {
      H->new_row();
      const Float* mp = M.data() + static_cast<std::size_t>(p) * t;
      for (std::size_t q = 0; q < t; ++q)
        if (mp[q] != 0) H->add_element(mp[q], block_columns[q]);
    }
    for (const Index c : block_columns) local[static_cast<std::size_t>(c)] = 0;
    block_columns.clear();
  }

  matrix_ = std::move(H);
  rhs_ = std::move(b);
  done_ = true;
}

template class Homogenization<double, int>;

}  // namespace ZEF_kelo
