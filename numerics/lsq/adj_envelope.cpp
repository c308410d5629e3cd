#include "numerics/lsq/adj_envelope.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "numerics/core/design_rank_test.h"
#include "numerics/core/matvec_texts.h"
#include "numerics/lsq/announced_cofactors.h"
#include "numerics/lsq/design_null_space.h"
#include "numerics/lsq/dropped_motion.h"
#include "numerics/lsq/envelope_ordering.h"
#include "numerics/lsq/least_norm_rounding.h"
#include "numerics/lsq/minimum_norm_datum.h"
#include "numerics/lsq/outside_cofactors.h"
#include "numerics/lsq/refined_columns.h"
#include "numerics/lsq/solution_refinement.h"
#include "numerics/lsq/weak_direction_correction.h"
#include "numerics/sparse/envelope.h"

namespace ZEF_kelo {

// The pieces of the solver and the one chain over them: `reach` advances
// the stage, each step on the one before it; a reset goes back to the
// start. The datum is worked out on demand once the decomposition is there
// and dropped with it or when the list of its unknowns changes.
template <typename Float, typename Index, typename Exc>
class AdjEnvelope<Float, Index, Exc>::Stages {
 public:
  explicit Stages(DroppedMotionCheck dropped) : dropped_(dropped) {}

  void reset(const AdjInputData* input) {
    input_ = input;
    const SparseMatrix<>* A = input ? input->mat() : nullptr;
    rows_ = A ? A->rows() : 0;
    cols_ = A ? A->columns() : 0;
    outside_.reset(nullptr, nullptr);
    announced_.clear();
    datum_solved_ = false;
    rounding_checked_ = false;
    least_norm_datum_taken_ = false;
    redecided_ = false;
    stage_ = Nothing;
  }

  void reach(Stage wanted) {
    if (stage_ < Ordered && wanted >= Ordered) order();
    if (stage_ < Decomposed && wanted >= Decomposed) decompose();
    if (stage_ < Inverted && wanted >= Inverted) invert();
  }

  void choose(bool given, std::vector<Index> list) {
    min_x_given_ = given;
    min_x_list_ = std::move(list);
    datum_solved_ = false;
    rounding_checked_ = false;
  }

  const Vec<>& unknowns() {
    reach(Decomposed);
    if (!rounding_checked_) check_least_norm_rounding();
    if (!datum_solved_) solve_datum();
    return datum_.x();
  }
  const Vec<>& residuals() {
    reach(Decomposed);
    return r_;
  }
  double sum_of_squares() {
    reach(Decomposed);
    return sum_of_squares_;
  }
  Index defect() {
    reach(Decomposed);
    return factor_.defect();
  }
  bool lindep(Index i) {
    reach(Decomposed);
    check_unknown(i);
    return factor_.diagonal(ordering_.position(i)) == 0;
  }

  double q0_xx(Index i, Index j) {
    reach(Inverted);
    check_unknown(i);
    check_unknown(j);
    return inverse_element(ordering_.position(i), ordering_.position(j));
  }
  double q_xx(Index i, Index j) {
    reach(Inverted);
    check_unknown(i);
    check_unknown(j);
    return q_xx_at(ordering_.position(i), ordering_.position(j));
  }
  double q_bb(Index i, Index j);
  double refined_q_bb(Index i, Index j);
  double weak_observation_term(Index i, Index j) const;

  void announce(const std::vector<std::pair<Index, Index>>& unknowns) {
    const std::vector<std::pair<int, int>> positions =
        announced_positions(unknowns, {unknowns.size()});
    announced_.solve_ahead(positions, 0, outside_);
  }

  void announced_q_xx(const std::vector<std::pair<Index, Index>>& unknowns,
                      const std::vector<std::size_t>& part_ends, std::vector<Float>& values) {
    const std::vector<std::pair<int, int>> positions = announced_positions(unknowns, part_ends);
    values.resize(unknowns.size());
    std::size_t begin = 0;
    for (std::size_t part = 0; part < part_ends.size(); ++part) {
      announced_.solve_ahead(positions, part, outside_);
      for (std::size_t k = begin; k < part_ends[part]; ++k)
        values[k] = q_xx_at(positions[k].first, positions[k].second);
      begin = part_ends[part];
    }
  }

 private:
  // q_xx of the unknowns at envelope positions a, b of an inverted problem.
  double q_xx_at(Index a, Index b) {
    if (factor_.defect() == 0) return inverse_element(a, b);
    if (!datum_solved_) solve_datum();
    return datum_.cofactor(inverse_element(a, b), a, b);
  }

  // The envelope positions of the pairs, announced in the parts given.
  std::vector<std::pair<int, int>> announced_positions(
      const std::vector<std::pair<Index, Index>>& unknowns,
      const std::vector<std::size_t>& part_ends) {
    reach(Inverted);
    announced_.clear();
    std::vector<std::pair<int, int>> positions;
    positions.reserve(unknowns.size());
    for (const auto& pair : unknowns) {
      check_unknown(pair.first);
      check_unknown(pair.second);
      positions.emplace_back(ordering_.position(pair.first), ordering_.position(pair.second));
    }
    announced_.announce(positions, part_ends, inverse_, outside_);
    return positions;
  }

  void order() {
    ordering_.order(input_, factor_, normal_rhs_);
    advance_to(Ordered);
  }
  void decompose() {
    factor_.cholDec(0, &ordering_.design());
    weak_ = factor_.weak_pivots() > 0;
    redecided_ = false;
    // A datum that would cost the least norm its digits, or one that weak
    // pivots left in doubt: the unknowns of a steadier one go to the end of
    // the order, where the decomposition drops them. Where the design matrix
    // settles on no decision of the pivots the factor dropped, their count
    // is no defect to stand on.
    MinimumNormDatum::Datum datum =
        MinimumNormDatum::steadier_datum(factor_, ordering_, min_x_given_ ? &min_x_list_ : nullptr);
    if (datum.in_doubt) refuse_undecided();
    null_ = datum.null;
    if (!datum.unknowns.empty() || datum.decided) decompose_with(std::move(datum));
    solve_decomposed();
  }
  // A decomposition that drops the decided datum refuses every other
  // proposal; one whose null vector the design matrix leaves at or below
  // √ε is a motion that the decided null space missed (the span held it
  // only to a few digits where a short line's columns outweigh the rest).
  // Where the design matrix leaves it at rounding level, it joins the
  // datum and the decomposition drops that too; otherwise the normal
  // equations cannot decide. Dropping neither it nor anything else would
  // give a result far from the least squares. A refusal spends the factor:
  // a later query starts from the order.
  void decompose_with(MinimumNormDatum::Datum datum) {
    constexpr int max_widenings = 3;
    for (int widening = 0;; ++widening) {
      ordering_.order_last(datum.unknowns, factor_, normal_rhs_);
      factor_.cholDec(0, &ordering_.design(),
                      datum.decided ? static_cast<Index>(datum.unknowns.size()) : -1);
      weak_ = weak_ || factor_.weak_pivots() > 0;
      if (!datum.decided || !missed_null_vector()) return;
      if (widening == max_widenings) refuse_undecided();
      datum = MinimumNormDatum::widened_datum(null_, factor_, ordering_,
                                              min_x_given_ ? &min_x_list_ : nullptr);
      if (datum.unknowns.empty()) refuse_undecided();
      null_ = datum.null;
    }
  }
  // A factor without weak pivots may still drop a motion that the design
  // matrix moves: a direction determined at a condition near 1/√ε of the
  // columns passes for dependent in the normal equations. Its proposals are
  // then in doubt as weak pivots leave them, and the null space that the
  // design matrix shows on their span decides the datum, once; a
  // decomposition dropping that datum which still drops a moved motion is
  // refused.
  void solve_decomposed() {
    if (dropped_ == DroppedMotionCheck::refuse_moved && factor_.defect() > 0 &&
        drops_a_moved_motion(design_operators(factor_, ordering_), ordering_.column_norms(),
                             kept_pivots())) {
      if (redecided_) refuse_undecided();
      redecided_ = true;
      MinimumNormDatum::Datum datum =
          MinimumNormDatum::design_datum(factor_, ordering_, min_x_given_ ? &min_x_list_ : nullptr);
      if (!datum.decided) refuse_undecided();
      null_ = datum.null;
      decompose_with(std::move(datum));
      weak_ = true;
      solve_decomposed();
      return;
    }
    factor_.solve(normal_rhs_.begin(), cols_);
    if (weak_) correct_x0();
    correct_weak_directions();
    if (weak_directions_.refines_solution()) refine_solution();
    x0_.reset(cols_);
    for (Index k = 1; k <= cols_; ++k) x0_(ordering_.unknown(k)) = normal_rhs_(k);
    normal_rhs_.reset(0);

    // x0 serves for the residuals: x - x0 lies in the null space of A.
    take_residuals(x0_);
    advance_to(Decomposed);
  }
  // The residuals and their sum of squares of the solution x (by unknown).
  void take_residuals(const Vec<>& x) {
    const SparseMatrix<>& A = ordering_.matrix();
    const Vec<>& b = ordering_.rhs();
    sum_of_squares_ = 0;
    for (Index i = 1; i <= A.rows(); ++i) {
      const double ri = A.row_dot(i, x) - b(i);
      sum_of_squares_ += ri * ri;
    }
    const Vec<>& input_rhs = input_->rhs();
    r_.reset(input_rhs.dim());
    input_->mat()->residual(x, input_rhs, r_);
  }
  std::vector<bool> kept_pivots() const {
    std::vector<bool> kept(static_cast<std::size_t>(cols_));
    for (Index a = 1; a <= cols_; ++a)
      kept[static_cast<std::size_t>(a - 1)] = factor_.diagonal(a) != 0;
    return kept;
  }
  bool missed_null_vector() const {
    for (const double ratio : factor_.weak_ratios())
      if (ratio <= design_rank_share()) return true;
    return false;
  }
  [[noreturn]] void refuse_lost_digits() {
    stage_ = Nothing;
    throw Exc(Exception::matvec::Singular, MatvecText::envelope_lost_digits);
  }
  [[noreturn]] void refuse_undecided() {
    stage_ = Nothing;
    throw Exc(Exception::matvec::Singular, MatvecText::envelope_undecided_defect);
  }
  // The solution in envelope order (in normal_rhs_) corrected by the design
  // matrix, as weak pivots left the factor short of half its digits.
  void correct_x0() {
    const Envelope<double, int>::Design& A = ordering_.design();
    const Vec<>& b = ordering_.rhs();
    solved_by_conjugate_gradients(
        normal_rhs_.begin(), static_cast<std::size_t>(cols_), static_cast<std::size_t>(A.rows()),
        [&](const double* x, double* r) {
          A.product(x, cols_, r);
          for (int i = 0; i < A.rows(); ++i) r[i] -= b(i + 1);
        },
        [&](const double* x, double* r) { A.product(x, cols_, r); },
        [&](const double* r, double* g) { A.transposed_product(r, cols_, g); },
        [&](double* g) { factor_.solve(g, cols_); });
  }
  // Where the normal equations lost the digits of their weakest
  // directions, the design matrix restores the solution and the cofactors
  // there (weak_direction_correction.h); the least norm's transform takes
  // the mended cofactors too.
  void correct_weak_directions() {
    weak_directions_ = WeakDirectionCorrection();
    refined_.clear();
    // A solve streams the whole envelope, a good share of the time of its
    // decomposition: the inverse iterations run only where a pivot fell far
    // below its diagonal. The dropped unknowns stay 0: their columns do not
    // count.
    std::vector<double> scale = ordering_.column_norms();
    for (Index k = 1; k <= cols_; ++k)
      if (factor_.diagonal(k) == 0) scale[static_cast<std::size_t>(k - 1)] = 0;
    pivots_lost_digits_ = pivots_may_have_lost_digits(
        scale, [this](std::size_t k) { return factor_.diagonal(static_cast<Index>(k + 1)); });
    if (!pivots_lost_digits_) return;
    const DesignOperators design = design_operators(factor_, ordering_);
    weak_directions_ = WeakDirectionCorrection(scale, design);
    if (weak_directions_.lost_digits()) refuse_lost_digits();
    // The inverse is worked out element by element from the factor: the
    // rounding of the weak directions' large terms spreads beside them.
    weak_directions_.project_off(design);
    // With a defect the least norm magnifies the step's own rounding by its
    // condition: the solution takes it only where the cofactors are mended.
    if (factor_.defect() > 0 && !weak_directions_.mends_cofactors()) return;
    weak_directions_.correct_solution(
        normal_rhs_.begin(), [this](const double* x, double* r) { design_residual(x, r); });
  }
  // r = b - A x in envelope order, formed from A.
  void design_residual(const double* x, double* r) {
    const Envelope<double, int>::Design& A = ordering_.design();
    const Vec<>& b = ordering_.rhs();
    A.product(x, cols_, r);
    for (int i = 0; i < A.rows(); ++i) r[i] = b(i + 1) - r[i];
  }
  // Where the factor kept too few digits for the solution beside its
  // weakest directions too, the design matrix refines it whole. The solve
  // holds the dropped unknowns at 0: the steps stay in the particular
  // solution's subspace, and the least norm is taken from the refined one.
  void refine_solution() {
    const Envelope<double, int>::Design& A = ordering_.design();
    const bool settled = refined_through_design(
        normal_rhs_.begin(), static_cast<std::size_t>(cols_), static_cast<std::size_t>(A.rows()),
        [this](const double* x, double* r) { design_residual(x, r); },
        [&](const double* r, double* g) { A.transposed_product(r, cols_, g); },
        [&](double* g) { factor_.solve(g, cols_); }, [](double*) {});
    if (!settled) refuse_lost_digits();
  }
  void invert() {
    inverse_.inverse(factor_);
    outside_.reset(&factor_, &inverse_);
    advance_to(Inverted);
    if (!least_norm_datum_taken_ && factor_.defect() > 0) take_least_norm_datum();
  }
  // Where an unknown's own element of N^+ of the decomposition's datum
  // grows beyond its least-norm variance by more than 1/sqrt(eps), the
  // transform keeps less than half the digits of that variance: it takes it
  // as the difference of terms of the element's size (a height held only
  // through the small height term of an angle kept as a pivot; one that the
  // factor kept as the pivot of a point whose plane position it dropped,
  // 1.8e10 beside a variance of 1.3e-4, came out 2.4 % off). The unknowns
  // that the null space of the least norm moves most become the datum,
  // once, and the decomposition and its inverse are made again.
  void take_least_norm_datum() {
    least_norm_datum_taken_ = true;
    // A datum that fails is told where the least norm is asked for, not
    // here: N^+ itself stands without it.
    try {
      if (!datum_solved_) solve_datum();
    } catch (const Exc&) {
      return;
    }
    const double half_digits = std::sqrt(std::numeric_limits<double>::epsilon());
    double particular = 0, least = 0;
    bool cancelled = false;
    for (Index a = 1; a <= cols_; ++a) {
      const double q = inverse_element(a, a);
      const double c = datum_.cofactor(q, a, a);
      particular = std::max(particular, std::abs(q));
      least = std::max(least, std::abs(c));
      cancelled = cancelled || (std::abs(q) * half_digits > std::abs(c) && !datum_.holds(a));
    }
    if (!cancelled) return;
    MinimumNormDatum::Datum datum = datum_.least_norm_datum(factor_, ordering_);
    if (datum.unknowns.empty()) return;
    // Where N^+ outgrows even the largest variance so, no cofactor keeps
    // half its digits: the new datum or nothing. Where only some variances
    // cancel, the first datum keeps the rest, and it stands where a
    // decomposition that drops the new one is refused.
    const bool every_variance = particular * half_digits > least;
    stage_ = Nothing;
    order();
    null_ = datum.null;
    try {
      decompose_with(datum);
      weak_ = true;
      solve_decomposed();
    } catch (const Exc&) {
      if (every_variance) throw;
      reach(Inverted);
      return;
    }
    invert();
  }
  // What a stage before the inverse recomputes drops what hangs on it.
  void advance_to(Stage stage) {
    if (stage != Inverted) {
      datum_solved_ = false;
      rounding_checked_ = false;
      announced_.clear();
    }
    stage_ = stage;
  }

  // The least norm, of the datum that the inverse settles on, against the
  // rounding of the design matrix (LeastNormRounding); a refusal spends the
  // factor, so that every later query refuses too. Without a defect the
  // bound is worked out only where the pivots show that the normal
  // equations lost digits (the share that mends weak directions: a
  // condition of the columns at unit length of about 2e3 at least), so that
  // a well-conditioned adjustment neither pays a pass over its rows nor
  // takes an inverse that nobody asked for. The kept part's term, eps |A+|
  // (|A| |x| + |b|), reaches a unit only at conditions far beyond; a pivot
  // bounds the smallest eigenvalue from above only, so this is a measure,
  // not a proof: of the checks it lets pass on 4,040 generated g3
  // networks and 600 local documents, the full bound refuses none. The
  // cofactors' bound is then smaller still: without a defect it is the
  // same share of a variance at any scale of the columns, at most 2 eps n
  // over the smallest singular value of the columns at unit length.
  void check_least_norm_rounding() {
    if (factor_.defect() > 0) reach(Inverted);
    if (!datum_solved_) solve_datum();
    if (factor_.defect() == 0 && !pivots_lost_digits_) {
      rounding_checked_ = true;
      return;
    }
    const LeastNormRounding::Verdict verdict = rounding_verdict();
    if (verdict != LeastNormRounding::Verdict::carried) {
      stage_ = Nothing;
      throw Exc(Exception::matvec::Singular, verdict == LeastNormRounding::Verdict::least_norm_lost
                                                 ? MatvecText::envelope_least_norm_below_rounding
                                                 : MatvecText::envelope_cofactors_below_rounding);
    }
    if (factor_.defect() > 0 && least_norm_may_have_lost_digits() && !least_norm_carried()) {
      stage_ = Nothing;
      throw Exc(Exception::matvec::Singular, MatvecText::envelope_least_norm_lost_digits);
    }
    rounding_checked_ = true;
  }
  // Where the factor's pivots kept their digits and neither weak pivots
  // nor columns far apart showed, its null vectors and particular solution
  // hold the unknowns to about 1e-9 of the particular solution's length
  // (eps over the pivots' share limit): below a length of 1e6 units the
  // correction would only cost solves (4 % of the adjustment of a free
  // traverse of 300 legs). A refined network with a point 9e10 m out
  // passes the pivots but not the length.
  bool least_norm_may_have_lost_digits() const {
    constexpr double short_particular = 1e6;
    double longest = 0;
    for (Index u = 1; u <= cols_; ++u) longest = std::max(longest, std::abs(x0_(u)));
    return pivots_lost_digits_ || weak_ || columns_far_apart(ordering_.column_norms()) ||
           !(longest <= short_particular);
  }
  // Whether one correction through the design matrix leaves the least norm
  // within a unit, or mends it (design_null_space.h): d + 1 solves with the
  // factor and products with the design matrix, in envelope order. A mended
  // least norm takes the corrected null vectors for its cofactors, and its
  // own residuals.
  bool least_norm_carried() {
    const std::size_t n = static_cast<std::size_t>(cols_);
    const auto at = [this](Index unknown) {
      return static_cast<std::size_t>(ordering_.position(unknown) - 1);
    };
    std::vector<double> particular(n), least_norm(n), weights(n, min_x_given_ ? 0.0 : 1.0);
    const Vec<>& x = datum_.x();
    for (Index u = 1; u <= cols_; ++u) {
      particular[at(u)] = x0_(u);
      least_norm[at(u)] = x(u);
    }
    if (min_x_given_)
      for (const Index u : min_x_list_) weights[at(u)] += 1;
    std::vector<std::vector<double>> null;
    for (Index m = 1; m <= factor_.defect(); ++m) {
      const double* g = datum_.null_vector(m);
      null.emplace_back(g, g + n);
    }
    const DesignOperators design = design_operators(factor_, ordering_);
    CheckedLeastNorm checked =
        checked_least_norm(std::move(null), particular.data(), least_norm.data(),
                           ordering_.rhs().begin(), weights, design);
    if (checked.verdict == CheckedLeastNorm::carried) return checked.change <= 1;
    if (checked.verdict == CheckedLeastNorm::lost) return false;
    datum_.take_corrected(checked.least_norm, checked.null, ordering_, design, factor_,
                          weak_directions_);
    take_residuals(datum_.x());
    return rounding_verdict() == LeastNormRounding::Verdict::carried;
  }
  LeastNormRounding::Verdict rounding_verdict() {
    const std::size_t n = static_cast<std::size_t>(cols_);
    const auto at = [this](Index unknown) {
      return static_cast<std::size_t>(ordering_.position(unknown) - 1);
    };
    const Index defect = factor_.defect();
    const Vec<>& x = datum_.x();
    std::vector<double> qsx(n, 0.0), x_at(n);
    for (Index u = 1; u <= cols_; ++u) x_at[at(u)] = x(u);
    if (defect > 0) {
      if (min_x_given_)
        for (const Index u : min_x_list_) qsx[at(u)] += x(u);
      else
        qsx = x_at;
      factor_.solve(qsx.data(), cols_);
    }
    const SparseMatrix<>& A = ordering_.matrix();
    const Vec<>& b = ordering_.rhs();
    LeastNormRounding rounding(n, static_cast<std::size_t>(A.rows()));
    for (Index i = 1; i <= A.rows(); ++i)
      rounding.add_row(A.begin(i), ordering_.entry_positions(i),
                       static_cast<std::size_t>(A.size(i)), 1, defect > 0 ? qsx.data() : nullptr,
                       x_at.data(), b(i));
    const auto position = [](std::size_t k) { return static_cast<Index>(k + 1); };
    reach(Inverted);
    const auto cofactor = [&](std::size_t k, std::size_t l) {
      return q_xx_at(position(k), position(l));
    };
    LeastNormRounding::LeastNorm least_norm;
    least_norm.defect = static_cast<std::size_t>(defect);
    least_norm.null = [&](std::size_t k, std::size_t j) {
      return datum_.null_vector(static_cast<int>(j + 1))[k];
    };
    least_norm.cofactor = [&](std::size_t k) { return cofactor(k, k); };
    least_norm.cofactor_row = [&](std::size_t k, std::vector<double>& row) {
      row.resize(n);
      for (std::size_t l = 0; l < n; ++l) row[l] = cofactor(k, l);
    };
    least_norm.design = [&](const std::vector<double>& v, std::vector<double>& product) {
      product.resize(static_cast<std::size_t>(A.rows()));
      ordering_.design().product(v.data(), cols_, product.data());
    };
    least_norm.magnitude_transposed = [&](const std::vector<double>& u,
                                          std::vector<double>& product) {
      product.assign(n, 0.0);
      for (Index i = 1; i <= A.rows(); ++i) {
        const double* value = A.begin(i);
        const int* column = ordering_.entry_positions(i);
        for (Index e = 0; e < A.size(i); ++e)
          product[static_cast<std::size_t>(column[e] - 1)] +=
              std::abs(value[e]) * u[static_cast<std::size_t>(i - 1)];
      }
    };
    least_norm.design_row = [&](std::size_t i, const double*& value, const int*& column) {
      const Index row = static_cast<Index>(i + 1);
      value = A.begin(row);
      column = ordering_.entry_positions(row);
      return static_cast<std::size_t>(A.size(row));
    };
    least_norm.design_row_base = 1;
    least_norm.rows = static_cast<std::size_t>(A.rows());
    // With a defect the least norm is mended along the factor's weak
    // directions through A (weak_direction_correction.h): N Q then parts
    // from P' by what the mending put right, and only the bounds above read
    // it. Without one the factor's inverse is N^-1 itself.
    if (defect > 0 && min_x_given_) {
      least_norm.subset.assign(n, false);
      for (const Index u : min_x_list_) least_norm.subset[at(u)] = true;
    }
    return rounding.verdict(least_norm);
  }

  void solve_datum() {
    using Outcome = MinimumNormDatum::Outcome;
    const Outcome outcome =
        datum_.solve(factor_, ordering_, x0_, min_x_given_ ? &min_x_list_ : nullptr,
                     ordering_.design(), weak_, null_, weak_directions_);
    if (outcome == Outcome::unknown_out_of_range)
      throw Exc(Exception::matvec::Singular, MatvecText::envelope_min_x_range);
    if (outcome == Outcome::no_datum)
      throw Exc(Exception::matvec::Singular, MatvecText::bad_regularization);
    datum_solved_ = true;
  }

  double inverse_element(Index a, Index b) {
    if (weak_directions_.refines_cofactors()) {
      const std::size_t at_a = static_cast<std::size_t>(a - 1);
      const std::size_t at_b = static_cast<std::size_t>(b - 1);
      if (const std::vector<double>* column = refined_.find(at_a)) return (*column)[at_b];
      return refined_column(at_b)[at_a];
    }
    return factor_inverse_element(a, b) + weak_term(a, b);
  }
  // Column b (envelope position from 0) of the cofactors refined with the
  // design matrix.
  const std::vector<double>& refined_column(std::size_t b) {
    if (const std::vector<double>* column = refined_.find(b)) return *column;
    std::vector<double> e(static_cast<std::size_t>(cols_), 0.0), column(e.size());
    e[b] = 1;
    if (!weak_directions_.cofactor_product(e.data(), design_operators(factor_, ordering_),
                                           column.data()))
      refuse_lost_digits();
    return refined_.keep(b, std::move(column));
  }
  double factor_inverse_element(Index a, Index b) {
    if (const double* e = inverse_.element(a, b)) return *e;
    if (const double* e = announced_.find(a, b)) return *e;
    return outside_.element(a, b);
  }
  // What the weak directions add to the cofactor at envelope positions a, b.
  double weak_term(Index a, Index b) const {
    if (!weak_directions_.mends_cofactors()) return 0;
    return weak_directions_.cofactor(static_cast<std::size_t>(a - 1),
                                     static_cast<std::size_t>(b - 1));
  }

  void check_unknown(Index i) const {
    if (i < 1 || i > cols_) throw Exc(Exception::matvec::BadDimension, MatvecText::index_range);
  }

  const DroppedMotionCheck dropped_;
  const AdjInputData* input_ = nullptr;
  Index rows_ = 0;
  Index cols_ = 0;
  Stage stage_ = Nothing;

  EnvelopeOrdering ordering_;
  Vec<> normal_rhs_;  // A'^T b' in envelope order, emptied once solved
  Envelope<double, int> factor_;
  // Whether a decomposition showed weak pivots: what the factor solves is
  // corrected by the design matrix. The null vectors that decided the
  // defect then, by unknown number from 0 (none where the factor's stand).
  bool weak_ = false;
  std::vector<std::vector<double>> null_;
  Vec<> x0_;
  Vec<> r_;
  double sum_of_squares_ = 0;
  Envelope<double, int> inverse_;
  OutsideCofactors outside_;
  AnnouncedCofactors announced_;

  bool min_x_given_ = false;
  std::vector<Index> min_x_list_;  // unknown numbers from 1, as given
  MinimumNormDatum datum_;
  WeakDirectionCorrection weak_directions_;
  // Whether the pivots of the decomposition solved last show that the
  // normal equations lost digits (without a defect no pivot is dropped, and
  // the bound's gate reads the same measure).
  bool pivots_lost_digits_ = false;
  RefinedColumns refined_;
  bool datum_solved_ = false;
  bool rounding_checked_ = false;
  bool least_norm_datum_taken_ = false;
  // Whether the design matrix has decided the datum once after a factor
  // dropped a motion it moves.
  bool redecided_ = false;
  Vec<> work_;
};

template <typename Float, typename Index, typename Exc>
double AdjEnvelope<Float, Index, Exc>::Stages::q_bb(Index i, Index j) {
  reach(Inverted);
  if (i < 1 || i > rows_ || j < 1 || j > rows_)
    throw Exc(Exception::matvec::BadDimension, MatvecText::index_range);
  const SparseMatrix<>& A = ordering_.matrix();
  if (weak_directions_.refines_cofactors()) return refined_q_bb(i, j);

  double sum = 0;
  bool inside = true;
  for (const auto ei : A.row(i)) {
    const Index a = ordering_.position(ei.column);
    double inner = 0;
    for (const auto ej : A.row(j)) {
      const double* e = inverse_.element(a, ordering_.position(ej.column));
      if (!e) {
        inside = false;
        break;
      }
      inner += *e * ej.value;
    }
    if (!inside) break;
    sum += ei.value * inner;
  }
  if (inside) return sum + weak_observation_term(i, j);

  // Some element lies outside the inverse envelope: solve with row j.
  work_.reset(cols_);
  work_.set_zero();
  for (const auto e : A.row(j)) work_(ordering_.position(e.column)) += e.value;
  factor_.solve(work_.begin(), cols_);
  sum = 0;
  for (const auto e : A.row(i)) sum += e.value * work_(ordering_.position(e.column));
  return sum + weak_observation_term(i, j);
}

// a_i' Q a_j from the kept refined columns of row j's unknowns, each
// refined to a part in 1e8; where its terms cancel to less than a
// thousandth of their sum of magnitudes (a direction over a line far
// shorter than the rest, whose row has terms of 1/length), from Q a_j
// refined as a whole.
template <typename Float, typename Index, typename Exc>
double AdjEnvelope<Float, Index, Exc>::Stages::refined_q_bb(Index i, Index j) {
  constexpr double kept_share = 1e-3;
  const SparseMatrix<>& A = ordering_.matrix();
  const auto at = [this](Index column) {
    return static_cast<std::size_t>(ordering_.position(column) - 1);
  };
  double sum = 0, magnitude = 0;
  for (const auto ej : A.row(j)) {
    const std::vector<double>& column = refined_column(at(ej.column));
    for (const auto ei : A.row(i)) {
      const double term = ei.value * ej.value * column[at(ei.column)];
      sum += term;
      magnitude += std::abs(term);
    }
  }
  if (std::abs(sum) >= kept_share * magnitude) return sum;
  std::vector<double> row(static_cast<std::size_t>(cols_), 0.0), product(row.size());
  for (const auto e : A.row(j)) row[at(e.column)] += e.value;
  if (!weak_directions_.cofactor_product(row.data(), design_operators(factor_, ordering_),
                                         product.data()))
    refuse_lost_digits();
  sum = 0;
  for (const auto e : A.row(i)) sum += e.value * product[at(e.column)];
  return sum;
}

// What the weak directions add to the cofactor of observations i and j.
template <typename Float, typename Index, typename Exc>
double AdjEnvelope<Float, Index, Exc>::Stages::weak_observation_term(Index i, Index j) const {
  if (!weak_directions_.mends_cofactors()) return 0;
  const SparseMatrix<>& A = ordering_.matrix();
  double sum = 0;
  for (const auto ei : A.row(i))
    for (const auto ej : A.row(j))
      sum += ei.value * ej.value *
             weak_term(ordering_.position(ei.column), ordering_.position(ej.column));
  return sum;
}

template <typename Float, typename Index, typename Exc>
AdjEnvelope<Float, Index, Exc>::AdjEnvelope(DroppedMotionCheck dropped)
    : stages_(std::make_unique<Stages>(dropped)) {}

template <typename Float, typename Index, typename Exc>
AdjEnvelope<Float, Index, Exc>::~AdjEnvelope() = default;

template <typename Float, typename Index, typename Exc>
void AdjEnvelope<Float, Index, Exc>::reset(const AdjInputData* input) {
  this->input_ = input;
  stages_->reset(input);
}

template <typename Float, typename Index, typename Exc>
const Vec<Float, Index, Exc>& AdjEnvelope<Float, Index, Exc>::unknowns() {
  return stages_->unknowns();
}

template <typename Float, typename Index, typename Exc>
const Vec<Float, Index, Exc>& AdjEnvelope<Float, Index, Exc>::residuals() {
  return stages_->residuals();
}

template <typename Float, typename Index, typename Exc>
Float AdjEnvelope<Float, Index, Exc>::sum_of_squares() {
  return stages_->sum_of_squares();
}

template <typename Float, typename Index, typename Exc>
Index AdjEnvelope<Float, Index, Exc>::defect() {
  return stages_->defect();
}

template <typename Float, typename Index, typename Exc>
bool AdjEnvelope<Float, Index, Exc>::lindep(Index i) {
  return stages_->lindep(i);
}

template <typename Float, typename Index, typename Exc>
Float AdjEnvelope<Float, Index, Exc>::q_xx(Index i, Index j) {
  return stages_->q_xx(i, j);
}

template <typename Float, typename Index, typename Exc>
Float AdjEnvelope<Float, Index, Exc>::q0_xx(Index i, Index j) {
  return stages_->q0_xx(i, j);
}

template <typename Float, typename Index, typename Exc>
Float AdjEnvelope<Float, Index, Exc>::q_bb(Index i, Index j) {
  return stages_->q_bb(i, j);
}

template <typename Float, typename Index, typename Exc>
Float AdjEnvelope<Float, Index, Exc>::q_bx(Index, Index) {
  throw Exc(Exception::matvec::Singular, MatvecText::q_bx_not_implemented);
}

template <typename Float, typename Index, typename Exc>
void AdjEnvelope<Float, Index, Exc>::min_x() {
  stages_->choose(false, {});
}

template <typename Float, typename Index, typename Exc>
void AdjEnvelope<Float, Index, Exc>::min_x(Index n, const Index* list) {
  if (n < 0) throw Exc(Exception::matvec::BadDimension, MatvecText::envelope_min_x_count);
  // With n = 0 the pointer may be null: it is not read.
  stages_->choose(true, n == 0 ? std::vector<Index>() : std::vector<Index>(list, list + n));
}

template <typename Float, typename Index, typename Exc>
void AdjEnvelope<Float, Index, Exc>::announce_q_xx(
    const std::vector<std::pair<Index, Index>>& unknowns) {
  stages_->announce(unknowns);
}

template <typename Float, typename Index, typename Exc>
void AdjEnvelope<Float, Index, Exc>::announced_q_xx(
    const std::vector<std::pair<Index, Index>>& unknowns, const std::vector<std::size_t>& part_ends,
    std::vector<Float>& values) {
  std::size_t begin = 0;
  for (const std::size_t end : part_ends) {
    if (end < begin || end > unknowns.size())
      throw Exc(Exception::matvec::BadDimension, MatvecText::index_range);
    begin = end;
  }
  if (begin != unknowns.size() && !part_ends.empty())
    throw Exc(Exception::matvec::BadDimension, MatvecText::index_range);
  stages_->announced_q_xx(
      unknowns, part_ends.empty() ? std::vector<std::size_t>{unknowns.size()} : part_ends, values);
}

template class AdjEnvelope<double, int, Exception::matvec>;

}  // namespace ZEF_kelo
