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

// The columns of A that the rows of one correlated block touch, numbered from
// 1 in the order they are met; the map is cleared for the next block.
template <typename Index>
class BlockColumns {
 public:
  explicit BlockColumns(Index columns) : local_(static_cast<std::size_t>(columns) + 1, 0) {}

  template <typename Float>
  void gather(const SparseMatrix<Float, Index>& A, Index first_row, Index rows) {
    for (Index i = first_row; i < first_row + rows; ++i)
      for (const auto e : A.row(i))
        if (local(e.column) == 0) {
          columns_.push_back(e.column);
          local(e.column) = static_cast<Index>(columns_.size());
        }
  }
  // The local number of a gathered column, 0 for another.
  Index& local(Index column) { return local_[static_cast<std::size_t>(column)]; }
  const std::vector<Index>& columns() const { return columns_; }
  void clear() {
    for (const Index c : columns_) local(c) = 0;
    columns_.clear();
  }

 private:
  std::vector<Index> local_;
  std::vector<Index> columns_;
};

// The elements of the homogenized matrix: the rows of an uncorrelated block
// keep theirs, those of a correlated block fill their block's columns.
template <typename Float, typename Index>
Index homogenized_size(const SparseMatrix<Float, Index>& A, const BlockDiagonal<Float, Index>& C,
                       BlockColumns<Index>& block) {
  Index capacity = 0;
  for (Index blk = 1, row = 1; blk <= C.blocks(); row += C.dim(blk), ++blk) {
    const Index n = C.dim(blk);
    if (C.width(blk) == 0) {
      for (Index i = row; i < row + n; ++i) capacity += A.size(i);
      continue;
    }
    block.gather(A, row, n);
    capacity += static_cast<Index>(block.columns().size()) * n;
    block.clear();
  }
  return capacity;
}

// The rows of an uncorrelated block divided by their standard deviations.
template <typename Float, typename Index>
void homogenize_uncorrelated(const SparseMatrix<Float, Index>& A,
                             const UpperBlockDiagonal<Float, Index>& R, Index row, Index n,
                             SparseMatrix<Float, Index>& H) {
  for (Index i = row; i < row + n; ++i) {
    const Float s = *R.begin(i);  // the standard deviation of observation i
    H.new_row();
    for (const auto e : A.row(i)) H.add_element(e.value / s, e.column);
  }
}

// R^T H = A over the rows of a correlated block, in a dense copy M of the
// block's rows over its columns (n x t, row by row), all columns at once.
template <typename Float, typename Index>
void homogenize_correlated(const SparseMatrix<Float, Index>& A,
                           const UpperBlockDiagonal<Float, Index>& R, Index row, Index n,
                           BlockColumns<Index>& block, std::vector<Float>& M,
                           SparseMatrix<Float, Index>& H) {
  block.gather(A, row, n);
  const std::size_t t = block.columns().size();
  M.assign(static_cast<std::size_t>(n) * t, Float(0));
  for (Index p = 0; p < n; ++p)
    for (const auto e : A.row(row + p))
      M[static_cast<std::size_t>(p) * t + static_cast<std::size_t>(block.local(e.column) - 1)] +=
          e.value;
  band_forward_substitution(R, row, row + n - 1, M.data(), t);
  for (Index p = 0; p < n; ++p) {
    H.new_row();
    const Float* mp = M.data() + static_cast<std::size_t>(p) * t;
    for (std::size_t q = 0; q < t; ++q)
      if (mp[q] != 0) H.add_element(mp[q], block.columns()[q]);
  }
  block.clear();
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
  if (factor->cholDec(Float(covariance_pivot_share)) != 0)
    throw Exception::matvec(Exception::matvec::NotPositiveDefinite,
                            MatvecText::not_positive_definite);
  const UpperBlockDiagonal<Float, Index> R(factor.get());

  // R^T b' = b, column by column.
  Vec<Float, Index> b = input_->rhs();
  band_forward_substitution(R, Index(1), b.dim(), b.begin());

  BlockColumns<Index> block(A.columns());
  auto H = std::make_unique<SparseMatrix<Float, Index>>(homogenized_size(A, C, block), A.rows(),
                                                        A.columns());
  std::vector<Float> M;
  for (Index blk = 1, row = 1; blk <= C.blocks(); row += C.dim(blk), ++blk) {
    if (C.width(blk) == 0)
      homogenize_uncorrelated(A, R, row, C.dim(blk), *H);
    else
      homogenize_correlated(A, R, row, C.dim(blk), block, M, *H);
  }

  matrix_ = std::move(H);
  rhs_ = std::move(b);
  done_ = true;
}

template class Homogenization<double, int>;

}  // namespace ZEF_kelo
