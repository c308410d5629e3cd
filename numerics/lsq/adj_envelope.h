#pragma once

#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "numerics/lsq/adj_base_sparse.h"
#include "numerics/sparse/envelope.h"
#include "numerics/core/huge_page_allocator.h"
#include "numerics/lsq/homogenization.h"
#include "numerics/lsq/inverse_columns.h"
#include "numerics/lsq/move_to_front.h"
#include "numerics/sparse/reverse_cuthill_mckee.h"
#include "numerics/matrix/vec.h"

namespace ZEF_kelo {

// The default least-squares solver: the normal equations of the decorrelated
// sparse problem in an envelope after reverse Cuthill-McKee ordering, their
// L D L' decomposition with small pivots dropped (the defect), and for a
// defect the solution of minimum norm over the chosen unknowns (the datum of
// a free network). Everything is computed on the first query that needs it
// and kept until the next reset; the order of queries does not matter.
template <typename Float = double, typename Index = int, typename Exc = Exception::matvec>
class AdjEnvelope : public AdjBaseSparse<Float, Index, Exc, AdjInputData> {
 public:
  enum Stage : int { Nothing = 0, Ordered = 1, Decomposed = 2, Inverted = 3 };

  AdjEnvelope() = default;
  ~AdjEnvelope() override = default;

  void reset(const AdjInputData* input) override;

  const Vec<Float, Index, Exc>& unknowns() override;
  const Vec<Float, Index, Exc>& residuals() override;
  Float sum_of_squares() override;
  Index defect() override;
  bool lindep(Index i) override;
  Float q_xx(Index i, Index j) override;
  Float q0_xx(Index i, Index j) override;
  Float q_bb(Index i, Index j) override;
  Float q_bx(Index, Index) override {
    throw Exc(Exception::matvec::Singular, MatvecText::q_bx_not_implemented);
  }
  // A list made by default (all unknowns) belongs to the current problem; a
  // given list is kept through reset and checked when a defect uses it.
  void min_x() override;
  void min_x(Index n, const Index* list) override;

  // Pairs of unknowns whose cofactors a report reads next. Those outside the
  // envelope of the inverse are worked out together, eight to a pass over the
  // factor, and kept until the next announcement; q_xx and q0_xx answer the
  // same with or without it (to rounding).
  void announce_q_xx(const std::vector<std::pair<Index, Index>>& unknowns);

 private:
  using Vector = Vec<Float, Index, Exc>;

  void set_stage(Index s);
  void solve_ordering();
  void solve_x0();
  void solve_q0();
  void solve_x();
  void solve_transform();
  Float dot(Index p, Index q) const;        // over the minimum-norm unknowns
  Float inverse_element(Index a, Index b);  // (L D L')^+ at envelope positions
  void solve_column(Index k, Vector& column) const;
  Float outside_element(Index a, Index b);  // a < b, a outside row b's envelope
  template <class Worked>
  Float row_coefficient(Index w, Index a, Index b, Index top, Worked worked) const;
  using Position = std::pair<Index, Index>;  // a < b, envelope positions
  void outside_panel(const Position* pairs, int count);
  static std::uint64_t key(Index a, Index b) {
    return std::uint64_t(std::uint32_t(a)) << 32 | std::uint32_t(b);
  }
  void check_unknown(Index i) const;
  Float* null_column(Index m) {
    return G_.data() + static_cast<std::size_t>(m - 1) * static_cast<std::size_t>(cols_);
  }
  const Float* null_column(Index m) const {
    return G_.data() + static_cast<std::size_t>(m - 1) * static_cast<std::size_t>(cols_);
  }

  ReverseCuthillMcKee<Index> ordering_;
  Homogenization<Float, Index> homogenization_;
  Envelope<Float, Index> envelope_;
  Index rows_ = 0;
  Index cols_ = 0;
  const SparseMatrix<Float, Index>* homogenized_ = nullptr;  // owned by homogenization_
  Vector x0_;
  Vector x_;
  Vector r_;
  Float sum_of_squares_ = 0;
  Envelope<Float, Index> inverse_;
  Vector normal_rhs_;  // A'^T b' in envelope order, emptied once solved
  Vector work_;

  // Columns of (L D L')^+ keyed by envelope position, for cofactors outside
  // the inverse envelope.
  static constexpr int cache_size = 3;
  Vector cache_[cache_size];
  MoveToFront<cache_size, Index, int> cache_index_{0};
  // Columns that an announcement shows will be read, solved ahead together;
  // the cache above takes them from here instead of solving them alone.
  InverseColumns solved_ahead_;
  Index last_miss_[2] = {0, 0};                         // the positions of the last element outside
  std::unordered_map<std::uint64_t, Float> announced_;  // key(a, b), a < b
  std::vector<Float, HugePageAllocator<Float>> panel_work_;  // the kernels' panel buffer
  std::vector<int> met_;  // per position, while an announcement is sorted
  void solve_ahead(const std::vector<std::pair<Index, Index>>& unknowns, int column_cheaper);

  // Pending from the start, so that a query before any reset reports the
  // missing input instead of answering with empty results.
  bool work_pending_ = true;
  bool residuals_pending_ = true;
  bool inverse_pending_ = true;
  bool solution_pending_ = true;
  bool transform_pending_ = false;
  Index defect_ = 0;

  // Null space, column-major cols x (defect + 1) in envelope order: columns
  // 1..defect the null vectors (orthonormal over the minimum-norm unknowns
  // once solved), column defect + 1 the solution.
  std::vector<Float> G_;
  // H = N^+ S G (cols x defect, row-major) and M = G' S H (defect x defect),
  // S the weights of the minimum-norm unknowns: with them the cofactor of the
  // minimum-norm solution, T N^+ T' for T = I - G G' S, costs O(defect^2)
  // beyond one element of N^+.
  std::vector<Float> H_;
  std::vector<Float> M_;

  bool min_x_given_ = false;
  std::vector<Index> min_x_list_;  // unknown numbers from 1, as given
  // Per envelope position: how often its unknown occurs in the minimum-norm
  // list (an indexed membership test), and the positions that occur.
  std::vector<Float> weight_;
  std::vector<Index> weighted_;
};

extern template class AdjEnvelope<double, int, Exception::matvec>;

}  // namespace ZEF_kelo
