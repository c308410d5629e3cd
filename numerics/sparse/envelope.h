#pragma once

#include <cstddef>
#include <vector>

#include "numerics/core/design_rank_test.h"
#include "numerics/core/huge_page_allocator.h"
#include "numerics/sparse/sparse_matrix.h"
#include "numerics/sparse/sparse_matrix_graph.h"
#include "numerics/sparse/sparse_matrix_ordering.h"

namespace ZEF_kelo {

// A symmetric matrix stored by rows from each row's first nonzero column up
// to the diagonal (its envelope, or profile). Row i holds columns
// first(i)..i-1 contiguously; the element in column j lies i - j places
// before the end of the row. After cholDec the same storage holds the unit
// lower factor L and the pivots D of N = L D L'.
template <typename Float = double, typename Index = int>
class Envelope {
 public:
  Envelope() = default;
  Envelope(const Envelope& other) { copy(other); }
  Envelope& operator=(const Envelope& other) {
    if (this != &other) copy(other);
    return *this;
  }
  ~Envelope() = default;

  void clear();
  void copy(const Envelope& other);  // the copy's defect and weak pivots are 0

  // N = A'A with the unknowns in the new order of the ordering.
  void set(const SparseMatrix<Float, Index>* A, const SparseMatrixGraph<Float, Index>* graph,
           const SparseMatrixOrdering<Index>* ordering);

  // The design matrix A of N = A'A, its columns in the envelope's order, as
  // far as a rank decision reads it.
  class Design {
   public:
    virtual ~Design() = default;
    virtual Index rows() const = 0;
    // r = A v for v over columns 1..n, the columns after n taken as 0.
    virtual void product(const Float* v, Index n, Float* r) const = 0;
    // g = A' r over columns 1..n.
    virtual void transposed_product(const Float* r, Index n, Float* g) const = 0;
  };

  // L D L' in place. A pivot at most tol times its row's diagonal before the
  // elimination (tol <= 0: the square root of the machine epsilon, 16 times
  // that given the design matrix), below zero included, proposes its unknown
  // as dependent. Given the design matrix, the share is of the row's own
  // scale (see eliminate_row), it grows to the rounding that refused
  // proposals show (DependenceProposals), and a proposal stands only when
  // the unknown's null vector leaves A v at rounding level
  // (design_rank_test.h); a refused one keeps its unknown with ||A v||^2 as
  // the pivot. Without it every proposal stands. A
  // dependent unknown's pivot becomes 0 and counts as the defect, an unknown
  // whose column is zero too. The design is borrowed for the call. Given
  // the design matrix and dependent_last >= 0, the dependence is decided
  // already: the last dependent_last unknowns are dependent, and every
  // proposal before them is refused.
  void cholDec(Float tol, const Design* design = nullptr, Index dependent_last = -1);

  // The null vector that the factor gives row i's unknown: v_i = 1 and
  // L' v = 0 over rows 1..i - 1, so that v' L D L' v = d(i) (0 for a
  // dependent unknown: then N v = 0). Writes v[0..i-1], rows 1..i; the
  // unknowns after row i take no part. Needs rows 1..i decomposed. Given
  // the design matrix, v is corrected by it (the seminormal equations,
  // corrected) until ||A v|| stops falling, and ||A v||^2 is returned; the
  // factor's d(i) otherwise.
  Float null_vector(Index i, Float* v, const Design* design = nullptr) const;

  // Solves with L, D and L' restricted to rows s..e; x[0] belongs to row s.
  // A zero pivot gives 0 in the diagonal solve.
  void lowerSolve(Index s, Index e, Float* x) const;
  void diagonalSolve(Index s, Index e, Float* x) const;
  void upperSolve(Index s, Index e, Float* x) const;
  void solve(Float* x, Index n) const;  // (L D L')^+ x in place, rows 1..n
  // solve on each of x[0..count-1], in one pass over the factor for all:
  // each to the bit what solve gives it alone.
  void solve(Float* const* x, std::size_t count, Index n) const;

  // This envelope becomes the elements of (L D L')^+ of a decomposed envelope
  // inside the same envelope (rows and columns of zero pivots 0).
  void inverse(const Envelope& decomposed);

  // Element (i, j) of either triangle, or none outside the envelope.
  const Float* element(Index i, Index j) const;
  Float* element(Index i, Index j) {
    return const_cast<Float*>(static_cast<const Envelope&>(*this).element(i, j));
  }

  const Float& diagonal(Index i) const { return diagonal_[static_cast<std::size_t>(i - 1)]; }
  Float& diagonal(Index i) { return diagonal_[static_cast<std::size_t>(i - 1)]; }
  const Float* begin(Index i) const { return values_.data() + row_[static_cast<std::size_t>(i)]; }
  const Float* end(Index i) const { return values_.data() + row_[static_cast<std::size_t>(i) + 1]; }
  Float* begin(Index i) { return values_.data() + row_[static_cast<std::size_t>(i)]; }
  Float* end(Index i) { return values_.data() + row_[static_cast<std::size_t>(i) + 1]; }
  Index first(Index i) const { return i - static_cast<Index>(end(i) - begin(i)); }

  Index dim() const { return dim_; }
  Index defect() const { return defect_; }
  // The rows of the last cholDec whose pivots fell to a share of their scale
  // that proposed them as dependent, but which the design matrix found
  // determined: where the normal equations lost more than half their
  // digits, so that what is solved with the factor wants correcting by the
  // design matrix.
  Index weak_pivots() const { return static_cast<Index>(weak_rows_.size()); }
  const std::vector<Index>& weak_rows() const { return weak_rows_; }  // ascending
  // ||A v|| / ||S v|| of each weak row's null vector, as weak_rows.
  const std::vector<Float>& weak_ratios() const { return weak_ratios_; }
  std::size_t size() const { return values_.size(); }  // off-diagonal values stored

 private:
  void layout(const std::vector<Index>& first);
  Index first_row_not_held(const Float* const* x, std::size_t count, Index n) const;
  void solve_from(Float* const* x, std::size_t count, Index n, Index start,
                  std::vector<bool>& read) const;
  bool held_rows_finite(const Float* const* x, std::size_t count, Index n, Index held,
                        const std::vector<bool>& read) const;
  Index longest_row() const;

  // The stages of cholDec.
  struct RankDecision;
  Index load_panel(Index i0, Index rows, Float* y) const;
  void forward_panel(Index r, Index m, Index s, Float* y) const;
  void eliminate_row(Index i, Index s, const Float* y, RankDecision& decision);
  Float design_pivot(Index i, RankDecision& decision) const;

  Index dim_ = 0;
  Index defect_ = 0;
  std::vector<Index> weak_rows_;
  std::vector<Float> weak_ratios_;
  std::vector<Float> diagonal_;
  std::vector<Float, HugePageAllocator<Float>> values_;
  std::vector<std::size_t> row_;  // entry i starts row i, entry i + 1 ends it
};

extern template class Envelope<double, int>;

}  // namespace ZEF_kelo
