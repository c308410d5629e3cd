#pragma once

#include <utility>
#include <vector>

#include "numerics/lsq/adj_base_full.h"
#include "numerics/lsq/dropped_motion_check.h"
#include "numerics/lsq/least_norm_rounding.h"
#include "numerics/lsq/min_norm_subset.h"
#include "numerics/matrix/sym_mat.h"

namespace ZEF_kelo {

struct DesignOperators;
class WeakDirectionCorrection;

// Least squares by the normal equations A'A x = A'b and their L D L'
// decomposition with diagonal pivoting. Unknowns whose pivots fall to the
// tolerance's share of their rows' scales are proposed as dependent, and the
// design matrix decides (numerics/core/design_rank_test.h); the dependent
// unknowns are the rank defect of a free network, and the solution is then
// made the one of least norm over a subset of the unknowns.
template <typename Float = double, typename Index = int, typename Exc = Exception::matvec>
class AdjCholDec : public AdjBaseFull<Float, Index, Exc> {
 public:
  // By default a decomposition that dropped a motion which the design
  // matrix still moves is refused (DroppedMotionCheck).
  explicit AdjCholDec(DroppedMotionCheck dropped = DroppedMotionCheck::refuse_moved)
      : dropped_(dropped) {}

  void solve() override;
  // Solves first when a problem was given and is not yet solved.
  Index defect() override;
  bool lindep(Index i) override;
  Float q_xx(Index i, Index j) override;
  Float q_bb(Index i, Index j) override;
  Float q_bx(Index i, Index j) override;  // observation i, unknown j

  // The subset takes effect at the next solve after a reset.
  void min_x(Index n, const Index* list) override;
  void min_x() override { subset_.clear(); }

 private:
  // The steps of solve().
  class Elimination;  // the stages of decompose
  void form_normal_equations(const Mat<Float, Index, Exc>& A, const Vec<Float, Index, Exc>& b);
  void decompose(const Mat<Float, Index, Exc>& A);
  void decompose_dropping_datum(const Mat<Float, Index, Exc>& A, const Vec<Float, Index, Exc>& b);
  bool decide_datum(const Mat<Float, Index, Exc>& A);
  bool steadier_datum();
  bool drops(const std::vector<bool>& datum) const;
  std::pair<Float, Float> largest_variances();
  bool cancels_a_variance(Float limit);
  void solve_particular(const Mat<Float, Index, Exc>& A, const Vec<Float, Index, Exc>& b);
  void solve_independent(Float* v) const;
  void invert();
  void correct_weak_directions(const Mat<Float, Index, Exc>& A, const Vec<Float, Index, Exc>& b);
  void refine_cofactors(WeakDirectionCorrection& correction, const DesignOperators& design);
  void solve_decomposed(const Mat<Float, Index, Exc>& A, const Vec<Float, Index, Exc>& b);
  void index_nonzeros(const Mat<Float, Index, Exc>& A);
  void take_column_norms(const Mat<Float, Index, Exc>& A);
  DesignOperators design_operators(const Mat<Float, Index, Exc>& A) const;
  void minimum_norm(const Mat<Float, Index, Exc>& A, bool refine_decided = false);
  bool magnifies_null_vectors(Float limit);
  void refine_null_vectors(const Mat<Float, Index, Exc>& A);
  void solve_least_norm(const Mat<Float, Index, Exc>& A, const Vec<Float, Index, Exc>& b);
  LeastNormRounding::Verdict rounding_verdict(const Mat<Float, Index, Exc>& A,
                                              const Vec<Float, Index, Exc>& b);
  bool null_vectors_hold_particular(const Mat<Float, Index, Exc>& A,
                                    const Vec<Float, Index, Exc>& b);
  bool subset_holds(Index c, Float h, Float whole) const;
  bool design_moves(Index c) const;
  bool cofactors_carry_digits();
  bool drops_a_moved_motion(const Mat<Float, Index, Exc>& A) const;

  // The columns of a row of A that hold a value other than zero, ascending.
  class NonzeroColumns {
   public:
    NonzeroColumns(const Index* first, const Index* last) : first_(first), last_(last) {}
    const Index* begin() const { return first_; }
    const Index* end() const { return last_; }
    std::size_t size() const { return static_cast<std::size_t>(last_ - first_); }
    Index operator[](std::size_t p) const { return first_[p]; }

   private:
    const Index* first_;
    const Index* last_;
  };
  NonzeroColumns nonzeros(Index i) const {  // row i of A
    const Index* columns = nonzero_column_.data();
    return {columns + nonzero_start_[static_cast<std::size_t>(i - 1)],
            columns + nonzero_start_[static_cast<std::size_t>(i)]};
  }

  Index& order(Index k) { return order_[static_cast<std::size_t>(k)]; }
  Index order(Index k) const { return order_[static_cast<std::size_t>(k)]; }
  // The factors, in place of the normal matrix and in the order of the
  // pivots (steps s > t), so that a solve runs along stored rows: L below
  // the diagonal, D on it.
  Float L(Index s, Index t) const { return normal_(s, t); }
  Float D(Index s) const { return normal_(s, s); }
  const Float* row_of_L(Index s) const {  // L(s, 1..s - 1), packed
    return normal_.begin() + static_cast<std::size_t>(s) * static_cast<std::size_t>(s - 1) / 2;
  }
  // With T = I - G G' S, which takes the particular solution's cofactors to
  // those of the minimum-norm solution: H = Q S G and M = G' S H, so that
  // T Q T' = Q - G H' - H G' + G M G'.
  void solve_transform();
  Float QT(Index a, Index j) const;   // (Q T')(a, j)
  Float dot(Index u, Index v) const;  // over the subset rows of G

  const DroppedMotionCheck dropped_;
  Index M_ = 0;
  Index N_ = 0;
  std::vector<Index> order_;     // 1-based: step -> unknown
  std::vector<Index> position_;  // 1-based: unknown -> step
  SymMat<Float, Index, Exc> normal_;
  Vec<Float, Index, Exc> normal_rhs_;
  Float tolerance_ = 0;
  // The lengths of A's columns, by unknown from 0, taken once a solve: the
  // rank decisions, the weak-direction gate and the least norm share them.
  std::vector<double> column_norms_;
  // A's nonzero columns row by row (nonzeros(i)), taken once a solve: the
  // normal equations, the least norm's bound and q_bb skip the zeros.
  std::vector<std::size_t> nonzero_start_;
  std::vector<Index> nonzero_column_;
  Index defect_ = 0;
  Index rank_ = 0;
  // Proposed dependences that the design matrix refused, kept as pivots.
  Index weak_pivots_ = 0;
  // Whether a decomposition of the last solve showed weak pivots: what the
  // factor solves is corrected by the design matrix.
  bool weak_ = false;
  // Whether pivots that passed their share by little joined the proposals.
  bool suspects_ = false;
  // The null vectors of every proposal of the first decomposition, by
  // unknown from 0, whether the design matrix confirmed each and its ratio
  // ||A v|| / ||S v||: where weak pivots showed, the design matrix's null
  // space is sought in their span (design_null_space).
  std::vector<std::vector<Float>> proposals_;
  std::vector<bool> confirmed_;
  std::vector<double> ratios_;
  // The datum that null space decided (1-based flags by unknown; empty
  // where the factor's decisions stand), and its null vectors by unknown.
  std::vector<bool> datum_;
  std::vector<std::vector<Float>> null_;
  Vec<Float, Index, Exc> y_;  // every dependent unknown 0
  SymMat<Float, Index, Exc> Q_;
  MinNormSubset<Index, Exc> subset_;
  std::vector<Index> solve_subset_;  // the subset of the last solve
  std::vector<bool> in_subset_;      // 1-based, for the subset of the last solve
  Mat<Float, Index, Exc> G_;
  Mat<Float, Index, Exc> H_;
  Mat<Float, Index, Exc> M_dd_;
};

extern template class AdjCholDec<double, int, Exception::matvec>;

}  // namespace ZEF_kelo
